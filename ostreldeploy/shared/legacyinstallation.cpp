/*
 * Clears away files and folders of installations that have no database record to remove them by.
 * Deletion works from fixed lists of names, so unknown files in the same folders are left alone.
 * For the programs found through the registry, the folder is first judged by
 * isRemovableLegacyFolder, which relies on the path parts and machine folders of
 * pathcontainment.h, and only then touched.
 */
#include "ostreldeploy/shared/legacyinstallation.h"

#include "ostreldeploy/shared/pathcontainment.h"

#include "ostrellib/io/filesystem.h"
#include "ostrellib/platform/registry.h"


namespace Ostrel {

// A const at namespace scope would be private to this file; the extern declaration in the header
// gives it external linkage, so that include must stay.
const char16_t* const LEGACY_USER_KEY = u"HKEY_CURRENT_USER\\Software\\OstrelRenderer";

namespace {

void removeIfFile(const Io::Path& path) {
    if (Io::fileExists(path))
        Io::removeFile(path);
}

} // namespace

void removeLegacyPluginFiles(const Io::Path& maxFolder) {
    static const char16_t* const oldScripts[] = {
        u"scripts/OstrelRenderer/ostrelConverter_v0.15.ms",
        u"scripts/ostrelConverter_v0.18.ms",
        u"scripts/ostrelConverter_v0.19.ms",
        u"scripts/ostrelConverter_v1.0.ms",
        u"scripts/ostrelConverter_v1.12.ms",
        u"scripts/ostrelConverter_v1.13.ms",
        u"scripts/OstrelRenderer/ostrelConverter_v1.16.ms",
        u"scripts/OstrelRenderer/ostrelConverter_v1.18.ms",
        u"scripts/OstrelRenderer/ostrelConverter_v1.20.ms",
        u"scripts/OstrelRenderer/ostrelConverter_v1.26.ms",
        u"scripts/OstrelProxyExporterStartup.ms",
        u"scripts/startup/OstrelProxyExporterStartup.ms",
        u"scripts/OstrelRenderer/ostrelProxyExporter_v0.02.ms",
        u"scripts/OstrelRenderer/ostrelProxyExporter_v0.03.ms",
        u"scripts/OstrelRenderer/ostrelProxyExporter_v0.04.ms",
    };
    for (const char16_t* script : oldScripts)
        removeIfFile(maxFolder / String(script));
    // Comes after the script list, because some of those files lie in this folder and it can go
    // only once it is empty.
    const Io::Path scriptFolder = maxFolder / String(u"scripts/OstrelRenderer");
    if (Io::dirExists(scriptFolder))
        Io::removeDir(scriptFolder);

    // this also takes the release's own plug-in, which the install copies again
    for (int year = 2010; year <= 2050; ++year) {
        // Each year stands for two names: 2014 gives plugins/Ostrel2014.dlr and
        // plugins/OstrelUtils2014.dlt. Both ends of the range are included.
        removeIfFile(maxFolder / (u"plugins/Ostrel" + toString(year) + u".dlr"));
        removeIfFile(maxFolder / (u"plugins/OstrelUtils" + toString(year) + u".dlt"));
    }
    removeObsoleteLibraries(maxFolder);
}

// Looks directly in folder, not in subfolders, so it serves a 3ds Max folder and a standalone
// folder alike.
void removeObsoleteLibraries(const Io::Path& folder) {
    static const char16_t* const libraries[] = {
        u"OstrelOpenExr.dll",
        u"OstrelOpenExr2.dll",
        u"OstrelOpenExr2.0.dll",
        u"OstrelOpenExr2-v140-x64-Release.dll",
        u"wxbase294u_vc_custom.dll",
        u"wxmsw294u_core_vc_custom.dll",
        u"wxmsw294u_gl_vc_custom.dll",
        u"wxmsw295u_vc_ostrel.dll",
        u"wxmsw30u_vc_ostrel.dll",
        u"wxmsw30u_gl_vc_ostrel.dll",
        u"wxmsw302u_v140_ostrel.dll",
        u"wxmsw310u_vc_ostrel.dll",
        u"wxmsw310u_vc_ostrel_v141.dll",
        u"Ostrel_Assert.dll",
        u"Ostrel_Release.dll",
        u"OstrelLib_Assert.dll",
        u"OstrelLib_Release.dll",
    };
    for (const char16_t* library : libraries)
        removeIfFile(folder / String(library));
}

bool isRemovableLegacyFolder(const Io::Path& folder) {
    // Refuses relative paths and any with "." or ".." before the comparison with the machine's
    // folders, which goes by names alone.
    const Optional<Detail::PathComponents> given = Detail::PathComponents::absoluteStrict(folder);
    if (!given)
        return false;
    const Detail::MachineFolders machine;
    if (machine.protects(*given))
        return false;
    // once more with the links of an existing folder resolved
    const Optional<Detail::PathComponents> resolved = Detail::PathComponents::absoluteStrict(folder.normalized());
    return !resolved || !machine.protects(*resolved);
}

void removeLegacyDrServer() {
    const Optional<String> value = WinApi::Registry::getStringValue(LEGACY_USER_KEY, u"DrServerInstallPath");
    if (!value)
        return;
    const Io::Path folder(*value);
    // The program is deleted before its folder, which must be empty to go. A refused folder skips
    // both.
    if (isRemovableLegacyFolder(folder)) {
        removeIfFile(folder / String(u"DrServer.exe"));
        if (Io::dirExists(folder))
            Io::removeDir(folder);
    }
    // Runs for a refused folder too, so a later run does not meet the same value again.
    WinApi::Registry::deleteValue(LEGACY_USER_KEY, u"DrServerInstallPath");
}

void removeLegacyStandalone() {
    const Optional<String> value = WinApi::Registry::getStringValue(LEGACY_USER_KEY, u"StandaloneInstallPath");
    if (!value)
        return;
    const Io::Path folder(*value);
    // Returns before any deletion, the libraries included, since all of them take place in the
    // named folder.
    if (!isRemovableLegacyFolder(folder))
        return;
    removeIfFile(folder / String(u"Ostrel.exe"));
    removeIfFile(folder / String(u"OstrelStandalone_log.txt"));
    if (Io::dirExists(folder))
        Io::removeDir(folder);
    removeObsoleteLibraries(folder);
}

} // namespace Ostrel
