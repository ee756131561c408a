// The assertion window on a real screen: its place, size and buttons clicked with xdotool, nested
// windows, a worker's assertion while the window is open, the support link, the no-user switch,
// the stand-in box before Lib::startup, and the crash and kill buttons in a child process.

#include "ostrellib/common/assert.h"
#include "ostrellib/platform/userpresence.h"
#include "ostrellib/thread/mainthread.h"
#include "tests/ostrellib/platform/desktop/desktopgui.h"

#include <gmock/gmock.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

using namespace Ostrel;
using namespace Ostrel::Test;
using testing::HasSubstr;

namespace {

const std::string kTitle = "Ostrel Assert dialog";

// Client points of the controls (the middle of each rectangle).
struct Point {
    int x;
    int y;
};
constexpr Point kSupport{290, 25};
constexpr Point kDismiss{60, 165};
constexpr Point kIgnoreThis{175, 165};
constexpr Point kIgnoreAll{290, 165};
constexpr Point kCrash{405, 165};
constexpr Point kKill{520, 165};

// Waits for the window (the newest when several are open) and clicks there.
std::string clickWhenShown(Point point, size_t windows = 1) {
    const std::vector<std::string> ids = waitForWindows(kTitle, windows);
    if (ids.size() < windows)
        return {};
    clickAt(ids.back(), point.x, point.y);
    return ids.back();
}

// Fails an assertion at its own line; each caller is its own location.
#define FAIL_HERE(text) CASSERT(false && text)

// An assertion that no window should answer: a helper would click Dismiss after a while.
bool openedAWindow(const std::function<void()>& assertion) {
    std::atomic<bool> opened{false};
    std::atomic<bool> finished{false};
    Driver driver([&] {
        const auto ids = waitForWindows(kTitle, 1, std::chrono::milliseconds(1500));
        if (!ids.empty() && !finished) {
            opened = true;
            clickAt(ids.back(), kDismiss.x, kDismiss.y);
        }
    });
    assertion();
    finished = true;
    return opened;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

using AssertDialog = DesktopTest;

TEST_F(AssertDialog, StandsCentredAtItsSizeAndItsButtonsAnswer) {
    REQUIRE_DESKTOP();
    WindowGeometry geometry;
    auto assertion = [] { FAIL_HERE("dialog"); };
    {
        Driver driver([&] {
            const auto ids = waitForWindows(kTitle);
            if (ids.empty())
                return;
            geometry = geometryOf(ids.back());
            clickAt(ids.back(), kDismiss.x, kDismiss.y);
        });
        assertion(); // returns once Dismiss is clicked
    }
    EXPECT_EQ(geometry.x, 30);
    EXPECT_EQ(geometry.y, 150);
    EXPECT_EQ(geometry.width, 580);
    EXPECT_EQ(geometry.height, 180);
    EXPECT_TRUE(waitForNoWindow(kTitle));

    // Dismiss asked again next time; Ignore this silences this location only.
    {
        Driver driver([] { clickWhenShown(kIgnoreThis); });
        assertion();
    }
    EXPECT_FALSE(openedAWindow(assertion));
    EXPECT_TRUE(openedAWindow([] { FAIL_HERE("another line"); }));
}

TEST_F(AssertDialog, ClosingTheWindowDismissesIt) {
    REQUIRE_DESKTOP();
    // A close request, as the close box sends it, from a main-thread call run by the window's loop;
    // the assertion returns and is asked again next time.
    auto assertion = [] { FAIL_HERE("closed"); };
    bool closed = false;
    Utils::executeInMainThread(
        [&] {
            for (wxWindow* window : wxTopLevelWindows)
                if (window->GetLabel() == kTitle && window->IsShown())
                    closed = window->Close();
        },
        Utils::ExecuteMainThread::ALWAYS_QUEUE);
    assertion();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(openedAWindow(assertion));
}

TEST_F(AssertDialog, IgnoreAllSilencesEveryLaterAssertion) {
    REQUIRE_DESKTOP();
    {
        Driver driver([] { clickWhenShown(kIgnoreAll); });
        FAIL_HERE("ignore all");
    }
    EXPECT_FALSE(openedAWindow([] { FAIL_HERE("later"); }));
    EXPECT_FALSE(openedAWindow([] { FAIL_HERE("and later"); }));
}

TEST_F(AssertDialog, ANestedWindowGetsItsOwnAnswerAndTheOuterOneStaysOpen) {
    REQUIRE_DESKTOP();
    auto outer = [] { FAIL_HERE("outer"); };
    auto inner = [] { FAIL_HERE("inner"); };
    bool outerStayed = false;
    // The inner assertion runs from the outer window's loop, as a main-thread call.
    Utils::executeInMainThread([&] { inner(); }, Utils::ExecuteMainThread::ALWAYS_QUEUE);
    {
        Driver driver([&] {
            clickWhenShown(kIgnoreThis, 2); // the newer window lies on top
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const auto left = waitForWindows(kTitle, 1, std::chrono::seconds(2));
            outerStayed = left.size() == 1;
            if (!left.empty())
                clickAt(left.back(), kDismiss.x, kDismiss.y);
        });
        outer();
    }
    EXPECT_TRUE(outerStayed);
    EXPECT_FALSE(openedAWindow(inner)); // its own "Ignore this"
    EXPECT_TRUE(openedAWindow(outer));  // the outer one was only dismissed
}

TEST_F(AssertDialog, AWorkersAssertionReturnsWhileTheMainThreadsWindowIsOpen) {
    REQUIRE_DESKTOP();
    std::atomic<bool> workerReturned{false};
    bool windowStillOpen = false;
    {
        Driver driver([&] {
            const auto ids = waitForWindows(kTitle);
            std::thread([&] {
                CASSERT(false && "worker");
                workerReturned = true;
            }).join();
            windowStillOpen = !waitForWindows(kTitle, 1, std::chrono::milliseconds(200)).empty();
            if (!ids.empty())
                clickAt(ids.back(), kDismiss.x, kDismiss.y);
        });
        FAIL_HERE("main");
    }
    EXPECT_TRUE(workerReturned);
    EXPECT_TRUE(windowStillOpen);
}

TEST_F(AssertDialog, TheSupportTextOpensTheLinkAndTheWindowStays) {
    REQUIRE_DESKTOP();
    // A handler of https addresses that records its argument, found by xdg-open in the test's own
    // data and configuration folders.
    const std::string record =
        installRecordingHandler(DesktopGui::home(), {"x-scheme-handler/https", "x-scheme-handler/http"});
    bool stayed = false;
    {
        Driver driver([&] {
            const std::string id = clickWhenShown(kSupport);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (readFile(record).empty() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stayed = !waitForWindows(kTitle, 1, std::chrono::milliseconds(200)).empty();
            if (!id.empty())
                clickAt(id, kDismiss.x, kDismiss.y);
        });
        FAIL_HERE("support");
    }
    EXPECT_EQ(readFile(record), "https://www.ostrel.com/link/2010\n");
    EXPECT_TRUE(stayed);
}

TEST_F(AssertDialog, TheNoUserSwitchSendsTheReportToStandardErrorAlsoWithADisplay) {
    REQUIRE_DESKTOP();
    WinApi::setNoUser(true);
    const bool opened = openedAWindow([] { FAIL_HERE("unattended"); });
    WinApi::setNoUser(false);
    EXPECT_FALSE(opened);
}

// Before Lib::startup: the stand-in box, once for the location.
TEST(AssertDialogWithoutStartup, TheStandInBoxComesOncePerLocation) {
    REQUIRE_DESKTOP();
    ASSERT_EQ(Detail::startupCount(), 0);
    auto assertion = [] { FAIL_HERE("no startup"); };
    bool shown = false;
    {
        Driver driver([&] {
            const auto ids = waitForWindows("Ostrel Assert");
            shown = !ids.empty();
            if (shown)
                keysTo(ids.back(), "Return");
        });
        assertion();
    }
    EXPECT_TRUE(shown);
    EXPECT_TRUE(waitForNoWindow("Ostrel Assert"));
    const auto started = std::chrono::steady_clock::now();
    assertion(); // ignored from now on: returns without a box
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

// The crash and kill buttons, in a child of this program that shows the window on the same screen.
namespace {

constexpr const char* kChildMode = "OSTREL_ASSERT_DIALOG_CHILD";

void noteExitHandler() {
    std::fputs("exit handler ran\n", stdout);
    std::fflush(stdout);
}

[[maybe_unused]] const bool s_childRan = [] {
    if (std::getenv(kChildMode) == nullptr)
        return false;
    std::atexit(noteExitHandler);
    wxApp::SetInstance(new wxApp);
    static char name[] = "assert_dialog_child";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    if (!wxEntryStart(argc, argv))
        ::_exit(3);
    Lib::startup();
    CASSERT(false && "child");
    ::_exit(0);
}();

struct ChildEnd {
    bool exited = false;
    int exitCode = -1;
    int signal = 0;
    std::string out;
};

ChildEnd runChildAndClick(Point point) {
    TempFolder folder;
    const std::string outPath = folder / "out";
    std::vector<std::string> environment;
    // The sanitizers' own crash report would replace the crash by an exit: their options are the
    // child's own, not the ones the test run sets (the first of two equal names wins).
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("ASAN_OPTIONS=") && !text.starts_with("TSAN_OPTIONS="))
            environment.emplace_back(text);
    }
    environment.push_back(std::string(kChildMode) + "=1");
    environment.push_back("ASAN_OPTIONS=handle_segv=0:detect_leaks=0");
    environment.push_back("TSAN_OPTIONS=handle_segv=0");
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char* argv[] = {program, nullptr};
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out, STDOUT_FILENO);
        ::execve(program, argv, envp.data());
        ::_exit(127);
    }
    ::close(out);
    clickWhenShown(point);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ChildEnd end;
    end.exited = WIFEXITED(status);
    end.exitCode = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    end.out = readFile(outPath);
    return end;
}

} // namespace

TEST(AssertDialogChild, CrashEndsBySegmentationFaultAndKillExitsWithOneRunningNoExitHandler) {
    REQUIRE_DESKTOP();
    const ChildEnd crashed = runChildAndClick(kCrash);
    EXPECT_FALSE(crashed.exited);
    EXPECT_EQ(crashed.signal, SIGSEGV);

    const ChildEnd killed = runChildAndClick(kKill);
    EXPECT_TRUE(killed.exited);
    EXPECT_EQ(killed.exitCode, 1);
    EXPECT_EQ(killed.out, ""); // the exit handler did not run
}

[[maybe_unused]] testing::Environment* const s_desktop = testing::AddGlobalTestEnvironment(new DesktopGui);
