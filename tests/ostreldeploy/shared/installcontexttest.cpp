// The install context over real installer data (packs made by the pack tool), a real database and
// the registry of a machine prefix of the test's own: where files land and what is recorded, the
// dependency lists, the registry writes with their records, the levels and closing lines, the
// download base, the refusals of targets outside the component's folder, and a round trip of
// install and removal that leaves the machine as it was.

#include "ostreldeploy/shared/installcontext.h"

#include "ostreldeploy/shared/installationdatabase.h"
#include "ostreldeploy/shared/installerdata.h"
#include "ostreldeploy/shared/plugindescriptor.h"
#include "ostreldeploy/shared/recordedentryremoval.h"
#include "ostreldeploy/shared/uninstallentry.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/platform/registry.h"
#include "tests/ostreldeploy/shared/databaselines.h"
#include "tests/ostreldeploy/shared/shownlogger.h"
#include "tests/support/packtool.h"
#include "tests/support/command.h"
#include "tests/support/filetext.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"
#include "tests/support/unprivileged.h"
#include "tests/support/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace Ostrel;
namespace Registry = Ostrel::WinApi::Registry;
using Ostrel::Test::lines;
using Ostrel::Test::readText;
using Ostrel::Test::runCommand;
using Ostrel::Test::Shown;
using Ostrel::Test::utf8;
using Ostrel::Test::writeText;
using testing::ElementsAre;
using testing::IsEmpty;

// Packed paths, not installed ones: copyFullDependencies drops the "dependencies/" part, so the
// first library lands directly in the target folder. The order matters to the missing-library
// test, where "OstrelLib_Release.dll" fails and the entry after it must still arrive.
const char* const kBase[] = {"dependencies/OstrelWxWidgets-3.1.0-v141-Release.dll",
                             "dependencies/OstrelOpenImageIO-1.8.10-v141-Release.dll", "OstrelLib_Release.dll",
                             "OstrelLibWx_Release.dll"};
// Copied only once every library of kBase has arrived. The test that walks both lists writes their
// lengths, 4 and 3, as literals, so a change to either array has to be made there too.
const char* const kRenderer[] = {"dependencies/OstrelTbb-2018.2-v141-Release.dll",
                                 "dependencies/OstrelOpenVdb-5.0.0-v141-Release.dll", "Ostrel_Release.dll"};

// Fixture with a fresh machine prefix, pack, logger and database for each test. The contexts a
// test makes share these members, so records and shown lines outlive the context that made them
// and can be checked after it is gone.
class InstallContextTest : public ::testing::Test {
protected:
    // The memory pack holds every base library but "OstrelLib_Release.dll", which a second pack
    // adds when a test asks for it.
    void SetUp() override {
        // Each library's text is its own packed path, so a test that reads an installed file back
        // can tell which packed file it came from, even after the sub-folder was dropped from its
        // name.
        for (const char* name : kBase)
            if (std::string(name) != "OstrelLib_Release.dll")
                writeText(m_work / ("memory/" + std::string(name)), std::string("library ") + name);
        for (const char* name : kRenderer)
            writeText(m_work / ("memory/" + std::string(name)), std::string("library ") + name);
        writeText(m_work / "memory/DrServer_Release.exe", "server program");
        writeText(m_work / "memory/3rd-party-licenses.txt", "notices");
        writeText(m_work / "memory/Uninstaller_Release.exe", "uninstaller");
        writeText(m_work / "memory/scripts/init.ms", "script");
        writeText(m_work / "memory/LUT/top.cube", "top");
        writeText(m_work / "memory/LUT/a/b/one.cube", std::string(3000, 'l'));
        // Shares its first three letters with "LUT" on purpose: a folder lookup that compared
        // plain text without a separator would pick this file up as well.
        writeText(m_work / "memory/LUTx/other.cube", "not in LUT");
        // Uses the same "library " plus packed path form as the memory pack, so the read-back
        // check treats all seven libraries alike.
        writeText(m_work / "extra/OstrelLib_Release.dll", "library OstrelLib_Release.dll");
        makePack("memory", m_work / "memory.pack");
        makePack("extra", m_work / "extra.pack");
        // The pack is read as text and copied into m_pack because InstallerData is given a view of
        // uint8_t bytes. m_pack must not be changed after this, or the view would point at storage
        // that has moved.
        const std::string bytes = readText(m_work / "memory.pack");
        m_pack.assign(bytes.begin(), bytes.end());
        m_data = AutoPtr<InstallerData>(new InstallerData(ArrayView<const uint8_t>(m_pack.data(), int64_t(m_pack.size()))));
        // This folder exists before any component begins, which is why no expected list holds a
        // directory record for it; the records start at the component's own folder.
        std::filesystem::create_directories(host("C:/Program Files/Ostrel"));
    }

    // Takes the tree as a name below m_work but the pack as a full path. The fixed seed is passed
    // to the pack tool on every run.
    void makePack(const std::string& tree, const std::string& pack) {
        ASSERT_EQ(Ostrel::Test::packFolder(pack, m_work / tree, "--seed 11"), 0);
    }

