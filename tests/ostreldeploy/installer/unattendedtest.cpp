// The unattended install end to end: PluginSetup --acceptEulaAndAutoInstall as a real process over
// the demo's packs, on a machine of its own with 3ds Max 2017 (and no NVIDIA card), the material
// library's pack in the working folder. Its transcript, the files it writes, the database read by
// Python's ElementTree, the removal of what it recorded, reruns, exit codes, running applications,
// and runs killed midway.

#include "tests/ostreldeploy/installer/setupprocess.h"
#include "tests/support/packtool.h"
#include "tests/support/command.h"
#include "tests/support/filetext.h"
#include "tests/support/programnames.h"
#include "tests/support/tempfolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using Ostrel::Test::commandOutput;
using Ostrel::Test::Outcome;
using Ostrel::Test::readText;
using Ostrel::Test::runCommand;
using Ostrel::Test::SetupProcess;
using Ostrel::Test::TempFolder;
using Ostrel::Test::writeText;
using testing::HasSubstr;
using testing::Not;

namespace {

namespace fs = std::filesystem;

// Wraps one argument in single quotes for the shell, so that a path with spaces such as
// "C:/Program Files/Ostrel" stays one word. Nothing is escaped, so the text must not contain a
// single quote itself.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Compared with the whole of standard error, so order, wording and the missing newline after the
// last line all count. The material library is taken from a local file, which splits its line: the
// result comes as "Operation result: done" on a line of its own.
const std::string kFirstInstall = "Installing Uninstaller... done\n"
                                  "Installing 3ds Max 2017 Plugin... done\n"
                                  "Installing DR Server... done\n"
                                  "Installing Standalone... done\n"
                                  "Installing Image Editor... done\n"
                                  "Installing LUT bundle... done\n"
                                  "Installing IES bundle... done\n"
                                  "Installing Material Library... Using local file MaterialLibrary instead of "
                                  "downloading the file from web.\n"
                                  "Operation result: done\n"
                                  "Writing installation database... done\n"
                                  "Installation finished";

// A second run with nothing changed still installs the uninstaller and replaces the material
// library; the other components are skipped by their recorded version.
const std::string kRerun = "Installing Uninstaller... done\n"
                           "Component 3ds Max 2017 Plugin is already installed in current version, skipping.\n"
                           "Component DR Server is already installed in current version, skipping.\n"
                           "Component Standalone is already installed in current version, skipping.\n"
                           "Component Image Editor is already installed in current version, skipping.\n"
                           "Component LUT bundle is already installed in current version, skipping.\n"
                           "Component IES bundle is already installed in current version, skipping.\n"
                           "Removing previous installation of Material Library... done\n"
                           "Installing Material Library... Using local file MaterialLibrary instead of "
                           "downloading the file from web.\n"
                           "Operation result: done\n"
                           "Writing installation database... done\n"
                           "Installation finished";

// Relative path -> bytes of every file below folder.
std::map<std::string, std::string> tree(const std::string& folder) {
    // A sorted map keyed by relative path, so two snapshots can be compared with == and differ on
    // an added, missing or changed file alike. Empty folders leave no trace here, which is why
    // folders() exists.
    std::map<std::string, std::string> files;
    // The iterator below would throw on a missing folder; an absent folder counts as an empty one
    // instead.
    if (!fs::exists(folder))
        return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).generic_string()] = readText(entry.path().string());
    return files;
}

// Relative path of every folder below folder.
std::vector<std::string> folders(const std::string& folder) {
    // There is no check for existence as in tree(): the iterator throws when the folder is
    // missing.
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_directory())
            found.push_back(fs::relative(entry.path(), folder).generic_string());
    // The iterator gives no fixed order, and the removal test runs std::binary_search on this
    // result.
    std::sort(found.begin(), found.end());
    return found;
}

// A machine with 3ds Max 2017 (its folder made), the working folder with the setup's pack and the
// material library's override.
class Unattended : public ::testing::Test {
protected:
    // Every test of the fixture gets this machine, also those that go on to prepare machines of
    // their own.
    void SetUp() override {
        prepare(m_setup, m_work);
    }

