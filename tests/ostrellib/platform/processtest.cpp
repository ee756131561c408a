// Processes against real peers: the process list against /proc and ps, a copied /bin/sleep named
// "3dsmax.exe", arguments and output through a python3 child, exit codes of sh, and the elevated
// start through a stand-in pkexec as an unprivileged user.

#include "ostrellib/common/exception.h"
#include "ostrellib/platform/process.h"
#include "ostrellib/platform/systeminfo.h"
#include "tests/ostrellib/platform/childrun.h"
#include "tests/support/command.h"
#include "tests/support/filetext.h"
#include "tests/support/programnames.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"
#include "tests/support/unprivileged.h"
#include "tests/support/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {

// Keeps the order of listRunningProcesses() and its duplicates, so that callers can look at the
// first name, count one, or compare the list as a multiset.
std::vector<std::string> runningNames() {
    std::vector<std::string> names;
    for (const String& name : listRunningProcesses())
        names.push_back(utf8(name));
    return names;
}

// Takes a new listing at each call, so one name can be checked before, during and after a child's
// life. The whole name must match, case and extension included.
bool listed(const std::string& name) {
    const std::vector<std::string> names = runningNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A copy of a system program under another name, so that its executable carries that name.
std::string copyProgram(const TempFolder& folder, const char* from, const std::string& name) {
    const std::string path = folder / name;
    // Without copy options this throws if the target exists, so a name can be used once per
    // folder.
    std::filesystem::copy_file(from, path);
    // The mode is replaced, not added to: the copy ends up 0700, executable for its owner only.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// Starts a child outside the Process class, so the caller owns it and must reap it with waitpid,
// or it stays a zombie. The program needs a path, as posix_spawn does not search PATH. A failed
// start gives -1.
pid_t spawnPlain(const std::string& program, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    // These pointers lead into the strings of the by-value parameter, which must not grow or
    // change until posix_spawn has returned.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    return ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Gives the one-letter state that follows the command name in /proc/<pid>/stat. The name stands in
// parentheses and may itself hold ')' or spaces, so the last ')' is sought: in "42 (a) b) S 1" the
// letter two places after it is 'S'. Text without that shape gives '?'.
char processState(pid_t pid) {
    const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

using Ostrel::Test::commandOutput;

// pid -> executable, for the processes ps shows that are not zombies and have an executable.
std::map<std::string, std::string> psExecutables() {
    std::map<std::string, std::string> executables;
    // The '=' after each column name leaves its header empty, so there is no header line to skip.
    std::istringstream lines(commandOutput("ps -e -o pid=,stat=,exe="));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string pid;
        std::string stat;
        fields >> pid >> stat;
        std::string exe;
        // The rest of the line is taken whole rather than with >>, so a path with spaces is not
        // cut.
        std::getline(fields, exe);
        // If only spaces are left, find_first_not_of gives npos and the erase empties the string,
        // which the next check then skips.
        exe.erase(0, exe.find_first_not_of(' '));
        if (stat.empty() || stat[0] == 'Z' || exe.empty() || exe == "-")
            continue;
        // Linux adds this suffix to the executable's path once its file has been removed. It has
        // to go before the comparison: "/tmp/x (deleted)" is expected in the process list as "x".
        const std::string deleted = " (deleted)";
        if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
            exe.erase(exe.size() - deleted.size());
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is kept.
        executables[pid] = exe.substr(exe.rfind('/') + 1);
    }
    return executables;
}

String u(const char* text) { return String::fromUtf8(text); }

// Arguments as the child sees them, through python3 printing sys.argv as JSON (ASCII only).
constexpr const char* kPrintArguments = "import json, sys; sys.stdout.write(json.dumps(sys.argv[1:]))";

// The JSON that python's json.dumps gives for the list (ensure_ascii).
std::string jsonOf(const std::vector<String>& values) {
    // Lower case, because json.dumps writes its hex digits that way and the texts are compared
    // exactly.
    static const char digits[] = "0123456789abcdef";
    std::string json = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            json += ", ";
        json += '"';
        for (const char16_t unit : values[i]) {
            if (unit == u'"')
                json += "\\\"";
            else if (unit == u'\\')
                json += "\\\\";
            else if (unit == u'\t')
                json += "\\t";
            else if (unit == u'\n')
                json += "\\n";
            else if (unit < 0x20 || unit > 0x7F)
                json += std::string("\\u") + digits[unit >> 12] + digits[(unit >> 8) & 0xF] + digits[(unit >> 4) & 0xF] +
                        digits[unit & 0xF];
            else
                json += char(unit);
        }
        json += '"';
    }
    return json + "]";
}

// Turns a failure into text, so that a comparison in a test shows the reason instead of reading a
// value that is not there. The first call has to come before wait(), which closes an unread pipe.
std::string stdOut(Process& process) {
    const Expected<String, String> output = process.getStdOut();
    return output ? utf8(*output) : "error: " + utf8(output.error());
}

} // namespace

// ---- the process list ---------------------------------------------------------------------------

TEST(ProcessList, ACopiedProgramIsListedWhileItRuns) {
    const Ostrel::Test::ProgramNamesLock programNames; // no other test's copy of that name meanwhile
    TempFolder folder;
    const std::string program = copyProgram(folder, "/bin/sleep", "3dsmax.exe");
    // Rules out a process of that name from elsewhere, which would make the check after the start
    // pass without the copy.
    EXPECT_FALSE(listed("3dsmax.exe"));
    const pid_t pid = spawnPlain(program, {"30"});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(listed("3dsmax.exe"));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The child has been killed and reaped by now, so its process entry is gone altogether.
    EXPECT_FALSE(listed("3dsmax.exe"));
}

TEST(ProcessList, AZombieIsNotListed) {
    TempFolder folder;
    // The pid keeps the name apart from that of another run of this test at the same time.
    const std::string name = "ostrel-zombie-" + std::to_string(::getpid()) + ".exe";
    const pid_t pid = spawnPlain(copyProgram(folder, "/bin/true", name), {});
    ASSERT_GT(pid, 0);
    // The child is deliberately not reaped, so it stays a zombie once it ends. The loop gives it
    // up to 500 * 10 ms, about 5 seconds, to get there.
    for (int i = 0; i < 500 && processState(pid) != 'Z'; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(processState(pid), 'Z');
    const std::vector<std::string> names = runningNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "true"), 0) << "the zombie must not be named otherwise";
    ::waitpid(pid, nullptr, 0);
}

