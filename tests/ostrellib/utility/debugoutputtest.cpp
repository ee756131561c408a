// The development-environment flag and the debug output, each case in a child process of its own
// (the flag is computed once per process): the exact lines on standard error or in the file that
// OSTREL_DEBUG_OUTPUT names, and silence whenever the flag is off.

#include "tests/ostrellib/utility/utilschild.h"
#include "tests/support/filetext.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

using namespace Ostrel;
using Ostrel::Test::readText;

namespace {

// The registry value that marks a development machine.
constexpr const char* kFlagKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer\\Internal";
constexpr const char* kFlagValue = "DevelopmentStation";
constexpr const char* kFlagCode = "dword:4f5d2c61";

// A machine whose HKEY_LOCAL_MACHINE holds the flag key with the given value line (none: the key
// without the value).
void seedMachine(const Ostrel::Test::TempFolder& prefix, const std::string& valueData) {
    std::filesystem::create_directories(prefix.path() + "/registry");
    // Opening without append empties the file, so a run sees only its own value line and none from
    // the run before. Binary mode keeps the line ends as the \r\n written here.
    std::ofstream hive(prefix.path() + "/registry/HKEY_LOCAL_MACHINE.reg", std::ios::binary);
    hive << "Windows Registry Editor Version 5.00\r\n\r\n"
         << "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n"
         << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer]\r\n\r\n"
         << "[" << kFlagKey << "]\r\n";
    // The data goes in as it stands, so the caller supplies the type prefix or the quotes; with
    // kFlagCode the line is "DevelopmentStation"=dword:4f5d2c61.
    if (!valueData.empty())
        hive << "\"" << kFlagValue << "\"=" << valueData << "\r\n";
    hive << "\r\n";
}

// What the "debug" child mode writes, its times shifted by the time zone's offset in hours.
std::string expectedDebugLines(int hourOffset) {
    // Numbers carry no leading zeros: 14, 3, 7 with offset 0 gives "#OSTREL (14:3:7)  ". The
    // shifted hour does not wrap at 24, so an offset must stay below 10 for the 14 o'clock
    // messages.
    auto head = [&](int hour, int minute, int second) {
        return "#OSTREL (" + std::to_string(hour + hourOffset) + ":" + std::to_string(minute) + ":" +
               std::to_string(second) + ")  ";
    };
    // These heads have names because their length is also the indent of the message's further
    // lines: 18 characters for h1, 19 for h2, whose minute has two digits.
    const std::string h1 = head(14, 3, 7);
    const std::string h2 = head(14, 30, 7);
    const std::string h4 = head(0, 0, 0);
    return h1 + "a\n" + std::string(h1.size(), ' ') + "b\n" +                    //
           h2 + "a\n" + std::string(h2.size(), ' ') + "b\n" +                    //
           head(9, 5, 3) + "count 42 \u00e9\u20ac\U0001F600\n" +                 //
           h4 + "x\r\n" + std::string(h4.size(), ' ') + "y\n" + std::string(h4.size(), ' ') + "\n";
}

class DebugOutput : public testing::Test {
protected:
    // Takes the environment by value so that it can add the prefix to the caller's variables. The
    // hive must be written before the child starts, since the child works out the flag once.
    Ostrel::Test::ChildResult run(const std::string& mode, const std::string& flagData,
                          std::vector<std::pair<std::string, std::string>> environment = {}) {
        seedMachine(m_prefix, flagData);
        environment.emplace_back("OSTREL_PREFIX", m_prefix.path());
        Ostrel::Test::ChildRun childRun;
        childRun.mode = mode;
        childRun.environment = environment;
        return Ostrel::Test::runChild(childRun);
    }

    Ostrel::Test::TempFolder m_prefix;
    Ostrel::Test::TempFolder m_folder;
};

} // namespace

TEST_F(DebugOutput, LinesOnStandardErrorWithHeadAndIndent) {
    const Ostrel::Test::ChildResult child = run("debug", kFlagCode, {{"TZ", "UTC0"}, {"OSTREL_DEBUG_OUTPUT", ""}});
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.out, "flag 1\n");
    EXPECT_EQ(child.err, expectedDebugLines(0));
}

TEST_F(DebugOutput, HeadShowsLocalTime) {
    // In a POSIX TZ string the number is what must be added to local time to reach UTC, so -2
    // means two hours ahead and 14:3:7 is shown as 16:3:7.
    const Ostrel::Test::ChildResult child = run("debug", kFlagCode, {{"TZ", "<+02>-2"}, {"OSTREL_DEBUG_OUTPUT", ""}});
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.err, expectedDebugLines(2));
}

