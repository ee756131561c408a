// The product components through a real install context, over a fixture pack that holds every name
// they read, in a machine prefix seeded with 3ds Max releases: the files each writes and records,
// the legacy clean-up through the components, running programs as real processes, the
// applications' registry value, associations and desktop shortcut, files in use, and the bundles.

#include "ostreldeploy/shared/applicationcomponents.h"
#include "ostreldeploy/shared/databundlecomponents.h"
#include "ostreldeploy/shared/installcontext.h"
#include "ostreldeploy/shared/installationdatabase.h"
#include "ostreldeploy/shared/installerdata.h"
#include "ostreldeploy/shared/installerlogger.h"
#include "ostreldeploy/shared/plugin3dsmaxcomponent.h"
#include "ostreldeploy/shared/shellhelpers.h"

#include "ostrellib/io/filehelpers.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/io/standardpaths.h"
#include "ostrellib/platform/registry.h"
#include "tests/ostreldeploy/shared/namedprocess.h"
#include "tests/support/packtool.h"
#include "tests/support/capture.h"
#include "tests/support/command.h"
#include "tests/support/filetext.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"
#include "tests/support/unprivileged.h"
#include "tests/support/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Ostrel;
namespace fs = std::filesystem;
namespace Registry = Ostrel::WinApi::Registry;
using Ostrel::Test::commandOutput;
using Ostrel::Test::readText;
using Ostrel::Test::runCommand;
using Ostrel::Test::utf8;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::Not;

// Each of these bitmaps is packed once under toolbar/ but installed twice by a 3ds Max plug-in, in
// UI_ln/Icons and in UI_ln/IconsDark. The order counts, because pluginFiles() walks this list and
// the recorded files are compared in sequence.
const std::vector<std::string> kBitmaps = {"OstrelOfficialToolbar_16a.bmp", "OstrelOfficialToolbar_16i.bmp",
                                           "OstrelOfficialToolbar_24a.bmp", "OstrelOfficialToolbar_24i.bmp"};
// (installed name, packed name) of the base and the renderer libraries
const std::vector<std::pair<std::string, std::string>> kBaseLibraries = {
    {"OstrelWxWidgets-3.1.0-v141-Release.dll", "dependencies/OstrelWxWidgets-3.1.0-v141-Release.dll"},
    {"OstrelOpenImageIO-1.8.10-v141-Release.dll", "dependencies/OstrelOpenImageIO-1.8.10-v141-Release.dll"},
    {"OstrelLib_Release.dll", "OstrelLib_Release.dll"},
    {"OstrelLibWx_Release.dll", "OstrelLibWx_Release.dll"},
};
// Installed straight after the base libraries, and only by the 3ds Max plug-ins and the
// standalone. Like the base list, the sequence here is the expected order of the database records,
// so reordering it breaks the tests.
const std::vector<std::pair<std::string, std::string>> kRendererLibraries = {
    {"OstrelTbb-2018.2-v141-Release.dll", "dependencies/OstrelTbb-2018.2-v141-Release.dll"},
    {"OstrelOpenVdb-5.0.0-v141-Release.dll", "dependencies/OstrelOpenVdb-5.0.0-v141-Release.dll"},
    {"Ostrel_Release.dll", "Ostrel_Release.dll"},
};

// Packed names whose bytes are a real program, so that the installed file can run.
const std::vector<std::string> kPrograms = {"OstrelStandalone_Release.exe", "OstrelMax_Release-2017.dll"};

// The fixture pack's folder: every packed name the components read, each holding its own name
// (or /bin/sleep's bytes), and the override pack of the material library.
class Fixture {
public:
    // Lays out three source trees and packs each one on its own. A plain file holds "packed " and
    // its own name, so a component that copies the wrong packed file into a target is caught by
    // comparing the text.
    Fixture() {
        std::vector<std::string> names = {"DrServer_Release.exe", "OstrelStandalone_Release.exe",
                                          "OstrelImageEditor.Cli_Release.exe", "OstrelImageEditor.Gui_Release.exe",
                                          "scripts/ostrelConverter.ms", "scripts/ostrelProxyExporter.ms",
                                          "scripts/OstrelRenderer_InitScripts.ms", "LUT/film.cube",
                                          "LUT/looks/warm/sunset.cube", "IES/spot.ies", "IES/maker/series/wide.ies"};
        for (const auto& library : kBaseLibraries)
            names.push_back(library.second);
        for (const auto& library : kRendererLibraries)
            names.push_back(library.second);
        for (const std::string& bitmap : kBitmaps)
            names.push_back("toolbar/" + bitmap);
        // Adds three names for each of the seven years, 21 in all. The hair library has the same
        // file name every year and differs only by its folder, so the year has to be in the path
        // for its contents to be told apart.
        for (int year = 2013; year <= 2019; ++year) {
            const std::string y = std::to_string(year);
            names.push_back("OstrelMax_Release-" + y + ".dll");
            names.push_back("OstrelMaxUtils_Release-" + y + ".dll");
            names.push_back("maxHairFur/" + y + "/Ostrel_maxHairFur.dll");
        }
        for (const std::string& name : names) {
            // For example, OstrelStandalone_Release.exe gets the bytes of /bin/sleep, while
            // DrServer_Release.exe holds just the text "packed DrServer_Release.exe" and could not
            // be started.
            const bool program = std::find(kPrograms.begin(), kPrograms.end(), name) != kPrograms.end();
            Ostrel::Test::writeText(m_folder / ("tree/" + name), program ? readText("/bin/sleep") : "packed " + name);
        }
        // The doubled folder is intended: the outer one is the root handed to the packer, and the
        // inner one becomes part of the packed names. The installed files are expected without
        // that inner folder.
        Ostrel::Test::writeText(m_folder / "materials/materials/metal/steel.mat", "steel");
        Ostrel::Test::writeText(m_folder / "materials/materials/wood.mat", "wood");
        Ostrel::Test::writeText(m_folder / "optix/optix/denoiser/weights.bin", "weights");
        // EXPECT is used because the ASSERT macros return from the function and so cannot be used
        // in a constructor. A packing failure is therefore reported while the constructor runs on.
        EXPECT_EQ(Ostrel::Test::packFolder(pack(), m_folder / "tree"), 0);
        EXPECT_EQ(Ostrel::Test::packFolder(m_folder / "MaterialLibrary", m_folder / "materials"), 0);
        EXPECT_EQ(Ostrel::Test::packFolder(m_folder / "NvidiaAiDenoiser", m_folder / "optix"), 0);
        // Has to follow the packing of the main tree, since it reads the file which that step
        // writes.
        m_packBytes = readText(pack());
    }
    // Read once, so that a child running as another user needs no access to the folder.
    const std::string& packBytes() const { return m_packBytes; }
    std::string pack() const { return m_folder / "setup.pack"; }
    // The additional pack of that download name, as a local override file.
    std::string additionalPack(const std::string& name) const { return m_folder / name; }
    // The bytes of a packed name.
    std::string source(const std::string& name) const { return readText(m_folder / ("tree/" + name)); }

private:
    Ostrel::Test::TempFolder m_folder;
    std::string m_packBytes;
};