TEST(ProcessList, EveryProcessThatPsShowsIsListedUnderItsExecutable) {
    // Processes come and go during the test, so ps is read on both sides of the listing. Only a
    // pid with the same executable in both readings is required to be in the list.
    const std::map<std::string, std::string> before = psExecutables();
    const std::vector<std::string> names = runningNames();
    const std::map<std::string, std::string> after = psExecutables();
    ASSERT_FALSE(names.empty());
    EXPECT_NE(names.front(), "[System Process]") << "the idle process is not a running program";
    // A multiset, because several processes may run the same executable and each needs an entry of
    // its own: three running "sh" need three names.
    std::multiset<std::string> remaining(names.begin(), names.end());
    int checked = 0;
    for (const auto& [pid, exe] : before) {
        const auto later = after.find(pid);
        if (later == after.end() || later->second != exe)
            continue; // not running the whole time
        // Counted so that the test cannot pass by skipping every process.
        ++checked;
        const auto found = remaining.find(exe);
        EXPECT_NE(found, remaining.end()) << "pid " << pid << " " << exe;
        // Erasing by iterator removes this one entry. Erasing by value would remove all equal
        // names and make the next process with that executable fail.
        if (found != remaining.end())
            remaining.erase(found);
    }
    EXPECT_GT(checked, 0);
    // pid 1 comes first after the idle process, which is left out
    char target[PATH_MAX] = {};
    // readlink adds no terminator. The zeroed buffer and the size less one provide it. Where the
    // link of pid 1 may not be read, the comparison is left out.
    if (::readlink("/proc/1/exe", target, sizeof target - 1) > 0) {
        const std::string exe = target;
        EXPECT_EQ(names.front(), exe.substr(exe.rfind('/') + 1));
    }
}

