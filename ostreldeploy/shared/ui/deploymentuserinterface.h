#pragma once

// Ostrel::DeploymentUserInterface: how the setup engine tells the user about errors, warnings and
// information and asks what to do about unmet prerequisites. DeploymentCli (the console, never
// waiting) serves the command-line mode; the wizard's form uses the widget library's message boxes
// and its prerequisites dialog. The mode names the program the texts speak for: 0 the installer,
// 1 the uninstaller.

#include "ostreldeploy/shared/deploymentprerequisites.h"
#include "ostrellib/common/object.h"
#include "ostrellib/containers/string.h"

#include <cstdint>

namespace Ostrel {

class DeploymentUserInterface : public Polymorphic {
public:
    virtual void showError(const String& text) = 0;
    virtual void showWarning(const String& text) = 0;
    virtual void showInfo(const String& text) = 0;
    virtual UserResponse showPrerequisites(const DeploymentPrerequisites& prerequisites) = 0;

    // "Ostrel Installer" for mode 0, "Ostrel Uninstaller" for 1; any other mode is a STOP error.
    static String getTitle(int32_t mode);
};

} // namespace Ostrel