    // Returns void because ASSERT_EQ needs that. Call it before the setup's first run and before
    // taking any "before" snapshot, as the folders made here belong to the machine's original
    // state.
    void prepare(SetupProcess& setup, TempFolder& work, const std::string& seedKeys = kMax2017) {
        setup.workingFolder = work.path();
        // This assignment replaces the whole list, so a test that wants a further variable has to
        // push it after prepare(), as the case without a desktop does.
        setup.extraEnvironment = {"OSTREL_TEST_SYSROOT=" + m_sysroot.path()};
        fs::copy_file(std::string(OSTREL_DEMO_FOLDER) + "/OstrelPluginSetupResource.pack",
                      work / "OstrelPluginSetupResource.pack");
        // With this file in the working folder the run reports "Using local file MaterialLibrary"
        // and needs no download.
        fs::copy_file(std::string(OSTREL_DEMO_FOLDER) + "/MaterialLibrary", work / "MaterialLibrary");
        // The file is shared by all machines of one test and overwritten each time; that works
        // because the import below has finished before the next call. The empty line after the
        // header separates it from the first key.
        writeText(m_scratch / "seed.reg", "Windows Registry Editor Version 5.00\r\n\r\n" + seedKeys);
        // The tool gets the same OSTREL_PREFIX that SetupProcess::start() passes on, so the keys
        // land in the registry the setup will read.
        ASSERT_EQ(runCommand("OSTREL_PREFIX=" + quoted(setup.prefix()) + " " + OSTREL_REG_TOOL + " import " +
                             quoted(m_scratch / "seed.reg")),
                  0);
        // Both release folders are made whatever the keys say. With the default keys only 2017 is
        // registered, and the expected transcript accordingly names no 2016 plug-in.
        fs::create_directories(setup.driveC() + "/Program Files/Autodesk/3ds Max 2017");
        fs::create_directories(setup.driveC() + "/Program Files/Autodesk/3ds Max 2016");
    }

    Outcome install() { return m_setup.run({"--acceptEulaAndAutoInstall"}); }

    // The drive's files, one drive path a line, for the database check.
    std::string listing(const SetupProcess& setup) {
        // The lines come out sorted, as tree() returns a map. A file at drive_c/Windows/a.txt, for
        // example, becomes the line "C:/Windows/a.txt".
        std::string lines;
        for (const auto& [path, bytes] : tree(setup.driveC()))
            lines += "C:/" + path + "\n";
        return lines;
    }