// ---- starting and supervising -------------------------------------------------------------------

TEST(Process, ArgumentLineQuotesByTheCRuntimeRules) {
    struct Row {
        std::vector<String> arguments;
        const char* line;
    };
    // A space follows each argument, the last one too. Quotes are put around an argument that is
    // empty or holds a space, tab or quote. In the last row a\"b becomes "a\\\"b": the backslash
    // is doubled because a quote follows, and one more backslash escapes that quote.
    const Row rows[] = {
        {{}, ""},
        {{u("a"), u("b c")}, "a \"b c\" "},
        {{u("")}, "\"\" "},
        {{u("tab\there")}, "\"tab\there\" "},
        {{u("say \"hi\"")}, "\"say \\\"hi\\\"\" "},
        {{u("C:\\dir\\")}, "C:\\dir\\ "},                // no quotes needed: backslashes stay as they are
        {{u("C:\\my dir\\")}, "\"C:\\my dir\\\\\" "},    // doubled before the closing quote
        {{u("a\\\"b")}, "\"a\\\\\\\"b\" "},              // and before an escaped quote
    };
    for (const Row& row : rows)
        EXPECT_EQ(utf8(Detail::processArgumentLine(ArrayView<const String>(row.arguments.data(), int64_t(row.arguments.size())))),
                  row.line);
}

TEST(Process, ArgumentsReachTheChildExactly) {
    const std::vector<String> arguments = {
        u("plain"),
        u("two words"),
        u("tab\tinside"),
        u(""),
        u("say \"hi\""),
        u("\""),
        u("trailing backslash\\"),
        u("C:\\folder\\"),
        u("backslash before quote\\\"x"),
        u("\\\\server\\share"),
        u("two\\\\\"quotes\"\""),
        u("Grüße €𝄞"),
        u("  "),
        u("last"),
    };
    // Python takes "-c" and the script for itself and shows "-c" as sys.argv[0], so printing from
    // index 1 gives exactly the arguments under test.
    std::vector<String> all = {u("-c"), u(kPrintArguments)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    Process child(Io::Path(u"/usr/bin/python3"), ArrayView<const String>(all.data(), int64_t(all.size())),
                  ProcessFlag::REDIRECT_STDOUT, {});
    EXPECT_EQ(stdOut(child), jsonOf(arguments));
    EXPECT_EQ(child.wait(), 0);
}

TEST(Process, TheChildHoldsOnlyTheStandardDescriptors) {
    // a descriptor of this process that its programs could inherit
    const int stray = ::open("/dev/null", O_RDONLY);
    // The descriptor was opened without O_CLOEXEC, so an ordinary exec would pass it on. Without
    // it the check below could pass with nothing to keep out.
    ASSERT_GE(stray, 0);
    const String arguments[] = {
        u("-c"), u("import os, sys\n"
                   "def is_open(fd):\n"
                   "    try:\n"
                   "        os.fstat(fd)\n"
                   "        return True\n"
                   "    except OSError:\n"
                   "        return False\n"
                   "open_fds = [fd for fd in range(0, 1024) if is_open(fd)]\n"
                   "sys.stdout.write(' '.join(map(str, open_fds)) + ' stdin:' + os.readlink('/proc/self/fd/0'))")};
    // The script probes each number with fstat, because listing /proc/self/fd would open a
    // descriptor of its own and show it as well.
    Process child(Io::Path(u"/usr/bin/python3"), arguments, ProcessFlag::REDIRECT_STDOUT, {});
    EXPECT_EQ(stdOut(child), "0 1 2 stdin:/dev/null");
    ::close(stray);
}

// The child writes in turn to descriptors 1 and 2 (fd = 3 - fd), in pieces of 1, 1238, 2475, 3712
// bytes and so on. The text comes back in order only if both lead to the same pipe and characters
// split between two pieces are joined again.
TEST(Process, OutputOfStdoutAndStderrComesWholeAndOnce) {
    // 1 MiB of mixed text through both descriptors, in pieces that split characters and hold zeros
    const String script = u("import os\n"
                            "text = ''.join('a\\u00e9\\u20ac\\U0001d11e\\x00' + str(i) for i in range(80000)).encode()\n"
                            "text = text[:1 << 20]\n"
                            "text = text[:len(text.decode('utf-8', 'ignore').encode())]\n"
                            "pos, size, fd = 0, 1, 1\n"
                            "while pos < len(text):\n"
                            "    os.write(fd, text[pos:pos + size])\n"
                            "    pos += size; size = size % 5000 + 1237; fd = 3 - fd\n");
    const String arguments[] = {u("-c"), script};
    Process child(Io::Path(u"/usr/bin/python3"), arguments, ProcessFlag::REDIRECT_STDOUT, {});
    // 1 MiB is far more than a Linux pipe holds by default (64 KiB), so the child can finish only
    // if the pipe is drained while it still runs.
    const Expected<String, String> output = child.getStdOut();
    ASSERT_TRUE(output.hasValue());

    std::u16string expected;
    for (int i = 0; i < 80000; ++i) {
        expected += u"a\u00e9\u20ac\U0001D11E";
        // Added on its own, since a zero inside the literal would end the text there.
        expected += char16_t(0);
        for (const char c : std::to_string(i))
            expected += char16_t(c);
    }
    // the first MiB, cut back to whole characters, as the child does
    size_t bytes = 0;
    size_t units = 0;
    while (units < expected.size()) {
        const char16_t unit = expected[units];
        // The length of the character in UTF-8, judged by its first UTF-16 unit. A high surrogate
        // stands for the whole pair: 4 bytes, and 2 units to step over below.
        const size_t length = unit < 0x80 ? 1 : unit < 0x800 ? 2 : (unit >= 0xD800 && unit < 0xDC00) ? 4 : 3;
        // A character that would cross the limit is left out whole: 3 bytes at offset 1048574
        // would end at 1048577, past 1048576.
        if (bytes + length > (1u << 20))
            break;
        bytes += length;
        units += length == 4 ? 2 : 1;
    }
    expected.resize(units);
    // The lengths must agree before the comparison, because std::equal reads as many units from
    // the output as the expected text has.
    ASSERT_EQ(size_t(output->getLength()), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), output->begin()));
    // kept: a second call gives the same text
    const Expected<String, String> again = child.getStdOut();
    ASSERT_TRUE(again.hasValue());
    EXPECT_EQ(*again, *output);
    EXPECT_EQ(child.wait(), 0);
}

