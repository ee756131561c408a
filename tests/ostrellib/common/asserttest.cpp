// Assertions without a GUI: the report, the handlers, the answer of nobody on standard error, the
// message box that stands in before Lib::startup, and the stop in a real tracer (a child process
// traced by this one).

#include "ostrellib/common/assert.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/common/lib.h"
#include "tests/support/capture.h"
#include "tests/support/tempfolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Ostrel;
using testing::HasSubstr;
using testing::Not;

namespace {

// A file that can't be opened gives an empty string. The traced runs rely on this, as the debug
// file need not exist if nothing was written to it.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using Ostrel::Test::standardErrorOf;

std::string utf8(const String& text) { return text.toUtf8().get(); }

// Handlers are plain functions with no context argument, so the recorder writes to a global. A
// stored record still points to its texts and its values stream, so a test must not read through a
// pointer whose target may be gone by then.
std::vector<AssertParameters> g_seen;
void recordingHandler(const AssertParameters& p) { g_seen.push_back(p); }
// Takes the report and leaves no trace, so a test recognizes it by g_seen staying as it was.
void otherHandler(const AssertParameters&) {}

// Leaves the handlers as it found them (none).
class AssertTest : public testing::Test {
protected:
    void SetUp() override { g_seen.clear(); }
    // Setting the global handler also drops the entries of single threads, so this one call clears
    // both scopes.
    void TearDown() override { setCustomAssertHandler(nullptr, AssertHandlerScope::GLOBAL); }
};

// The day may be padded with a blank instead of a zero, as in __DATE__, hence the blank in the
// first digit's set.
const std::regex kBuildLine(R"(Build timestamp: (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\d \d{4} \d\d:\d\d:\d\d, OS: .*)");

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

} // namespace

TEST_F(AssertTest, TheMacroFillsTheRecordAsWrittenAndTheHandlerStopsAtNothingElse) {
    setCustomAssertHandler(&recordingHandler, AssertHandlerScope::GLOBAL);
    const int width = 3;
    const String name = u"caf\u00e9";
    const std::string err = standardErrorOf([&] {
        CASSERT(width == 4);
        CASSERT(width > 5 && name.isEmpty(), width, name);
    });
    EXPECT_EQ(err, ""); // a handler takes the report: nothing written
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_TRUE(g_seen[0].preassertDone);
    EXPECT_THAT(g_seen[0].file, HasSubstr("asserttest.cpp"));
    EXPECT_STREQ(g_seen[0].condition, "width == 4");
    EXPECT_EQ(g_seen[0].values, nullptr);
    EXPECT_STREQ(g_seen[1].condition, "width > 5 && name.isEmpty()");
    EXPECT_STREQ(g_seen[1].parameterNames, "width, name");
    // The two assertions must stay on neighboring lines; a line put between them breaks this
    // check.
    EXPECT_EQ(g_seen[1].line, g_seen[0].line + 1);
}

TEST_F(AssertTest, TheReportHasThreeLinesBeforeTheBuildLineAndTheValuesBetweenThem) {
    const AssertParameters plain{false, "c:/src/a.cpp", 42, "x < y", "", nullptr};
    const std::vector<std::string> first = lines(utf8(plain.toString()));
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0], "File: c:/src/a.cpp");
    EXPECT_EQ(first[1], "Line: 42");
    EXPECT_EQ(first[2], "Condition: x < y");
    EXPECT_TRUE(std::regex_match(first[3], kBuildLine)) << first[3];

    std::wostringstream values;
    values << 3 << L", " << String(u"\u00e9");
    // A values stream brings two extra lines, which makes six instead of four. The padding after
    // "Values:" lines its text up with the text after "Parameters: ", twelve characters in.
    const AssertParameters withValues{false, "b.cpp", -7, "ok", "n, s", &values};
    const std::vector<std::string> second = lines(utf8(withValues.toString()));
    ASSERT_EQ(second.size(), 6u);
    EXPECT_EQ(second[2], "Condition: ok");
    EXPECT_EQ(second[3], "Parameters: n, s");
    EXPECT_EQ(second[4], "Values:     3, \u00e9");
    EXPECT_TRUE(std::regex_match(second[5], kBuildLine)) << second[5];
}

