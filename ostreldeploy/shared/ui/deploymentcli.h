#pragma once

// Ostrel::DeploymentCli: the user interface of the command-line mode. Messages go to standard
// error ("Ostrel Installer Error: " + text + "\n" and the like); unmet prerequisites are listed on
// standard output and answered ABORT at once, since nobody is there to resolve them.

#include "ostreldeploy/shared/ui/deploymentuserinterface.h"

namespace Ostrel {

class DeploymentCli : public DeploymentUserInterface {
public:
    explicit DeploymentCli(int32_t mode) : m_mode(mode) {}

    void showError(const String& text) override;
    void showWarning(const String& text) override;
    void showInfo(const String& text) override;
    // Each kind's heading and ":" in table order, its items tab-indented one to a line, then
    // "\nResolve all issues and try again.\n"; always ABORT.
    UserResponse showPrerequisites(const DeploymentPrerequisites& prerequisites) override;

private:
    int32_t m_mode;
};

} // namespace Ostrel