    std::string hives(const SetupProcess& setup) const {
        // The three registry files are joined as plain text, each under its root's name, so one
        // string comparison covers them all and a mismatch shows which root it is in.
        std::string all;
        for (const char* root : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT"})
            all += std::string(root) + ":\n" + readText(setup.prefix() + "/registry/" + root + ".reg");
        return all;
    }

    // Every file the run wrote holds its packed source's bytes: a placeholder names its source, and
    // every other file (scripts, pictures, bundles, notices) is byte-equal to a packed file of its
    // own name (the scripts are installed under versioned names).
    void expectPackedSources(const std::map<std::string, std::string>& before, const SetupProcess& setup) {
        // One name can occur in several packed folders, so all contents seen under a name are kept
        // and a match with one of them is enough.
        std::map<std::string, std::vector<std::string>> byName;
        std::map<std::string, std::string> packed;
        for (const char* pack : {"setup", "MaterialLibrary"})
            for (const auto& [path, bytes] : tree(std::string(OSTREL_DEMO_TREE) + "/" + pack)) {
                // Paths are relative to their own pack's folder. If both packs held the same path,
                // the material library's bytes would be the ones kept, as that pack is read
                // second.
                packed[path] = bytes;
                byName[fs::path(path).filename().string()].push_back(bytes);
            }
        // The first group is the source path, which ends at the first comma: "Demo placeholder for
        // a/b.dll, x\n" yields "a/b.dll". The regex has to match the file's whole text, so a
        // script that merely quotes such a line is not taken for a placeholder.
        const std::regex placeholder("Demo placeholder for ([^,]+), .*\n");
        // Installed name to packed name. A script whose version changes needs its new name here,
        // or the lookup by name below fails.
        const std::map<std::string, std::string> renamed = {
            {"ostrelConverter_v1.42.ms", "ostrelConverter.ms"}, {"ostrelProxyExporter_v0.07.ms", "ostrelProxyExporter.ms"}};
        int checked = 0;
        for (const auto& [path, bytes] : tree(setup.driveC())) {
            // Files that were there before the run are left out, and so are the log, the database
            // and the shortcuts, which have no packed source to compare with.
            if (before.count(path) || path.ends_with("DeployLog.txt") || path.ends_with("OstrelRemove.xml") ||
                path.ends_with(".lnk"))
                continue;
            SCOPED_TRACE(path);
            std::smatch match;
            if (std::regex_match(bytes, match, placeholder)) {
                // Checked first because operator[] on the map would quietly insert empty bytes for
                // an unknown path.
                ASSERT_TRUE(packed.count(match[1])) << match[1];
                EXPECT_EQ(bytes, packed[match[1]]);
            } else {
                std::string name = fs::path(path).filename().string();
                if (renamed.count(name))
                    name = renamed.at(name);
                ASSERT_TRUE(byName.count(name)) << name;
                EXPECT_THAT(byName[name], testing::Contains(bytes));
            }
            ++checked;
        }
        // Guards against passing on an empty or nearly empty drive, where the loop would have
        // little to compare and could not fail.
        EXPECT_GT(checked, 3000);
    }

    // Static because prepare() uses it as a default argument, which a non-static member cannot be.
    // The backslashes are escaped twice, once for C++ and once for the .reg format: four in this
    // source are two in the file and one in the registry value.
    static inline const std::string kMax2017 =
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\3dsMax\\19.0]\r\n"
        "\"Installdir\"=\"C:\\\\Program Files\\\\Autodesk\\\\3ds Max 2017\\\\\"\r\n";
    // The leading line break leaves an empty line between the two keys. It is built from kMax2017,
    // which therefore has to be defined above it.
    static inline const std::string kMax2016And2017 =
        kMax2017 + "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\3dsMax\\18.0]\r\n"
                   "\"Installdir\"=\"C:\\\\Program Files\\\\Autodesk\\\\3ds Max 2016\\\\\"\r\n";

    // the setup looks for running programs on the whole machine
    Ostrel::Test::ProgramNamesLock m_programNames;
    // Handed to each setup as OSTREL_TEST_SYSROOT; the tests put nothing into it.
    TempFolder m_sysroot;
    TempFolder m_scratch;
    TempFolder m_work;
    // Declared after the folders, so it is destroyed before them: a process still running is
    // killed and reaped while its working folder is still there.
    SetupProcess m_setup;
};

} // namespace

// Checks one run from three sides: what it printed, the bytes of the files it wrote, and the
// database compared with the drive.
TEST_F(Unattended, AFirstInstallWritesEveryComponentAndRecordsIt) {
    const std::map<std::string, std::string> before = tree(m_setup.driveC());
    // Has to be written before the install, since the check tells new files from old ones by this
    // list.
    writeText(m_scratch / "before.txt", listing(m_setup));
    const Outcome run = install();
    EXPECT_EQ(run.err, kFirstInstall);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exitCode, 0);
    expectPackedSources(before, m_setup);
    // The script's output must be empty; whatever it prints becomes the failure message.
    EXPECT_EQ(commandOutput("/usr/bin/python3 " + quoted(OSTREL_DATABASE_CHECK) + " " +
                            quoted(m_setup.installFolder() + "/OstrelRemove.xml") + " " + quoted(m_setup.driveC()) + " " +
                            quoted(m_scratch / "before.txt")),
              "");
}