TEST(Process, OutputNeedsTheRedirectFlag) {
    const String arguments[] = {u("-c"), u("exit 0")};
    Process child(Io::Path(u"/bin/sh"), arguments, {}, {});
    // The missing flag is reported through the returned error, not by an exception, and the child
    // can still be waited for afterwards.
    const Expected<String, String> output = child.getStdOut();
    ASSERT_FALSE(output.hasValue());
    EXPECT_EQ(output.error(), String(u"Failed to get stdout from this process. Make sure you create the process "
                                     u"with the stdout redirect flag."));
    EXPECT_EQ(child.wait(), 0);

    // a wait before the first read closes the pipe: the output is lost, the text empty, and the
    // child writing later gets a broken pipe instead of blocking
    const String talker[] = {u("-c"), u("sleep 0.3; echo lost")};
    Process redirected(Io::Path(u"/bin/sh"), talker, ProcessFlag::REDIRECT_STDOUT, {});
    // The child sleeps first so that its echo comes after wait() has closed the pipe. The write
    // then raises SIGPIPE, and a death by signal is given as 128 plus its number: 128 + 13 = 141.
    EXPECT_EQ(redirected.wait(), 128 + SIGPIPE);
    // An empty text and not an error: the object was created with the redirect flag, even though
    // the output is gone.
    EXPECT_EQ(stdOut(redirected), "");
}