// Built at the first call and then shared by every test of the process, so the trees are packed
// once. Callers get a const reference and must leave it unchanged, as later tests compare against
// the same sources.
const Fixture& fixture() {
    static Fixture instance;
    return instance;
}

// One install context over the fixture pack, with its database and the command-line logger.
class Installation {
public:
    // The data object gets a view into m_bytes, and the context gets pointers to the data and the
    // database. Members are constructed in the order of their declaration, whatever the order
    // written here, so m_bytes has to stay above m_data, and m_context has to stay last.
    Installation()
        : m_bytes(fixture().packBytes()),
          m_data(ArrayView<const uint8_t>(reinterpret_cast<const uint8_t*>(m_bytes.data()), int64_t(m_bytes.size()))),
          m_context(m_logger, &m_data, &m_database, u"max", u"3 (Hotfix 1)") {}

    InstallContext& context() { return m_context; }
    InstallerData& data() { return m_data; }

    // Installs the component in its folder; what the log showed, its level and its entry.
    struct Result {
        std::string log;
        // The tests expect 0 for a clean run, 1 for warnings and 2 for errors. The starting value
        // of -1 matches none of these, so a run that never reached endComponent() cannot pass for
        // a clean one.
        int32_t level = -1;
        SharedPtr<DatabaseComponentEntry> entry;
    };
    // Follows the order of a real run: the component's entry is added to the database, the context
    // is opened with it, the component installs, and endComponent() gives the level. Standard
    // error is captured around the last three steps, so the log includes the closing "done" or
    // result line.
    Result install(Component& component) {
        Result result;
        // Adds the entry to this installation's own database. The returned pointer is shared with
        // the result, so a test can still look at the records after the install has finished.
        result.entry = m_database.addComponent(component.getIdentifier(), component.getDisplayName(), u"3 (Hotfix 1)");
        result.log = Ostrel::Test::standardErrorOf([&] {
            m_context.beginComponent(component.getDisplayName(), component.getInstallPath(), result.entry);
            component.install(m_context);
            result.level = m_context.endComponent();
        });
        return result;
    }

private:
    std::string m_bytes;
    InstallerCliAndFileLogger m_logger;
    InstallerData m_data;
    InstallationDatabase m_database;
    InstallContext m_context;
};

// The recorded files of an entry, in order, relative to folder where they lie below it.
std::vector<std::string> recordedFiles(const DatabaseComponentEntry& entry, const std::string& folder = {}) {
    // Records of other kinds, such as registry keys and values, are skipped by the cast, and the
    // order of the remaining ones is kept. The tests rely on that order to show what was installed
    // first.
    std::vector<std::string> files;
    for (const SharedPtr<DatabaseEntry>& record : entry.getEntries()) {
        if (const auto* file = dynamic_cast<const DatabaseFileEntry*>(record.get())) {
            std::string path = utf8(file->getPath());
            // The folder needs its trailing slash: with "C:/Program Files/Ostrel/Standalone/" the
            // record of Ostrel.exe becomes "Ostrel.exe", and without the slash it would become
            // "/Ostrel.exe". A path outside the folder, such as the desktop shortcut, stays
            // complete.
            if (!folder.empty() && path.compare(0, folder.size(), folder) == 0)
                path = path.substr(folder.size());
            files.push_back(path);
        }
    }
    return files;
}

// Gives one "key : name" string for each recorded registry value. The default value of a key has
// an empty name, so its string ends in " : ", as in "HKEY_CURRENT_USER\SOFTWARE\Classes\.scn : ".
std::vector<std::string> recordedValues(const DatabaseComponentEntry& entry) {
    std::vector<std::string> values;
    for (const SharedPtr<DatabaseEntry>& record : entry.getEntries()) {
        if (const auto* value = dynamic_cast<const DatabaseRegistryValueEntry*>(record.get()))
            values.push_back(utf8(value->getKeyPath()) + " : " + utf8(value->getValueName()));
    }
    return values;
}

// Covers only the keys recorded as entries of their own. A key that appears merely as the place of
// a recorded value is not listed here but by recordedValues().
std::vector<std::string> recordedKeys(const DatabaseComponentEntry& entry) {
    std::vector<std::string> keys;
    for (const SharedPtr<DatabaseEntry>& record : entry.getEntries()) {
        if (const auto* key = dynamic_cast<const DatabaseRegistryKeyEntry*>(record.get()))
            keys.push_back(utf8(key->getPath()));
    }
    return keys;
}

