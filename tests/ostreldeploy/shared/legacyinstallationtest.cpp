// Removing what installations older than the installation database left, over seeded folders of a
// scratch machine whose names differ in letter case from the ones the setup asks for: the old
// scripts, the plug-in years, the obsolete libraries, and the folders the per-user values name,
// acted on only where they are safe to touch.

#include "ostreldeploy/shared/legacyinstallation.h"

#include "ostreldeploy/shared/shellhelpers.h"
#include "ostrellib/platform/registry.h"
#include "ostrellib/platform/winapi.h"
#include "tests/support/filetext.h"
#include "tests/support/tempfolder.h"
#include "tests/support/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace Ostrel;
namespace Registry = Ostrel::WinApi::Registry;
using Ostrel::Test::utf8;
using testing::ElementsAreArray;
using testing::UnorderedElementsAreArray;

// Every file below folder, relative, as the host spells it.
std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Only files are listed, so an empty folder left behind does not show here; the tests
        // check folders with exists().
        if (entry.is_regular_file())
            files.push_back(std::filesystem::relative(entry.path(), folder).string());
    }
    // Directory iteration has no fixed order, so the names are sorted to compare them with lists
    // sorted the same way.
    std::sort(files.begin(), files.end());
    return files;
}

// Takes a host path, while the functions under test are given the same place as a C: path. The
// content is the same everywhere because only the presence of the files matters.
void seed(const std::string& folder, const std::vector<std::string>& files) {
    for (const std::string& file : files)
        Ostrel::Test::writeText(folder + "/" + file, "old");
}

class LegacyInstallationTest : public ::testing::Test {
protected:
    Ostrel::Test::ScopedPrefix m_prefix;
    // Built from m_prefix, so it has to be declared after it.
    std::string m_max = m_prefix.driveC() + "/Program Files/Autodesk/3ds Max 2017";
};

// The old scripts, spelt as an older release or a user's copy might have them.
const std::vector<std::string> kOldScripts = {
    "Scripts/ostrelrenderer/ostrelConverter_v0.15.ms",   "Scripts/OSTRELCONVERTER_V0.18.MS",
    "Scripts/ostrelConverter_v0.19.ms",                  "Scripts/ostrelconverter_v1.0.ms",
    "Scripts/ostrelConverter_v1.12.ms",                  "Scripts/ostrelConverter_v1.13.ms",
    "Scripts/ostrelrenderer/ostrelConverter_v1.16.ms",   "Scripts/ostrelrenderer/OstrelConverter_v1.18.ms",
    "Scripts/ostrelrenderer/ostrelConverter_v1.20.ms",   "Scripts/ostrelrenderer/ostrelConverter_v1.26.ms",
    "Scripts/ostrelproxyexporterstartup.ms",             "Scripts/Startup/OstrelProxyExporterStartup.ms",
    "Scripts/ostrelrenderer/ostrelProxyExporter_v0.02.ms", "Scripts/ostrelrenderer/ostrelProxyExporter_v0.03.ms",
    "Scripts/ostrelrenderer/OSTRELPROXYEXPORTER_V0.04.MS",
};

// Used for the plug-in folder and for an old standalone folder alike, as both must lose these
// files. They count only directly in the folder: the OstrelLib_Release.dll below dependencies is
// listed in kOthers and stays.
const std::vector<std::string> kObsoleteLibraries = {
    "OstrelOpenExr.dll",         "ostrelopenexr2.dll",         "OstrelOpenExr2.0.dll",
    "OstrelOpenExr2-v140-x64-Release.dll", "wxbase294u_vc_custom.dll", "wxmsw294u_core_vc_custom.dll",
    "wxmsw294u_gl_vc_custom.dll", "wxmsw295u_vc_ostrel.dll",    "wxmsw30u_vc_ostrel.dll",
    "wxmsw30u_gl_vc_ostrel.dll", "WXMSW302U_V140_OSTREL.DLL",  "wxmsw310u_vc_ostrel.dll",
    "wxmsw310u_vc_ostrel_v141.dll", "Ostrel_Assert.dll",       "Ostrel_Release.dll",
    "ostrellib_assert.dll",      "OstrelLib_Release.dll",
};

// What no rule names: other plug-ins, years outside 2010 to 2050, the current libraries, scripts of
// the user, and names that only look alike.
const std::vector<std::string> kOthers = {
    "OstrelLibWx_Release.dll",         "Ostrel_maxHairFur.dll",          "Plugins/Ostrel2009.dlr",
    "Plugins/OstrelUtils2009.dlt",     "Plugins/Ostrel2051.dlr",         "Plugins/OstrelUtils2051.dlt",
    "Plugins/Ostrel2017.dll",          "Plugins/other.dlr",              "Scripts/mine.ms",
    "Scripts/ostrelConverter_v1.42.ms", "Scripts/Startup/OstrelRenderer_InitScripts.ms",
    "dependencies/OstrelLib_Release.dll",
};