    // Drops the two characters "C:" and appends the rest to the prefix's drive folder, so
    // "C:/Program Files" becomes driveC() + "/Program Files". The letter is not checked; a path
    // without a drive would lose its first two characters.
    std::string host(const std::string& drivePath) const { return m_prefix.driveC() + drivePath.substr(2); }
    // Asks the host file system directly instead of the library's own io code, so a mistake in
    // path mapping there cannot hide itself.
    bool exists(const std::string& drivePath) const { return std::filesystem::exists(host(drivePath)); }

    // The version holds a space and parentheses, which lets the download base test show that they
    // pass through unchanged.
    InstallContext makeContext() { return InstallContext(m_logger, m_data.get(), &m_database, u"max", u"3 (Hotfix 1)"); }

    // Declaration order is destruction order reversed: m_data goes before m_pack, whose bytes it
    // was given a view of, and the prefix goes last, after everything that works inside it.
    Ostrel::Test::ScopedPrefix m_prefix;
    Ostrel::Test::TempFolder m_work;
    Ostrel::Test::ShownLogger m_logger;
    std::vector<uint8_t> m_pack;
    AutoPtr<InstallerData> m_data;
    InstallationDatabase m_database;
};

// One component goes through each way a path can be recorded or left out, then a second one runs
// without an entry, to show that neither the old entry nor the global list picks up its files.
TEST_F(InstallContextTest, FilesLandWhereTheTargetSaysAndTheEntryHoldsWhatWasMade) {
    // Puts the licence file into the global list beforehand; the later install of the same file,
    // spelled in another case, then succeeds without adding a record to the entry.
    m_database.addFile(Io::Path(u"C:/Program Files/Ostrel/3rd-party-licenses.txt"));
    SharedPtr<DatabaseComponentEntry> entry = m_database.addComponent(u"DrServer", u"DR Server", u"3");
    InstallContext context = makeContext();
    context.beginComponent(u"DR Server", Io::Path(u"C:/Program Files/Ostrel/DR Server"), entry);
    EXPECT_EQ(context.getInstallFolder(), Io::Path(u"C:/Program Files/Ostrel/DR Server"));

    // relative: below the component's folder; absolute: as given; both normalized
    const Expected<Io::Path, String> relative = context.installPackedFile(Io::Path(u"bin/./DrServer.exe"), Io::Path(u"DrServer_Release.exe"), {});
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->genericStr(), String(u"C:/Program Files/Ostrel/DR Server/bin/DrServer.exe"));
    // An absolute target may lie outside the component's folder; only relative ones are confined
    // to it. "Other/x/../server.exe" is reduced to "Other/server.exe" before folders are made, so
    // no folder "x" shows up among the records.
    const Expected<Io::Path, String> absolute = context.installPackedFile(
        Io::Path(u"C:/Program Files/Ostrel/Other/x/../server.exe"), Io::Path(u"DrServer_Release.exe"), {});
    ASSERT_TRUE(absolute);
    EXPECT_EQ(absolute->genericStr(), String(u"C:/Program Files/Ostrel/Other/server.exe"));
    EXPECT_EQ(readText(host("C:/Program Files/Ostrel/Other/server.exe")), "server program");
    // not recorded and temporary files: their folders are, they are not
    ASSERT_TRUE(context.installPackedFile(Io::Path(u"scripts/Startup/init.ms"), Io::Path(u"scripts/init.ms"), NOT_RECORDED));
    ASSERT_TRUE(context.installPackedFile(Io::Path(u"temp/init.ms"), Io::Path(u"scripts/init.ms"), TEMPORARY));
    // The entry has no record of the temporary file, but the installer data does know that there
    // is one.
    EXPECT_TRUE(m_data->hasTemporaryFiles());
    // a file into a folder that exists: no folder record
    ASSERT_TRUE(context.installPackedFile(Io::Path(u"bin/second.exe"), Io::Path(u"DrServer_Release.exe"), {}));
    // a failed extraction is reported and still recorded
    EXPECT_FALSE(context.installPackedFile(Io::Path(u"missing.dll"), Io::Path(u"missing.dll"), {}));
    // the global licence file is not recorded again (equal without regard to case)
    ASSERT_TRUE(context.installPackedFile(Io::Path(u"C:/program files/OSTREL/3rd-Party-Licenses.txt"),
                                          Io::Path(u"3rd-party-licenses.txt"), {}));
    // recorded paths need not exist; relative ones are joined, not normalized
    context.recordInstalledPath(Io::Path(u"log/OstrelStandalone_log.txt"));
    context.recordInstalledPath(Io::Path(u"C:/Program Files/Ostrel/plugins/Ostrel2013.dlr"));
    // The failed missing.dll raised the component's level to 2, and the successful calls after it
    // do not lower it again.
    EXPECT_EQ(context.endComponent(), 2);

    const std::string d = "C:/Program Files/Ostrel/DR Server/";
    // The order is part of the check: folders come before what they hold, parents first, so that a
    // removal running from last to first meets contents before their folder. Neither init.ms
    // appears, though the folders made for them do, and bin/ is listed once although two files
    // went into it.
    EXPECT_THAT(lines(entry->getEntries()),
                ElementsAre("Directory(" + d + ")", "Directory(" + d + "bin/)", "File(" + d + "bin/DrServer.exe)",
                            "Directory(C:/Program Files/Ostrel/Other/)", "File(C:/Program Files/Ostrel/Other/server.exe)",
                            "Directory(" + d + "scripts/)", "Directory(" + d + "scripts/Startup/)", "Directory(" + d + "temp/)",
                            "File(" + d + "bin/second.exe)", "File(" + d + "missing.dll)",
                            "File(" + d + "log/OstrelStandalone_log.txt)", "File(C:/Program Files/Ostrel/plugins/Ostrel2013.dlr)"));
    ASSERT_EQ(m_logger.shown.size(), 3u);
    EXPECT_EQ(m_logger.shown[0], (std::pair<std::string, int32_t>("Installing DR Server... ", 0)));
    // rfind with position 0 is a starts-with test. Only the start is compared because the reason
    // that follows comes from the extraction.
    EXPECT_EQ(m_logger.shown[1].first.rfind("Failed to install file C:\\Program Files\\Ostrel\\DR Server\\missing.dll: ", 0), 0u)
        << m_logger.shown[1].first;
    EXPECT_EQ(m_logger.shown[2], (std::pair<std::string, int32_t>("Operation result: failed\n", 2)));

    // a component begun without an entry records nothing, neither in the old entry nor globally
    context.beginComponent(u"Uninstaller", Io::Path(u"C:/Program Files/Ostrel"), nullptr);
    // This makes a new folder too, and with no entry set that folder is not recorded either.
    // Folders and files have no fallback to the global list, unlike registry changes.
    ASSERT_TRUE(context.installPackedFile(Io::Path(u"new/RemoveOstrelForMax.exe"), Io::Path(u"Uninstaller_Release.exe"), {}));
    context.recordInstalledPath(Io::Path(u"anything.txt"));
    EXPECT_EQ(context.endComponent(), 0);
    EXPECT_TRUE(exists("C:/Program Files/Ostrel/new/RemoveOstrelForMax.exe"));
    EXPECT_EQ(entry->getEntries().size, 12);
    EXPECT_THAT(lines(m_database.getGlobalEntries()), ElementsAre("File(C:/Program Files/Ostrel/3rd-party-licenses.txt)"));
    // endComponent gives the level of one component, 0 for this one, while getResult keeps the
    // worst level of the whole context, here the 2 of the first component.
    EXPECT_EQ(context.getResult(), 2);
}