// Lists regular files only, so an empty folder left behind does not show up. The paths are
// relative to the folder given.
std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> files;
    // A missing folder gives an empty list, because the recursive iterator would throw on it.
    if (!fs::exists(folder))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), folder).string());
    }
    // The order in which a directory is iterated is unspecified, so the list is sorted to make it
    // comparable with a fixed sequence. Sorting goes by bytes, which puts capitals first:
    // "Plugins/..." comes before "plugins/...".
    std::sort(files.begin(), files.end());
    return files;
}

// Takes its own copy, so the caller's list keeps the installation order. It sorts in the same way
// as filesBelow(), which the comparison of the two depends on.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

std::string classes(const std::string& key) {
    return utf8(Registry::getStringValue(String::fromUtf8(("HKEY_CURRENT_USER\\SOFTWARE\\Classes\\" + key).c_str()), String())
                    .valueOr(String(u"<none>")));
}

class ComponentsTest : public ::testing::Test {
protected:
    // Builds the packs before any test body runs. A test that changes the working folder or the
    // environment, or drops to another user, therefore finds them ready.
    ComponentsTest() { fixture(); }

    // the components look for their running programs on the whole machine
    Ostrel::Test::ProgramNamesLock m_programNames;

    // Seeds the release of that year: its registry key (with a trailing separator, as installers
    // write it) and its folder.
    std::string seedMax(int year) {
        const std::string y = std::to_string(year);
        // The registry names a release by its version number, which is the year less 1998: 2013
        // gives 15.0, 2017 gives 19.0 and 2019 gives 21.0.
        const String key = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\3dsMax\\" + toString(year - 1998) + u".0";
        EXPECT_TRUE(writeRegistryString(key, u"Installdir", String::fromUtf8(("C:\\Program Files\\Autodesk\\3ds Max " + y + "\\").c_str())));
        // The same folder as in the registry value, but seen from the host below the prefix's
        // drive C. The key and the folder must name the same place, or the tests would look for
        // the files where nothing was installed.
        const std::string folder = m_prefix.driveC() + "/Program Files/Autodesk/3ds Max " + y;
        fs::create_directories(folder);
        return folder;
    }
    std::string drive() const { return m_prefix.driveC(); }
    // The host file of a "C:/..." path.
    std::string hostPath(const std::string& path) const { return m_prefix.driveC() + path.substr(2); }
    // The shortcut the image editor makes, as recorded.
    static std::string desktopLink() { return utf8(*Io::StandardPaths::desktop()) + "Ostrel Image Editor.lnk"; }
    // A path on the host, for reading files directly. A component's getInstallPath() gives the
    // "C:/..." form instead, which is the one to compare with database records.
    std::string programFolder(const std::string& name) const { return m_prefix.driveC() + "/Program Files/Ostrel/" + name; }

    // Declared after the lock on the program names, so it is created after the lock and destroyed
    // before it.
    Ostrel::Test::ScopedPrefix m_prefix;
};

// What the plug-in of a year installs: (target below the release folder, packed source), in the
// order of the installation.
std::vector<std::pair<std::string, std::string>> pluginFiles(int year) {
    const std::string y = std::to_string(year);
    // Scripts are packed without a version but installed with one in their name, and the year
    // moves from the end of the packed name into the installed one. For 2017,
    // OstrelMax_Release-2017.dll becomes plugins/Ostrel2017.dlr.
    std::vector<std::pair<std::string, std::string>> files = {
        {"plugins/Ostrel" + y + ".dlr", "OstrelMax_Release-" + y + ".dll"},
        {"plugins/OstrelUtils" + y + ".dlt", "OstrelMaxUtils_Release-" + y + ".dll"},
        {"scripts/OstrelRenderer/ostrelConverter_v1.42.ms", "scripts/ostrelConverter.ms"},
        {"scripts/OstrelRenderer/ostrelProxyExporter_v0.07.ms", "scripts/ostrelProxyExporter.ms"},
        {"scripts/Startup/OstrelRenderer_InitScripts.ms", "scripts/OstrelRenderer_InitScripts.ms"},
    };
    // The two targets of a bitmap follow each other before the next bitmap starts, so the expected
    // order alternates between Icons and IconsDark.
    for (const std::string& bitmap : kBitmaps) {
        files.push_back({"UI_ln/Icons/" + bitmap, "toolbar/" + bitmap});
        files.push_back({"UI_ln/IconsDark/" + bitmap, "toolbar/" + bitmap});
    }
    // The installed name is the same for every year, and only the source changes. With it the list
    // comes to 21 files: five plug-in and script files, eight bitmap targets, this one and seven
    // libraries.
    files.push_back({"Ostrel_maxHairFur.dll", "maxHairFur/" + y + "/Ostrel_maxHairFur.dll"});
    for (const auto& library : kBaseLibraries)
        files.push_back(library);
    for (const auto& library : kRendererLibraries)
        files.push_back(library);
    return files;
}