TEST(Process, WaitGivesTheExitCodeOnce) {
    const String arguments[] = {u("-c"), u("exit 3")};
    Process child(Io::Path(u"/bin/sh"), arguments, {}, {});
    EXPECT_EQ(child.wait(), 3);
    EXPECT_FALSE(child.isRunning());
    EXPECT_FALSE(child.kill());
    // The code 3 is handed out once. Later calls give 1 from wait() and nothing from waitFor(), so
    // a caller that needs the code again must store it.
    EXPECT_EQ(child.wait(), 1);
    EXPECT_FALSE(child.waitFor(0).hasValue());

    const String signalled[] = {u("-c"), u("kill -TERM $$")};
    Process terminated(Io::Path(u"/bin/sh"), signalled, {}, {});
    EXPECT_EQ(terminated.wait(), 128 + SIGTERM);
}

TEST(Process, AMovedProcessHandsItsChildOver) {
    const String arguments[] = {u("-c"), u("exit 4")};
    Process child(Io::Path(u"/bin/sh"), arguments, {}, {});
    Process moved(std::move(child));
    EXPECT_FALSE(child.isRunning());
    // The 1 is the answer of an object without a child, the same as after a finished wait. It
    // cannot be the child's own code, which is 4.
    EXPECT_EQ(child.wait(), 1);
    EXPECT_EQ(moved.wait(), 4);
}

TEST(Process, ExitProcessEndsAtOnceAfterFlushing) {
    ChildRun run;
    run.program = OSTREL_PLATFORMCHILD;
    run.arguments = {"exit-process"};
    const ChildResult result = runChild(run);
    EXPECT_EQ(result.exitCode, 0);
    // The child prints this without a newline or a flush of its own, so it arrives only if
    // exitProcess() writes out the stdio buffer.
    EXPECT_EQ(result.out, "flushed");
    EXPECT_EQ(result.err, "") << "no static destructor runs";
}

TEST(Process, WaitForZeroLeavesTheChildRunningAndKillEndsIt) {
    const String arguments[] = {u("30")};
    Process child(Io::Path(u"/bin/sleep"), arguments, {}, {});
    EXPECT_TRUE(child.isRunning());
    // An empty result means that the child has not ended within the given time. It does not end or
    // release the child, which can be waited for again.
    EXPECT_FALSE(child.waitFor(0).hasValue());
    EXPECT_FALSE(child.waitFor(50).hasValue());
    EXPECT_TRUE(child.isRunning());
    EXPECT_TRUE(child.kill());
    const Optional<int> code = child.waitFor(10000);
    ASSERT_TRUE(code.hasValue());
    // A child ended through kill() gives -1, unlike one that dies by a signal from elsewhere,
    // which gives 128 plus the signal number.
    EXPECT_EQ(*code, -1);
    EXPECT_FALSE(child.isRunning());
}