TEST_F(AssertTest, HandlerScopesAsATable) {
    // The previous handler each call returns, and which handler (if any) takes the next report.
    EXPECT_EQ(setCustomAssertHandler(&recordingHandler, AssertHandlerScope::GLOBAL), nullptr);
    // A call returns the handler that was in force for this thread: no thread entry exists yet, so
    // it is the global one.
    EXPECT_EQ(setCustomAssertHandler(&otherHandler, AssertHandlerScope::THREAD), &recordingHandler);
    // The thread's own entry hides the global handler, here and not on another thread.
    CASSERT(false);
    EXPECT_TRUE(g_seen.empty());
    // The new thread has no entry of its own and falls back to the global recorder. The join has
    // to come before g_seen is read, because the vector has no lock.
    std::thread([] { CASSERT(false); }).join();
    EXPECT_EQ(g_seen.size(), 1u);
    // A null entry also hides it: nobody is set up here, so the report goes to standard error.
    EXPECT_EQ(setCustomAssertHandler(nullptr, AssertHandlerScope::THREAD), &otherHandler);
    Lib::startup();
    const std::string err = standardErrorOf([] { CASSERT(1 + 1 == 3); });
    Lib::shutdown();
    EXPECT_THAT(err, HasSubstr("!!! CASSERT fired:\nFile: "));
    EXPECT_THAT(err, HasSubstr("\nCondition: 1 + 1 == 3\n"));
    EXPECT_EQ(g_seen.size(), 1u);
    // Setting a global handler removes every thread's entry.
    EXPECT_EQ(setCustomAssertHandler(&recordingHandler, AssertHandlerScope::GLOBAL), nullptr);
    // The call above returned null although the global recorder was still set, because this
    // thread's null entry was in force. With that entry gone, the recorder is heard here again.
    CASSERT(false);
    EXPECT_EQ(g_seen.size(), 2u);

    try {
        // Scope 2 is refused with an exception before anything changes: the report after this
        // block still reaches the recorder.
        setCustomAssertHandler(&otherHandler, AssertHandlerScope(2));
        ADD_FAILURE() << "no STOP error";
    } catch (const Exception& error) {
        EXPECT_THAT(std::string(error.what()), HasSubstr("common\\assert.cpp(527)"));
    }
    CASSERT(false); // unchanged
    EXPECT_EQ(g_seen.size(), 3u);
}

TEST_F(AssertTest, AssertImplActsOnWhatItsPreAssertDidWhenTheHandlersChangeBetween) {
    Lib::startup();
    // Handler at preAssert, gone at assertImpl: no report and no lock released that was not taken.
    setCustomAssertHandler(&recordingHandler, AssertHandlerScope::THREAD);
    // The first field, preassertDone, is true as in the records the macro makes, so assertImpl
    // relies on the separate preAssert call below.
    const AssertParameters p{true, "race.cpp", 1, "handler removed", "", nullptr};
    EXPECT_FALSE(Detail::preAssert(p));
    setCustomAssertHandler(nullptr, AssertHandlerScope::GLOBAL);
    std::string err = standardErrorOf([&] { EXPECT_TRUE(Detail::assertImpl(p)); });
    EXPECT_EQ(err, "");
    // The one record was made during preAssert, where the handler still stood; assertImpl goes by
    // that and stays silent.
    EXPECT_EQ(g_seen.size(), 1u);

    // No handler at preAssert, one at assertImpl: the report goes on to its answer.
    const AssertParameters q{true, "race.cpp", 2, "handler added", "", nullptr};
    EXPECT_FALSE(Detail::preAssert(q));
    setCustomAssertHandler(&recordingHandler, AssertHandlerScope::GLOBAL);
    err = standardErrorOf([&] { EXPECT_TRUE(Detail::assertImpl(q)); });
    EXPECT_THAT(err, HasSubstr("Condition: handler added"));
    // Still one: the handler that came later isn't called, since preAssert had found none and the
    // report goes to standard error instead.
    EXPECT_EQ(g_seen.size(), 1u);
    Lib::shutdown();
}

TEST_F(AssertTest, WithoutStartupTheStandInBoxComesOncePerLocation) {
    // Counts on the tests before this one having paired each startup with a shutdown; otherwise
    // the box would not come.
    ASSERT_EQ(Detail::startupCount(), 0);
    // One file name from two pointers is one location; another line of it is another.
    const char fileA[] = "box.cpp";
    // The copy has the same text at another address, so comparing pointers would take the second
    // row for a new place.
    const std::string fileB = "box.cpp";
    const AssertParameters rows[] = {
        {false, fileA, 10, "first", "", nullptr},
        {false, fileB.c_str(), 10, "same place", "", nullptr},
        {false, fileA, 11, "next line", "", nullptr},
    };
    const std::string err = standardErrorOf([&] {
        for (const AssertParameters& p : rows)
            Detail::assertImpl(p);
    });
    const std::string head = "Ostrel Assert: Error showing assert dialog: Lib::startup() was probably not called at "
                             "application start. The original assert was:\n\n File: box.cpp\nLine: ";
    EXPECT_THAT(err, HasSubstr(head + "10\nCondition: first\n"));
    EXPECT_THAT(err, Not(HasSubstr("same place")));
    EXPECT_THAT(err, HasSubstr(head + "11\nCondition: next line\n"));
}

// The main thread sits in join while the worker reports, so a worker that waited for it would hang
// the test.
TEST_F(AssertTest, AWorkerAnswersOnStandardErrorAndNeverWaitsForTheMainThread) {
    Lib::startup();
    // The main thread holds nothing here; a worker's report goes to standard error and returns.
    const std::string err = standardErrorOf([] { std::thread([] { CASSERT(2 < 1); }).join(); });
    Lib::shutdown();
    EXPECT_THAT(err, HasSubstr("!!! CASSERT fired:\nFile: "));
    EXPECT_THAT(err, HasSubstr("Condition: 2 < 1\n"));
}