TEST_F(ComponentsTest, ThePluginOfEachYearInstallsExactlyItsFilesAndRecordsThemInOrder) {
    // All seven releases exist before the first install, so a component that wrote into a
    // neighbouring year's folder would show up there as an extra file.
    for (int year = 2013; year <= 2019; ++year)
        seedMax(year);
    Installation installation;
    for (int year = 2013; year <= 2019; ++year) {
        SCOPED_TRACE(year);
        Plugin3dsMaxComponent component(year);
        // With its release seeded, a plug-in has to be selected by default.
        ASSERT_TRUE(component.isSelected());
        const Installation::Result result = installation.install(component);
        EXPECT_EQ(result.level, 0) << result.log;
        // The comparison is for the whole log, so any additional message fails the test, even one
        // that leaves the level at 0.
        EXPECT_EQ(result.log, "Installing 3ds Max " + std::to_string(year) + " Plugin... done\n");

        const std::string folder = drive() + "/Program Files/Autodesk/3ds Max " + std::to_string(year);
        std::vector<std::string> targets;
        std::vector<std::string> recorded;
        for (const auto& [target, source] : pluginFiles(year)) {
            targets.push_back(target);
            EXPECT_EQ(readText(folder + "/" + target), fixture().source(source)) << target;
            // The startup script is installed like the others but does not appear among the
            // recorded files. It therefore counts as a target on disk and is left out of the
            // expected records.
            if (target != "scripts/Startup/OstrelRenderer_InitScripts.ms")
                recorded.push_back(target);
        }
        // Compares the complete contents of the release folder, so a file too many fails as well
        // as a missing one.
        EXPECT_THAT(filesBelow(folder), ElementsAreArray(sorted(targets)));
        // For these two years the entry also names the plug-in files of the year before, after all
        // the others. For 2014 these are plugins/Ostrel2013.dlr and plugins/OstrelUtils2013.dlt,
        // although the check above has just shown that no such files lie in the folder.
        if (year == 2014 || year == 2016) {
            const std::string before = std::to_string(year - 1);
            recorded.push_back("plugins/Ostrel" + before + ".dlr");
            recorded.push_back("plugins/OstrelUtils" + before + ".dlt");
        }
        EXPECT_THAT(recordedFiles(*result.entry, "C:/Program Files/Autodesk/3ds Max " + std::to_string(year) + "/"),
                    ElementsAreArray(recorded));
    }
}

TEST_F(ComponentsTest, ThePluginsLegacyCleanUpRunsOnItsReleaseFolder) {
    const std::string folder = seedMax(2017);
    // Mixes files that must go with files that must stay. An old converter script, the 2012
    // plug-in and the old wxWidgets library are removed, while a plug-in of year 2051 and a user's
    // own script survive.
    for (const char* file : {"Scripts/OstrelRenderer/ostrelConverter_v1.26.ms", "Plugins/Ostrel2012.dlr",
                                    "Plugins/Ostrel2051.dlr", "wxmsw310u_vc_ostrel.dll", "Scripts/mine.ms"})
        Ostrel::Test::writeText(folder + "/" + std::string(file), "old");
    Plugin3dsMaxComponent(2017).removeLegacyInstallation();
    EXPECT_THAT(filesBelow(folder), ElementsAre("Plugins/Ostrel2051.dlr", "Scripts/mine.ms"));
}

TEST_F(ComponentsTest, EachRunningProgramIsAnApplicationToCloseOfItsComponentsUntilItEnds) {
    Ostrel::Test::TempFolder programs;
    // Only 2017 is seeded, yet the plug-ins of all seven years are expected to report a running
    // 3ds Max. The report does not depend on the release being installed.
    seedMax(2017);
    std::vector<std::unique_ptr<Component>> components;
    for (int year = 2013; year <= 2019; ++year)
        components.push_back(std::make_unique<Plugin3dsMaxComponent>(year));
    components.push_back(std::make_unique<DrServerComponent>());
    components.push_back(std::make_unique<StandaloneComponent>());
    components.push_back(std::make_unique<ImageEditorComponent>());
    // The two bundles have no program of their own. They are in the list to show that they report
    // nothing in any of the cases.
    components.push_back(std::make_unique<LutComponent>());
    components.push_back(std::make_unique<MaterialLibraryComponent>());

    struct Case {
        std::string program;
        std::vector<std::string> reportedBy; // display names of the components that report it
        std::string item;
    };
    std::vector<std::string> plugins;
    for (int year = 2013; year <= 2019; ++year)
        plugins.push_back("3ds Max " + std::to_string(year) + " Plugin");
    // The second spelling of 3ds Max shows that program names are matched without regard to letter
    // case. The image editor appears twice because either of its two programs has to be closed,
    // and both are reported under the one name.
    const Case cases[] = {
        {"3dsmax.exe", plugins, "3ds Max"},
        {"3DSMAX.EXE", plugins, "3ds Max"},
        {"DrServer.exe", {"DR Server"}, "DR Server"},
        {"Ostrel.exe", {"Standalone"}, "Standalone"},
        {"OstrelImage.exe", {"Image Editor"}, "Image Editor"},
        {"OstrelImageCmd.exe", {"Image Editor"}, "Image Editor"},
    };
    // Returns the display names of the components that now have something unmet, in the order of
    // the component list. On the way it checks that each entry, primary or secondary, is about a
    // running application and holds exactly the expected item.
    const auto reporting = [&](const std::string& item) {
        std::vector<std::string> names;
        for (const auto& component : components) {
            for (const DeploymentPrerequisites& answer :
                 {component->getUnmetPrerequisites(), component->getUnmetPrerequisitesSecondary()}) {
                for (const auto& entry : answer.getEntries()) {
                    EXPECT_EQ(entry.kind, PrerequisiteKind::RunningApplication);
                    EXPECT_EQ(entry.items.size, 1);
                    EXPECT_EQ(utf8(entry.items[0]), item);
                }
            }
            // Only the primary answer decides whether a component counts as reporting. The
            // secondary one has its entries checked above but adds no name.
            if (!component->getUnmetPrerequisites().isEmpty())
                names.push_back(utf8(component->getDisplayName()));
        }
        return names;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // Each case gets a folder named after its program, so the two spellings of 3dsmax.exe do
        // not share one.
        Ostrel::Test::NamedProcess process(programs / c.program, c.program);
        EXPECT_THAT(reporting(c.item), ElementsAreArray(c.reportedBy));
        // however many components report it, the run's merged list names it once
        DeploymentPrerequisites merged;
        for (const auto& component : components)
            merged.merge(component->getUnmetPrerequisites());
        // Has to be an ASSERT, as the next line dereferences the pointer. In the 3ds Max cases
        // seven components each bring the same item, and the merged list must still have a size of
        // 1.
        ASSERT_NE(merged.find(PrerequisiteKind::RunningApplication), nullptr);
        EXPECT_EQ(merged.find(PrerequisiteKind::RunningApplication)->size, 1);
        // Once the process has ended the same component objects must report nothing, so they have
        // to look again at every call instead of keeping their first answer.
        process.end();
        EXPECT_THAT(reporting(c.item), ElementsAre());
    }
}