TEST_F(LegacyInstallationTest, ThePluginRulesTakeTheirFilesWhateverTheirCaseAndLeaveTheRest) {
    std::vector<std::string> plugins;
    // Includes both ends of the accepted range, 2010 and 2050; their neighbours 2009 and 2051 are
    // in kOthers and must survive. The letter case is altered so that an exact comparison of names
    // would miss them.
    for (const char* year : {"2010", "2013", "2017", "2030", "2050"}) {
        plugins.push_back(std::string("Plugins/OSTREL") + year + ".DLR");
        plugins.push_back(std::string("Plugins/ostrelutils") + year + ".dlt");
    }
    seed(m_max, kOldScripts);
    seed(m_max, plugins);
    seed(m_max, kObsoleteLibraries);
    seed(m_max, kOthers);

    removeLegacyPluginFiles(Io::Path(u"C:/Program Files/Autodesk/3ds Max 2017"));
    std::vector<std::string> kept = kOthers;
    std::sort(kept.begin(), kept.end());
    // Compares the complete list, so a file deleted by mistake fails the test just as a file left
    // behind does.
    EXPECT_THAT(filesBelow(m_max), ElementsAreArray(kept));
    // the old scripts' folder went with its last file
    EXPECT_FALSE(std::filesystem::exists(m_max + "/Scripts/ostrelrenderer"));
    // Startup loses its old proxy script but still holds OstrelRenderer_InitScripts.ms, so the
    // folder remains.
    EXPECT_TRUE(std::filesystem::exists(m_max + "/Scripts/Startup"));
}

TEST_F(LegacyInstallationTest, TheScriptFolderStaysWhileItHoldsOtherFiles) {
    seed(m_max, kOldScripts);
    // Version 1.42 is not among the old converter scripts, and this one file is enough to keep the
    // folder that the test above sees removed.
    seed(m_max, {"Scripts/ostrelrenderer/ostrelConverter_v1.42.ms"});
    removeLegacyPluginFiles(Io::Path(u"C:/Program Files/Autodesk/3ds Max 2017"));
    EXPECT_THAT(filesBelow(m_max + "/Scripts"), ElementsAreArray({"ostrelrenderer/ostrelConverter_v1.42.ms"}));
}

// Asks the platform for the folder, so the lists below hold on whatever profile the scratch
// machine has.
std::string knownFolder(const GUID& id) { return utf8(*WinApi::getKnownFolder(id)); }

TEST_F(LegacyInstallationTest, OnlyAnAbsoluteFolderBelowNoKnownFolderMayBeActedOn) {
    const std::string profile = knownFolder(WinApi::FOLDERID_Profile);
    // A closing separator, forward slashes and lower case are all accepted, and so is a folder
    // below the profile, the desktop or Program Files; it is those folders themselves that are
    // refused.
    const std::vector<std::string> accepted = {
        "C:\\Program Files\\Ostrel\\DR Server",
        "C:\\Program Files\\Ostrel\\DR Server\\",
        "c:/old ostrel/standalone",
        profile + "/Old Ostrel",
        knownFolder(WinApi::FOLDERID_Desktop) + "/Ostrel",
    };
    // Refused are an empty or relative path, one relative to a drive such as C:Ostrel, any "." or
    // ".." part, a bare root, and the known folders in any letter case. Windows is refused at any
    // depth, so C:\Windows\Temp\Ostrel fails although it looks like a folder of the product's own.
    const std::vector<std::string> refused = {
        "",
        "Ostrel\\DR Server",
        "C:Ostrel",
        "C:\\Program Files\\Ostrel\\..\\..\\Windows",
        "C:\\Program Files\\Ostrel\\.\\DR Server",
        "C:\\Program Files\\..",
        "C:\\",
        "C:",
        "D:\\",
        "/",
        "C:\\Program Files",
        "c:\\PROGRAM FILES\\",
        "C:\\ProgramData",
        "C:\\Windows",
        "C:\\windows\\System32",
        "C:\\Windows\\Temp\\Ostrel",
        profile,
        knownFolder(WinApi::FOLDERID_Desktop),
        knownFolder(WinApi::FOLDERID_Documents),
        knownFolder(WinApi::FOLDERID_LocalAppData),
        knownFolder(WinApi::FOLDERID_RoamingAppData),
        profile + "/AppData/Local/Temp/",
    };
    for (const std::string& folder : accepted)
        EXPECT_TRUE(isRemovableLegacyFolder(Io::Path(String::fromUtf8(folder.c_str())))) << folder;
    for (const std::string& folder : refused)
        EXPECT_FALSE(isRemovableLegacyFolder(Io::Path(String::fromUtf8(folder.c_str())))) << folder;
}

void setUserValue(const char16_t* name, const String& folder) {
    ASSERT_TRUE(writeRegistryString(LEGACY_USER_KEY, name, folder));
}