TEST(Process, DestructionKillsAndReapsUnlessKeptRunning) {
    TempFolder folder;
    const String arguments[] = {u("30")};
    {
        Process child(Io::Path(String::fromUtf8(copyProgram(folder, "/bin/sleep", "killed-child").c_str())), arguments,
                      {}, {});
        ASSERT_TRUE(listed("killed-child"));
    }
    // Looked up at once, with no pause: the child must already be gone when the destructor
    // returns.
    EXPECT_FALSE(listed("killed-child"));

    // kept running: still there after the object, and no zombie once it ends
    const String shortSleep[] = {u("0.5")};
    {
        Process child(Io::Path(String::fromUtf8(copyProgram(folder, "/bin/sleep", "kept-child").c_str())), shortSleep,
                      ProcessFlag::KEEP_RUNNING, {});
    }
    // Has to run within the half second that the child sleeps.
    EXPECT_TRUE(listed("kept-child"));
    bool gone = false;
    for (int i = 0; i < 300 && !gone; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Uses ps rather than listed(), which would miss a zombie: ps shows one until it is
        // reaped, so empty output means ended and reaped. The grep does not find itself, as comm
        // holds just the program's name. The loop allows 300 * 20 ms, about 6 seconds.
        gone = commandOutput("ps -e -o stat=,comm= | grep kept-child").empty();
    }
    EXPECT_TRUE(gone) << commandOutput("ps -e -o pid=,stat=,comm= | grep kept-child");

    // a child this program started itself is left for it to reap
    const pid_t own = spawnPlain("/bin/true", {});
    ASSERT_GT(own, 0);
    {
        const String brief[] = {u("0.1")};
        Process child(Io::Path(u"/bin/sleep"), brief, ProcessFlag::KEEP_RUNNING, {});
    }
    // Leaves time for the kept child to end after 0.1 seconds and be reaped, while the unreaped
    // /bin/true is waiting beside it.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    int status = -1;
    // Had the library reaped just any child, this would give -1 and the exit status would be lost
    // to its owner.
    EXPECT_EQ(::waitpid(own, &status, 0), own);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Process, AProgramThatCannotStartThrows) {
    TempFolder folder;
    writeText(folder / "not-executable", "#!/bin/sh\n");
    struct Row {
        std::string program;
        std::string native;
    };
    const std::string missing = folder / "missing";
    const Row rows[] = {
        {missing, missing},
        {folder / "not-executable", folder / "not-executable"},
        {folder.path(), folder.path()},
    };
    for (const Row& row : rows) {
        std::string native = row.native;
        // The message shows the path with backslashes, so "/tmp/x" is expected as "\tmp\x".
        std::replace(native.begin(), native.end(), '/', '\\');
        // The failure must look the same with and without an output pipe being set up.
        for (const Flags<ProcessFlag> flags : {Flags<ProcessFlag>(), Flags<ProcessFlag>(ProcessFlag::REDIRECT_STDOUT)}) {
            try {
                Process child(Io::Path(String::fromUtf8(row.program.c_str())), {}, flags, {});
                ADD_FAILURE() << row.program << " started";
            } catch (const Exception& error) {
                EXPECT_EQ(std::string(error.what()), "Can't start " + native + " as process.");
            }
        }
    }
    // a working folder that does not exist
    EXPECT_THROW(Process(Io::Path(u"/bin/true"), {}, {}, Io::Path(String::fromUtf8(missing.c_str()))), Exception);
}

TEST(Process, WorkingFolderAndDriveFormPrograms) {
    ScopedPrefix prefix;
    const std::string bin = prefix.driveC() + "/Tools";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file("/bin/pwd", bin + "/Pwd.exe");
    TempFolder folder;
    // the drive form is looked up without regard to case, as on Windows
    Process child(Io::Path(u"c:\\tools\\PWD.EXE"), {}, ProcessFlag::REDIRECT_STDOUT,
                  Io::Path(String::fromUtf8(folder.path().c_str())));
    // The temporary folder's path may lead through links, while pwd prints the resolved one, so
    // the expected path is resolved too.
    EXPECT_EQ(stdOut(child), std::filesystem::canonical(folder.path()).string() + "\n");
    EXPECT_EQ(child.wait(), 0);
}

TEST(Process, HandlesOfOtherProcesses) {
    EXPECT_FALSE(createProcessHandle(0));
    EXPECT_FALSE(isProcessRunning(nullptr));
    // A null handle is accepted here as well; the call simply has to return.
    killProcess(nullptr);
    EXPECT_EQ(getThisProcessPid(), int(::getpid()));
    {
        const ScopedProcessHandle self = createProcessHandle(getThisProcessPid());
        ASSERT_TRUE(self);
        EXPECT_TRUE(isProcessRunning(self.get()));
    }
    const pid_t pid = spawnPlain("/bin/sleep", {"30"});
    ASSERT_GT(pid, 0);
    ScopedProcessHandle other = createProcessHandle(int(pid));
    ASSERT_TRUE(other);
    EXPECT_TRUE(isProcessRunning(other.get()));
    killProcess(other.get());
    int status = 0;
    // killProcess() ends the process but does not reap it. That stays with this test, which
    // started it.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The handle was taken while the process lived and remains usable after its end, now reporting
    // that it is not running.
    EXPECT_FALSE(isProcessRunning(other.get()));
    // a process that is gone has no handle
    EXPECT_FALSE(createProcessHandle(int(pid)));
}

// ---- elevated starts ----------------------------------------------------------------------------

