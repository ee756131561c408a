/*
 * Checks what an installer logger leaves in its log file and what it passes on for display, with
 * real files under a temporary prefix. The in-process tests drive a logger directly, then read the
 * file back and let piecesOf cut it at its timestamps. Two later tests start a separate writer
 * program through startWriter and collect it with waitFor, because a file size limit and writing
 * from several processes at once concern whole processes. The path helpers must arrive at the same
 * folder as the logger, so the prefix has to exist before they are used. The failure tests share
 * one rule: losing the file must not lose a displayed message.
 */
#include "ostreldeploy/shared/installerlogger.h"

#include "tests/support/filetext.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

// Handed to posix_spawn, so a writer runs with the variables that the test has set at that moment.
extern char** environ;

using namespace Ostrel;
using Ostrel::Test::readText;
using Ostrel::Test::ScopedEnv;
using Ostrel::Test::ScopedPrefix;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// The UTF-8 byte order mark. It is three bytes long, which is why the tests cut logs at offset 3.
const std::string kMark = "\xEF\xBB\xBF";

// Asks the password database for the effective user and ignores USER and similar variables; an
// account without an entry falls back to "User".
std::string loginName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "User";
}

std::string dataFolder(const ScopedPrefix& prefix) {
    return prefix.path() + "/drive_c/Users/" + loginName() + "/AppData/Local/OstrelRenderer";
}

std::string logPath(const ScopedPrefix& prefix) { return dataFolder(prefix) + "/DeployLog.txt"; }

// The local "YYYY-MM-DD HH:MM:SS" of now, under the process's TZ.
std::string localNow() {
    ::tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // The formatted time has 19 characters and a terminator, so 32 bytes leave room.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// A logger that keeps what it was asked to display.
class RecordingLogger : public InstallerLogger {
public:
    void setStatus(const String&) override {}
    bool showsStatus() const override { return true; }
    // Pieces are joined without a separator, so the string shows both their order and any line end
    // added or lost.
    void display(const String& text, int32_t) override { shown += text.toUtf8().get(); }
    std::string shown;
};

// Splits a log behind its mark into (timestamp, text) pieces.
std::vector<std::pair<std::string, std::string>> piecesOf(const std::string& body) {
    // The trailing blank belongs to the stamp, which makes it 20 characters long and keeps that
    // blank out of the text piece.
    static const std::regex stamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} )");
    std::vector<std::pair<std::string, std::string>> pieces;
    // The iterators point into body, and text in front of the first stamp ends up in no piece.
    auto it = std::sregex_iterator(body.begin(), body.end(), stamp);
    for (; it != std::sregex_iterator(); ++it) {
        const size_t textStart = size_t(it->position() + it->length());
        auto next = std::next(it);
        const size_t end = next == std::sregex_iterator() ? body.size() : size_t(next->position());
        // Keeps 19 of the 20 matched characters, so the time has the same form as the result of
        // localNow.
        pieces.emplace_back(it->str().substr(0, 19), body.substr(textStart, end - textStart));
    }
    return pieces;
}

} // namespace

TEST(InstallerLogger, FirstLoggerMakesTheFolderAndWritesMarkAndStampedMessages) {
    ScopedPrefix prefix;
    // local time: three hours east of UTC, whatever the machine's zone
    ScopedEnv zone("TZ", "OST-3");
    // The folder must be absent at first, or the test could not show that the logger creates it.
    ASSERT_FALSE(std::filesystem::exists(dataFolder(prefix)));
    // Taken before and after the logging, these two times enclose each stamp even when a second
    // passes in between.
    const std::string before = localNow();
    {
        RecordingLogger logger;
        EXPECT_TRUE(logger.hasFile());
        logger.log(u"All components will just be unpacked\n", 0);
        logger.log(u"Installing LUT bundle... ", 0);
        logger.log(u"done\n", 2);
        EXPECT_EQ(logger.shown, "All components will just be unpacked\nInstalling LUT bundle... done\n");
    }
    const std::string after = localNow();
    const std::string text = readText(logPath(prefix));
    ASSERT_EQ(text.substr(0, 3), kMark);
    const auto pieces = piecesOf(text.substr(3));
    ASSERT_EQ(pieces.size(), 3u) << text;
    for (const auto& [time, piece] : pieces) {
        // Comparing as strings works because the fields have fixed widths and run from year down
        // to second.
        EXPECT_GE(time, before);
        EXPECT_LE(time, after);
    }
    // the text stream writes Windows line ends; a piece without one runs on into the next stamp
    EXPECT_EQ(pieces[0].second, "All components will just be unpacked\r\n");
    EXPECT_EQ(pieces[1].second, "Installing LUT bundle... ");
    EXPECT_EQ(pieces[2].second, "done\r\n");
    // Accounts for each byte: 3 for the mark, 20 for each of three stamps, then 38, 25 and 6 for
    // the texts, 132 together. Stray bytes anywhere would break the sum.
    EXPECT_EQ(text.size(), 3 + 3 * 20 + pieces[0].second.size() + pieces[1].second.size() + pieces[2].second.size());
}