TEST_F(ComponentsTest, TheApplicationsInstallLibrariesThenProgramsWithValueAssociationsAndShortcut) {
    Installation installation;
    // The counter may already have moved through earlier tests in the process, so only the
    // difference from this starting value is checked.
    const int64_t notices = associationChangeNotifications();
    DrServerComponent server;
    StandaloneComponent standalone;
    ImageEditorComponent editor;
    for (Component* component : std::initializer_list<Component*>{&server, &standalone, &editor}) {
        const Installation::Result result = installation.install(*component);
        EXPECT_EQ(result.log, "Installing " + utf8(component->getDisplayName()) + "... done\n");
        EXPECT_EQ(result.level, 0);
        const std::string folder = utf8(component->getInstallPath());
        // The expected order starts with the base libraries, then the renderer libraries for the
        // standalone, and the programs last. A program is thus never put in place before the
        // libraries installed with it.
        std::vector<std::pair<std::string, std::string>> files = kBaseLibraries;
        if (component == &standalone)
            files.insert(files.end(), kRendererLibraries.begin(), kRendererLibraries.end());
        if (component == &server)
            files.push_back({"DrServer.exe", "DrServer_Release.exe"});
        if (component == &standalone)
            files.push_back({"Ostrel.exe", "OstrelStandalone_Release.exe"});
        if (component == &editor) {
            files.push_back({"OstrelImageCmd.exe", "OstrelImageEditor.Cli_Release.exe"});
            files.push_back({"OstrelImage.exe", "OstrelImageEditor.Gui_Release.exe"});
        }
        std::vector<std::string> expected;
        for (const auto& [target, source] : files) {
            expected.push_back(target);
            // The contents are read on the host by display name, while the records below are
            // checked against getInstallPath(). Both must lead to the same folder under Program
            // Files.
            EXPECT_EQ(readText(programFolder(utf8(component->getDisplayName())) + "/" + target), fixture().source(source));
        }
        // The log file is not part of the pack. It is expected only as a record, after the
        // program, and so is missing from the list whose contents are compared.
        if (component == &standalone)
            expected.push_back("OstrelStandalone_log.txt");
        // The shortcut lies outside the install folder, so recordedFiles() leaves its path whole
        // and it can be compared with the full path here.
        if (component == &editor)
            expected.push_back(desktopLink());
        EXPECT_THAT(recordedFiles(*result.entry, folder + "/"), ElementsAreArray(expected));
        if (component == &standalone) {
            // A superset is enough, as the entry may record further values. The two strings ending
            // in " : " stand for default values, which have an empty name.
            EXPECT_THAT(recordedValues(*result.entry),
                        testing::IsSupersetOf({"HKEY_LOCAL_MACHINE\\Software\\OstrelRenderer : StandaloneInstallPath",
                                               "HKEY_CURRENT_USER\\SOFTWARE\\Classes\\.scn : ",
                                               "HKEY_CURRENT_USER\\SOFTWARE\\Classes\\OstrelStandalone.scn\\DefaultIcon : "}));
            // every key the association made, down to the last level
            EXPECT_THAT(recordedKeys(*result.entry),
                        testing::IsSupersetOf({"HKEY_CURRENT_USER\\SOFTWARE\\Classes\\.scn",
                                               "HKEY_CURRENT_USER\\SOFTWARE\\Classes\\OstrelStandalone.scn",
                                               "HKEY_CURRENT_USER\\SOFTWARE\\Classes\\OstrelStandalone.scn\\shell",
                                               "HKEY_CURRENT_USER\\SOFTWARE\\Classes\\OstrelStandalone.scn\\shell\\open",
                                               "HKEY_CURRENT_USER\\SOFTWARE\\Classes\\OstrelStandalone.scn\\shell\\open\\command",
                                               "HKEY_CURRENT_USER\\SOFTWARE\\Classes\\OstrelStandalone.scn\\DefaultIcon"}));
        }
        if (component == &editor) {
            EXPECT_THAT(recordedKeys(*result.entry), testing::IsSupersetOf({"HKEY_CURRENT_USER\\SOFTWARE\\Classes\\.oxr",
                                                                            "HKEY_CURRENT_USER\\SOFTWARE\\Classes\\.oexr"}));
        }
    }
    EXPECT_EQ(utf8(Registry::getStringValue(u"HKEY_LOCAL_MACHINE\\Software\\OstrelRenderer", u"StandaloneInstallPath").valueOr(String())),
              "C:\\Program Files\\Ostrel\\Standalone");
    EXPECT_EQ(classes(".scn"), "OstrelStandalone.scn");
    // The quotes around %1 keep the path of an opened file together as one argument when it
    // contains spaces.
    EXPECT_EQ(classes("OstrelStandalone.scn\\shell\\open\\command"), "\"C:\\Program Files\\Ostrel\\Standalone\\Ostrel.exe\" \"%1\"");
    EXPECT_EQ(classes("OstrelStandalone.scn\\DefaultIcon"), "C:\\Program Files\\Ostrel\\Standalone\\Ostrel.exe,0");
    for (const std::string ext : {"oxr", "oexr"}) {
        EXPECT_EQ(classes("." + ext), "OstrelImageEditor." + ext);
        EXPECT_EQ(classes("OstrelImageEditor." + ext + "\\shell\\open\\command"),
                  "\"C:\\Program Files\\Ostrel\\Image Editor\\OstrelImage.exe\" \"%1\"");
        EXPECT_EQ(classes("OstrelImageEditor." + ext + "\\DefaultIcon"), "C:\\Program Files\\Ostrel\\Image Editor\\OstrelImage.exe,0");
    }
    // One notice for each of the three file types: .scn from the standalone, .oxr and .oexr from
    // the image editor. The server associates nothing.
    EXPECT_EQ(associationChangeNotifications(), notices + 3);

    // Reads the shortcut with a separate tool, so its format is checked independently of the code
    // that wrote it. Error output is merged in, so if the tool fails its message appears in the
    // test's failure text.
    const std::string report = commandOutput("lnkinfo '" + hostPath(desktopLink()) + "' 2>&1");
    EXPECT_THAT(report, HasSubstr("Local path\t\t\t: C:\\Program Files\\Ostrel\\Image Editor\\OstrelImage.exe\n"));
    EXPECT_THAT(report, HasSubstr("Description\t\t\t: Ostrel Image Editor version 3 (Hotfix 1)"));
}