TEST(Process, AnElevatedStartAsRootRunsDirectly) {
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root";
    TempFolder folder;
    // With sh -c the first argument after the script becomes $0, which hands over the file's path
    // without quoting it into the script.
    const String arguments[] = {u("-c"), u("pwd -P > \"$0\"; exit 5"), String::fromUtf8((folder / "out").c_str())};
    Process child(Io::Path(u"/bin/sh"), arguments, Flags<ProcessFlag>(ProcessFlag::RUN_AS_ADMINISTRATOR) | ProcessFlag::REDIRECT_STDOUT,
                  Io::Path(String::fromUtf8(folder.path().c_str())));
    EXPECT_EQ(child.wait(), 5);
    EXPECT_EQ(readText(folder / "out"), std::filesystem::canonical(folder.path()).string() + "\n");
    // With a pipe, a first read after wait() would give an empty text, as in
    // OutputNeedsTheRedirectFlag. No value at all shows that the redirect flag has no effect here.
    EXPECT_FALSE(child.getStdOut().hasValue()) << "no pipe on the elevated path";
}

TEST(Process, AnElevatedStartOfAnotherUserGoesThroughPkexec) {
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to become another user";
    TempFolder folder;
    ::chmod(folder.path().c_str(), 0755);
    // a stand-in that does what pkexec does to the program: a cleared environment and another folder
    const std::string bin = folder / "bin";
    // Both the folder and the environment are lost on the way, so the program can see the right
    // ones only if the elevated start passes them along itself.
    writeText(bin + "/pkexec", "#!/bin/sh\ncd / || exit 1\nexec /usr/bin/env -i \"$@\"\n");
    ::chmod(bin.c_str(), 0755);
    ::chmod((bin + "/pkexec").c_str(), 0755);
    const std::string work = folder / "work";
    std::filesystem::create_directories(work);
    ::chmod(work.c_str(), 0777);
    const std::string prefix = folder / "prefix";
    std::filesystem::create_directories(prefix);
    ::chmod(prefix.c_str(), 0777);

    ChildRun run;
    run.program = OSTREL_PLATFORMCHILD;
    // The child program starts /bin/sh elevated in the folder given first. The shell writes its
    // OSTREL_PREFIX and its folder to the file given second and exits with 7.
    run.arguments = {"elevated-start", work, work + "/seen"};
    run.unprivileged = true;
    run.environment = {{"PATH", bin + ":/usr/bin:/bin"}, {"OSTREL_PREFIX", prefix}, {"HOME", work}};
    const ChildResult child = runChild(run);
    ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
    EXPECT_EQ(child.out, "7\n");
    EXPECT_EQ(readText(work + "/seen"), std::filesystem::canonical(prefix).string() + "\n" +
                                            std::filesystem::canonical(work).string() + "\n");

    // a program whose path the helper's env would read as a variable is refused, never run
    const std::string odd = work + "/odd=name";
    std::filesystem::create_directories(odd);
    std::filesystem::copy_file("/bin/sh", odd + "/sh");
    ::chmod(odd.c_str(), 0755);
    ::chmod((odd + "/sh").c_str(), 0755);
    run.arguments = {"elevated-start", work, work + "/odd-seen", odd + "/sh"};
    const ChildResult oddResult = runChild(run);
    std::string oddNative = odd + "/sh";
    std::replace(oddNative.begin(), oddNative.end(), '/', '\\');
    // The child program returns 3 when the start throws, and prints the message of the exception.
    EXPECT_EQ(oddResult.exitCode, 3);
    EXPECT_EQ(oddResult.out, "Can't start " + oddNative + " as process.\n");
    EXPECT_FALSE(std::filesystem::exists(work + "/odd-seen"));

    // without the helper the start fails
    run.arguments = {"elevated-start", work, work + "/seen"};
    run.environment = {{"PATH", "/usr/bin:/bin"}, {"OSTREL_PREFIX", prefix}, {"HOME", work}};
    // Placed last, so that the checks above have already run when an installed pkexec makes this
    // part impossible.
    if (::access("/usr/bin/pkexec", X_OK) == 0 || ::access("/bin/pkexec", X_OK) == 0)
        GTEST_SKIP() << "a real pkexec is installed";
    const ChildResult refused = runChild(run);
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_EQ(refused.out, "Can't start \\bin\\sh as process.\n");
}