TEST(InstallerLogger, LaterLoggersAppendWithoutASecondMark) {
    ScopedPrefix prefix;
    {
        RecordingLogger first;
        first.log(u"one\n", 0);
    }
    {
        RecordingLogger second;
        second.log(u"two\n", 1);
    }
    const std::string text = readText(logPath(prefix));
    ASSERT_EQ(text.substr(0, 3), kMark);
    // The search starts behind the first mark, so a hit would be a second one.
    EXPECT_EQ(text.find(kMark, 3), std::string::npos);
    const auto pieces = piecesOf(text.substr(3));
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].second, "one\r\n");
    EXPECT_EQ(pieces[1].second, "two\r\n");
    // an empty file left behind counts as new
    std::filesystem::resize_file(logPath(prefix), 0);
    {
        RecordingLogger third;
        third.log(u"three", 0);
    }
    EXPECT_EQ(readText(logPath(prefix)).substr(0, 3), kMark);
}

TEST(InstallerCliAndFileLogger, DisplaysTheTextUnchangedOnStandardErrorAndNoStatus) {
    ScopedPrefix prefix;
    InstallerCliAndFileLogger logger;
    EXPECT_FALSE(logger.showsStatus());
    CaptureStderr();
    // The status goes in while standard error is captured, so printing it would spoil the
    // comparison below.
    logger.setStatus(u"Downloading 50 %");
    logger.log(u"J\u00FCrgen \u65E5\u672C", 2);
    logger.log(u" and more\n", 1);
    EXPECT_EQ(GetCapturedStderr(), "J\xC3\xBCrgen \xE6\x97\xA5\xE6\x9C\xAC and more\n");
    // The logger is still alive here, so its messages have to reach the file without waiting for
    // its destruction.
    const auto pieces = piecesOf(readText(logPath(prefix)).substr(3));
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].second, "J\xC3\xBCrgen \xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(pieces[1].second, " and more\r\n");
}

TEST(InstallerLogger, ALogThatCannotBeOpenedCostsOnlyTheFile) {
    {
        ScopedPrefix prefix;
        ScopedEnv absent("OSTREL_TEST_ABSENT_FOLDERS", "LocalAppData");
        // The variable is taken away as well, so that it cannot supply the folder that the line
        // above declares absent.
        ScopedEnv variable("LOCALAPPDATA", nullptr);
        RecordingLogger logger;
        EXPECT_FALSE(logger.hasFile());
        logger.log(u"shown\n", 0);
        EXPECT_EQ(logger.shown, "shown\n");
        EXPECT_FALSE(std::filesystem::exists(dataFolder(prefix)));
    }
    {
        // a read-only log is refused by the file layer, root or not
        ScopedPrefix prefix;
        Ostrel::Test::writeText(logPath(prefix), kMark + "old\n");
        // This replaces the whole permission set, leaving read access for the owner and nothing
        // else.
        std::filesystem::permissions(logPath(prefix), std::filesystem::perms::owner_read);
        RecordingLogger logger;
        EXPECT_FALSE(logger.hasFile());
        logger.log(u"shown\n", 0);
        EXPECT_EQ(logger.shown, "shown\n");
        // The refused logger must not have added, cut or marked anything.
        EXPECT_EQ(readText(logPath(prefix)), kMark + "old\n");
    }
}

TEST(InstallerLogger, AFailedWriteEndsTheFileButNotTheMessages) {
    ScopedPrefix prefix;
    std::filesystem::create_directories(dataFolder(prefix));
    // a disk that is always full: the device opens (and gets no mark), every write fails
    std::filesystem::create_symlink("/dev/full", logPath(prefix));
    RecordingLogger logger;
    ASSERT_TRUE(logger.hasFile());
    EXPECT_NO_THROW(logger.log(u"first\n", 0));
    // The first failed write makes the logger give up its file; the second message then goes to
    // the display alone.
    EXPECT_FALSE(logger.hasFile());
    EXPECT_NO_THROW(logger.log(u"second\n", 2));
    EXPECT_EQ(logger.shown, "first\nsecond\n");
}