TEST_F(ComponentsTest, AProgramThatCannotBeInstalledStillLeavesTheValueAndTheLogButNoAssociationOrShortcut) {
    // the programs' places are taken by running programs, which cannot be replaced
    Ostrel::Test::NamedProcess standaloneRunning(programFolder("Standalone"), "Ostrel.exe");
    // Linux refuses to open an executable for writing while it runs, which is what makes the
    // installation of this one file fail. The editor's other program and the libraries are not
    // blocked.
    Ostrel::Test::NamedProcess editorRunning(programFolder("Image Editor"), "OstrelImage.exe");
    Installation installation;
    const int64_t notices = associationChangeNotifications();

    StandaloneComponent standalone;
    const Installation::Result installed = installation.install(standalone);
    EXPECT_EQ(installed.level, 2);
    EXPECT_THAT(installed.log, HasSubstr("Failed to install file C:\\Program Files\\Ostrel\\Standalone\\Ostrel.exe: "));
    // The install path is written to the registry even though the program failed, and the log
    // file's record below is kept too. Only the steps that would point at the missing program are
    // left out.
    EXPECT_EQ(utf8(Registry::getStringValue(u"HKEY_LOCAL_MACHINE\\Software\\OstrelRenderer", u"StandaloneInstallPath").valueOr(String())),
              "C:\\Program Files\\Ostrel\\Standalone");
    EXPECT_THAT(recordedFiles(*installed.entry, "C:/Program Files/Ostrel/Standalone/"), testing::Contains("OstrelStandalone_log.txt"));
    EXPECT_EQ(classes(".scn"), "<none>");
    EXPECT_EQ(readText(programFolder("Standalone") + "/Ostrel.exe"), readText("/bin/sleep"));

    ImageEditorComponent editor;
    const Installation::Result edited = installation.install(editor);
    EXPECT_EQ(edited.level, 2);
    EXPECT_THAT(edited.log, HasSubstr("Failed to install file C:\\Program Files\\Ostrel\\Image Editor\\OstrelImage.exe: "));
    // The shortcut must not even be attempted: a failed attempt would leave a message containing
    // this word in the log.
    EXPECT_THAT(edited.log, Not(HasSubstr("shortcut")));
    EXPECT_EQ(classes(".oxr"), "<none>");
    EXPECT_EQ(classes(".oexr"), "<none>");
    EXPECT_FALSE(fs::exists(hostPath(desktopLink())));
    EXPECT_THAT(recordedFiles(*edited.entry), Not(testing::Contains(desktopLink())));
    // No association was made by either component, so the shell must not have been told of a
    // change.
    EXPECT_EQ(associationChangeNotifications(), notices);
}

