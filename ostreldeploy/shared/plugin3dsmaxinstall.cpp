// What the 3ds Max plug-in component does: its files into the release's folder, the legacy
// clean-up of that folder, and a running 3ds Max as an application to close.

#include "ostreldeploy/shared/iinstallcontext.h"
#include "ostreldeploy/shared/legacyinstallation.h"
#include "ostreldeploy/shared/plugin3dsmaxcomponent.h"
#include "ostreldeploy/shared/shellhelpers.h"

namespace Ostrel {

namespace {

// A failure is the context's to report; the other files still go.
void installFile(IInstallContext& context, const Io::Path& target, const Io::Path& packed,
                 Flags<InstallFileFlag> flags = {}) {
    static_cast<void>(context.installPackedFile(target, packed, flags));
}

void installScript(IInstallContext& context, const String& name, const String& version) {
    installFile(context, Io::Path(u"scripts/OstrelRenderer/" + name + u"_v" + version + u".ms"),
                Io::Path(u"scripts/" + name + u".ms"));
}

} // namespace

void Plugin3dsMaxComponent::copyFiles(IInstallContext& context) {
    const String year = toString(m_year);
    installFile(context, Io::Path(u"plugins") / (u"Ostrel" + year + u".dlr"),
                Io::Path(u"OstrelMax_Release-" + year + u".dll"));
    installFile(context, Io::Path(u"plugins") / (u"OstrelUtils" + year + u".dlt"),
                Io::Path(u"OstrelMaxUtils_Release-" + year + u".dll"));
    installScript(context, u"ostrelConverter", u"1.42");
    installScript(context, u"ostrelProxyExporter", u"0.07");
    // left behind by a later removal of the component
    installFile(context, Io::Path(u"scripts/Startup/OstrelRenderer_InitScripts.ms"),
                Io::Path(u"scripts/OstrelRenderer_InitScripts.ms"), InstallFileFlag::NOT_RECORDED);
    for (const char16_t* bitmap : {u"OstrelOfficialToolbar_16a.bmp", u"OstrelOfficialToolbar_16i.bmp",
                                   u"OstrelOfficialToolbar_24a.bmp", u"OstrelOfficialToolbar_24i.bmp"}) {
        installFile(context, Io::Path(u"UI_ln/Icons") / String(bitmap), Io::Path(u"toolbar") / String(bitmap));
        installFile(context, Io::Path(u"UI_ln/IconsDark") / String(bitmap), Io::Path(u"toolbar") / String(bitmap));
    }
    if (m_year >= 2013) {
        installFile(context, Io::Path(u"Ostrel_maxHairFur.dll"),
                    Io::Path(u"maxHairFur/" + year) / String(u"Ostrel_maxHairFur.dll"));
    }
    context.copyFullDependencies(Io::Path());
}

void Plugin3dsMaxComponent::install(IInstallContext& context) {
    copyFiles(context);
    // the releases that once loaded the previous year's plug-in: its files go when this one is removed
    const int32_t previous = m_year == 2014 ? 2013 : m_year == 2016 ? 2015 : 0;
    if (previous != 0) {
        context.recordInstalledPath(Io::Path(u"plugins/Ostrel" + toString(previous) + u".dlr"));
        context.recordInstalledPath(Io::Path(u"plugins/OstrelUtils" + toString(previous) + u".dlt"));
    }
}

void Plugin3dsMaxComponent::removeLegacyInstallation() { removeLegacyPluginFiles(m_installPath); }

DeploymentPrerequisites Plugin3dsMaxComponent::getUnmetPrerequisites() {
    DeploymentPrerequisites prerequisites;
    if (isProcessRunning(u"3dsmax.exe"))
        prerequisites.add(PrerequisiteKind::RunningApplication, u"3ds Max");
    return prerequisites;
}

DeploymentPrerequisites Plugin3dsMaxComponent::getUnmetPrerequisitesSecondary() { return getUnmetPrerequisites(); }

} // namespace Ostrel
