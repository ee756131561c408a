/*
 * Runs the built setup program as a child process and judges it from outside, by its exit code,
 * its two output streams, its log file and the files in its install folder. Most tests set the
 * program, working folder and extra environment on a SetupProcess, lay out packs or a database,
 * and only then call run. In these tests exit code 2 goes with a pack that could not be loaded, 1
 * with a refused argument or a failure after the pack was loaded, and 0 with help. The terminal
 * test and the virtual screen test build their own shell commands instead, because they need a pty
 * or a helper that is still running while it is looked at.
 */
#include "tests/ostreldeploy/installer/setupprocess.h"
#include "tests/support/packtool.h"
#include "tests/support/command.h"
#include "tests/support/filetext.h"
#include "tests/support/tempfolder.h"
#include "tests/support/virtualscreen.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

using Ostrel::Test::loginName;
using Ostrel::Test::Outcome;
using Ostrel::Test::readText;
using Ostrel::Test::SetupProcess;
using Ostrel::Test::TempFolder;

namespace {

// Compared as a whole with standard output, so blanks, line ends and the closing empty line all
// count.
const std::string kHelp = "    --acceptEulaAndAutoInstall\n"
                          "        > Runs the command-line version of the installer.\n"
                          "\n"
                          "    -h, --help\n"
                          "        > Display this help message.\n"
                          "\n";

} // namespace

TEST(SetupEntry, HelpIsListedOnStandardOutputAndWinsOverTheAcceptSwitch) {
    // The accept switch stands once before and once after the help switch, which shows that the
    // order of the two does not matter.
    const std::vector<std::vector<std::string>> rows = {
        {"-h"}, {"--help"}, {"--acceptEulaAndAutoInstall", "-h"}, {"--help", "--acceptEulaAndAutoInstall"}};
    for (const auto& arguments : rows) {
        // In a row of one argument front and back are the same element, so the size check keeps
        // "-h" from being traced as "-h -h".
        SCOPED_TRACE(arguments.front() + (arguments.size() > 1 ? " " + arguments.back() : ""));
        SetupProcess setup;
        const Outcome run = setup.run(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, kHelp);
        EXPECT_EQ(run.err, "");
        // nothing of the command-line mode ran
        EXPECT_FALSE(std::filesystem::exists(setup.logPath()));
    }
}

TEST(SetupEntry, ABadArgumentIsTheParsersMessageAfterErrorAndExitCodeOne) {
    // The bad argument is the last one in each row, which is what the trace below relies on. In
    // the second row a valid switch comes first, yet the whole run must still be refused.
    const struct {
        std::vector<std::string> arguments;
        // The whole of standard error, with no line end after the message.
        std::string err;
    } rows[] = {
        {{"--bogus"}, "Error: Argument \"bogus\" is not being recognized."},
        {{"--acceptEulaAndAutoInstall", "-x"}, "Error: Argument \"x\" is not being recognized."},
        {{"--help:all"}, "Error: Sub-argument \"all\" is not being recognized."},
        {{"--help:"}, "Error: Missing sub-argument name in \"help\"."},
        // UTF-8 byte for byte under the C locale
        {{"--J\xC3\xBCrgen\xE6\x97\xA5\xE6\x9C\xAC"}, "Error: Argument \"J\xC3\xBCrgen\xE6\x97\xA5\xE6\x9C\xAC\" is not being recognized."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.back());
        SetupProcess setup;
        const Outcome run = setup.run(row.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, row.err);
        // No log even when the accept switch came first: the arguments are refused before the
        // command-line mode starts writing.
        EXPECT_FALSE(std::filesystem::exists(setup.logPath()));
    }
}

// The text as the command-line mode prints it: one LF in the middle and none at the end. The log
// holds the same text with CR LF, and the wizard mode puts a title before it and a line end after
// it.
const std::string kPackFailure = "Internal error occurred and the uninstaller cannot continue.\n"
                                 "The uninstaller was unable to load its necessary resources.";
// A regular expression for the time stamp before a log text, including the blank that separates
// the two.
const std::string kStamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )";
// How the run over a pack of one licence file begins and ends once the installer object stands:
// the uninstaller is not in that pack.
const std::string kRunOverTheSmallPack = R"(Installing Uninstaller\.\.\. Failed to install file [^]*)"
                                         "Installation of some of the components has failed";