// Takes snapshots of files, folders and registry, installs, runs the record remover on the same
// prefix, and then accounts for everything that is still different.
TEST_F(Unattended, RemovingEveryRecordRestoresTheMachine) {
    const std::map<std::string, std::string> before = tree(m_setup.driveC());
    const std::vector<std::string> foldersBefore = folders(m_setup.driveC());
    const std::string hivesBefore = hives(m_setup);
    ASSERT_EQ(install().exitCode, 0);
    // The remover allows the default install folder and the desktop by itself; the 3ds Max folder
    // has to be named for the plug-in's entries. Its exit code is not looked at, as two folders
    // are expected to stay; the printed lines are compared instead.
    runCommand("OSTREL_PREFIX=" + quoted(m_setup.prefix()) + " " + OSTREL_RECORD_REMOVER +
               " 'C:/Program Files/Autodesk/3ds Max 2017' > " + quoted(m_scratch / "removal.txt"));
    // only the folders of the unrecorded start-up script stay
    EXPECT_EQ(readText(m_scratch / "removal.txt"),
              "Failed to delete directory C:\\Program Files\\Autodesk\\3ds Max 2017\\scripts\\Startup\\\n"
              "Failed to delete directory C:\\Program Files\\Autodesk\\3ds Max 2017\\scripts\\\n");
    EXPECT_EQ(hives(m_setup), hivesBefore);
    // left: what was never recorded (the uninstaller with its libraries, the start-up script, the
    // database, the log) and their folders
    std::map<std::string, std::string> after = tree(m_setup.driveC());
    std::vector<std::string> left;
    for (const auto& [path, bytes] : after)
        if (!before.count(path))
            left.push_back(path);
    // The match is exact in both directions: a further file left behind fails the test, and so
    // does one of these going missing.
    EXPECT_THAT(left, testing::UnorderedElementsAre(
                          "Program Files/Ostrel/RemoveOstrelForMax.exe", "Program Files/Ostrel/OstrelLib_Release.dll",
                          "Program Files/Ostrel/OstrelLibWx_Release.dll",
                          "Program Files/Ostrel/OstrelWxWidgets-3.1.0-v141-Release.dll",
                          "Program Files/Ostrel/OstrelOpenImageIO-1.8.10-v141-Release.dll",
                          "Program Files/Ostrel/OstrelRemove.xml",
                          "Program Files/Autodesk/3ds Max 2017/scripts/Startup/OstrelRenderer_InitScripts.ms",
                          testing::EndsWith("/AppData/Local/OstrelRenderer/DeployLog.txt")));
    // the machine's known folders, which the layer makes on first use, aside
    const std::string profile = "Users/" + Ostrel::Test::loginName();
    // Compared as whole relative paths, so a folder below one of these still counts as new unless
    // it is listed itself.
    const std::vector<std::string> known = {"ProgramData", "Windows", "Users", profile, profile + "/AppData",
                                            profile + "/AppData/Local", profile + "/AppData/Local/Temp",
                                            profile + "/AppData/Roaming", profile + "/Desktop", profile + "/Documents"};
    std::vector<std::string> newFolders;
    // The binary search relies on folders() returning a sorted list.
    for (const std::string& folder : folders(m_setup.driveC()))
        if (!std::binary_search(foldersBefore.begin(), foldersBefore.end(), folder) &&
            std::find(known.begin(), known.end(), folder) == known.end())
            newFolders.push_back(folder);
    // No subfolder of Program Files/Ostrel is in the list, so the components' own folders must be
    // gone.
    EXPECT_THAT(newFolders, testing::UnorderedElementsAre(
                                "Program Files/Ostrel", "Program Files/Autodesk/3ds Max 2017/scripts",
                                "Program Files/Autodesk/3ds Max 2017/scripts/Startup",
                                testing::EndsWith("/AppData/Local/OstrelRenderer")));
}