TEST_F(InstallContextTest, APackedFolderKeepsTheSubPathBelowItAndNotItsOwnName) {
    SharedPtr<DatabaseComponentEntry> entry = m_database.addComponent(u"LUT", u"LUT bundle", u"3");
    InstallContext context = makeContext();
    context.beginComponent(u"LUT bundle", Io::Path(u"C:/Program Files/Ostrel/lut"), entry);
    // An empty target stands for the component's folder itself. The name "LUT" is cut from each
    // packed path, so "LUT/a/b/one.cube" lands as "a/b/one.cube" below it.
    context.installPackedFolder(Io::Path(), Io::Path(u"LUT"), {});
    EXPECT_EQ(context.endComponent(), 0);
    EXPECT_EQ(readText(host("C:/Program Files/Ostrel/lut/a/b/one.cube")), std::string(3000, 'l'));
    EXPECT_EQ(readText(host("C:/Program Files/Ostrel/lut/top.cube")), "top");
    EXPECT_FALSE(exists("C:/Program Files/Ostrel/lut/LUT"));
    EXPECT_FALSE(exists("C:/Program Files/Ostrel/lut/other.cube")); // "LUTx" is another folder
    std::vector<std::string> recorded = lines(entry->getEntries());
    // Sorted because this test does not depend on the order in which files come out of the pack;
    // it checks which records exist, each exactly once.
    std::sort(recorded.begin(), recorded.end());
    EXPECT_THAT(recorded, ElementsAre("Directory(C:/Program Files/Ostrel/lut/)", "Directory(C:/Program Files/Ostrel/lut/a/)",
                                      "Directory(C:/Program Files/Ostrel/lut/a/b/)",
                                      "File(C:/Program Files/Ostrel/lut/a/b/one.cube)", "File(C:/Program Files/Ostrel/lut/top.cube)"));
}

