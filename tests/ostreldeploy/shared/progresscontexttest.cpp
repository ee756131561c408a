/*
 * Checks the text and the result level that a ProgressContext hands to its logger while
 * ProgressStep objects open and close on it. A step writes its opening line when built and its
 * closing line when destroyed, so the braces inside the tests decide when a closing line exists.
 * RecordingLogger catches displayed text and status text in separate lists; a table of scenarios
 * compares the displayed lines and the level, and the other tests read the log file, pass no
 * logger or capture stderr. The ScopedPrefix comes before the logger because the log file is made
 * under it.
 */
#include "ostreldeploy/shared/progresscontext.h"

#include "ostrellib/common/exception.h"

#include "tests/support/filetext.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using namespace Ostrel;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

using Shown = std::vector<std::pair<std::string, int32_t>>;

// Replaces only the display side of the logger; the inherited part still writes DeployLog.txt,
// which two tests below read back.
class RecordingLogger : public InstallerLogger {
public:
    void setStatus(const String& text) override { statuses.push_back(text.toUtf8().get()); }
    bool showsStatus() const override { return true; }
    void display(const String& text, int32_t level) override { shown.emplace_back(text.toUtf8().get(), level); }
    Shown shown;
    std::vector<std::string> statuses;
};

// The user part follows the effective user's passwd name, or "User" when there is no entry, and
// has to match the profile folder the logger writes to.
std::string logPath(const Ostrel::Test::ScopedPrefix& prefix) {
    const passwd* entry = ::getpwuid(::geteuid());
    return prefix.path() + "/drive_c/Users/" + (entry ? entry->pw_name : "User") + "/AppData/Local/OstrelRenderer/DeployLog.txt";
}

} // namespace

TEST(ProgressContext, StepsMessagesAndClosingLines) {
    const struct {
        const char* name;
        std::function<void(ProgressContext&)> run;
        Shown expected;
        int32_t level;
    } rows[] = {
        {"a step without messages completes its opening line",
         [](ProgressContext& p) { ProgressStep step(p, u"Installing LUT bundle"); },
         {{"Installing LUT bundle... ", 0}, {"done\n", 0}}, 0},
        {"one warning",
         [](ProgressContext& p) {
             ProgressStep step(p, u"Installing A");
             p.warning(u"careful");
         },
         {{"Installing A... ", 0}, {"careful\n", 1}, {"Operation result: warnings\n", 1}}, 1},
        {"a warning, an error, then a status does not lower the level",
         [](ProgressContext& p) {
             ProgressStep step(p, u"Installing A");
             p.warning(u"w");
             p.error(u"e");
             // The line itself is shown at level 0, but the context keeps the highest level so
             // far, so the step still closes with "failed" and the result stays 2.
             p.status(u"s");
         },
         {{"Installing A... ", 0}, {"w\n", 1}, {"e\n", 2}, {"s\n", 0}, {"Operation result: failed\n", 2}}, 2},
        {"only status lines",
         [](ProgressContext& p) {
             // A message has already broken the opening line, so the closing is a full "Operation
             // result: done" line although the level is 0; a bare "done" only completes an
             // untouched opening line.
             ProgressStep step(p, u"Writing installation database");
             p.status(u"s");
         },
         {{"Writing installation database... ", 0}, {"s\n", 0}, {"Operation result: done\n", 0}}, 0},
        {"reset between components: the second does not inherit the first's warning",
         [](ProgressContext& p) {
             { ProgressStep step(p, u"Installing A"); p.warning(u"w"); }
             // Clears both the level and the note that a message was written, which is why B
             // closes with plain "done" and the result is 0.
             p.reset();
             ProgressStep step(p, u"Installing B");
         },
         {{"Installing A... ", 0}, {"w\n", 1}, {"Operation result: warnings\n", 1}, {"Installing B... ", 0}, {"done\n", 0}}, 0},
        {"without reset a second step carries the first's state",
         [](ProgressContext& p) {
             { ProgressStep step(p, u"Installing A"); p.warning(u"w"); }
             ProgressStep step(p, u"Installing B");
         },
         {{"Installing A... ", 0}, {"w\n", 1}, {"Operation result: warnings\n", 1}, {"Installing B... ", 0},
          {"Operation result: warnings\n", 1}}, 1},
        {"an exception leaving the step's scope still closes it",
         [](ProgressContext& p) {
             // Unwinding destroys the step before the handler runs, so the closing line is already
             // recorded when the exception is caught.
             try {
                 ProgressStep step(p, u"Installing A");
                 p.error(u"broken");
                 throw Exception(String(u"stop"));
             } catch (const Exception&) {
             }
         },
         {{"Installing A... ", 0}, {"broken\n", 2}, {"Operation result: failed\n", 2}}, 2},
        {"setStatus goes to the status display only",
         [](ProgressContext& p) { p.setStatus(u"10 %"); },
         {}, 0},
    };
    // Each row gets its own prefix, logger and context, so no level or line carries over from the
    // row before.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Ostrel::Test::ScopedPrefix prefix;
        RecordingLogger logger;
        ProgressContext progress(&logger);
        row.run(progress);
        EXPECT_EQ(logger.shown, row.expected);
        EXPECT_EQ(progress.getResult(), row.level);
    }
}

