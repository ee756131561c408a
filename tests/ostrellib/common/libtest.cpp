// Lib::startup and Lib::shutdown: the count, the start and stop orders, unbalanced calls, and one
// turn of the calling thread's message queue.

#include "ostrellib/common/lib.h"

#include "ostrellib/platform/windowmessages.h"
#include "ostrellib/thread/mainthread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace Ostrel;

namespace {

// Walks the array up to its null entry, which must be present. The result owns copies of the
// names, so it can be compared with a list fetched later.
std::vector<std::string> names(const char* const* steps) {
    std::vector<std::string> result;
    for (; *steps != nullptr; ++steps)
        result.emplace_back(*steps);
    return result;
}

const std::vector<std::string> kStartOrder = {"hidden main-thread window", "GDI+ start", "assertion dialog class",
                                                  "global task scheduler"};
// Not the start order reversed: GDI+ starts before the dialog class and also stops before it. The
// translation table release has no matching start step.
const std::vector<std::string> kStopOrder = {"translation table release", "global task scheduler", "GDI+ stop",
                                                 "assertion dialog class",
                                                 "hidden main-thread window"};

} // namespace

// The count goes 0, 1, 2, 1, 0, and work is done just on the steps from 0 to 1 and from 1 to 0.
// The count is shared by the whole process, so the test insists on 0 first.
TEST(Lib, NestedStartsOnlyCountAndTheLastShutdownStopsInItsOwnOrder) {
    ASSERT_EQ(Detail::startupCount(), 0);
    EXPECT_TRUE(Lib::startup());
    EXPECT_EQ(names(Detail::startupStepsRun()), kStartOrder);
    const WinApi::MessageWindow window = Detail::getHiddenWindow();
    EXPECT_NE(window, nullptr);

    EXPECT_TRUE(Lib::startup());
    EXPECT_EQ(Detail::startupCount(), 2);
    EXPECT_EQ(Detail::getHiddenWindow(), window); // the second start made nothing

    // The list may still hold steps from an earlier shutdown, so the check compares it with itself
    // before and after rather than with an empty list.
    const std::vector<std::string> stoppedBefore = names(Detail::shutdownStepsRun());
    Lib::shutdown();
    EXPECT_EQ(Detail::startupCount(), 1);
    EXPECT_EQ(Detail::getHiddenWindow(), window);
    EXPECT_EQ(names(Detail::shutdownStepsRun()), stoppedBefore); // nothing stopped

    Lib::shutdown();
    EXPECT_EQ(Detail::startupCount(), 0);
    EXPECT_EQ(Detail::getHiddenWindow(), nullptr);
    EXPECT_EQ(names(Detail::shutdownStepsRun()), kStopOrder);
}

// An extra shutdown takes the count to -1 and the next startup merely brings it back to 0, with no
// window made. The startup after that goes from 0 to 1 and does the real work.
TEST(Lib, ShutdownWithoutStartupOnlyCountsAndTheNextStartupBalancesIt) {
    ASSERT_EQ(Detail::startupCount(), 0);
    Lib::shutdown();
    EXPECT_EQ(Detail::startupCount(), -1);
    EXPECT_EQ(Detail::getHiddenWindow(), nullptr);

    EXPECT_TRUE(Lib::startup()); // back to 0: nothing starts
    EXPECT_EQ(Detail::startupCount(), 0);
    EXPECT_EQ(Detail::getHiddenWindow(), nullptr);

    EXPECT_TRUE(Lib::startup());
    EXPECT_NE(Detail::getHiddenWindow(), nullptr);
    Lib::shutdown();
    EXPECT_EQ(Detail::getHiddenWindow(), nullptr);
}

namespace {
// Kept outside the tests because the window procedure is a plain function and cannot capture a
// local counter.
int g_dispatched = 0;
// Counts just the number that the test posts, so other messages reaching the window do not disturb
// the total.
intptr_t countingProcedure(WinApi::MessageWindow, uint32_t message, uintptr_t, intptr_t) {
    if (message == 0x8001)
        ++g_dispatched;
    return 0;
}
} // namespace

// Starts with no message waiting, where a false argument must return without blocking; 100 ms
// leaves room for a slow machine. Two posted messages then need two turns.
TEST(Lib, RunSingleEventLoopIterationDispatchesOneMessageAndAnswersFalseAtOnceWhenNoneWaits) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(Lib::runSingleEventLoopIteration(false));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));

    HINSTANCE module = WinApi::getMyModuleHandle();
    ASSERT_TRUE(WinApi::registerWindowClass(u"LibTestWindow", module, countingProcedure));
    WinApi::MessageWindow window = WinApi::createWindow(u"LibTestWindow", module);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WinApi::postMessage(window, 0x8001, 0, 0));
    ASSERT_TRUE(WinApi::postMessage(window, 0x8001, 0, 0));

    EXPECT_TRUE(Lib::runSingleEventLoopIteration(false));
    EXPECT_EQ(g_dispatched, 1); // one message per turn
    // A message is still queued here, so passing true has something to dispatch at once. The next
    // call goes back to false because the queue should be empty by then.
    EXPECT_TRUE(Lib::runSingleEventLoopIteration(true));
    EXPECT_EQ(g_dispatched, 2);
    EXPECT_FALSE(Lib::runSingleEventLoopIteration(false));

    // The window goes first, because Win32 refuses to unregister a class that still has windows.
    WinApi::destroyWindow(window);
    WinApi::unregisterWindowClass(u"LibTestWindow", module);
}