namespace {

struct Child {
    // Stays -1 when the start failed, which waitFor checks.
    pid_t pid = -1;
    std::string errorFile;
};

// Starts logwriter with its standard input on inputFd and its standard error into a file.
Child startWriter(const std::vector<std::string>& arguments, int inputFd, const std::string& errorFile) {
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn takes pointers to writable characters, so argv points into program and copies.
    // Both must stay alive and unresized until the call returns.
    std::vector<char*> argv;
    std::string program = OSTREL_LOGWRITER;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    Child child;
    child.errorFile = errorFile;
    // posix_spawn returns an error number instead of setting errno, and after a failure the pid
    // has no defined value, hence the reset.
    if (::posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        child.pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The exit status as a shell shows it (128 + signal for a killed child).
int waitFor(const Child& child) {
    int status = 0;
    // The pid check comes first because waitpid with -1 would wait for any child of the test
    // process.
    if (child.pid <= 0 || ::waitpid(child.pid, &status, 0) != child.pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

TEST(InstallerLogger, AFileSizeLimitEndsTheFileButNotTheRun) {
    // the limit applies to the writer's standard error too, which stays below it
    const std::string earlier = kMark + std::string(2000, 'x') + "\n";
    // a limit that a message crosses (a short write), and one the log is past already, where the
    // kernel's size-limit signal would end the process
    for (const size_t limit : {size_t(2300), size_t(1000)}) {
        SCOPED_TRACE(limit);
        ScopedPrefix prefix;
        Ostrel::Test::TempFolder scratch;
        Ostrel::Test::writeText(logPath(prefix), earlier);
        int input[2];
        // The write end is closed right away, so the writer finds the end of its input at once and
        // has nothing to wait for.
        ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
        ::close(input[1]);
        const Child child = startWriter({"50", "message", std::to_string(limit)}, input[0], scratch / "stderr");
        ::close(input[0]);
        // A writer ended by the size-limit signal would give 128 plus the signal number here
        // instead of 0.
        ASSERT_EQ(waitFor(child), 0);
        std::string expected;
        for (int i = 0; i < 50; ++i)
            expected += "message " + std::to_string(i) + "\n";
        // Fifty messages make 540 bytes on standard error (10 of 10 bytes, 40 of 11), which fits
        // below both limits.
        EXPECT_EQ(readText(child.errorFile), expected);
        const std::string text = readText(logPath(prefix));
        // The earlier text has 2004 bytes. With the limit at 2300 the log may grow by 296 bytes;
        // with 1000 it may not grow at all, so 2004 is the bound.
        EXPECT_LE(text.size(), std::max(limit, earlier.size()));
        EXPECT_EQ(text.substr(0, earlier.size()), earlier);
    }
}

TEST(InstallerLogger, ProcessesSharingANewLogWriteOneMarkAndWholeMessages) {
    ScopedPrefix prefix;
    Ostrel::Test::TempFolder scratch;
    // The pattern below accepts writer0 to writer7 and numbers of up to three digits, so raising
    // either constant may mean widening it.
    constexpr int kWriters = 8;
    constexpr int kMessages = 200;
    int barrier[2];
    // O_CLOEXEC matters here: a writer that inherited the barrier's write end would keep the pipe
    // open, and no end of input would arrive.
    ASSERT_EQ(::pipe2(barrier, O_CLOEXEC), 0);
    std::vector<Child> children;
    for (int i = 0; i < kWriters; ++i)
        children.push_back(startWriter({std::to_string(kMessages), "writer" + std::to_string(i)}, barrier[0],
                                       scratch / ("stderr" + std::to_string(i))));
    ::close(barrier[0]);
    // all of them start writing when the barrier's end closes
    ::close(barrier[1]);
    for (const Child& child : children)
        EXPECT_EQ(waitFor(child), 0);

    const std::string text = readText(logPath(prefix));
    ASSERT_EQ(text.substr(0, 3), kMark);
    // Each writer may find the log new, yet just one of them may put the mark in.
    EXPECT_EQ(text.find(kMark, 3), std::string::npos);
    const auto pieces = piecesOf(text.substr(3));
    ASSERT_EQ(pieces.size(), size_t(kWriters * kMessages));
    std::set<std::string> seen;
    static const std::regex whole(R"(writer[0-7] \d{1,3}\r\n)");
    for (const auto& piece : pieces) {
        EXPECT_TRUE(std::regex_match(piece.second, whole)) << piece.second;
        seen.insert(piece.second);
    }
    // With 1600 pieces and 1600 different texts, no message was lost and none was written twice.
    EXPECT_EQ(seen.size(), size_t(kWriters * kMessages));
}
