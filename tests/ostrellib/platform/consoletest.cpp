// The console of a real child process: colours on a pseudo-terminal and on a pipe, and attaching and
// allocating with standard descriptors closed, with and without a terminal.

#include "ostrellib/common/exception.h"
#include "ostrellib/platform/console.h"
#include "tests/ostrellib/platform/childrun.h"
#include "tests/support/filetext.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {

struct ConsoleReport {
    int before = -1;    // standard output was there
    int done = -1;      // the attach or allocation succeeded
    int after = -1;     // standard output is there
    int nextFile = -1;  // the descriptor a file opened afterwards gets
};

ConsoleReport readReport(const std::string& path) {
    ConsoleReport report;
    std::istringstream(readText(path)) >> report.before >> report.done >> report.after >> report.nextFile;
    return report;
}

ChildRun consoleChild(const std::string& mode, const std::string& reportPath) {
    ChildRun run;
    run.program = OSTREL_PLATFORMCHILD;
    run.arguments = {mode, reportPath};
    return run;
}

} // namespace

TEST(Console, ColoursGoToATerminalInOrderWithTheText) {
    ChildRun run;
    run.program = OSTREL_PLATFORMCHILD;
    run.arguments = {"console-color"};
    run.terminal = true;
    EXPECT_EQ(runChild(run).out, "a\x1b[91mb\x1b[0m");
    // a pipe takes no attributes
    run.terminal = false;
    const ChildResult piped = runChild(run);
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.out, "ab");
}

TEST(Console, AnotherColourIsAStopError) {
    try {
        Console::setColor(Console::Color(4));
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "STOP@c:\\ostrel\\src\\ostrellib\\platform\\console.cpp(31)");
    }
}

TEST(Console, AttachingKeepsTheInheritedStreams) {
    TempFolder folder;
    const ChildResult piped = runChild(consoleChild("console-attach", folder / "report"));
    const ConsoleReport report = readReport(folder / "report");
    EXPECT_EQ(report.before, 1);
    EXPECT_EQ(report.done, 1);
    EXPECT_EQ(piped.out, "out\ncout\n") << "the redirection stays";

    // with neither output nor error there is no console to attach to
    ChildRun closed = consoleChild("console-attach", folder / "closed");
    closed.closedDescriptors = {1, 2};
    runChild(closed);
    const ConsoleReport none = readReport(folder / "closed");
    EXPECT_EQ(none.before, 0);
    EXPECT_EQ(none.done, 0);
    EXPECT_EQ(none.after, 0);
}

TEST(Console, AllocatingOpensTheTerminalOnClosedDescriptors) {
    TempFolder folder;
    ChildRun run = consoleChild("console-allocate", folder / "report");
    run.terminal = true;
    run.closedDescriptors = {1};
    const ChildResult child = runChild(run);
    const ConsoleReport report = readReport(folder / "report");
    EXPECT_EQ(report.before, 0) << "standard output is closed";
    EXPECT_EQ(report.done, 1);
    EXPECT_EQ(report.after, 1);
    EXPECT_GT(report.nextFile, 2);
    EXPECT_EQ(child.out, "out\r\ncout\r\n") << "both streams write to the terminal";
}

TEST(Console, AllocatingWithoutATerminalFailsAndKeepsTheDescriptorTaken) {
    TempFolder folder;
    ChildRun run = consoleChild("console-allocate", folder / "report");
    run.newSession = true;
    run.closedDescriptors = {1};
    const ChildResult child = runChild(run);
    const ConsoleReport report = readReport(folder / "report");
    EXPECT_EQ(report.before, 0);
    EXPECT_EQ(report.done, 0);
    EXPECT_GT(report.nextFile, 2) << "no later file becomes standard output";
    EXPECT_EQ(child.out, "") << "the output went nowhere";
}