// Makes one shell word of a path, so that a b becomes 'a b'. The text itself must not hold a
// single quote, as that would end the word early.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// A pack of one file made by the pack tool; raw recipes make damaged ones.
void makePack(const TempFolder& work, const std::string& pack) {
    Ostrel::Test::writeText(work / "tree/license.txt", "licence");
    // A failed ASSERT leaves only this function, which is why it returns void. The caller goes on
    // without a pack, with the failure already recorded.
    ASSERT_EQ(Ostrel::Test::packFolder(pack, work / "tree"), 0);
}

// A copy of the setup program in a folder of its own, where a pack can lie beside it; the program
// finds its libraries beside itself only, so links to them go with it.
std::string copyOfTheProgram(const TempFolder& folder) {
    const std::string copy = folder / "PluginSetup";
    std::filesystem::copy_file(OSTREL_PLUGINSETUP, copy);
    // Taken from the original program's place, since the new folder holds nothing but the copy at
    // this point. The links point at these paths as they stand, so OSTREL_PLUGINSETUP has to be
    // absolute: a relative target would be resolved from the link's own folder.
    const std::filesystem::path built = std::filesystem::path(OSTREL_PLUGINSETUP).parent_path();
    for (const std::filesystem::directory_entry& file : std::filesystem::directory_iterator(built))
        if (file.path().extension() == ".dll")
            std::filesystem::create_symlink(file.path(), folder / file.path().filename().string());
    return copy;
}

// The wizard without a display: a missing pack is still the critical error (its box, nobody to see
// it, on standard error), and with a pack the entry says what is missing and how to install anyway.
TEST(SetupEntry, WithoutADisplayTheWizardModeEndsWithItsReason) {
    // Both rounds lack a display. The one without a pack must report the pack, which shows that
    // the pack is checked before the display.
    for (const bool withPack : {false, true}) {
        SCOPED_TRACE(withPack ? "with a pack" : "without a pack");
        // The program and its pack go into this folder. The other one is the working folder and
        // holds the tree the pack is made from, so the pack can only be found beside the program.
        TempFolder folder;
        TempFolder work;
        SetupProcess setup;
        setup.program = copyOfTheProgram(folder);
        setup.workingFolder = work.path();
        setup.extraEnvironment = {"DISPLAY=:239"}; // no server there
        if (withPack)
            makePack(work, folder / "OstrelPluginSetupResource.pack");
        // No arguments at all selects the wizard mode.
        const Outcome run = setup.run({});
        EXPECT_EQ(run.out, "");
        if (withPack) {
            EXPECT_EQ(run.exitCode, 1);
            // Since [^\n]* cannot cross a line end and regex_match needs the whole text, this
            // accepts exactly one line, which names the display first and the switch after it.
            EXPECT_TRUE(std::regex_match(run.err, std::regex("Error: [^\n]*display[^\n]*--acceptEulaAndAutoInstall[^\n]*\n")))
                << run.err;
        } else {
            EXPECT_EQ(run.exitCode, 2);
            // The wizard mode's form of the failure: title, text and a line end, where the
            // command-line mode prints the bare text.
            EXPECT_EQ(run.err, "Ostrel Installer Critical error: " + kPackFailure + "\n");
        }
    }
}