TEST(ProgressContext, StatusTextReachesOnlyTheStatusDisplay) {
    Ostrel::Test::ScopedPrefix prefix;
    RecordingLogger logger;
    ProgressContext progress(&logger);
    progress.setStatus(u"Downloading 10 %");
    EXPECT_EQ(logger.statuses, std::vector<std::string>{"Downloading 10 %"});
    EXPECT_TRUE(logger.shown.empty());
    EXPECT_FALSE(progress.isMessageWritten());
    // Only the three bytes of the UTF-8 byte-order mark are in the file: status text is not
    // logged.
    EXPECT_EQ(Ostrel::Test::readText(logPath(prefix)), "\xEF\xBB\xBF");
}

TEST(ProgressContext, LogFileCarriesATimestampPerPiece) {
    Ostrel::Test::ScopedPrefix prefix;
    {
        RecordingLogger logger;
        ProgressContext progress(&logger);
        ProgressStep step(progress, u"Installing A");
    }
    // "done" ends the line that the opening began, yet it has a timestamp of its own, and its "\n"
    // reaches the file as "\r\n".
    static const std::regex expected("\xEF\xBB\xBF" R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d Installing A\.\.\. )"
                                     R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d done\r\n)");
    const std::string text = Ostrel::Test::readText(logPath(prefix));
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(ProgressContext, NullLoggerKeepsLevelsAndWritesNothing) {
    ProgressContext progress(nullptr);
    {
        ProgressStep step(progress, u"Installing A");
        progress.warning(u"w");
        EXPECT_EQ(progress.getResult(), 1);
        progress.error(u"e");
        progress.status(u"s");
        progress.setStatus(u"status");
    }
    EXPECT_EQ(progress.getResult(), 2);
    // Stays false after three messages, because without a logger nothing was written; the level is
    // kept all the same.
    EXPECT_FALSE(progress.isMessageWritten());
    progress.reset();
    EXPECT_EQ(progress.getResult(), 0);
}

TEST(ProgressContext, ThroughTheCommandLineLogger) {
    Ostrel::Test::ScopedPrefix prefix;
    InstallerCliAndFileLogger logger;
    ProgressContext progress(&logger);
    CaptureStderr();
    { ProgressStep step(progress, u"Installing A"); }
    progress.reset();
    {
        ProgressStep step(progress, u"Installing B");
        progress.warning(u"careful");
    }
    // "careful" follows "Installing B... " on the same line, as the opening ends without a line
    // break.
    EXPECT_EQ(GetCapturedStderr(), "Installing A... done\nInstalling B... careful\nOperation result: warnings\n");
}