// Runs the copy twice on one context, first with a base library absent and then with it added, so
// that both the early stop and the complete result are seen.
TEST_F(InstallContextTest, AMissingBaseLibraryStopsTheRendererLibraries) {
    InstallContext context = makeContext();
    context.beginComponent(u"Standalone", Io::Path(u"C:/Program Files/Ostrel/Standalone"), nullptr);
    // The base list is worked through to its end in spite of the failure, as
    // OstrelLibWx_Release.dll, which follows the missing one, still arrives. Only then is the
    // renderer list skipped as a whole.
    EXPECT_FALSE(context.copyFullDependencies(Io::Path(u"C:/Program Files/Ostrel/Standalone")));
    EXPECT_EQ(context.endComponent(), 2);
    // Opening line, one failure, closing line. The renderer libraries are in the pack and would
    // have been copied, so their absence below, without further failure lines, shows that they
    // were not tried.
    ASSERT_EQ(m_logger.shown.size(), 3u);
    EXPECT_EQ(m_logger.shown[1].first.rfind("Failed to install file C:\\Program Files\\Ostrel\\Standalone\\OstrelLib_Release.dll: ", 0), 0u)
        << m_logger.shown[1].first;
    for (const char* name : {"OstrelWxWidgets-3.1.0-v141-Release.dll", "OstrelOpenImageIO-1.8.10-v141-Release.dll", "OstrelLibWx_Release.dll"})
        EXPECT_TRUE(exists(std::string("C:/Program Files/Ostrel/Standalone/") + name)) << name;
    for (const char* name : {"OstrelLib_Release.dll", "OstrelTbb-2018.2-v141-Release.dll", "OstrelOpenVdb-5.0.0-v141-Release.dll", "Ostrel_Release.dll"})
        EXPECT_FALSE(exists(std::string("C:/Program Files/Ostrel/Standalone/") + name)) << name;

    // with the library added, all seven arrive with the bytes of their packed paths
    m_data->addPack(Io::Path(String::fromUtf8((m_work / "extra.pack").c_str())));
    // Beginning a component starts its level at 0 again, so the earlier failure does not count
    // against this second attempt.
    context.beginComponent(u"Standalone", Io::Path(u"C:/Program Files/Ostrel/Standalone"), nullptr);
    EXPECT_TRUE(context.copyFullDependencies(Io::Path(u"C:/Program Files/Ostrel/Standalone")));
    EXPECT_EQ(context.endComponent(), 0);
    // Both arrays decay to pointers in this list and lose their lengths, so the inner loop
    // compares the pointer with kBase to choose between 4 and 3.
    for (const char* const* list : {kBase, kRenderer}) {
        for (int i = 0; i < (list == kBase ? 4 : 3); ++i) {
            const std::string packed = list[i];
            // Works for names without a folder too: rfind then returns npos, adding 1 wraps to 0,
            // and substr(0) keeps the whole of "OstrelLib_Release.dll".
            const std::string name = packed.substr(packed.rfind('/') + 1);
            EXPECT_EQ(readText(host("C:/Program Files/Ostrel/Standalone/" + name)), "library " + packed);
        }
    }
    // Still 2 after a faultless second component, because the context's result does not go down.
    EXPECT_EQ(context.getResult(), 2);
}