TEST(SetupEntry, WithoutAPackTheFixedTextGoesToStandardErrorAndTheLogAndNoInstallerIsBuilt) {
    SetupProcess setup;
    // an installer object would load and report this database
    Ostrel::Test::writeText(setup.installFolder() + "/OstrelRemove.xml", "<Database");
    const Outcome run = setup.run({"--acceptEulaAndAutoInstall"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, kPackFailure);
    const std::string text = readText(setup.logPath());
    std::string fileText = kPackFailure;
    // The text has a single line end, so one replacement is enough: "continue.\nThe" becomes
    // "continue.\r\nThe".
    fileText.replace(fileText.find('\n'), 1, "\r\n");
    // The log must be the UTF-8 byte order mark, one stamp and the text, with nothing after it.
    // The full stops are escaped first, because a bare one in the pattern would match other
    // characters too.
    EXPECT_TRUE(std::regex_match(text, std::regex("\xEF\xBB\xBF" + kStamp + std::regex_replace(fileText, std::regex(R"([.])"), R"(\.)"))))
        << text;
    // An installer object that meets a damaged database leaves this file behind, as
    // ThePackBesideTheProgramBuildsTheInstaller shows, so its absence proves that none was built.
    EXPECT_FALSE(std::filesystem::exists(setup.installFolder() + "/OstrelRemove.corrupted.xml"));
}

// A newly opened file gets the lowest free descriptor. With 1 closed and 0 open, a log opened next
// would become descriptor 1, and text meant for the console would land in it.
TEST(SetupEntry, ClosedStandardStreamsAreNeverTakenByTheLog) {
    const struct {
        const char* name;
        bool closeOutput;
        bool closeError;
    } rows[] = {
        {"standard output closed", true, false},
        {"standard error closed", false, true},
        {"both closed", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetupProcess setup;
        const Outcome run = setup.run({"--acceptEulaAndAutoInstall"}, row.closeOutput, row.closeError);
        EXPECT_EQ(run.exitCode, 2);
        const std::string text = readText(setup.logPath());
        // the mark and the one stamped text, never a message written as console text into the file
        EXPECT_TRUE(std::regex_match(text, std::regex("\xEF\xBB\xBF" + kStamp + "Internal error occurred and the "
                                                      "uninstaller cannot continue\\.\r\nThe uninstaller was unable "
                                                      "to load its necessary resources\\.")))
            << text;
    }
}

// On a terminal of its own (Python's pty) with descriptors 1 and 2 closed, the setup allocates the
// console: the text reaches the terminal, and the log holds it once.
TEST(SetupEntry, WithClosedStreamsTheTextReachesTheAllocatedConsole) {
    TempFolder scratch;
    TempFolder home;
    SetupProcess setup;
    const std::string script = scratch / "onterminal.py";
    // The child closes 1 and 2 only after the fork, so the pty stays its controlling terminal and
    // is still open as descriptor 0. The parent reads until the terminal reports an error or an
    // end, which is how Linux signals that the child's side is gone, and only then collects the
    // status. It passes the output and the exit code on as its own.
    Ostrel::Test::writeText(script, R"(import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.close(1)
    os.close(2)
    os.execv(sys.argv[1], [sys.argv[1], '--acceptEulaAndAutoInstall'])
out = b''
while True:
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        break
    if not chunk:
        break
    out += chunk
_, status = os.waitpid(pid, 0)
sys.stdout.buffer.write(out)
sys.exit(os.waitstatus_to_exitcode(status))
)");
    std::string output;
    // env -i empties the environment, so the program sees just the variables named here, and its
    // prefix is the one whose log is read below.
    const int code = Ostrel::Test::runCommand("env -i PATH=/usr/bin:/bin LANG=C HOME=" + quoted(home.path()) +
                                                  " OSTREL_PREFIX=" + quoted(setup.prefix()) + " /usr/bin/python3 " +
                                                  quoted(script) + " " + quoted(OSTREL_PLUGINSETUP),
                                              &output);
    EXPECT_EQ(code, 2);
    // the terminal turns each line end into CR LF
    EXPECT_EQ(output, "Internal error occurred and the uninstaller cannot continue.\r\n"
                      "The uninstaller was unable to load its necessary resources.");
    EXPECT_TRUE(std::regex_match(readText(setup.logPath()),
                                 std::regex("\xEF\xBB\xBF" + kStamp + "Internal error occurred and the uninstaller "
                                            "cannot continue\\.\r\nThe uninstaller was unable to load its necessary "
                                            "resources\\.")))
        << readText(setup.logPath());
}

TEST(SetupEntry, ThePackBesideTheProgramBuildsTheInstaller) {
    TempFolder folder;
    TempFolder work;
    SetupProcess setup;
    setup.program = copyOfTheProgram(folder);
    setup.workingFolder = work.path();
    makePack(work, folder / "OstrelPluginSetupResource.pack");
    // Cut off inside a tag, so that no XML parser can accept it.
    const std::string damaged = "<Database version=\"1\"><Component";
    Ostrel::Test::writeText(setup.installFolder() + "/OstrelRemove.xml", damaged);

    const Outcome run = setup.run({"--acceptEulaAndAutoInstall"});
    // Code 1 rather than 2: the pack was loaded and the installer built, and the run then failed
    // because the uninstaller is not in this pack.
    EXPECT_EQ(run.exitCode, 1);
    const std::string message =
        "Ostrel Installer Error: Installation database failed to load.\n\nSome of the previously installed "
        "components may not be properly uninstalled. Please contact Ostrel technical support and "
        "attach the following file to your issue report:\n\nC:\\Program Files\\Ostrel\\OstrelRemove.corrupted.xml\n";
    // The fixed message is compared exactly as a prefix, and the rest is left to the pattern,
    // since its middle part varies.
    EXPECT_EQ(run.err.substr(0, message.size()), message);
    // In the pattern [^]* matches line ends as well, which a full stop would not do.
    EXPECT_TRUE(std::regex_match(run.err.substr(message.size()), std::regex(kRunOverTheSmallPack))) << run.err;
    // The damaged database has to survive byte for byte under its new name, because the message
    // asks the user to send it in. The message gives the Windows form of the path, the test reads
    // the file in the install folder.
    EXPECT_EQ(readText(setup.installFolder() + "/OstrelRemove.corrupted.xml"), damaged);
}

TEST(SetupEntry, ThePackIsLookedForBesideTheProgramThenInTheWorkingFolder) {
    const struct {
        const char* name;
        const char* beside;  // "good", "damaged", "unreadable" or nothing
        const char* working; // "good", "damaged" or nothing
        // 1 means the good pack was loaded and the run then stopped at the absent uninstaller, 2
        // that the pack was refused. The last two rows expect 2 although a good pack lies in the
        // working folder: once a file is found beside the program, there is no falling back.
        int exitCode;
    } rows[] = {
        {"only in the working folder", nullptr, "good", 1},
        {"beside the program wins", "good", "damaged", 1},
        {"beside the program even when that read fails", "unreadable", "good", 2},
        {"a damaged pack beside the program", "damaged", "good", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        TempFolder work;
        SetupProcess setup;
        setup.program = copyOfTheProgram(folder);
        setup.workingFolder = work.path();
        // Made under another name, so the program cannot find it until place copies it to the name
        // it looks for.
        makePack(work, work / "good.pack");
        // Puts a pack of the given kind at a path. A null kind leaves the place empty, which is
        // the only case where the search may move on.
        const auto place = [&](const char* kind, const std::string& at) {
            if (!kind)
                return;
            const std::string name = kind;
            if (name == "good") {
                std::filesystem::copy_file(work / "good.pack", at);
            } else if (name == "damaged") {
                Ostrel::Test::writeText(at, "\x21\x85\x54\x36 and then nothing that is a pack");
            } else {
                // too large to be read whole
                { std::ofstream(at, std::ios::binary); }
                // 2147483648 bytes, one more than a signed 32-bit number can hold. The shift is
                // done in uintmax_t because an int would overflow. The file must exist and its
                // stream be closed before it is resized, and on the usual Linux file systems the
                // added length takes up no disk space.
                std::filesystem::resize_file(at, uintmax_t(1) << 31);
            }
        };
        place(row.beside, folder / "OstrelPluginSetupResource.pack");
        place(row.working, work / "OstrelPluginSetupResource.pack");
        const Outcome run = setup.run({"--acceptEulaAndAutoInstall"});
        EXPECT_EQ(run.exitCode, row.exitCode);
        if (row.exitCode == 2)
            EXPECT_EQ(run.err, kPackFailure);
        else
            EXPECT_TRUE(std::regex_match(run.err, std::regex(kRunOverTheSmallPack))) << run.err;
    }
}

// Packs the loader refuses (the pack tool's raw mode): the same as a missing pack, never a crash.
TEST(SetupEntry, APackThatCannotBeMountedFailsToLoad) {
    const struct {
        const char* name;
        // Lines for the pack tool, each a keyword and its values parted by tabs. Every recipe has
        // one entry, so the single oddity in it is what makes the pack unfit.
        std::string recipe;
    } rows[] = {
        {"a bad guard", "guard\t0x12345678\nentry\tlicense.txt\ttext:licence\n"},
        {"a cut directory", "entry\tlicense.txt\ttext:licence\ntruncate\t6\n"},
        {"a damaged directory", "entry\tlicense.txt\ttext:licence\ndir-block\thex:789c0011223344\n"},
        {"a directory size beyond the file", "entry\tlicense.txt\ttext:licence\ndir-size\t100000\n"},
        {"an entry path that leaves its folder", "entry\t../license.txt\ttext:licence\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder work;
        SetupProcess setup;
        // The program runs from its build folder here, so the pack is found by the second step of
        // the search. That holds only while no pack lies in the build folder.
        setup.workingFolder = work.path();
        Ostrel::Test::writeText(work / "recipe", row.recipe);
        ASSERT_EQ(Ostrel::Test::runCommand(std::string(OSTREL_PACK_TOOL) + " raw " +
                                           quoted(work / "OstrelPluginSetupResource.pack") + " " + quoted(work / "recipe")),
                  0);
        const Outcome run = setup.run({"--acceptEulaAndAutoInstall"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, kPackFailure);
    }
}

TEST(SetupEntry, WithoutProgramFilesTheInstallerCannotBeBuilt) {
    TempFolder work;
    SetupProcess setup;
    setup.workingFolder = work.path();
    setup.extraEnvironment = {"OSTREL_TEST_ABSENT_FOLDERS=ProgramFilesX64"};
    makePack(work, work / "OstrelPluginSetupResource.pack");
    const Outcome run = setup.run({"--acceptEulaAndAutoInstall"});
    // Not 2: the pack was loaded, and it is the building of the installer that failed.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Error: Failed to retrieve path to 64-bit program files directory.");
}

TEST(SetupEntry, UnattendedAssertionAndCriticalErrorUnderADisplayGoToStandardErrorAndTheRunGoesOn) {
    Ostrel::Test::VirtualScreen screen;
    if (screen.display().empty())
        GTEST_SKIP() << "Xvfb could not be started";
    TempFolder scratch;
    TempFolder home;
    // The home and XDG folders all point to a temporary folder, so the user's own settings neither
    // affect the run nor get changed. The paths stand unquoted because the whole command is put in
    // single quotes further down, so they must hold no blanks or quotes.
    const std::string env = "env -i PATH=/usr/bin:/bin LANG=C HOME=" + home.path() + " XDG_CONFIG_HOME=" + home.path() +
                            " XDG_CACHE_HOME=" + home.path() + " XDG_DATA_HOME=" + home.path() +
                            " XDG_RUNTIME_DIR=" + home.path() + " OSTREL_PREFIX=" + scratch.path() +
                            " DISPLAY=" + screen.display() + " ";
    // what an empty screen shows already (xdotool counts a window of the server's own)
    const std::string search = "DISPLAY=" + screen.display() + " xdotool search --onlyvisible --name '.*' 2>/dev/null";
    std::string before;
    // Taken before the helper starts, as the baseline for the later comparison.
    Ostrel::Test::runCommand(search, &before);
    // the helper holds its state until its input ends: meanwhile no window may be mapped
    const std::string fifo = scratch / "input";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The exit code is written after the helper has ended, so once rc has content, out and err are
    // complete.
    const std::string command = env + OSTREL_UNATTENDEDASSERT + " < " + fifo + " > " + (scratch / "out") + " 2> " +
                                (scratch / "err") + "; echo $? > " + (scratch / "rc");
    // The & lets the outer shell return at once, while the inner one waits at the fifo until
    // somebody opens it for writing.
    FILE* background = ::popen(("sh -c '" + command + "' &").c_str(), "r");
    ASSERT_NE(background, nullptr);
    // Opening a fifo for writing blocks until a reader has it open, so this line also waits for
    // the background shell to get that far.
    const int input = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(input, 0);
    // Up to 200 waits of 50 ms, about 10 seconds. The helper prints this line once the assertion
    // is behind it, so the windows are counted at the right moment.
    for (int i = 0; i < 200 && readText(scratch / "out") != "asserted\n"; ++i)
        ::usleep(50 * 1000);
    ASSERT_EQ(readText(scratch / "out"), "asserted\n") << readText(scratch / "err");
    std::string during;
    Ostrel::Test::runCommand(search, &during);
    // The same list as on the empty screen means that no box was mapped.
    EXPECT_EQ(during, before);
    ::close(input);
    ::pclose(background);
    // Closing the input lets the helper go on to its end. pclose waits only for the outer shell,
    // so the end of the helper has to be polled for here. The shell creates rc before echo fills
    // it, hence the test for content rather than existence.
    for (int i = 0; i < 200 && readText(scratch / "rc").empty(); ++i)
        ::usleep(50 * 1000);
    EXPECT_EQ(readText(scratch / "rc"), "0\n");
    EXPECT_EQ(readText(scratch / "out"), "asserted\nrun goes on\n");
    const std::string err = readText(scratch / "err");
    // Only fragments are looked for, as the rest of the assertion's report is not fixed by this
    // test.
    EXPECT_NE(err.find("!!! CASSERT fired:"), std::string::npos) << err;
    EXPECT_NE(err.find("Condition: one == 2"), std::string::npos) << err;
    EXPECT_NE(err.find("Ostrel Installer Critical error: a box nobody sees\n"), std::string::npos) << err;
}