TEST_F(DebugOutput, FileNamedByVariableIsAppendedTo) {
    const std::string file = m_folder / "debug.log";
    // The unnamed stream closes at the end of this statement, so the text is in the file before
    // the child opens it.
    std::ofstream(file) << "earlier\n";
    const Ostrel::Test::ChildResult child = run("debug", kFlagCode, {{"TZ", "UTC0"}, {"OSTREL_DEBUG_OUTPUT", file}});
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.err, "");
    EXPECT_EQ(readText(file), "earlier\n" + expectedDebugLines(0));

    // A file that cannot be made loses the output quietly.
    const Ostrel::Test::ChildResult lost = run("debug", kFlagCode, {{"OSTREL_DEBUG_OUTPUT", m_folder / "missing/debug.log"}});
    // The folder "missing" does not exist. An exit code of 0 with nothing on standard error shows
    // that the output does not fall back to that stream.
    EXPECT_EQ(lost.exitCode, 0);
    EXPECT_EQ(lost.err, "");
}

TEST_F(DebugOutput, SilentWithoutTheFlag) {
    struct Row {
        const char* name;
        std::string data; // the flag value's data in the hive; empty: no value
    };
    // Each row misses in one respect: no value, a number one too low, or the right number under
    // the wrong type, since 1331506273 is 0x4f5d2c61 and the last row holds its bytes lowest
    // first.
    const Row rows[] = {
        {"value missing", ""},
        {"another code", "dword:4f5d2c60"},
        {"code as text", "\"1331506273\""},
        {"code as 64-bit value", "hex(b):61,2c,5d,4f,00,00,00,00"},
    };
    const std::string file = m_folder / "debug.log";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Ostrel::Test::ChildResult child = run("debug", row.data, {{"OSTREL_DEBUG_OUTPUT", file}});
        ASSERT_EQ(child.exitCode, 0) << child.err;
        EXPECT_EQ(child.out, "flag 0\n");
        EXPECT_FALSE(std::filesystem::exists(file));
        const Ostrel::Test::ChildResult toStderr = run("debug", row.data, {{"OSTREL_DEBUG_OUTPUT", ""}});
        EXPECT_EQ(toStderr.out, "flag 0\n");
        EXPECT_EQ(toStderr.err, "");
    }
}

TEST_F(DebugOutput, MessagesOfThreadsStayWhole) {
    const std::string file = m_folder / "debug.log";
    const Ostrel::Test::ChildResult child = run("debug-threads", kFlagCode, {{"OSTREL_DEBUG_OUTPUT", file}});
    ASSERT_EQ(child.exitCode, 0) << child.err;
    std::istringstream lines(readText(file));
    std::string line;
    std::set<std::string> seen;
    int count = 0;
    while (std::getline(lines, line)) {
        // Each pass takes one whole message of three lines, so a line from another thread in
        // between would fail here or at the indent checks below.
        ASSERT_EQ(line.rfind("#OSTREL (", 0), 0u) << line;
        // Column where the message text starts, found anew for each message because unpadded times
        // change the width of the head.
        const size_t text = line.find(")  ") + 3;
        seen.insert(line.substr(text));
        std::string second;
        std::string third;
        ASSERT_TRUE(std::getline(lines, second) && std::getline(lines, third));
        EXPECT_EQ(second, std::string(text, ' ') + "second line");
        EXPECT_EQ(third, std::string(text, ' ') + "third line");
        ++count;
    }
    // The count shows that no message was lost, and the equally large set shows that none was
    // written twice in place of another.
    EXPECT_EQ(count, 800);
    EXPECT_EQ(seen.size(), 800u);
    EXPECT_EQ(seen.count("thread 7 message 99 "), 1u);
}

TEST_F(DebugOutput, ElapsedTimeLineEndsWithTheMilliseconds) {
    const Ostrel::Test::ChildResult child = run("elapsed", kFlagCode, {{"OSTREL_DEBUG_OUTPUT", ""}});
    ASSERT_EQ(child.exitCode, 0) << child.err;
    std::smatch match;
    ASSERT_TRUE(std::regex_match(child.err, match,
                                 std::regex("#OSTREL \\(\\d+:\\d+:\\d+\\)  >>>  Function call:  "
                                            "Ostrel::Test::sleepThirty took (\\d+) ms\\.\n")))
        << child.err;
    // Only a lower limit, as a sleep may last longer than asked on a busy machine.
    EXPECT_GE(std::stoi(match[1]), 30);

    const Ostrel::Test::ChildResult silent = run("elapsed", "", {{"OSTREL_DEBUG_OUTPUT", ""}});
    ASSERT_EQ(silent.exitCode, 0) << silent.err;
    EXPECT_EQ(silent.out, "flag 0\n");
    EXPECT_EQ(silent.err, "");
}