// First repeats an unchanged install and expects the same drive, then edits three components in
// the database and checks that each one is treated in its own way.
TEST_F(Unattended, ARerunSkipsWhatIsCurrentAndUpdatesWhatChanged) {
    ASSERT_EQ(install().exitCode, 0);
    const std::map<std::string, std::string> first = tree(m_setup.driveC());
    const std::string database = m_setup.installFolder() + "/OstrelRemove.xml";
    const std::string firstDatabase = readText(database);
    Outcome run = install();
    EXPECT_EQ(run.err, kRerun);
    EXPECT_EQ(run.exitCode, 0);
    std::map<std::string, std::string> second = tree(m_setup.driveC());
    for (auto* files : {&second}) {
        // erase() returns the next element, so the loop header must not advance the iterator
        // itself. The log is dropped from both snapshots because each run writes to it.
        for (auto it = files->begin(); it != files->end();)
            it = it->first.ends_with("DeployLog.txt") ? files->erase(it) : std::next(it);
    }
    std::map<std::string, std::string> firstTree = first;
    for (auto it = firstTree.begin(); it != firstTree.end();)
        it = it->first.ends_with("DeployLog.txt") ? firstTree.erase(it) : std::next(it);
    EXPECT_EQ(second, firstTree);
    EXPECT_EQ(readText(database), firstDatabase);

    // a version edited (the old records go first, also a file only they name), an entry marked
    // corrupted, an entry another product shares
    std::string edited = firstDatabase;
    // The opening tag has to match the database's text exactly, attribute order included; a change
    // in how it is written shows up at the assertion below rather than as an edit that does
    // nothing.
    const std::string drOpen = "<Component id=\"DR Server\" name=\"DR Server\" tags=\"OstrelForMax\" version=\"3 (Hotfix 1)\" corrupted=\"0\">";
    ASSERT_NE(edited.find(drOpen), std::string::npos);
    // recorded last, as a file of the server's folder would be
    edited.insert(edited.find("\t</Component>", edited.find(drOpen)), "\t\t<File>C:/Program Files/Ostrel/DR Server/old.txt</File>\n");
    // Comes after the insertion above, which looks for the original tag and would no longer find
    // it once the version is replaced.
    edited.replace(edited.find(drOpen), drOpen.size(),
                   "<Component id=\"DR Server\" name=\"DR Server\" tags=\"OstrelForMax\" version=\"2\" corrupted=\"0\">");
    const std::string standalone = "<Component id=\"Standalone\" name=\"Standalone\" tags=\"OstrelForMax\" version=\"3 (Hotfix 1)\" corrupted=\"0\"";
    ASSERT_NE(edited.find(standalone), std::string::npos);
    edited.replace(edited.find(standalone), standalone.size(),
                   "<Component id=\"Standalone\" name=\"Standalone\" tags=\"OstrelForMax\" version=\"3 (Hotfix 1)\" corrupted=\"1\"");
    const std::string ies = "<Component id=\"IES bundle\" name=\"IES bundle\" tags=\"OstrelForMax\" version=\"3 (Hotfix 1)\"";
    ASSERT_NE(edited.find(ies), std::string::npos);
    // Here the tag names only another product and the version is old. The run is expected to
    // install over it without removing anything, and to end with both tags, "OstrelForMax
    // OstrelForOther".
    edited.replace(edited.find(ies), ies.size(),
                   "<Component id=\"IES bundle\" name=\"IES bundle\" tags=\"OstrelForOther\" version=\"2\"");
    writeText(database, edited);
    // The file has to exist on disk too, so that its absence after the run shows that the old
    // record was acted on.
    writeText(m_setup.installFolder() + "/DR Server/old.txt", "old");
    run = install();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("Removing previous installation of DR Server... done\nInstalling DR Server... done\n"));
    EXPECT_THAT(run.err, HasSubstr("Component Standalone was installed but corrupted, reinstalling...\n"
                                   "Removing previous installation of Standalone... done\n"
                                   "Installing Standalone... done\n"));
    EXPECT_THAT(run.err, Not(HasSubstr("Removing previous installation of IES bundle")));
    EXPECT_THAT(run.err, HasSubstr("Installing IES bundle... done\n"));
    EXPECT_FALSE(fs::exists(m_setup.installFolder() + "/DR Server/old.txt"));
    const std::string updated = readText(database);
    EXPECT_THAT(updated, HasSubstr("<Component id=\"IES bundle\" name=\"IES bundle\" tags=\"OstrelForMax OstrelForOther\""));
    EXPECT_THAT(updated, Not(HasSubstr("old.txt")));
    // Holds for the whole database: reinstalling Standalone has to clear its mark, and no other
    // component may have gained one.
    EXPECT_THAT(updated, Not(HasSubstr("corrupted=\"1\"")));
}