TEST_F(ComponentsTest, WithoutADesktopTheEditorInstallsWithOneWarning) {
    // Makes the desktop lookup fail for the length of this test, while the other folders stay
    // available.
    Ostrel::Test::ScopedEnv noDesktop("OSTREL_TEST_ABSENT_FOLDERS", "Desktop");
    Installation installation;
    ImageEditorComponent editor;
    const Installation::Result result = installation.install(editor);
    EXPECT_EQ(result.level, 1);
    EXPECT_THAT(result.log, HasSubstr("Failed to create desktop shortcut: Failed to retrieve path to the desktop directory."));
    EXPECT_THAT(result.log, HasSubstr("Operation result: warnings"));
    // Counts every occurrence by resuming the search one character after the last match. The level
    // alone would not do, as it is 1 for one warning or for several.
    size_t warnings = 0;
    for (size_t at = result.log.find("Failed to create"); at != std::string::npos; at = result.log.find("Failed to create", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << result.log;
    // The missing desktop costs only the shortcut, and the file associations are still made.
    EXPECT_EQ(classes(".oxr"), "OstrelImageEditor.oxr");
}

TEST_F(ComponentsTest, ALinkFileTheUserMayNotWriteIsAWarning) {
    if (!Ostrel::Test::runningAsRoot())
        GTEST_SKIP() << "needs root to drop to another user";
    // the desktop of that user, who is the one logged in for the child
    const passwd* user = ::getpwuid(65534);
    // Not every system has an account with this id, and the name is needed for the path of the
    // user's desktop.
    ASSERT_NE(user, nullptr);
    const std::string link = drive() + "/Users/" + user->pw_name + "/Desktop/Ostrel Image Editor.lnk";
    Ostrel::Test::writeText(link, "someone else's");
    // The order matters. First the whole prefix is opened to everyone, then the link and its
    // folder are narrowed again, which the recursive change would otherwise undo. The folder has
    // to be closed as well, because a user who may write to it could delete the link and create a
    // new one.
    ASSERT_EQ(runCommand("chmod -R a+rwX '" + m_prefix.path() + "' && chmod 0644 '" + link + "' && chmod 0755 \"$(dirname '" + link + "')\""), 0);
    // The outcome comes back as a number: 0 for the expected warning, 1 for any other result and 2
    // for an exception. In the last two cases the log or the exception's text is printed to
    // explain the failure.
    const int code = Ostrel::Test::asUnprivilegedUser([] {
        try {
            Installation installation;
            ImageEditorComponent editor;
            const Installation::Result result = installation.install(editor);
            if (result.level == 1 && result.log.find("Failed to create desktop shortcut: Failed to create a link") != std::string::npos)
                return 0;
            std::fputs(result.log.c_str(), stdout);
            // Pushes the text out at once, so it is not lost if the child ends without flushing
            // its streams.
            std::fflush(stdout);
            return 1;
        } catch (const std::exception& e) {
            std::fprintf(stdout, "%s\n", e.what());
            return 2;
        }
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readText(link), "someone else's");
}

TEST_F(ComponentsTest, FilesInUseArePassedOverByTheCleanUpAndReportedByTheNextInstall) {
    const std::string max = seedMax(2017);
    Installation first;
    Plugin3dsMaxComponent plugin(2017);
    StandaloneComponent standalone;
    ASSERT_EQ(first.install(plugin).level, 0);
    ASSERT_EQ(first.install(standalone).level, 0);
    const std::string program = programFolder("Standalone") + "/Ostrel.exe";
    const std::string module = max + "/plugins/Ostrel2017.dlr";
    // Both files hold the bytes of /bin/sleep, through kPrograms, and need the execute permission
    // before they can be started from the place where they were installed.
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(module.c_str(), 0755), 0);
    Ostrel::Test::NamedProcess runningProgram(programFolder("Standalone"), "Ostrel.exe");
    Ostrel::Test::NamedProcess runningModule(max + "/plugins", "Ostrel2017.dlr");

    // The clean-up must pass over the running module in silence, without a message on standard
    // error.
    EXPECT_EQ(Ostrel::Test::standardErrorOf([&] { plugin.removeLegacyInstallation(); }), "");
    EXPECT_EQ(readText(module), readText("/bin/sleep"));
    // The plug-in's second file is not running, so the same clean-up removes it. One file in use
    // does not stop the rest.
    EXPECT_FALSE(fs::exists(max + "/plugins/OstrelUtils2017.dlt"));

    // A new installation with an empty database, over the folders that the first one filled.
    Installation second;
    const Installation::Result pluginAgain = second.install(plugin);
    const Installation::Result standaloneAgain = second.install(standalone);
    EXPECT_EQ(pluginAgain.level, 2);
    EXPECT_EQ(standaloneAgain.level, 2);
    for (const auto& [log, path] : {std::pair{pluginAgain.log, std::string("C:\\Program Files\\Autodesk\\3ds Max 2017\\plugins\\Ostrel2017.dlr")},
                                    std::pair{standaloneAgain.log, std::string("C:\\Program Files\\Ostrel\\Standalone\\Ostrel.exe")}}) {
        const std::string failure = "Failed to install file " + path + ": ";
        const size_t at = log.find(failure);
        // Checked before the position is used below. The character after the final colon and space
        // must not be a line end, which is what would follow if the error had no text.
        ASSERT_NE(at, std::string::npos) << log;
        // followed by the error's text
        EXPECT_NE(log[at + failure.size()], '\n') << log;
    }
    EXPECT_EQ(readText(module), readText("/bin/sleep"));
    EXPECT_EQ(readText(program), readText("/bin/sleep"));
    // the rest is installed
    EXPECT_EQ(readText(max + "/plugins/OstrelUtils2017.dlt"), fixture().source("OstrelMaxUtils_Release-2017.dll"));
    EXPECT_EQ(readText(programFolder("Standalone") + "/Ostrel_Release.dll"), fixture().source("Ostrel_Release.dll"));
}

TEST_F(ComponentsTest, TheLutAndIesBundlesLandInTheirFoldersWithoutThePackFolder) {
    Installation installation;
    LutComponent lut;
    IesComponent ies;
    for (Component* component : std::initializer_list<Component*>{&lut, &ies}) {
        const Installation::Result result = installation.install(*component);
        EXPECT_EQ(result.level, 0) << result.log;
        // These bundles come from the main pack and have no version at all. The downloaded bundles
        // differ: they return a version, though an empty one.
        EXPECT_FALSE(component->getVersion(installation.context()));
    }
    // The packed names start with LUT/ or IES/, and that first part is dropped while deeper
    // folders are kept: LUT/looks/warm/sunset.cube becomes looks/warm/sunset.cube.
    EXPECT_THAT(filesBelow(programFolder("lut")), ElementsAre("film.cube", "looks/warm/sunset.cube"));
    EXPECT_THAT(filesBelow(programFolder("ies")), ElementsAre("maker/series/wide.ies", "spot.ies"));
    EXPECT_EQ(readText(programFolder("lut") + "/looks/warm/sunset.cube"), fixture().source("LUT/looks/warm/sunset.cube"));
}

TEST_F(ComponentsTest, TheServerAndStandaloneClearWhatTheirPerUserValuesName) {
    Ostrel::Test::writeText(drive() + "/Old/DR/DrServer.exe", "old");
    Ostrel::Test::writeText(drive() + "/Old/Standalone/Ostrel.exe", "old");
    Ostrel::Test::writeText(drive() + "/Old/Standalone/OstrelStandalone_log.txt", "old");
    // The old locations are known only through these per-user values, as C:\Old is not a folder
    // that the components install to.
    ASSERT_TRUE(writeRegistryString(u"HKEY_CURRENT_USER\\Software\\OstrelRenderer", u"DrServerInstallPath", u"C:\\Old\\DR"));
    ASSERT_TRUE(writeRegistryString(u"HKEY_CURRENT_USER\\Software\\OstrelRenderer", u"StandaloneInstallPath", u"C:\\Old\\Standalone"));
    DrServerComponent().removeLegacyInstallation();
    StandaloneComponent().removeLegacyInstallation();
    // The image editor has no such value here, and its clean-up has to cope with finding nothing
    // to do.
    ImageEditorComponent().removeLegacyInstallation();
    EXPECT_FALSE(fs::exists(drive() + "/Old/DR"));
    EXPECT_FALSE(fs::exists(drive() + "/Old/Standalone"));
    // The two components differ here: the server's value is deleted along with its folder, while
    // the standalone's value stays although its folder is gone.
    EXPECT_FALSE(Registry::valueExists(u"HKEY_CURRENT_USER\\Software\\OstrelRenderer", u"DrServerInstallPath"));
    EXPECT_TRUE(Registry::valueExists(u"HKEY_CURRENT_USER\\Software\\OstrelRenderer", u"StandaloneInstallPath"));
}

// A loopback port nothing listens on.
int closedPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // The port is left at 0 by the zeroed structure, which lets the system choose a free one when
    // the socket is bound.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Asks for the port that the system chose. The socket never listens, so a connection to that
    // port is refused.
    socklen_t size = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(probe);
    // The structure holds the port in network byte order. Without the conversion, port 8080 would
    // read as 36895 on a little-endian machine.
    return ntohs(address.sin_port);
}

// Runs in the folder for its lifetime.
class ScopedWorkingFolder {
public:
    // The old folder is saved by the initializer, before the body changes it. The working folder
    // belongs to the whole process, so it affects everything that runs until the destructor.
    explicit ScopedWorkingFolder(const std::string& folder) : m_old(fs::current_path()) { fs::current_path(folder); }
    // Declare the object after the temporary folder it enters: it is then destroyed first, and the
    // process has left the folder before that is removed.
    ~ScopedWorkingFolder() { fs::current_path(m_old); }

private:
    fs::path m_old;
};

TEST_F(ComponentsTest, TheDownloadedBundlesInstallFromALocalPackWithAnEmptyVersion) {
    // the server is a closed port, so only the local file can give the data
    Ostrel::Test::ScopedEnv host("OSTREL_TEST_INSTALLER_HOST", "127.0.0.1:" + std::to_string(closedPort()));
    Ostrel::Test::TempFolder work;
    ScopedWorkingFolder inWork(work.path());
    MaterialLibraryComponent materials;
    OptixLibrariesComponent denoiser;
    struct Case {
        Component* component;
        std::string name;
        std::string folder;
        std::vector<std::string> files;
    };
    for (const Case& c : {Case{&materials, "MaterialLibrary", "materials", {"metal/steel.mat", "wood.mat"}},
                          Case{&denoiser, "NvidiaAiDenoiser", "optix", {"denoiser/weights.bin"}}}) {
        SCOPED_TRACE(c.name);
        // The local pack has to lie in the working folder under exactly the download name, without
        // an extension, to be used in place of the download.
        fs::copy_file(fixture().additionalPack(c.name), work / c.name);
        Installation installation;
        const Installation::Result result = installation.install(*c.component);
        EXPECT_EQ(result.level, 0) << result.log;
        EXPECT_THAT(result.log, HasSubstr("Using local file " + c.name + " instead of downloading the file from web."));
        // The pack's own top folder is dropped, so materials/metal/steel.mat in the pack ends up
        // as metal/steel.mat in the bundle's folder.
        EXPECT_THAT(filesBelow(programFolder(c.folder)), ElementsAreArray(c.files));
        // With no server to ask, the version is present but empty, even though the install itself
        // succeeded.
        const Optional<String> version = c.component->getVersion(installation.context());
        ASSERT_TRUE(version);
        EXPECT_EQ(*version, String());
    }
    EXPECT_EQ(readText(programFolder("materials") + "/metal/steel.mat"), "steel");
}

TEST_F(ComponentsTest, WithTheServerUnreachableTheDownloadedBundlesFailAndTheirVersionIsEmpty) {
    Ostrel::Test::ScopedEnv host("OSTREL_TEST_INSTALLER_HOST", "127.0.0.1:" + std::to_string(closedPort()));
    Ostrel::Test::TempFolder work;
    // The folder is new and empty, so no local pack can stand in for the download, unlike in the
    // test before.
    ScopedWorkingFolder inWork(work.path());
    MaterialLibraryComponent materials;
    OptixLibrariesComponent denoiser;
    for (Component* component : std::initializer_list<Component*>{&materials, &denoiser}) {
        SCOPED_TRACE(utf8(component->getDisplayName()));
        Installation installation;
        // Asked before the install, so the lookup has to cope with the unreachable server on its
        // own, giving an empty version and not an absent one.
        const Optional<String> version = component->getVersion(installation.context());
        ASSERT_TRUE(version);
        EXPECT_EQ(*version, String());
        const Installation::Result result = installation.install(*component);
        // Without a local pack the failed download is an error for the component and not merely a
        // warning.
        EXPECT_EQ(result.level, 2) << result.log;
        EXPECT_THAT(filesBelow(utf8(component->getInstallPath())), ElementsAre());
    }
}

} // namespace
