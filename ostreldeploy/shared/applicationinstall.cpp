// What the application components do: their libraries and programs into their folders, the
// standalone renderer's association and registry value, the image editor's associations and
// desktop shortcut, the folders older installations named in the per-user key, and each program
// running as an application to close.

#include "ostreldeploy/shared/applicationcomponents.h"
#include "ostreldeploy/shared/iinstallcontext.h"
#include "ostreldeploy/shared/legacyinstallation.h"
#include "ostreldeploy/shared/shellhelpers.h"
#include "ostrellib/io/standardpaths.h"
#include "ostrellib/version.h"

#include <exception>

namespace Ostrel {

namespace {

const char16_t* const GLOBAL_KEY = u"HKEY_LOCAL_MACHINE\\Software\\OstrelRenderer";

// A failure is the context's to report.
void installFile(IInstallContext& context, const char16_t* target, const char16_t* packed) {
    static_cast<void>(context.installPackedFile(Io::Path(target), Io::Path(packed), {}));
}

DeploymentPrerequisites runningUnder(const String& displayName, bool running) {
    DeploymentPrerequisites prerequisites;
    if (running)
        prerequisites.add(PrerequisiteKind::RunningApplication, displayName);
    return prerequisites;
}

Expected<Io::Path, String> copyStandalone(IInstallContext& context) {
    context.copyFullDependencies(Io::Path());
    return context.installPackedFile(Io::Path(u"Ostrel.exe"), Io::Path(u"OstrelStandalone_Release.exe"), {});
}

Expected<Io::Path, String> copyImageEditor(IInstallContext& context) {
    context.copyDependencies(Io::Path());
    installFile(context, u"OstrelImageCmd.exe", u"OstrelImageEditor.Cli_Release.exe");
    return context.installPackedFile(Io::Path(u"OstrelImage.exe"), Io::Path(u"OstrelImageEditor.Gui_Release.exe"), {});
}

} // namespace

void DrServerComponent::copyFiles(IInstallContext& context) {
    context.copyDependencies(Io::Path());
    installFile(context, u"DrServer.exe", u"DrServer_Release.exe");
}

void DrServerComponent::removeLegacyInstallation() { removeLegacyDrServer(); }

DeploymentPrerequisites DrServerComponent::getUnmetPrerequisites() {
    return runningUnder(getDisplayName(), isProcessRunning(u"DrServer.exe"));
}

DeploymentPrerequisites DrServerComponent::getUnmetPrerequisitesSecondary() { return getUnmetPrerequisites(); }

void StandaloneComponent::copyFiles(IInstallContext& context) { static_cast<void>(copyStandalone(context)); }

void StandaloneComponent::install(IInstallContext& context) {
    const Expected<Io::Path, String> program = copyStandalone(context);
    if (program)
        associateFileExtension(u"OstrelStandalone", *program, u"scn");
    // also without the program: the value and the log are what a later removal looks for
    context.setRegistryPath(GLOBAL_KEY, u"StandaloneInstallPath", context.getInstallFolder());
    context.recordInstalledPath(Io::Path(u"OstrelStandalone_log.txt"));
}

void StandaloneComponent::removeLegacyInstallation() { removeLegacyStandalone(); }

DeploymentPrerequisites StandaloneComponent::getUnmetPrerequisites() {
    return runningUnder(getDisplayName(), isProcessRunning(u"Ostrel.exe"));
}

DeploymentPrerequisites StandaloneComponent::getUnmetPrerequisitesSecondary() { return getUnmetPrerequisites(); }

void ImageEditorComponent::copyFiles(IInstallContext& context) { static_cast<void>(copyImageEditor(context)); }

void ImageEditorComponent::install(IInstallContext& context) {
    const Expected<Io::Path, String> program = copyImageEditor(context);
    if (!program)
        return;
    associateFileExtension(u"OstrelImageEditor", *program, u"oxr");
    associateFileExtension(u"OstrelImageEditor", *program, u"oexr");
    // a shortcut that cannot be made is worth a warning, never a failed install
    String failure;
    try {
        const String description = u"Ostrel Image Editor version " + getLibVersion().toString(String());
        const Expected<Io::Path, String> desktop = Io::StandardPaths::desktop();
        if (!desktop) {
            failure = desktop.error();
        } else {
            const Expected<Io::Path, String> link =
                createDesktopShortcut(*program, *desktop / String(u"Ostrel Image Editor"), description);
            if (link)
                context.recordInstalledPath(*link);
            else
                failure = link.error();
        }
    } catch (const std::exception& e) {
        failure = String::fromUtf8(e.what());
    }
    if (!failure.isEmpty())
        context.warning(u"Failed to create desktop shortcut: " + failure);
}

DeploymentPrerequisites ImageEditorComponent::getUnmetPrerequisites() {
    // the command-line program is asked about only when the window program is not running
    return runningUnder(getDisplayName(), isProcessRunning(u"OstrelImage.exe") || isProcessRunning(u"OstrelImageCmd.exe"));
}

DeploymentPrerequisites ImageEditorComponent::getUnmetPrerequisitesSecondary() { return getUnmetPrerequisites(); }

} // namespace Ostrel