// The tracer case: a child of this program, traced by the test, asserts once.
namespace {

constexpr const char* kChildMode = "OSTREL_ASSERT_CHILD";

// Runs during static initialization, before main, so the re-executed program asserts and exits
// without starting a test. In a normal run the variable is absent and this returns false at once.
[[maybe_unused]] const bool s_childRan = [] {
    const char* mode = std::getenv(kChildMode);
    if (mode == nullptr)
        return false;
    Lib::startup();
    if (std::string(mode) == "handler")
        setCustomAssertHandler(&otherHandler, AssertHandlerScope::GLOBAL);
    CASSERT(1 == 2);
    // _exit doesn't flush stdio, so buffered report text would be lost without this.
    std::fflush(stderr);
    ::_exit(0);
}();

void seedDevelopmentMachine(const Test::TempFolder& prefix) {
    std::filesystem::create_directories(prefix.path() + "/registry");
    std::ofstream hive(prefix.path() + "/registry/HKEY_LOCAL_MACHINE.reg", std::ios::binary);
    hive << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer]\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer\\Internal]\r\n"
            "\"DevelopmentStation\"=dword:4f5d2c61\r\n\r\n";
}

// The AtTrap texts are copies taken while the child stands at the trap; the other two are read
// after its end. Comparing them shows what was written before the stop and what after. The exit
// code stays -1 if a signal ended the child.
struct TracedRun {
    bool trapped = false;
    std::string debugAtTrap;
    std::string errAtTrap;
    std::string debug;
    std::string err;
    int exitCode = -1;
};

TracedRun runTraced(const std::string& mode) {
    TracedRun run;
    Test::TempFolder folder;
    seedDevelopmentMachine(folder);
    const std::string debugPath = folder / "debug";
    const std::string errPath = folder / "stderr";
    std::vector<std::string> environment;
    // the test process's own prefix would come first and hide the seeded machine from the child
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::string_view(*entry).substr(0, 14) != "OSTREL_PREFIX=")
            environment.emplace_back(*entry);
    environment.push_back("OSTREL_PREFIX=" + folder.path());
    environment.push_back("OSTREL_DEBUG_OUTPUT=" + debugPath);
    environment.push_back(std::string(kChildMode) + "=" + mode);
    environment.push_back("DISPLAY=");
    // These pointers lead into the strings of environment, so nothing may be added to it from here
    // on. execve needs the closing null.
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char* argv[] = {program, nullptr};
    // dup2 gives the child a copy without the close-on-exec flag, so standard error survives
    // execve while the original descriptor closes.
    const int errFile = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The child asks to be traced, then replaces itself with this same program; 127 is the exit
    // code if execve fails.
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(errFile, STDERR_FILENO);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execve(program, argv, envp.data());
        ::_exit(127);
    }
    ::close(errFile);
    int status = 0;
    bool execStopSeen = false;
    while (::waitpid(child, &status, 0) == child) {
        if (WIFEXITED(status)) {
            run.exitCode = WEXITSTATUS(status);
            break;
        }
        if (WIFSIGNALED(status))
            break;
        // 0 lets the child go on without the signal. A SIGTRAP passed on would end it by default;
        // other signals are delivered as they came.
        int deliver = 0;
        if (WIFSTOPPED(status) && WSTOPSIG(status) == SIGTRAP) {
            // A traced process stops with SIGTRAP at a successful execve, so the first such stop
            // isn't the assertion; later ones are taken as the assertion's.
            if (!execStopSeen) {
                execStopSeen = true; // the stop at execve
            } else {
                run.trapped = true;
                run.debugAtTrap = readFile(debugPath);
                run.errAtTrap = readFile(errPath);
            }
        } else if (WIFSTOPPED(status)) {
            deliver = WSTOPSIG(status);
        }
        ::ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(intptr_t(deliver)));
    }
    run.debug = readFile(debugPath);
    run.err = readFile(errPath);
    return run;
}

} // namespace

TEST(AssertTracer, UnderATracerTheChildStopsAfterTheDebugLineAndBeforeTheAnswer) {
    const TracedRun run = runTraced("plain");
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.trapped);
    EXPECT_THAT(run.debugAtTrap, HasSubstr("!!! CASSERT fired:"));
    EXPECT_THAT(run.debugAtTrap, HasSubstr("Condition: 1 == 2"));
    // At the stop the debug output has the report and standard error doesn't, which fixes the
    // order: debug line, stop, answer.
    EXPECT_THAT(run.errAtTrap, Not(HasSubstr("CASSERT")));
    EXPECT_THAT(run.err, HasSubstr("!!! CASSERT fired:\nFile: ")); // nobody answers in the child
}

TEST(AssertTracer, WithAHandlerNeitherTheStopNorTheDebugLineHappens) {
    const TracedRun run = runTraced("handler");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.trapped);
    EXPECT_THAT(run.debug, Not(HasSubstr("CASSERT")));
    EXPECT_THAT(run.err, Not(HasSubstr("CASSERT")));
}
