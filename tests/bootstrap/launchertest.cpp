// The launcher as a real 32-bit process on a machine prefix of its own: its build, its modes and
// rights, its checks, its private folder, the redistributable and the setup's exit code.

#include "tests/support/command.h"
#include "tests/support/filetext.h"
#include "tests/support/programnames.h"
#include "tests/support/tempfolder.h"
#include "tests/support/unprivileged.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Ostrel::Test::commandOutput;
using Ostrel::Test::readText;
using Ostrel::Test::TempFolder;
using Ostrel::Test::writeText;

namespace {

// The launcher's switch for silent mode; in that mode the launcher hands the same switch on to the
// setup.
const std::string kSilent = "--acceptEulaAndAutoInstall";
// Printed to standard output ahead of the rights and system checks, so refused silent runs show it
// too.
const std::string kSilentLine = "Installing Ostrel Renderer in silent mode...\n";
// Fatal messages are this head, the problem and kFatalTail. Silent mode writes just that to
// standard error; normal mode without a display puts kBoxTitle in front of it.
const std::string kFatalHead = "A fatal error occurred and the installation cannot continue. The problem is:\n";
const std::string kFatalTail = std::string("\n\nIf you cannot resolve this problem, please contact our support at ") +
                               OSTREL_SUPPORT_ADDRESS + " to get more help.\n";
const std::string kBoxTitle = "Ostrel Renderer Installer Fatal Error: ";
// A notice on standard output, not a fatal error: the launcher prints it and goes on when the
// runtime is found all the same.
const std::string kRedistFailed =
    "Visual Studio Redistributable installation failed. This probably just means it is already installed.\n";
const std::string kNotElevated = "Installation must be run from elevated (admin) console.";
const std::string kCannotElevate = "Installer was unable to run as administrator. Try it manually by right-clicking "
                                   "and selecting 'Run as administrator'.";
// Ends inside the open quote so that a test can append the path it expects, or close the quote at
// once when there is no folder.
const std::string kUnpackHead = "Cannot unpack installer files into the temporary directory '";
// The complete set of files that the launcher unpacks. Tests compare both the count and the names
// with what was found in the folder, so a file added to the payload needs an entry here as well.
const std::vector<std::string> kPayloadFiles = {
    "PluginSetup_Release.exe",        "OstrelLib_Release.dll",
    "OstrelLibWx_Release.dll",        "OstrelWxWidgets-3.1.0-v141-Release.dll",
    "OstrelOpenImageIO-1.8.10-v141-Release.dll", "OstrelPluginSetupResource.pack",
    "vc_redist.2017.x64.exe"};
// The file in the system folder by which the tests tell that the runtime is installed.
const std::string kRuntimeMarker = "api-ms-win-crt-conio-l1-1-0.dll";

// An exitCode of -1 means that the program could not be started or waited for; a real exit status
// lies in 0..255 and cannot be mistaken for it.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// One run of the redistributable's stand-in or of the setup probe, as its record tells it.
struct Record {
    std::vector<std::string> arguments;
    // Keyed by the first word of a line, such as path, folder-mode, cwd or pid. A key that occurs
    // twice in one run keeps its last value.
    std::map<std::string, std::string> fields;
    // File name to size in bytes, as found in the folder of the recorded program.
    std::map<std::string, long> files;
};

// Reads a record line by line: "run" opens a new entry and later lines fill the entry opened last.
// Lines before the first "run" are dropped, and "end" carries nothing, so a run that was cut short
// still counts.
std::vector<Record> readRuns(const std::string& recordFile) {
    std::vector<Record> runs;
    std::istringstream in(readText(recordFile));
    std::string line;
    while (std::getline(in, line)) {
        if (line == "run") {
            runs.emplace_back();
            continue;
        }
        if (runs.empty() || line == "end")
            continue;
        // Splits at the first blank only, so a value may contain blanks itself: "folder-mode 700"
        // gives the key folder-mode and the value 700. A line without a blank becomes a key with
        // an empty value.
        const size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (key == "argument") {
            runs.back().arguments.push_back(value);
        } else if (key == "file") {
            // The size is the last word, so the split is at the last blank and a name may contain
            // blanks: "a b.dll 12" gives "a b.dll" and 12. std::stol throws when that word is not
            // a number.
            const size_t last = value.rfind(' ');
            runs.back().files[value.substr(0, last)] = std::stol(value.substr(last + 1));
        } else {
            runs.back().fields[key] = value;
        }
    }
    return runs;
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code the iterator does not throw on a folder that is absent but yields
    // nothing, so an absent folder and an empty one both give an empty list. The order of entries
    // is unspecified, hence the sort below.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A machine of its own: prefix, home and working folder in one test folder, no display, the C
// locale, and the records of the stand-ins.
class Machine {
public:
    Machine() {
        // Others get read and search rights because some tests run the launcher as user 65534, who
        // must be able to reach the folders below this one.
        fs::permissions(m_root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
        for (const std::string& folder : {prefix(), home(), work()})
            fs::create_directories(folder);
        set("OSTREL_PREFIX", prefix());
        set("HOME", home());
        set("PATH", "/usr/bin:/bin");
        set("LANG", "C");
        set("OSTREL_TEST_REDIST_RECORD", redistRecord());
        set("OSTREL_TEST_PROBE_RECORD", probeRecord());
    }

    std::string prefix() const { return m_root / "prefix"; }
    std::string home() const { return m_root / "home"; }
    std::string work() const { return m_root / "work"; }
    std::string path(const std::string& name) const { return m_root / name; }
    std::string redistRecord() const { return m_root / "redist.record"; }
    std::string probeRecord() const { return m_root / "probe.record"; }
    // The prefix's temporary folder as root sees it.
    std::string temporaryFolder() const { return prefix() + "/drive_c/Users/root/AppData/Local/Temp"; }
    std::string systemFolder() const { return prefix() + "/drive_c/Windows/System32"; }

    // This map becomes the whole environment of the programs that start() launches. Nothing is
    // inherited from the test process, so a variable that was not set here, such as DISPLAY, is
    // absent.
    void set(const std::string& name, const std::string& value) { m_environment[name] = value; }
    void unset(const std::string& name) { m_environment.erase(name); }

    // The HKEY_LOCAL_MACHINE hive of the machine: the CurrentVersion key with these value lines.
    void writeWindowsVersion(const std::string& values) {
        // Call it before the launcher runs. Each parent key is listed ahead of its child. The
        // values are inserted as raw lines: separate several with \r\n, but leave the last one
        // without, since it is added here.
        writeText(prefix() + "/registry/HKEY_LOCAL_MACHINE.reg",
                  "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft]\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT]"
                  "\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n" +
                      values + "\r\n");
    }

    // The demo's additional packs in the working folder, which the setup takes instead of downloading.
    void holdAdditionalPacks() {
        // copy_file throws when the target exists, so call this at most once per machine.
        for (const char* pack : {"MaterialLibrary", "NvidiaAiDenoiser"})
            fs::copy_file(std::string(OSTREL_DEMO_FOLDER) + "/" + pack, work() + "/" + pack);
    }

    // Makes the runtime count as installed without a successful run of the redistributable; the
    // tests use the file's presence, not its content.
    void installRuntime() { writeText(systemFolder() + "/" + kRuntimeMarker, "runtime"); }

    // Starts the program (after the wrapper's words) in the working folder; returns its pid.
    pid_t start(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& wrapper = {}, const std::string& tag = "") {
        // The wrapper's words come first, so the wrapper is the program that is really started,
        // and it receives the launcher and its arguments as its own arguments.
        std::vector<std::string> words = wrapper;
        words.push_back(program);
        words.insert(words.end(), arguments.begin(), arguments.end());
        // argv points into the strings of words, and envp below into those of environment. Neither
        // vector may change or go away until posix_spawn has returned. Both pointer lists end with
        // a null, as the call requires.
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment;
        for (const auto& [name, value] : m_environment)
            environment.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        // The actions run in the child in the order they are added. Output goes to files named
        // with the tag, so two programs running at once need different tags, or they would
        // truncate and overwrite each other's output.
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 1, (m_root / ("stdout" + tag)).c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::posix_spawn_file_actions_addopen(&actions, 2, (m_root / ("stderr" + tag)).c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::posix_spawn_file_actions_addchdir_np(&actions, work().c_str());
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID); // no terminal to allocate
        pid_t pid = -1;
        // posix_spawn does not search PATH, so the first word must be a path; this is why the
        // wrappers are spelled out as /usr/bin/setpriv and the like. A failed start gives -1,
        // which finish() turns into an exitCode of -1.
        if (::posix_spawn(&pid, words.front().c_str(), &actions, &attributes, argv.data(), envp.data()) != 0)
            pid = -1;
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Needs the same tag as the start() that gave the pid. It waits for the program first and
    // reads the output files afterwards, so they hold what the program wrote up to its end.
    Outcome finish(pid_t pid, const std::string& tag = "") {
        Outcome outcome;
        int status = 0;
        // A program ended by a signal is reported as a shell would do it: signal 15 gives 128 + 15
        // = 143.
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid)
            outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.out = readText(m_root / ("stdout" + tag));
        outcome.err = readText(m_root / ("stderr" + tag));
        return outcome;
    }

    // Uses the empty tag, so a second run on the same machine overwrites the output files of the
    // first. Outcomes already returned hold copies of the text and stay valid.
    Outcome run(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& wrapper = {}) {
        return finish(start(program, arguments, wrapper));
    }

private:
    // the setup it starts looks for running programs on the whole machine
    Ostrel::Test::ProgramNamesLock m_programNames;
    // Members are destroyed in reverse order, so the folder goes before the lock declared above
    // it; keep this order.
    TempFolder m_root;
    std::map<std::string, std::string> m_environment;
};

// Wrapper words that switch to user and group 65534 and drop all supplementary groups before the
// launcher starts. Only root may do this, which is why the tests using it are skipped otherwise.
const std::vector<std::string> kAsNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

// The folder the file lies in, and whether it is a private folder of the launcher in parent.
bool inPrivateFolderOf(const std::string& file, const std::string& parent) {
    // The file must lie exactly one level below parent, in a folder named with the prefix and six
    // more characters: parent/OstrelSetup-a1B2c3/file passes, parent/file does not. Paths are
    // compared as text, so both must be in the same form, either drive paths or host paths.
    const fs::path folder = fs::path(file).parent_path();
    return folder.parent_path() == fs::path(parent) && folder.filename().string().rfind("OstrelSetup-", 0) == 0 &&
           folder.filename().string().size() == std::string("OstrelSetup-").size() + 6;
}

// Replaces the three characters of "C:/" by the prefix's drive folder: C:/Users/x becomes
// <prefix>/drive_c/Users/x. A path without that start is taken to be a host path already and comes
// back unchanged.
std::string hostForm(const Machine& machine, const std::string& drivePath) {
    if (drivePath.rfind("C:/", 0) == 0)
        return machine.prefix() + "/drive_c/" + drivePath.substr(3);
    return drivePath;
}

// The payload's setup program started directly, beside copies of the other payload files (the pack
// emptied when asked), on a machine of its own whose working folder holds the additional packs: what
// the launcher should pass on.
Outcome runSetupDirectly(const std::vector<std::string>& arguments, bool emptyPack) {
    // Local to this function, so the direct run shares no state with the machine of the test that
    // calls it.
    Machine machine;
    machine.holdAdditionalPacks();
    const std::string folder = machine.path("direct");
    fs::create_directories(folder);
    for (const std::string& file : kPayloadFiles)
        fs::copy_file(std::string(OSTREL_BOOTSTRAP_PAYLOAD) + "/" + file, folder + "/" + file);
    // Emptied rather than removed, because the launcher writes an empty file for a payload row
    // that was left out.
    if (emptyPack)
        fs::resize_file(folder + "/OstrelPluginSetupResource.pack", 0);
    return machine.run(folder + "/PluginSetup_Release.exe", arguments);
}

// Without a line break find returns npos, and substr then returns the whole text.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

} // namespace

TEST(BootstrapBuild, IsA32BitProgramThatNeedsOnlyTheCLibrary) {
    const std::string type = commandOutput(std::string("file -b ") + OSTREL_BOOTSTRAP);
    EXPECT_NE(type.find("ELF 32-bit LSB"), std::string::npos) << type;
    EXPECT_NE(type.find("Intel 80386"), std::string::npos) << type;
    std::set<std::string> needed;
    std::istringstream lines(commandOutput(std::string("readelf -dW ") + OSTREL_BOOTSTRAP));
    // Cuts out the name between the brackets: "(NEEDED) Shared library: [libc.so.6]" gives
    // libc.so.6. The set drops duplicates.
    for (std::string line; std::getline(lines, line);)
        if (line.find("(NEEDED)") != std::string::npos)
            needed.insert(line.substr(line.find('[') + 1, line.find(']') - line.find('[') - 1));
    std::set<std::string> allowed = {"libc.so.6", "libm.so.6", "ld-linux.so.2"};
#ifdef OSTREL_SANITIZED_BUILD
    // A sanitized build also links the sanitizer runtimes and the C++ library they bring along.
    allowed.insert({"libasan.so.8", "libubsan.so.1", "libstdc++.so.6", "libgcc_s.so.1"});
#endif
    // Tests one direction only: a needed library must be allowed, but an allowed one, such as
    // libm.so.6, may be missing.
    for (const std::string& library : needed)
        EXPECT_TRUE(allowed.count(library)) << library;
    // what it carries is 64-bit, the redistributable's stand-in too
    for (const char* file : {"vc_redist.2017.x64.exe", "PluginSetup_Release.exe", "OstrelLib_Release.dll"}) {
        const std::string carried = commandOutput(std::string("file -b ") + OSTREL_BOOTSTRAP_PAYLOAD + "/" + file);
        EXPECT_NE(carried.find("ELF 64-bit LSB"), std::string::npos) << file << ": " << carried;
        EXPECT_NE(carried.find("x86-64"), std::string::npos) << file << ": " << carried;
    }
}

TEST(BootstrapBuild, TheDeliverablesLoadEachOtherByTheirWindowsNamesFromBesideThemselves) {
    struct Row {
        std::string file;
        // Empty for a program, whose library name is then not checked.
        std::string soname;
        // Libraries that must be among the needed ones; further ones do not fail the test.
        std::vector<std::string> needs;
    };
    const std::vector<Row> rows = {
        {"OstrelLib_Release.dll", "OstrelLib_Release.dll",
         {"OstrelWxWidgets-3.1.0-v141-Release.dll", "OstrelOpenImageIO-1.8.10-v141-Release.dll"}},
        {"OstrelLibWx_Release.dll", "OstrelLibWx_Release.dll", {"OstrelLib_Release.dll"}},
        {"PluginSetup", "", {"OstrelLib_Release.dll", "OstrelLibWx_Release.dll"}},
        {"OstrelWxWidgets-3.1.0-v141-Release.dll", "OstrelWxWidgets-3.1.0-v141-Release.dll",
         {"libwx_baseu-3.2.so.0", "libwx_gtk3u_core-3.2.so.0", "libwx_baseu_net-3.2.so.0"}},
        {"OstrelOpenImageIO-1.8.10-v141-Release.dll", "OstrelOpenImageIO-1.8.10-v141-Release.dll",
         {"libOpenImageIO.so.2.4"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string dynamic = commandOutput(std::string("readelf -dW '") + OSTREL_DELIVERABLES + "/" + row.file + "'");
        if (!row.soname.empty()) {
            EXPECT_NE(dynamic.find("Library soname: [" + row.soname + "]"), std::string::npos) << dynamic;
        }
        for (const std::string& library : row.needs)
            EXPECT_NE(dynamic.find("Shared library: [" + library + "]"), std::string::npos) << library;
        // The shims are the Ostrel names with "-v141-". For them, the first "Ostrel" after the
        // first NEEDED entry must be the same one as the first after SONAME. The needed entries
        // are listed ahead of the soname, so an Ostrel library among them would be found earlier
        // and the two positions would differ.
        if (row.file.find("Ostrel") == 0 && row.file.find("-v141-") != std::string::npos) {
            // a shim depends on Debian's library alone
            EXPECT_EQ(dynamic.find("Ostrel", dynamic.find("(NEEDED)")), dynamic.find("Ostrel", dynamic.find("(SONAME)")));
        } else {
            // The loader replaces $ORIGIN by the folder of the file itself, so the deliverables
            // find each other wherever that folder is placed.
            EXPECT_NE(dynamic.find("Library runpath: [$ORIGIN]"), std::string::npos) << dynamic;
        }
        // RPATH is the older tag, which the loader searches before LD_LIBRARY_PATH; only RUNPATH
        // is accepted.
        EXPECT_EQ(dynamic.find("(RPATH)"), std::string::npos);
    }
}

TEST(BootstrapSilentMode, AsRootItUnpacksRunsTheRuntimeAndTheSetupAndLeavesNothingBehind) {
    Machine machine;
    // With the packs in the working folder the setup takes them from there, so the run needs no
    // download.
    machine.holdAdditionalPacks();
    const Outcome run = machine.run(OSTREL_BOOTSTRAP, {kSilent});
    // the setup's own outcome comes back
    const Outcome direct = runSetupDirectly({kSilent}, false);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.exitCode, direct.exitCode);
    // the setup's whole transcript, and what it installed
    EXPECT_EQ(run.err, direct.err);
    EXPECT_NE(run.err.find("Installing Material Library... Using local file MaterialLibrary instead of downloading"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::exists(machine.prefix() + "/drive_c/Program Files/Ostrel/OstrelRemove.xml"));
    EXPECT_TRUE(fs::exists(machine.prefix() + "/drive_c/Program Files/Ostrel/ies"));
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with";
    // this form is used throughout these tests.
    EXPECT_EQ(run.out.rfind(kSilentLine, 0), 0u) << run.out;
    EXPECT_EQ(run.out.find(kRedistFailed), std::string::npos);

    const std::vector<Record> redist = readRuns(machine.redistRecord());
    ASSERT_EQ(redist.size(), 1u);
    EXPECT_EQ(redist[0].arguments, (std::vector<std::string>{"/install", "/quiet", "/norestart"}));
    EXPECT_TRUE(inPrivateFolderOf(redist[0].fields.at("path"), "C:/Users/root/AppData/Local/Temp"))
        << redist[0].fields.at("path");
    // Mode 700 keeps other users out of the folder from which the programs are started.
    EXPECT_EQ(redist[0].fields.at("folder-mode"), "700");
    // every row as built, and nothing else
    ASSERT_EQ(redist[0].files.size(), kPayloadFiles.size());
    // The counts are equal, and at() throws for a name that is not there, so together the two
    // checks show that both sets of names are the same.
    for (const std::string& file : kPayloadFiles)
        EXPECT_EQ(redist[0].files.at(file), long(fs::file_size(std::string(OSTREL_BOOTSTRAP_PAYLOAD) + "/" + file)))
            << file;
    // installRuntime() was not called here, so the marker was put there during the run.
    EXPECT_TRUE(fs::exists(machine.systemFolder() + "/" + kRuntimeMarker));
    EXPECT_EQ(entriesOf(machine.temporaryFolder()), std::vector<std::string>{});
}

TEST(BootstrapSilentMode, ARunning3dsMaxEndsTheSetupWithItsCodeOne) {
    // The machine takes this lock too, but only for its own lifetime. Taking it first and holding
    // it to the end keeps other tests from looking for running programs while this one has a
    // program named 3dsmax.exe.
    const Ostrel::Test::ProgramNamesLock programNames;
    Machine machine;
    machine.installRuntime();
    machine.holdAdditionalPacks();
    // Backslashes are escaped twice in the path, once for C++ and once for the registry file, so
    // four in the source stand for one in the value.
    writeText(machine.path("max.reg"), "Windows Registry Editor Version 5.00\r\n\r\n"
                                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\3dsMax\\19.0]\r\n"
                                       "\"Installdir\"=\"C:\\\\Program Files\\\\Autodesk\\\\3ds Max 2017\\\\\"\r\n");
    // Imported into this machine's prefix before the launcher runs; if this fails, the rest of the
    // test would prove nothing, hence ASSERT.
    ASSERT_EQ(Ostrel::Test::runCommand("OSTREL_PREFIX='" + machine.prefix() + "' " + OSTREL_REG_TOOL + " import '" +
                                       machine.path("max.reg") + "'"),
              0);
    Ostrel::Test::TempFolder programs;
    // A copy of sleep under this name gives a process that does nothing but is found as a running
    // 3dsmax.exe.
    fs::copy_file("/bin/sleep", programs / "3dsmax.exe");
    const pid_t max = ::fork();
    // exec returns only when it fails; _exit then ends the child at once, so that it does not go
    // on running the tests as a second process.
    if (max == 0) {
        ::execl((programs / "3dsmax.exe").c_str(), "3dsmax.exe", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::usleep(100000);
    // The pause before this gives the child time to become 3dsmax.exe; until its exec it is still
    // a copy of the test program. Its 60 seconds of sleep must outlast this run.
    const Outcome run = machine.run(OSTREL_BOOTSTRAP, {kSilent});
    ::kill(max, SIGKILL);
    ::waitpid(max, nullptr, 0);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Installation aborted due to some running applications."), std::string::npos) << run.err;
    EXPECT_EQ(entriesOf(machine.temporaryFolder()), std::vector<std::string>{});
}

TEST(BootstrapSilentMode, TheSwitchCountsAtAnyPositionInItsExactCase) {
    struct Row {
        std::vector<std::string> arguments;
        bool silent;
    };
    // The fourth row differs in letter case only. The fifth drops both dashes and puts one back,
    // giving "-acceptEulaAndAutoInstall". Neither may count as the switch.
    const std::vector<Row> rows = {
        {{kSilent}, true},
        {{"first", kSilent}, true},
        {{kSilent, "last"}, true},
        {{"--accepteulaandautoinstall"}, false},
        {{"-" + kSilent.substr(2)}, false},
        {{}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.empty() ? "(none)" : row.arguments.front());
        Machine machine;
        // This launcher carries the probe in place of the setup. The probe records its arguments,
        // path and working folder, so the test sees exactly how it was started.
        const Outcome run = machine.run(OSTREL_BOOTSTRAP_PROBE, row.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.rfind(kSilentLine, 0) == 0, row.silent) << run.out;
        const std::vector<Record> setup = readRuns(machine.probeRecord());
        ASSERT_EQ(setup.size(), 1u);
        // the setup gets the switch in silent mode and nothing otherwise
        EXPECT_EQ(setup[0].arguments, row.silent ? std::vector<std::string>{kSilent} : std::vector<std::string>{});
    }
}

TEST(BootstrapExitCode, TheSetupsExitCodeComesBackInBothModes) {
    // In the last row the probe is ended by a signal, which must come back as 128 + 15 = 143. Each
    // row runs once per mode, on a fresh machine each time, so that no record carries over.
    const std::vector<std::pair<std::string, int>> rows = {{"0", 0}, {"1", 1}, {"2", 2}, {"7", 7}, {"signal 15", 143}};
    for (const bool silent : {true, false}) {
        for (const auto& [setting, code] : rows) {
            SCOPED_TRACE(setting + (silent ? " silent" : " normal"));
            Machine machine;
            machine.set("OSTREL_TEST_PROBE_EXIT", setting);
            const Outcome run = machine.run(OSTREL_BOOTSTRAP_PROBE, silent ? std::vector<std::string>{kSilent}
                                                                           : std::vector<std::string>{});
            EXPECT_EQ(run.exitCode, code) << run.err;
            const std::vector<Record> setup = readRuns(machine.probeRecord());
            ASSERT_EQ(setup.size(), 1u);
            // started from the private folder, in the launcher's working folder
            EXPECT_TRUE(inPrivateFolderOf(setup[0].fields.at("path"), machine.temporaryFolder()))
                << setup[0].fields.at("path");
            EXPECT_EQ(setup[0].fields.at("folder-mode"), "700");
            EXPECT_EQ(setup[0].fields.at("cwd"), machine.work());
            EXPECT_EQ(entriesOf(machine.temporaryFolder()), std::vector<std::string>{});
        }
    }
}

TEST(BootstrapNormalMode, AsRootWithoutADisplayTheSetupsErrorAndCodeComeBack) {
    Machine machine;
    // The machine sets no DISPLAY, so the setup cannot open its window. Its own error text, which
    // begins with "Error: ", and its code 1 are what must arrive here.
    const Outcome run = machine.run(OSTREL_BOOTSTRAP, {});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind("Error: ", 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
    // The redistributable did run, so the launcher had got past its checks and the error comes
    // from the later step.
    EXPECT_EQ(readRuns(machine.redistRecord()).size(), 1u);
    EXPECT_EQ(entriesOf(machine.temporaryFolder()), std::vector<std::string>{});
}

TEST(BootstrapRights, WithoutAdministratorRightsSilentModeRefusesAndStartsNothing) {
    if (!Ostrel::Test::runningAsRoot())
        GTEST_SKIP() << "needs root to drop to user 65534";
    // The folders are left owned by root here, unlike in the next tests: a refused run has no need
    // to write to them.
    Machine machine;
    // a helper that would elevate is there, and silent mode still never asks it
    writeText(machine.path("bin/pkexec"), "#!/bin/sh\necho \"$@\" >> " + machine.path("pkexec.record") + "\nexit 7\n");
    fs::permissions(machine.path("bin/pkexec"), fs::perms::all);
    // The test's own folder comes first, so its pkexec is found before one of the system.
    machine.set("PATH", machine.path("bin") + ":/usr/bin:/bin");
    const Outcome run = machine.run(OSTREL_BOOTSTRAP, {kSilent}, kAsNobody);
    // The helper would have returned 7, so 1 is the launcher's own refusal.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, kSilentLine);
    EXPECT_EQ(run.err, kFatalHead + kNotElevated + kFatalTail);
    EXPECT_FALSE(fs::exists(machine.path("pkexec.record")));
    EXPECT_FALSE(fs::exists(machine.redistRecord()));
    // Refused before even the prefix's drive was created.
    EXPECT_FALSE(fs::exists(machine.prefix() + "/drive_c"));
}

TEST(BootstrapRights, NormalModeRelaunchesItselfElevatedAndReturnsTheRelaunchsCode) {
    if (!Ostrel::Test::runningAsRoot())
        GTEST_SKIP() << "needs root to drop to user 65534";
    Machine machine;
    // The launcher runs as user 65534 here and has to be able to write to its prefix, home and
    // working folder.
    for (const std::string& folder : {machine.prefix(), machine.home(), machine.work()})
        ::chown(folder.c_str(), 65534, 65534);
    // The helper runs as user 65534 as well and writes its record into this folder, so the folder
    // is handed to that user.
    fs::create_directories(machine.path("bin"));
    ::chown(machine.path("bin").c_str(), 65534, 65534);
    writeText(machine.path("bin/pkexec"), "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> " +
                                              machine.path("bin/pkexec.record") + "\nexit 7\n");
    fs::permissions(machine.path("bin/pkexec"), fs::perms::all);
    machine.set("PATH", machine.path("bin") + ":/usr/bin:/bin");
    // The argument must not be passed on; the check of the last word below would find it if it
    // were.
    const Outcome run = machine.run(OSTREL_BOOTSTRAP, {"ignored"}, kAsNobody);
    // Nothing but the helper gives 7, so this code shows that the relaunch's result is returned.
    EXPECT_EQ(run.exitCode, 7) << run.err;
    EXPECT_EQ(run.err, "");
    // the helper runs the launcher's own path, without arguments, in the working folder
    std::vector<std::string> words;
    std::istringstream in(readText(machine.path("bin/pkexec.record")));
    for (std::string word; std::getline(in, word);)
        words.push_back(word);
    ASSERT_FALSE(words.empty());
    // The launcher's path as the last word means that no argument follows it. canonical resolves
    // links in the path, so the recorded path must be free of them too.
    EXPECT_EQ(words.back(), fs::canonical(OSTREL_BOOTSTRAP).string());
    EXPECT_NE(std::find(words.begin(), words.end(), machine.work()), words.end());
    // The process without rights leaves the unpacking and the redistributable to the relaunched
    // one.
    EXPECT_FALSE(fs::exists(machine.redistRecord()));
}

TEST(BootstrapRights, NormalModeWithoutAWayToElevateReportsIt) {
    if (!Ostrel::Test::runningAsRoot())
        GTEST_SKIP() << "needs root to drop to user 65534";
    Machine machine;
    for (const std::string& folder : {machine.prefix(), machine.home(), machine.work()})
        ::chown(folder.c_str(), 65534, 65534);
    // Without a display the message box goes to standard error as its title followed by its text.
    const std::string expected = kBoxTitle + kFatalHead + kCannotElevate + kFatalTail;
    {
        SCOPED_TRACE("no elevation helper");
        // PATH is still /usr/bin:/bin here, so this part relies on no elevation helper being
        // installed in those folders.
        const Outcome run = machine.run(OSTREL_BOOTSTRAP, {}, kAsNobody);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, expected);
    }
    {
        // a helper is there, but the relaunch cannot start: a path that the helper's command line
        // cannot carry
        SCOPED_TRACE("the relaunch cannot start");
        // The equals sign in the folder's name is the point of this case: the launcher must notice
        // it in its own path.
        fs::create_directories(machine.path("a=b"));
        fs::copy_file(OSTREL_BOOTSTRAP, machine.path("a=b/Bootstrap"));
        writeText(machine.path("bin/pkexec"), "#!/bin/sh\ntouch " + machine.path("pkexec.ran") + "\nexit 7\n");
        fs::permissions(machine.path("bin/pkexec"), fs::perms::all);
        machine.set("PATH", machine.path("bin") + ":/usr/bin:/bin");
        const Outcome run = machine.run(machine.path("a=b/Bootstrap"), {}, kAsNobody);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, expected);
        // The helper creates this file as soon as it runs, so its absence shows that the launcher
        // gave up before calling it.
        EXPECT_FALSE(fs::exists(machine.path("pkexec.ran")));
    }
}

TEST(BootstrapChecks, EachFailedCheckIsFatalInItsOrderAndNothingIsStartedOrLeft) {
    const std::string os32 =
        "Attempting to install Ostrel Renderer on 32-bit operating system. Only 64-bit systems are supported.";
    const std::string version = "Attempting to install Ostrel Renderer on unsupported Windows version. Only Windows 7 "
                                "and newer are supported.";
    const std::string cpu = "Attempting to install Ostrel Renderer on unsupported CPU. CPU supporting at least SSE4.1 "
                            "is required.";
    struct Row {
        const char* name;
        // setarch i686 makes the kernel report a 32-bit machine to the launcher, although the
        // system is a 64-bit one.
        std::vector<std::string> wrapper;
        std::string registry; // value lines of CurrentVersion, empty: the seeded Windows 10
        bool noSse41;
        std::string problem;
    };
    // The rows with two faults fix the order of the checks: a 32-bit system is reported before an
    // old Windows or a missing processor feature, and an old Windows before the processor.
    // Reordering the launcher's checks would change which message these rows get.
    const std::vector<Row> rows = {
        {"32-bit system", {"/usr/bin/setarch", "i686"}, "", false, os32},
        {"32-bit system before the processor", {"/usr/bin/setarch", "i686"}, "\"CurrentVersion\"=\"6.0\"", true, os32},
        {"Windows 6.0", {}, "\"CurrentVersion\"=\"6.0\"", false, version},
        {"Windows 6.0 with a service pack", {}, "\"CurrentVersion\"=\"6.0\"\r\n\"CSDVersion\"=\"Service Pack 2\"", false,
         version},
        {"Windows 5.2 by numbers", {}, "\"CurrentMajorVersionNumber\"=dword:00000005\r\n\"CurrentMinorVersionNumber\"=dword:00000002",
         false, version},
        {"no version at all", {}, "\"ProductName\"=\"Windows\"", false, version},
        {"version before the processor", {}, "\"CurrentVersion\"=\"6.0\"", true, version},
        {"no SSE4.1", {}, "", true, cpu},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Machine machine;
        if (!row.registry.empty())
            machine.writeWindowsVersion(row.registry);
        // Hides the feature from the launcher, so the case can be tested on a processor that has
        // it.
        if (row.noSse41)
            machine.set("OSTREL_TEST_CPU_FEATURES_ABSENT", "SSE41");
        const Outcome run = machine.run(OSTREL_BOOTSTRAP, {kSilent}, row.wrapper);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, kSilentLine);
        EXPECT_EQ(run.err, kFatalHead + row.problem + kFatalTail);
        // The checks come ahead of unpacking and of the redistributable, so there is neither a
        // record nor a leftover folder.
        EXPECT_FALSE(fs::exists(machine.redistRecord()));
        EXPECT_EQ(entriesOf(machine.temporaryFolder()), std::vector<std::string>{});
    }
    // normal mode shows the same text as its box
    Machine machine;
    // Lower case here and upper case above: the feature's name is accepted in either form.
    machine.set("OSTREL_TEST_CPU_FEATURES_ABSENT", "sse41");
    const Outcome run = machine.run(OSTREL_BOOTSTRAP, {});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, kBoxTitle + kFatalHead + cpu + kFatalTail);
}

TEST(BootstrapChecks, WindowsVersionsFromSevenOnPassComparedAsVersions) {
    // 6.1 is Windows 7, the lowest version that passes. In the fourth row the two numbers give
    // 10.0 (hexadecimal 0a) and must win over the string 6.0. They must also be compared as
    // numbers: as text, "10" would sort before "6" and be refused.
    const std::vector<std::string> rows = {
        "\"CurrentVersion\"=\"6.1\"",
        "\"CurrentVersion\"=\"6.1\"\r\n\"CSDVersion\"=\"Service Pack 1\"",
        "\"CurrentVersion\"=\"6.3\"",
        "\"CurrentMajorVersionNumber\"=dword:0000000a\r\n\"CurrentMinorVersionNumber\"=dword:00000000\r\n"
        "\"CurrentVersion\"=\"6.0\"",
        "", // the seeded Windows 10
    };
    for (const std::string& values : rows) {
        SCOPED_TRACE(values);
        Machine machine;
        if (!values.empty())
            machine.writeWindowsVersion(values);
        const Outcome run = machine.run(OSTREL_BOOTSTRAP_PROBE, {kSilent});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(readRuns(machine.probeRecord()).size(), 1u);
    }
}

TEST(BootstrapPrivateFolder, LinksAndFilesThatAnotherUserPlantedStayUntouched) {
    if (!Ostrel::Test::runningAsRoot())
        GTEST_SKIP() << "needs root to plant as user 65534";
    for (const bool links : {true, false}) {
        SCOPED_TRACE(links ? "links" : "files");
        Machine machine;
        const std::string shared = machine.path("shared-temp");
        const std::string victims = machine.path("victims");
        fs::create_directories(shared);
        fs::create_directories(victims);
        // Set up like /tmp: everyone may create entries, while the sticky bit lets only an entry's
        // owner, the folder's owner or root remove them.
        fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
        ::chown(victims.c_str(), 65534, 65534);
        // Run as user 65534 so that the entries belong to that user, which the owner check below
        // relies on. A link that cannot be made returns 1 and stops the test at the ASSERT.
        const int planted = Ostrel::Test::asUnprivilegedUser([&] {
            for (const std::string& name : kPayloadFiles) {
                writeText(victims + "/" + name, "victim of " + name);
                std::error_code error;
                if (links)
                    fs::create_symlink(victims + "/" + name, shared + "/" + name, error);
                else
                    writeText(shared + "/" + name, "planted " + name);
                if (error)
                    return 1;
            }
            return 0;
        });
        ASSERT_EQ(planted, 0);
        // Takes away the prefix's own temporary folder, so the launcher falls back to TEMP, which
        // is the shared folder with the planted names in it.
        machine.set("OSTREL_TEST_ABSENT_FOLDERS", "TempPath");
        machine.set("TEMP", shared);
        const Outcome run = machine.run(OSTREL_BOOTSTRAP_PROBE, {kSilent});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::vector<Record> redist = readRuns(machine.redistRecord());
        ASSERT_EQ(redist.size(), 1u);
        EXPECT_TRUE(inPrivateFolderOf(redist[0].fields.at("path"), shared)) << redist[0].fields.at("path");
        const std::vector<Record> setup = readRuns(machine.probeRecord());
        ASSERT_EQ(setup.size(), 1u);
        EXPECT_TRUE(inPrivateFolderOf(setup[0].fields.at("path"), shared)) << setup[0].fields.at("path");
        for (const std::string& name : kPayloadFiles) {
            SCOPED_TRACE(name);
            // A link must still lead to its victim and a file must keep its text. Had the launcher
            // written to these names directly, it would have followed the links and overwritten
            // the victims, which are read further down.
            if (links)
                EXPECT_EQ(fs::read_symlink(shared + "/" + name).string(), victims + "/" + name);
            else
                EXPECT_EQ(readText(shared + "/" + name), "planted " + name);
            struct stat info {};
            // lstat looks at the entry itself and does not follow a link. The owner still being
            // 65534 shows that the entry was not deleted and created anew by the launcher, which
            // runs as root.
            ASSERT_EQ(::lstat((shared + "/" + name).c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, 65534u);
            EXPECT_EQ(readText(victims + "/" + name), "victim of " + name);
        }
        // the launcher's folder is gone, the planted entries alone are left
        std::vector<std::string> expected = kPayloadFiles;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entriesOf(shared), expected);
    }
}

TEST(BootstrapPrivateFolder, TwoLaunchersAtOnceUseFoldersOfTheirOwn) {
    Machine machine;
    // Each probe stays for 1.5 seconds, so that the two launchers have their folders at the same
    // time.
    machine.set("OSTREL_TEST_PROBE_WAIT_MS", "1500");
    const pid_t first = machine.start(OSTREL_BOOTSTRAP_PROBE, {kSilent}, {}, "1");
    const pid_t second = machine.start(OSTREL_BOOTSTRAP_PROBE, {kSilent}, {}, "2");
    EXPECT_EQ(machine.finish(first, "1").exitCode, 0);
    EXPECT_EQ(machine.finish(second, "2").exitCode, 0);
    const std::vector<Record> setup = readRuns(machine.probeRecord());
    ASSERT_EQ(setup.size(), 2u);
    // Either launcher may have been recorded first, so the test only asks that the folders differ.
    EXPECT_NE(fs::path(setup[0].fields.at("path")).parent_path(), fs::path(setup[1].fields.at("path")).parent_path());
    for (const Record& one : setup) {
        EXPECT_TRUE(inPrivateFolderOf(one.fields.at("path"), machine.temporaryFolder()));
        EXPECT_EQ(one.fields.at("folder-mode"), "700");
    }
    EXPECT_EQ(entriesOf(machine.temporaryFolder()), std::vector<std::string>{});
}

TEST(BootstrapPrivateFolder, AWriteThatFailsGivesTheUnpackErrorAndLeavesNothing) {
    // In the wrapper, the word "sh" after the script becomes $0 and the rest becomes "$@", so the
    // shell turns into prlimit, which starts the launcher under the limit. An ignored signal stays
    // ignored across exec; without the trap, exceeding the limit would kill the launcher instead
    // of failing the write.
    Machine machine;
    // a file-size limit below the core library's size; the signal ignored, so the write fails
    const Outcome run = machine.run(OSTREL_BOOTSTRAP, {kSilent},
                                    {"/bin/sh", "-c", "trap '' XFSZ; exec \"$@\"", "sh", "/usr/bin/prlimit",
                                     "--fsize=1000000"});
    EXPECT_EQ(run.exitCode, 1);
    // The folder's last characters differ from run to run, so the start and the end of the message
    // are checked separately.
    EXPECT_EQ(run.err.rfind(kFatalHead + kUnpackHead + "C:/Users/root/AppData/Local/Temp/OstrelSetup-", 0), 0u)
        << run.err;
    EXPECT_NE(run.err.find("/OstrelLib_Release.dll'.\nThis might be caused by not enough disk space, or another Ostrel "
                           "Renderer installer running - check if HDD is full, and if there are no other installers "
                           "running in the background." + kFatalTail),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(machine.redistRecord()));
    // The files written before the failure, and the folder, are removed as well.
    EXPECT_EQ(entriesOf(machine.temporaryFolder()), std::vector<std::string>{});
}

TEST(BootstrapPrivateFolder, TheTemporaryFolderFallsBackToTempThenTmpAndNeverToTheRoot) {
    // Kept to show that a missing temporary path does not turn into files at the top of the file
    // system.
    const std::vector<std::string> rootBefore = entriesOf("/");
    {
        SCOPED_TRACE("none");
        Machine machine;
        machine.set("OSTREL_TEST_ABSENT_FOLDERS", "TempPath");
        // A TEMP that is set but empty must count the same as none.
        machine.set("TEMP", "");
        const Outcome run = machine.run(OSTREL_BOOTSTRAP, {kSilent});
        EXPECT_EQ(run.exitCode, 1);
        // The quote closes right after the head, so the message names an empty folder.
        EXPECT_EQ(run.err.rfind(kFatalHead + kUnpackHead + "'.\n", 0), 0u) << run.err;
        EXPECT_FALSE(fs::exists(machine.redistRecord()));
    }
    EXPECT_EQ(entriesOf("/"), rootBefore);
    // A new machine starts without either variable, so in each pass only the one under test is
    // set, and TMP has to work without TEMP.
    for (const char* variable : {"TEMP", "TMP"}) {
        SCOPED_TRACE(variable);
        Machine machine;
        machine.set("OSTREL_TEST_ABSENT_FOLDERS", "TempPath");
        machine.set(variable, machine.path("mine"));
        fs::create_directories(machine.path("mine"));
        const Outcome run = machine.run(OSTREL_BOOTSTRAP_PROBE, {kSilent});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::vector<Record> setup = readRuns(machine.probeRecord());
        ASSERT_EQ(setup.size(), 1u);
        EXPECT_TRUE(inPrivateFolderOf(setup[0].fields.at("path"), machine.path("mine")));
        EXPECT_EQ(entriesOf(machine.path("mine")), std::vector<std::string>{});
    }
}

TEST(BootstrapRedistributable, AFailedInstallStopsBeforeTheSetupWithTheHelpAddress) {
    Machine machine;
    // The runtime is not installed beforehand, so after the failure there is nothing to go on
    // with, and the error is fatal.
    machine.set("OSTREL_TEST_REDIST_OUTCOME", "fail");
    const Outcome run = machine.run(OSTREL_BOOTSTRAP_PROBE, {kSilent});
    EXPECT_EQ(run.exitCode, 1);
    // Only the silent line: the notice kRedistFailed is for the case where the launcher goes on.
    EXPECT_EQ(run.out, kSilentLine);
    EXPECT_EQ(run.err, kFatalHead +
                           "Installation of Microsoft Visual C++ redistributables failed, and the Ostrel Renderer "
                           "installer cannot start.\n\nIf this problem persists, visit https://" +
                           OSTREL_HELP_HOST + "/link/msvc-redist for instructions how to install them manually." +
                           kFatalTail);
    // One record means that the install was tried once and not repeated.
    EXPECT_EQ(readRuns(machine.redistRecord()).size(), 1u);
    EXPECT_FALSE(fs::exists(machine.probeRecord()));
    EXPECT_EQ(entriesOf(machine.temporaryFolder()), std::vector<std::string>{});
}

TEST(BootstrapRedistributable, AHangingInstallTimesOutAndTheLauncherGoesOnWhenTheRuntimeIsThere) {
    Machine machine;
    // With the runtime already there, a redistributable that does not finish is noted but not
    // fatal.
    machine.installRuntime();
    machine.set("OSTREL_TEST_REDIST_OUTCOME", "hang");
    // Shortens the wait to 300 milliseconds, so that the test need not sit through the launcher's
    // usual limit.
    machine.set("OSTREL_TEST_REDIST_TIMEOUT_MS", "300");
    const Outcome run = machine.run(OSTREL_BOOTSTRAP_PROBE, {kSilent});
    const std::vector<Record> redist = readRuns(machine.redistRecord());
    ASSERT_EQ(redist.size(), 1u);
    // The hung program is the launcher's child, not the test's, so its pid is known only from the
    // record. It outlives the launcher and is killed at the end of the test.
    const pid_t hung = pid_t(std::stol(redist[0].fields.at("pid")));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kSilentLine + kRedistFailed);
    EXPECT_EQ(readRuns(machine.probeRecord()).size(), 1u);
    // the program that still runs keeps its file (and so its folder); the rest is gone
    const std::string stub = hostForm(machine, redist[0].fields.at("path"));
    EXPECT_TRUE(fs::exists(stub));
    EXPECT_EQ(entriesOf(fs::path(stub).parent_path()), std::vector<std::string>{"vc_redist.2017.x64.exe"});
    ::kill(hung, SIGKILL);
}

TEST(BootstrapRedistributable, AnEmptyRedistributableIsNotedAndTheLauncherGoesOn) {
    {
        SCOPED_TRACE("runtime there");
        Machine machine;
        machine.installRuntime();
        machine.holdAdditionalPacks();
        // This launcher carries an empty redistributable, which cannot be run; the result is the
        // same notice as for a failed install.
        const Outcome run = machine.run(OSTREL_BOOTSTRAP_WITHOUT_REDIST, {kSilent});
        EXPECT_EQ(run.out.rfind(kSilentLine + kRedistFailed, 0), 0u) << run.out;
        const Outcome direct = runSetupDirectly({kSilent}, false);
        EXPECT_EQ(run.exitCode, direct.exitCode) << run.err << "\n---\n" << direct.err;
        EXPECT_NE(run.err.find(firstLine(direct.err)), std::string::npos) << run.err;
        EXPECT_EQ(entriesOf(machine.temporaryFolder()), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("runtime missing");
        Machine machine;
        // The same launcher without the runtime: now the failed install is fatal, with the help
        // link in the message.
        const Outcome run = machine.run(OSTREL_BOOTSTRAP_WITHOUT_REDIST, {kSilent});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("/link/msvc-redist"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Error: "), std::string::npos) << run.err; // the setup never ran
    }
}

TEST(BootstrapPayload, ARowLeftOutIsWrittenAsAnEmptyFile) {
    Machine machine;
    const Outcome run = machine.run(OSTREL_BOOTSTRAP_WITHOUT_PACK, {kSilent});
    const std::vector<Record> redist = readRuns(machine.redistRecord());
    ASSERT_EQ(redist.size(), 1u);
    // The count stays complete: the row left out still produces a file, with size 0, as the next
    // check shows.
    ASSERT_EQ(redist[0].files.size(), kPayloadFiles.size());
    EXPECT_EQ(redist[0].files.at("OstrelPluginSetupResource.pack"), 0);
    EXPECT_GT(redist[0].files.at("PluginSetup_Release.exe"), 0);
    // the setup ran on the empty pack, and its outcome is the launcher's
    const Outcome direct = runSetupDirectly({kSilent}, true);
    EXPECT_EQ(run.exitCode, direct.exitCode);
    // An empty text would make the search below succeed at position 0 whatever the launcher
    // printed, so it is ruled out first.
    ASSERT_FALSE(direct.err.empty());
    EXPECT_NE(run.err.find(firstLine(direct.err)), std::string::npos) << run.err;
    EXPECT_EQ(entriesOf(machine.temporaryFolder()), std::vector<std::string>{});
}

TEST(BootstrapPayload, ASetupThatCannotStartIsFatal) {
    Machine machine;
    // The setup in this launcher is an empty file, which cannot be executed. The redistributable
    // runs first, so it has left a record by the time the start fails.
    const Outcome run = machine.run(OSTREL_BOOTSTRAP_WITHOUT_SETUP, {kSilent});
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<Record> redist = readRuns(machine.redistRecord());
    ASSERT_EQ(redist.size(), 1u);
    EXPECT_EQ(redist[0].files.at("PluginSetup_Release.exe"), 0);
    // Part of the folder's name changes with each run, so it is taken from the redistributable's
    // record, already in the drive form that the message uses.
    const std::string folder = fs::path(redist[0].fields.at("path")).parent_path().string();
    EXPECT_EQ(run.err, kFatalHead + "Can't execute subprocess '" + folder + "/PluginSetup_Release.exe'." + kFatalTail);
    EXPECT_EQ(entriesOf(machine.temporaryFolder()), std::vector<std::string>{});
}