// Both cases use a machine of their own, so neither sees the other's installation.
TEST_F(Unattended, ExitCodesFollowTheRunsLevel) {
    // warnings only: no desktop for the image editor's shortcut
    {
        SetupProcess setup;
        TempFolder work;
        prepare(setup, work);
        // Pushed after prepare(), which sets the list anew.
        setup.extraEnvironment.push_back("OSTREL_TEST_ABSENT_FOLDERS=Desktop");
        const Outcome run = setup.run({"--acceptEulaAndAutoInstall"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_THAT(run.err, HasSubstr("Operation result: warnings\n"));
        // The leading newline makes sure that this is the whole last line and not the end of a
        // longer one.
        EXPECT_THAT(run.err, testing::EndsWith("\nInstallation finished"));
    }
    // an error: the pack lacks a file of the plug-in; its entry is marked corrupted
    {
        SetupProcess setup;
        TempFolder work;
        prepare(setup, work);
        // Hides the function tree() until the end of this block.
        TempFolder tree;
        // The pack is rebuilt from a copy, so the demo's folder stays complete for the other
        // tests.
        fs::copy(std::string(OSTREL_DEMO_TREE) + "/setup", tree / "setup", fs::copy_options::recursive);
        fs::remove(tree / "setup/OstrelMax_Release-2017.dll");
        // prepare() has put the complete pack here; the rebuilt one takes its place under the same
        // name.
        fs::remove(work / "OstrelPluginSetupResource.pack");
        ASSERT_EQ(Ostrel::Test::packFolder(work / "OstrelPluginSetupResource.pack", tree / "setup", "--seed 1"), 0);
        const Outcome run = setup.run({"--acceptEulaAndAutoInstall"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_THAT(run.err, testing::EndsWith("\nInstallation of some of the components has failed"));
        // The database is written although the run failed. The mark matters to the next run, which
        // reinstalls a corrupted component even when its version is current, as the rerun test
        // shows for Standalone.
        EXPECT_THAT(readText(setup.installFolder() + "/OstrelRemove.xml"),
                    HasSubstr("<Component id=\"Max2017\" name=\"3ds Max 2017 Plugin\" tags=\"OstrelForMax\" version=\"3 "
                              "(Hotfix 1)\" corrupted=\"1\">"));
    }
}

TEST_F(Unattended, ARunningApplicationAbortsBeforeAnyComponent) {
    SetupProcess setup;
    TempFolder work;
    // With both releases registered, the message expected below still names 3ds Max only once.
    prepare(setup, work, kMax2016And2017);
    TempFolder programs;
    // A copy of sleep under this file name gives a harmless process called 3dsmax.exe. It ends by
    // itself after 60 seconds if the test dies before killing it.
    fs::copy_file("/bin/sleep", programs / "3dsmax.exe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl((programs / "3dsmax.exe").c_str(), "3dsmax.exe", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Until the child has reached execl it still runs under the test program's name, so the setup
    // could miss it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Outcome run = setup.run({"--acceptEulaAndAutoInstall"});
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(run.out, "These applications appear to be running, you should close these applications before "
                       "continuing:\n\t3ds Max\n\nResolve all issues and try again.\n");
    // The uninstaller's line comes first because the check for running applications follows that
    // step.
    EXPECT_EQ(run.err, "Installing Uninstaller... done\nInstallation aborted due to some running applications.\n"
                       "Installation of some of the components has failed");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(fs::exists(setup.installFolder() + "/OstrelRemove.xml"));
    EXPECT_FALSE(fs::exists(setup.driveC() + "/Program Files/Ostrel/DR Server"));
    EXPECT_FALSE(fs::exists(setup.driveC() + "/Program Files/Autodesk/3ds Max 2017/plugins"));
}

// Killed at the begin of a chosen step (seen in the log) or after a random delay, on a first
// install and on an update: the database is the old text or the new one, never a cut one, and a
// rerun ends the installation with every file equal to its source and no save's leftover.
TEST_F(Unattended, ARunKilledMidwayIsFinishedByTheNextRun) {
    const std::string database = m_setup.installFolder() + "/OstrelRemove.xml";
    // A fixed seed gives the same sequence of delays in each test run.
    std::mt19937 random(7);
    // the begin of a step in the log, or "" for a random delay
    const std::vector<std::string> firstInstall = {"Installing Uninstaller... ", "Installing 3ds Max 2017 Plugin... ",
                                                   "Installing LUT bundle... ", "Writing installation database... ", "", ""};
    // An update skips the components that are current, so only steps that do happen in a rerun can
    // serve as marks here; compare kRerun.
    const std::vector<std::string> update = {"Installing Uninstaller... ",
                                             "Removing previous installation of Material Library... ",
                                             "Writing installation database... ", ""};
    for (const bool isUpdate : {false, true}) {
        // Each mark gets a fresh machine, so one killed run cannot influence the next.
        for (const std::string& mark : isUpdate ? update : firstInstall) {
            SCOPED_TRACE((isUpdate ? "update, " : "first install, ") + (mark.empty() ? std::string("random") : mark));
            SetupProcess setup;
            TempFolder work;
            prepare(setup, work);
            const std::map<std::string, std::string> before = tree(setup.driveC());
            // Stays empty for a first install, where there is no earlier database.
            std::string old;
            if (isUpdate) {
                const Outcome first = setup.run({"--acceptEulaAndAutoInstall"});
                ASSERT_EQ(first.exitCode, 0) << first.err;
                old = readText(setup.installFolder() + "/OstrelRemove.xml");
            }
            const std::string log = setup.logPath();
            // On an update the log already holds the first run's lines, including the same marks.
            // Searching from its old size finds only what the killed run adds; find() returns npos
            // as long as the text is shorter than that.
            const std::size_t logStart = fs::exists(log) ? fs::file_size(log) : 0;
            const pid_t pid = setup.start({"--acceptEulaAndAutoInstall"});
            // More than a check of the start: kill() with -1 would signal every process this user
            // may signal.
            ASSERT_GT(pid, 0);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            if (mark.empty()) {
                // From 0 to 400 milliseconds, both included. If the run has already ended by then,
                // its process id stays reserved until wait(), so the kill cannot hit another
                // process.
                std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(random)));
            } else {
                bool seen = false;
                while (!seen && std::chrono::steady_clock::now() < deadline) {
                    // The log is read anew about every millisecond, to catch the step close to its
                    // begin.
                    seen = readText(log).find(mark, logStart) != std::string::npos;
                    if (!seen)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                // Not an assertion that leaves the test: after a timeout the process still has to
                // be killed and waited for.
                EXPECT_TRUE(seen);
            }
            ::kill(pid, SIGKILL);
            // Reaps the killed process and clears the stored id, so that the object can start the
            // next run. It also makes sure that no more writes come before the database is read.
            setup.wait();
            const std::string cut = readText(setup.installFolder() + "/OstrelRemove.xml");
            // An empty text is accepted only on a first install, where the kill may come before
            // any database is written. On an update the old one has to be there at all times.
            if (!cut.empty() || isUpdate) {
                // The new text is recognised by its opening and closing tags, since a file cut
                // short would lack the end.
                const bool oldOrNew = cut == old || (cut.starts_with("<Database") && cut.ends_with("</Database>\n"));
                EXPECT_TRUE(oldOrNew) << cut.substr(0, 200);
            }
            const Outcome rerun = setup.run({"--acceptEulaAndAutoInstall"});
            // The process list is gathered only when the expectation fails; it shows whether a
            // running program made the setup abort.
            EXPECT_EQ(rerun.exitCode, 0) << rerun.err << "\n" << rerun.out << commandOutput("ps -eo pid,comm,args");
            // The snapshot dates from before the first run, so files left by the killed run are
            // checked along with those of the rerun.
            expectPackedSources(before, setup);
            // Looks for temporary names made of uppercase hexadecimal digits: "1A2F.tmp" would
            // fail the test, "notes.tmp" would not.
            for (const auto& [path, bytes] : tree(setup.installFolder()))
                EXPECT_FALSE(std::regex_match(fs::path(path).filename().string(), std::regex("[0-9A-F]+\\.tmp"))) << path;
        }
    }
}
