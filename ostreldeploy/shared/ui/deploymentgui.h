#pragma once

// Ostrel::DeploymentGui: the wizard's user interface for the setup engine. Messages are the widget
// library's message boxes ("Ostrel Installer Error" and the like) and unmet prerequisites are asked
// about in the prerequisites dialog. Main thread only (the install run posts its question there).
//
// Once the installation was cancelled (the wizard closed during the run), a question about
// prerequisites is answered ABORT without a dialog: nobody is there to answer it any more.

#include "ostreldeploy/shared/ui/deploymentuserinterface.h"

#include <cstdint>

class wxWindow;

namespace Ostrel {

class DeploymentGui : public DeploymentUserInterface {
public:
    // parent: the prerequisites dialog's parent, or none.
    DeploymentGui(wxWindow* parent, int32_t mode) : m_parent(parent), m_mode(mode) {}

    void showError(const String& text) override;
    void showWarning(const String& text) override;
    void showInfo(const String& text) override;
    UserResponse showPrerequisites(const DeploymentPrerequisites& prerequisites) override;

    // The dialog's result as the engine's answer; any other result is a STOP error.
    static UserResponse responseFromResult(int result);

private:
    wxWindow* m_parent;
    int32_t m_mode;
};

} // namespace Ostrel