// Comes back empty when the value does not exist, which is how the tests tell whether a removal
// has deleted it.
Optional<String> userValue(const char16_t* name) { return Registry::getStringValue(LEGACY_USER_KEY, name); }

TEST_F(LegacyInstallationTest, AnOldDrServerFolderLosesItsProgramThenItselfWhenEmptyAndTheValueGoes) {
    const std::string drive = m_prefix.driveC();
    // The folder and the program differ in letter case from the value set below, and both must
    // still be found.
    seed(drive + "/Old/dr server", {"DRSERVER.EXE"});
    seed(drive + "/Old/Busy", {"DrServer.exe", "notes.txt"});

    setUserValue(u"DrServerInstallPath", u"C:\\Old\\DR Server");
    removeLegacyDrServer();
    EXPECT_FALSE(std::filesystem::exists(drive + "/Old/dr server"));
    EXPECT_FALSE(userValue(u"DrServerInstallPath"));

    setUserValue(u"DrServerInstallPath", u"C:\\Old\\Busy\\");
    removeLegacyDrServer();
    // Only the program goes. The user's notes keep the folder alive, yet the value is deleted in
    // this case as well.
    EXPECT_THAT(filesBelow(drive + "/Old/Busy"), ElementsAreArray({"notes.txt"}));
    EXPECT_FALSE(userValue(u"DrServerInstallPath"));

    // without the value nothing happens
    removeLegacyDrServer();
    EXPECT_TRUE(std::filesystem::exists(drive + "/Old/Busy/notes.txt"));
}

TEST_F(LegacyInstallationTest, AnOldStandaloneFolderLosesProgramLogFolderAndLibrariesButTheValueStays) {
    const std::string drive = m_prefix.driveC();
    seed(drive + "/Old/Standalone", {"ostrel.exe", "OstrelStandalone_log.txt"});
    setUserValue(u"StandaloneInstallPath", u"C:\\Old\\Standalone");
    removeLegacyStandalone();
    EXPECT_FALSE(std::filesystem::exists(drive + "/Old/Standalone"));
    // valueOr turns a missing value into an empty string, so a value deleted by mistake shows up
    // as a failed comparison.
    EXPECT_EQ(userValue(u"StandaloneInstallPath").valueOr(String()), String(u"C:\\Old\\Standalone"));

    seed(drive + "/Old/Renderer", {"Ostrel.exe", "scene.scn"});
    seed(drive + "/Old/Renderer", kObsoleteLibraries);
    // Written in lower case with forward slashes, unlike the folder on disk, to show that the
    // spelling of the value does not matter.
    setUserValue(u"StandaloneInstallPath", u"c:/old/renderer");
    removeLegacyStandalone();
    EXPECT_THAT(filesBelow(drive + "/Old/Renderer"), ElementsAreArray({"scene.scn"}));
}

TEST_F(LegacyInstallationTest, AValueNamingAKnownFolderOrClimbingOutDeletesNothing) {
    const std::string drive = m_prefix.driveC();
    // Names that the two removals delete in a folder they accept, so anything missing afterwards
    // means that a refused folder was acted on.
    const std::vector<std::string> bait = {"DrServer.exe", "Ostrel.exe", "OstrelStandalone_log.txt", "OstrelLib_Release.dll"};
    seed(drive + "/Program Files", bait);
    seed(drive + "/Windows/System32", bait);
    seed(drive + "/Program Files/Ostrel/Standalone", bait);
    // The values are a known folder, a folder below Windows, a path that climbs back to Program
    // Files, a relative path, and a longer path with ".." parts.
    for (const char16_t* folder : {u"C:\\Program Files", u"C:\\Windows\\System32", u"C:\\Program Files\\Ostrel\\..",
                                   u"Program Files\\Ostrel\\Standalone", u"C:\\Program Files\\Ostrel\\Standalone\\..\\..\\Windows\\System32"}) {
        SCOPED_TRACE(utf8(String(folder)));
        setUserValue(u"DrServerInstallPath", folder);
        setUserValue(u"StandaloneInstallPath", folder);
        removeLegacyDrServer();
        removeLegacyStandalone();
        // the server's value still goes, as it names nothing the setup will look at again
        EXPECT_FALSE(userValue(u"DrServerInstallPath"));
        EXPECT_TRUE(userValue(u"StandaloneInstallPath"));
    }
    std::vector<std::string> left = bait;
    std::sort(left.begin(), left.end());
    EXPECT_THAT(filesBelow(drive + "/Windows/System32"), ElementsAreArray(left));
    EXPECT_THAT(filesBelow(drive + "/Program Files/Ostrel/Standalone"), ElementsAreArray(left));
    // The listing goes through subfolders too: four bait files directly in Program Files and four
    // in Ostrel/Standalone make 8, which is 2 * 4.
    EXPECT_EQ(filesBelow(drive + "/Program Files").size(), 2 * left.size());
}

} // namespace