TEST_F(InstallContextTest, RegistryWritesAndTheirRecords) {
    // Made before the context exists, so no recorder hears of it. The entry's list therefore
    // starts with a value and has no key record for OstrelRenderer.
    ASSERT_TRUE(Registry::createKey(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer"));
    SharedPtr<DatabaseComponentEntry> entry = m_database.addComponent(u"Standalone", u"Standalone", u"3");
    InstallContext context = makeContext();
    context.beginComponent(u"Standalone", Io::Path(u"C:/Program Files/Ostrel/Standalone"), entry);
    // an existing key is only opened; a missing one is created (one level)
    EXPECT_TRUE(context.setRegistryPath(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer", u"StandaloneInstallPath",
                                        Io::Path(u"C:/Program Files/Ostrel/Standalone")));
    // Three things in one call: slashes are accepted and recorded as backslashes, the missing
    // Settings key is created and recorded before its value, and a negative number comes back as
    // -5.
    EXPECT_TRUE(context.setRegistryNumber(u"HKEY_LOCAL_MACHINE/SOFTWARE/OstrelRenderer/Settings", u"Level", -5));
    EXPECT_TRUE(context.setRegistryString(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer\\Settings", u"Name", u"x"));
    // Overwriting a value is recorded again, so Name appears twice in the list although the
    // registry holds it once, with "y".
    EXPECT_TRUE(context.setRegistryString(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer\\Settings", u"Name", u"y"));
    // neither opened nor created (its parent is missing): reported
    EXPECT_FALSE(context.setRegistryString(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Missing\\Deeper", u"Name", u"x"));
    EXPECT_EQ(context.endComponent(), 2);

    // setRegistryPath turned the slashes of the Io::Path into backslashes before storing the text.
    EXPECT_EQ(Registry::getStringValue(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer", u"StandaloneInstallPath").valueOr(String()),
              String(u"C:\\Program Files\\Ostrel\\Standalone"));
    EXPECT_EQ(Registry::getIntValue(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer\\Settings", u"Level").valueOr(0), -5);
    EXPECT_EQ(Registry::getStringValue(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer\\Settings", u"Name").valueOr(String()), String(u"y"));
    EXPECT_EQ(m_logger.shown, (Shown{{"Installing Standalone... ", 0},
                                     {"Failed to write registry value Name to key HKEY_LOCAL_MACHINE\\SOFTWARE\\Missing\\Deeper\n", 2},
                                     {"Operation result: failed\n", 2}}));
    const std::string k = "HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer";
    // The refused write to Missing\Deeper leaves no record: records follow changes that took
    // place, not attempts. This differs from files, where a failed extraction is still recorded.
    EXPECT_THAT(lines(entry->getEntries()),
                ElementsAre("RegistryValue(" + k + " : StandaloneInstallPath)", "RegistryKey(" + k + "\\Settings)",
                            "RegistryValue(" + k + "\\Settings : Level)", "RegistryValue(" + k + "\\Settings : Name)",
                            "RegistryValue(" + k + "\\Settings : Name)"));
}

// Covers the other way a registry write can fail: the key is there and can be opened, but its hive
// file cannot be written.
TEST_F(InstallContextTest, AValueTheHiveRefusesIsReported) {
    ASSERT_TRUE(Registry::createKey(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer"));
    // Hands the prefix to the unprivileged user first, so that the read-only mode set on the hive
    // afterwards is the only obstacle left. The test needs the right to change owners.
    ASSERT_EQ(std::system(("chown -R 65534:65534 '" + m_prefix.path() + "'").c_str()), 0);
    ASSERT_EQ(::chmod((m_prefix.path() + "/registry/HKEY_LOCAL_MACHINE.reg").c_str(), 0444), 0);
    // The write has to be tried without root rights, since root may write to a file whatever its
    // mode bits say. The outcome comes back as a number: 0 when everything held.
    const int code = Ostrel::Test::asUnprivilegedUser([&] {
        Ostrel::Test::ShownLogger logger;
        InstallContext context(logger, m_data.get(), &m_database, u"max", u"3");
        context.beginComponent(u"Standalone", Io::Path(u"C:/Program Files/Ostrel/Standalone"), nullptr);
        const bool written = context.setRegistryNumber(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer", u"Level", 1);
        context.endComponent();
        const Shown expected = {{"Installing Standalone... ", 0},
                                {"Failed to write registry value Level to key HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer\n", 2},
                                {"Operation result: failed\n", 2}};
        // && binds tighter than ?:, so the whole chain decides between 0 and 1.
        return !written && logger.shown == expected && context.getResult() == 2 ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

// Uses the real command line logger instead of the recording one, because the line breaks around
// the opening and closing texts are what is being checked.
TEST_F(InstallContextTest, LevelsAndClosingLinesOnTheCommandLine) {
    testing::internal::CaptureStderr();
    // -1 is none of the levels 0, 1 and 2, so a variable that was never assigned cannot pass for a
    // result.
    int32_t first = -1, second = -1, third = -1, result = -1;
    {
        InstallerCliAndFileLogger logger;
        InstallContext context(logger, m_data.get(), &m_database, u"max", u"3");
        context.beginComponent(u"Image Editor", Io::Path(u"C:/Program Files/Ostrel/Image Editor"), nullptr);
        // The first message after the opening line continues on that same line, and the closing
        // line then stands on its own as "Operation result: warnings".
        context.warning(u"Failed to create desktop shortcut: no desktop");
        first = context.endComponent();
        context.status(u"Between the components");
        context.beginComponent(u"DR Server", Io::Path(u"C:/Program Files/Ostrel/DR Server"), nullptr);
        // A status line is printed like a warning or an error but does not raise the level; the 2
        // of this component comes from the error below it.
        context.status(u"A status line");
        context.error(u"Something failed");
        second = context.endComponent();
        // Printed as usual but not charged to the component that follows, which ends with 0.
        context.warning(u"A warning between components");
        context.beginComponent(u"LUT bundle", Io::Path(u"C:/Program Files/Ostrel/lut"), nullptr);
        // Nothing was printed since the opening line, so the closing text is just "done", added to
        // that line.
        third = context.endComponent();
        result = context.getResult();
    }
    // Read after the block above has destroyed the context and then the logger, so the text is
    // complete.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Installing Image Editor... Failed to create desktop shortcut: no desktop\n"
                                                      "Operation result: warnings\n"
                                                      "Between the components\n"
                                                      "Installing DR Server... A status line\n"
                                                      "Something failed\n"
                                                      "Operation result: failed\n"
                                                      "A warning between components\n"
                                                      "Installing LUT bundle... done\n");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(third, 0);
    // The highest of the levels seen, here the error in the second component, not the level of the
    // last one.
    EXPECT_EQ(result, 2);
}

TEST_F(InstallContextTest, DownloadBaseFromTheBuildSettingTheEditionAndTheVersion) {
    {
        // nullptr takes the variable out of the environment for this block, so that a value set
        // outside the test run cannot change the expected host.
        Ostrel::Test::ScopedEnv unset("OSTREL_TEST_INSTALLER_HOST", nullptr);
        // OSTREL_INSTALLER_HOST has to be a string literal, as it is joined to its neighbours at
        // compile time. The space and the parentheses of the version are not percent-encoded.
        EXPECT_EQ(makeContext().getDownloadBase(), String::fromUtf8("https://" OSTREL_INSTALLER_HOST "/max/3 (Hotfix 1)/"));
        // the run's form: the descriptor's edition, by its text in the edition table
        const PluginDescriptor3dsMax descriptor;
        InstallContext context(m_logger, m_data.get(), &m_database, descriptor.getEdition(), descriptor.getVersion());
        EXPECT_EQ(context.getDownloadBase(), String::fromUtf8("https://" OSTREL_INSTALLER_HOST "/max/") + descriptor.getVersion() + String(u"/"));
        // An enumerated edition is turned into its path text by the context: EDITION_3 gives
        // "edition3". The text "max" in the other calls is used as it stands.
        EXPECT_EQ(InstallContext(m_logger, m_data.get(), &m_database, EDITION_3, u"1").getDownloadBase(),
                  String::fromUtf8("https://" OSTREL_INSTALLER_HOST "/edition3/1/"));
    }
    // The override counts only if the whole value has the form of address and port. Port 65535 is
    // the highest accepted; a missing port, port 0, 99999 and text after the port all fall back to
    // the built-in host instead of being cut to fit.
    const struct {
        const char* value;
        std::string expected;
    } rows[] = {
        {"127.0.0.1:8443", "https://127.0.0.1:8443/max/3 (Hotfix 1)/"},
        {"127.0.0.1:65535", "https://127.0.0.1:65535/max/3 (Hotfix 1)/"},
        // anything but a loopback address and a port is ignored
        {"example.com:443", "https://" OSTREL_INSTALLER_HOST "/max/3 (Hotfix 1)/"},
        {"127.0.0.1", "https://" OSTREL_INSTALLER_HOST "/max/3 (Hotfix 1)/"},
        {"127.0.0.1:0", "https://" OSTREL_INSTALLER_HOST "/max/3 (Hotfix 1)/"},
        {"127.0.0.1:99999", "https://" OSTREL_INSTALLER_HOST "/max/3 (Hotfix 1)/"},
        {"127.0.0.1:80/evil", "https://" OSTREL_INSTALLER_HOST "/max/3 (Hotfix 1)/"},
    };
    for (const auto& row : rows) {
        // Lives until the end of the pass, so it covers both the making of the context and the
        // getDownloadBase call, and is undone before the next row.
        Ostrel::Test::ScopedEnv set("OSTREL_TEST_INSTALLER_HOST", row.value);
        EXPECT_EQ(utf8(makeContext().getDownloadBase()), row.expected) << row.value;
    }
}

// The context owns the life of the registry recording: changes made directly through the wrapper,
// not through the context's own methods, are filed as long as it exists.
TEST_F(InstallContextTest, RegistryChangesGoToTheEntryOrTheGlobalListWhileTheContextLives) {
    const String key = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer";
    // Kept outside the block, so the entry can still be read after the context is gone.
    SharedPtr<DatabaseComponentEntry> entry = m_database.addComponent(u"Standalone", u"Standalone", u"3");
    {
        InstallContext context = makeContext();
        ASSERT_TRUE(Registry::createKey(key)); // the run's global key, before the first component
        context.beginComponent(u"Standalone", Io::Path(u"C:/Program Files/Ostrel/Standalone"), entry);
        ASSERT_TRUE(Registry::setValue(key, u"Twice", String(u"1")));
        // Two writes give two records, and the deletion below neither adds one nor takes one back.
        ASSERT_TRUE(Registry::setValue(key, u"Twice", String(u"2")));
        ASSERT_TRUE(Registry::deleteValue(key, u"Twice"));
        context.endComponent();
        ASSERT_TRUE(Registry::setValue(key, u"Between", String(u"x")));
        // the uninstall entry, written while "Uninstaller" is open without an entry
        context.beginComponent(u"Uninstaller", Io::Path(u"C:/Program Files/Ostrel"), nullptr);
        UninstallEntry uninstall;
        uninstall.publisher = u"Kellmar a.s.";
        uninstall.displayName = u"Ostrel Renderer for 3ds Max";
        uninstall.displayVersion = Optional<String>(u"3 (Hotfix 1)");
        uninstall.uninstallerPath = Io::Path(u"C:/Program Files/Ostrel/RemoveOstrelForMax.exe");
        uninstall.installLocation = Io::Path(u"C:/Program Files/Ostrel");
        uninstall.uninstallString = u"C:\\Program Files\\Ostrel\\RemoveOstrelForMax.exe";
        // noRemove keeps its default, yet NoRemove is in the expected list: a value is written for
        // all three flags.
        uninstall.noModify = uninstall.noRepair = true;
        ASSERT_TRUE(writeUninstallEntry(uninstall, u"OstrelForMax"));
        context.endComponent();
    }
    // the context is gone: nothing is recorded any more
    ASSERT_TRUE(Registry::setValue(key, u"After", String(u"x")));

    const std::string k = utf8(key);
    EXPECT_THAT(lines(entry->getEntries()), ElementsAre("RegistryValue(" + k + " : Twice)", "RegistryValue(" + k + " : Twice)"));
    const std::string u = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OstrelForMax";
    // Three sources meet here: the key made before the first component, the value set between two
    // components, and the uninstall entry written while the current component had no entry. Only
    // the last key of the Uninstall path is recorded, followed by its values in the order they
    // were written.
    EXPECT_THAT(lines(m_database.getGlobalEntries()),
                ElementsAre("RegistryKey(" + k + ")", "RegistryValue(" + k + " : Between)", "RegistryKey(" + u + ")",
                            "RegistryValue(" + u + " : Publisher)", "RegistryValue(" + u + " : DisplayName)",
                            "RegistryValue(" + u + " : InstallLocation)", "RegistryValue(" + u + " : UninstallString)",
                            "RegistryValue(" + u + " : NoModify)", "RegistryValue(" + u + " : NoRepair)",
                            "RegistryValue(" + u + " : NoRemove)", "RegistryValue(" + u + " : DisplayVersion)",
                            "RegistryValue(" + u + " : DisplayIcon)"));
}


// Everything below the drive and every hive file, by name: contents for files, link targets for
// links, "<folder>" for folders; the install log is left out, as it only grows.
std::map<std::string, std::string> snapshot(const std::string& prefix) {
    // A map keyed by name makes two snapshots comparable with ==, whatever order the directory
    // walk returns.
    std::map<std::string, std::string> tree;
    for (const char* top : {"/drive_c", "/registry"}) {
        const std::filesystem::path root = prefix + top;
        // A top folder that does not exist adds nothing; starting the iterator on it would throw.
        if (!std::filesystem::exists(root))
            continue;
        // A default-made iterator marks the end. The walk does not follow links to folders by
        // default, so a link is listed as itself and its target is not entered.
        for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator(); ++it) {
            const std::string name = std::string(top) + "/" + std::filesystem::relative(it->path(), root).string();
            // Lock files are skipped as well, by their exact file name; they may appear through
            // mere access and say nothing about what was installed.
            if (name.find("DeployLog.txt") != std::string::npos || it->path().filename() == ".lock")
                continue;
            // Has to come first: is_directory and reading follow links, so a link to a folder
            // would otherwise be noted as a plain folder and its target lost.
            if (it->is_symlink())
                tree[name] = "-> " + std::filesystem::read_symlink(it->path()).string();
            else if (it->is_directory())
                tree[name] = "<folder>";
            else
                tree[name] = readText(it->path().string());
        }
    }
    return tree;
}

// Compares the whole machine before an install and after its removal. Something is placed beside
// each kind of change, so that removing too much shows up just as removing too little does.
TEST_F(InstallContextTest, RemovingWhatAnInstallRecordedLastToFirstLeavesTheMachineAsItWas) {
    // added.exe is later installed into this folder. The folder existed already and is not
    // recorded, so it and keep.txt have to survive the removal.
    writeText(host("C:/Program Files/Ostrel/Existing/keep.txt"), "kept");
    const String existingKey = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Existing";
    ASSERT_TRUE(Registry::createKey(existingKey));
    ASSERT_TRUE(Registry::setValue(existingKey, u"A", String(u"1")));
    ASSERT_TRUE(Registry::setValue(existingKey, u"B", 2));
    const Io::Path folder(u"C:/Program Files/Ostrel/Round");
    const Io::Path deletable[] = {Io::Path(u"C:/Program Files/Ostrel"), folder};
    {
        // the removal's look at the machine's known folders makes them, as Windows always has them
        ProgressContext progress(&m_logger);
        // The path does not exist, so nothing is removed; the call is made for its side effect on
        // the known folders. It must run before the first snapshot, or those folders would look
        // like leftovers of the install.
        removeRecordedEntry(progress, DatabaseFileEntry(Io::Path(u"C:/Program Files/Ostrel/none")), deletable);
    }
    const std::map<std::string, std::string> before = snapshot(m_prefix.path());

    SharedPtr<DatabaseComponentEntry> entry = m_database.addComponent(u"Round", u"Round trip", u"3");
    {
        InstallContext context = makeContext();
        context.beginComponent(u"Round trip", folder, entry);
        ASSERT_TRUE(context.installPackedFile(Io::Path(u"bin/DrServer.exe"), Io::Path(u"DrServer_Release.exe"), {}));
        ASSERT_TRUE(context.installPackedFile(Io::Path(u"C:/Program Files/Ostrel/Existing/added.exe"), Io::Path(u"DrServer_Release.exe"), {}));
        context.installPackedFolder(Io::Path(u"lut"), Io::Path(u"LUT"), {});
        ASSERT_TRUE(context.setRegistryString(existingKey + String(u"\\New1"), u"v", u"1"));
        // Relies on the line before it: a missing key is created one level deep only, so New1 has
        // to exist before New2 can be made.
        ASSERT_TRUE(context.setRegistryNumber(existingKey + String(u"\\New1\\New2"), u"n", 3));
        ASSERT_TRUE(context.setRegistryNumber(existingKey, u"C", 3));
        // The second write gives a second record for one value. During removal the first of the
        // two takes the value away, and the other must still succeed silently with nothing left to
        // delete.
        ASSERT_TRUE(context.setRegistryNumber(existingKey, u"C", 4));
        ASSERT_EQ(context.endComponent(), 0);
    }
    // Guards the final comparison: without a visible change here, an install that did nothing
    // would pass the round trip.
    ASSERT_NE(snapshot(m_prefix.path()), before);
    // The steps above should give 15 records: four for the two programs (two folders, two files),
    // five for the LUT tree (three folders, two files) and six for the registry (two keys, four
    // values).
    ASSERT_GE(entry->getEntries().size, 14);

    ProgressContext progress(&m_logger);
    // Drops the lines of the install, so that the check for silence after the loop concerns the
    // removal alone.
    m_logger.shown.clear();
    const Stack<SharedPtr<DatabaseEntry>>& entries = entry->getEntries();
    // Backwards, so that files go before their folders and New2 before New1. The index is signed,
    // which lets the loop end after entry 0.
    for (int64_t i = entries.size - 1; i >= 0; --i)
        EXPECT_TRUE(removeRecordedEntry(progress, *entries[i], deletable)) << Ostrel::Test::describe(*entries[i]);
    EXPECT_THAT(m_logger.shown, IsEmpty());
    EXPECT_EQ(snapshot(m_prefix.path()), before);
    EXPECT_EQ(Registry::getStringValue(existingKey, u"A").valueOr(String()), String(u"1"));
}

// Each row must fail with an error, print exactly its own lines, record nothing and leave no trace
// on the drive or in the registry.
TEST_F(InstallContextTest, TargetsOutsideTheComponentsFolderAreRefusedBeforeAnythingIsMade) {
    const Io::Path folder(u"C:/Program Files/Ostrel/DR Server");
    const std::string outside = "it lies outside C:\\Program Files\\Ostrel\\DR Server\n";
    // Targets are shown after normalizing: from "DR Server", "bin/../../../escape.txt" cancels
    // "bin" and goes up two folders to "C:\Program Files\escape.txt". Five steps up pass the three
    // folders there are and stop at the drive, giving "C:\x.exe".
    const struct {
        const char* name;
        bool withFolder;
        std::function<void(InstallContext&)> call;
        // Has to be listed in sorted order, as the lines shown are sorted before the two are
        // compared.
        std::vector<std::string> shown;
    } rows[] = {
        {"a relative target that climbs out", true,
         [](InstallContext& c) { EXPECT_FALSE(c.installPackedFile(Io::Path(u"../escape.txt"), Io::Path(u"DrServer_Release.exe"), {})); },
         {"Refusing to install file C:\\Program Files\\Ostrel\\escape.txt: " + outside}},
        {"one that climbs out through a sub-folder", true,
         [](InstallContext& c) { EXPECT_FALSE(c.installPackedFile(Io::Path(u"bin/../../../escape.txt"), Io::Path(u"DrServer_Release.exe"), {})); },
         {"Refusing to install file C:\\Program Files\\escape.txt: " + outside}},
        {"a sibling whose name begins with the folder's name", true,
         [](InstallContext& c) { EXPECT_FALSE(c.installPackedFile(Io::Path(u"../DR Server2/x.exe"), Io::Path(u"DrServer_Release.exe"), {})); },
         {"Refusing to install file C:\\Program Files\\Ostrel\\DR Server2\\x.exe: " + outside}},
        {"one that climbs above the drive", true,
         [](InstallContext& c) { EXPECT_FALSE(c.installPackedFile(Io::Path(u"../../../../../x.exe"), Io::Path(u"DrServer_Release.exe"), {})); },
         {"Refusing to install file C:\\x.exe: " + outside}},
        {"a relative target while no folder is set", false,
         [](InstallContext& c) { EXPECT_FALSE(c.installPackedFile(Io::Path(u"x.exe"), Io::Path(u"DrServer_Release.exe"), {})); },
         {"Refusing to install file x.exe: no install folder is set for a relative path\n"}},
        {"a recorded path that climbs out", true,
         [](InstallContext& c) { c.recordInstalledPath(Io::Path(u"../../elsewhere.txt")); },
         {"Refusing to record file C:\\Program Files\\elsewhere.txt: " + outside}},
        {"a packed folder whose target folder climbs out", true,
         [](InstallContext& c) { c.installPackedFolder(Io::Path(u"../outside"), Io::Path(u"LUT"), {}); },
         {"Refusing to install file C:\\Program Files\\Ostrel\\outside\\a\\b\\one.cube: " + outside,
          "Refusing to install file C:\\Program Files\\Ostrel\\outside\\top.cube: " + outside}},
        {"an empty packed folder", true,
         [](InstallContext& c) { c.installPackedFolder(Io::Path(), Io::Path(), {}); },
         {"Refusing to install the whole data pack into C:\\Program Files\\Ostrel\\DR Server\n"}},
        {"a packed folder that names the pack's root", true,
         [](InstallContext& c) { c.installPackedFolder(Io::Path(u"all"), Io::Path(u"./"), {}); },
         {"Refusing to install the whole data pack into C:\\Program Files\\Ostrel\\DR Server\\all\n"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken anew for each row, so that a trace left by one row is not blamed on the rows after
        // it.
        const std::map<std::string, std::string> before = snapshot(m_prefix.path());
        SharedPtr<DatabaseComponentEntry> entry = m_database.addComponent(u"DrServer", u"DR Server", u"3");
        // Must come before beginComponent, so that the opening line is at index 0 and can be left
        // out below.
        m_logger.shown.clear();
        InstallContext context = makeContext();
        context.beginComponent(u"DR Server", row.withFolder ? folder : Io::Path(), entry);
        row.call(context);
        EXPECT_EQ(context.endComponent(), 2);
        std::vector<std::string> shown;
        // Leaves out the first and last lines, the opening and closing ones; with four lines
        // shown, indices 1 and 2 remain. Writing i + 1 < size instead of i < size - 1 avoids the
        // unsigned wrap-around when nothing was shown.
        for (size_t i = 1; i + 1 < m_logger.shown.size(); ++i)
            shown.push_back(m_logger.shown[i].first);
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, row.shown);
        EXPECT_THAT(lines(entry->getEntries()), IsEmpty());
        // Equal snapshots also rule out an empty folder left behind: the target is checked before
        // its parent folders are created.
        EXPECT_EQ(snapshot(m_prefix.path()), before);
    }
}

} // namespace
