// PluginSetup's entry: starts the core library and the GUI runtime, reads its two switches, and
// runs the setup unattended on the console (--acceptEulaAndAutoInstall) or as the wizard; the
// outcome becomes the exit code, and everything is shut down in reverse order on every path. An exception that leaves the setup is reported as "Error: " and its message after
// the shut-down, with exit code 1. A data pack that is missing, cannot be read or cannot be mounted
// ends the command-line mode with the fixed text and exit code 2, before any installer is built.

#include "ostreldeploy/installer/ui/mainwindow.h"
#include "ostreldeploy/installer/ui/wizardskin.h"
#include "ostreldeploy/shared/consoletext.h"
#include "ostreldeploy/shared/installer.h"
#include "ostreldeploy/shared/installerdata.h"
#include "ostreldeploy/shared/installerlogger.h"
#include "ostreldeploy/shared/plugindescriptor.h"
#include "ostreldeploy/shared/setupmodes.h"
#include "ostreldeploy/shared/shellhelpers.h"
#include "ostreldeploy/shared/ui/deploymentcli.h"
#include "ostreldeploy/shared/ui/deploymentgui.h"
#include "ostrellib/common/autoptr.h"
#include "ostrellib/common/exception.h"
#include "ostrellib/common/lib.h"
#include "ostrellib/utility/commandline.h"
#include "ostrellibwx/messagedialog.h"
#include "ostrellibwx/ostrellibwx.h"

#include <wx/app.h>
#include <wx/image.h>

#include <exception>
#include <optional>
#include <sstream>

namespace Ostrel {

namespace {

using CommandLine::HelpMixin;
using CommandLine::SwitchArgument;

struct AcceptSwitch : HelpMixin<SwitchArgument> {
    AcceptSwitch() : HelpMixin(u"Runs the command-line version of the installer.", u"", u"acceptEulaAndAutoInstall") {}
};

struct HelpSwitch : HelpMixin<SwitchArgument> {
    HelpSwitch() : HelpMixin(u"Display this help message.", u"h", u"help") {}
};

// Shuts the GUI runtime and then the core library down when it goes, also by an exception.
class ShutdownGuard {
public:
    ShutdownGuard() = default;
    ShutdownGuard(const ShutdownGuard&) = delete;
    ShutdownGuard& operator=(const ShutdownGuard&) = delete;
    ~ShutdownGuard() {
        LibWx::shutdown();
        Lib::shutdown();
    }
};

// Shown, in both modes, when the data pack is missing or cannot be read; the descriptor's own
// reason goes nowhere.
const char16_t* const kPackFailure = u"Internal error occurred and the uninstaller cannot continue.\n"
                                     u"The uninstaller was unable to load its necessary resources.";

// The command-line mode from its user interface on: the pack mounted, the installer object built,
// the run and its closing line.
int runCommandLineMode(PluginDescriptor& descriptor, const Expected<ArrayView<const uint8_t>, String>& pack,
                       const String& packFailure) {
    DeploymentCli userInterface(0);
    if (!hasStandardOutput())
        allocateConsole();
    InstallerCliAndFileLogger logger;
    if (!pack) {
        logger.log(packFailure, 0);
        return 2;
    }
    AutoPtr<InstallerData> installerData;
    try {
        installerData = AutoPtr<InstallerData>(new InstallerData(pack.value()));
    } catch (const Exception&) {
        // a damaged pack (guard, directory, entry paths) failed to load like a missing one
        logger.log(packFailure, 0);
        return 2;
    }
    Installer installer(descriptor, *installerData, userInterface);
    if (installer.runCommandLine(logger) == 2) {
        logger.log(u"Installation of some of the components has failed", 0);
        return 1;
    }
    logger.log(u"Installation finished", 0);
    return 0;
}

void showCriticalError(const String& text) {
    const Wx::MessageDialogControl* const controls[] = {&Wx::MessageDialogButton::OK};
    Detail::showMessageDialogImpl(WindowHandle(), u"Ostrel Installer Critical error", text,
                                  Wx::MessageDialogIcon::ERROR, controls);
}

// The wizard's mode from its pack check on: the installer object (whose database loader may report
// a damaged database in its box first), the pack's texts and pictures read before the window is
// made, the window and the event loop. What the pack lacks, or a display that is not there, ends
// it before a window could show a part of the wizard.
int runGuiMode(PluginDescriptor& descriptor, const Expected<ArrayView<const uint8_t>, String>& pack,
               const String& packFailure) {
    if (!pack) {
        showCriticalError(packFailure);
        return 2;
    }
    AutoPtr<InstallerData> installerData;
    try {
        installerData = AutoPtr<InstallerData>(new InstallerData(pack.value()));
    } catch (const Exception&) {
        showCriticalError(packFailure);
        return 2;
    }
    DeploymentGui userInterface(nullptr, 0);
    Installer installer(descriptor, *installerData, userInterface);
    if (!wxTheApp || !wxTheApp->IsGUI()) {
        ConsoleText::writeError(u"Error: the setup wizard needs a graphical display, and none answers; start the "
                                u"setup with --acceptEulaAndAutoInstall to install from the command line.\n");
        return 1;
    }
    const Expected<Wizard::Resources, String> resources = Wizard::loadResources(*installerData);
    if (!resources) {
        showCriticalError(packFailure);
        return 2;
    }
    int exitCode = 1;
    auto* window = new MainWindow(installer, *resources, exitCode);
    if (!window->isClosing())
        window->Show();
    const int loop = LibWx::runEventLoop();
    return loop != 0 ? loop : exitCode;
}

// Everything inside the shut-down guard: the console, the switches and the mode. The objects made
// here are destroyed in reverse order when it returns: the switches (help, then accept) before the
// parser.
int runSetup() {
    attachParentConsole();
    CommandLine::Parser parser;
    AcceptSwitch accept;
    HelpSwitch help;
    parser.addArgument(accept);
    parser.addArgument(help);
    try {
        parseProcessCommandLine(parser);
    } catch (const Exception& error) {
        ConsoleText::writeError(String(u"Error: ") + String::fromUtf8(error.what()));
        return 1;
    }
    if (accept.isGiven())
        enterCommandLineMode();
    if (help.isGiven()) {
        std::ostringstream listing;
        parser.printHelp(listing);
        ConsoleText::writeOutputUtf8(listing.str());
        return 0;
    }
    AutoPtr<PluginDescriptor> descriptor = makePluginDescriptor3dsMax();
    const Expected<ArrayView<const uint8_t>, String> pack = descriptor->loadPackedData();
    const String packFailure(kPackFailure);
    if (accept.isGiven())
        return runCommandLineMode(*descriptor, pack, packFailure);
    return runGuiMode(*descriptor, pack, packFailure);
}

int runEntry() {
    Lib::startup();
    LibWx::startup(LibWx::ApplicationType(1));
    wxImage::AddHandler(new wxPNGHandler);
    std::optional<String> escaped;
    int code = 1;
    {
        ShutdownGuard guard;
        try {
            code = runSetup();
        } catch (const Exception& error) {
            escaped = String::fromUtf8(error.what());
        } catch (const std::exception& error) {
            escaped = String::fromUtf8(error.what());
        } catch (...) {
            escaped = String(u"unknown exception");
        }
    }
    if (escaped) {
        ConsoleText::writeError(String(u"Error: ") + *escaped);
        return 1;
    }
    return code;
}

} // namespace

} // namespace Ostrel

int main() { return Ostrel::runEntry(); }
