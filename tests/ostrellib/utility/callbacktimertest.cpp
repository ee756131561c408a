// The callback timers under a turning wx event loop: built twice, once under the console loop of
// wxAppConsole without a display, once (OSTREL_TIMER_GUI) under the GTK loop on an Xvfb server of
// the test's own. Times have lower bounds and generous upper bounds: the machine may be loaded.

#include "ostrellib/common/exception.h"
#include "ostrellib/utility/callbacktimer.h"
#include "tests/support/scopedenv.h"
#include "tests/support/virtualscreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <list>
#include <memory>
#include <stdexcept>
#include <vector>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>

using namespace Ostrel;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

namespace {

// Starts wx once for the whole program and keeps one event loop active for all tests. Timers
// expire while that loop is being turned, so a test has to call runFor or runUntil to see a
// callback.
class Loop : public testing::Environment {
public:
    static bool running() { return s_running; }

    void SetUp() override {
#ifdef OSTREL_TIMER_GUI
        // The screen and the environment have to be ready before wxEntryStart, because GTK opens
        // its display there. Without a display the method returns early, running() stays false and
        // the tests are skipped.
        m_screen = std::make_unique<Test::VirtualScreen>();
        if (m_screen->display().empty())
            return;
        m_environment.emplace_back("DISPLAY", m_screen->display());
        m_environment.emplace_back("GDK_BACKEND", "x11");
        m_environment.emplace_back("NO_AT_BRIDGE", "1");
        m_environment.emplace_back("GSETTINGS_BACKEND", "memory");
        // Setting the instance first makes wx use this object instead of creating one. wx then
        // owns it, and wxEntryCleanup deletes it.
        wxApp::SetInstance(new wxApp);
#else
        m_environment.emplace_back("DISPLAY", nullptr);
        wxApp::SetInstance(new wxAppConsole);
#endif
        // The name and the argument array are static so that they stay valid after SetUp returns.
        static char name[] = "callbacktimer_tests";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        s_running = wxEntryStart(argc, argv);
#ifdef OSTREL_TIMER_GUI
        // The application object decides which kind of loop is created below, so the GUI build
        // insists on a GUI application.
        s_running = s_running && wxAppConsole::GetInstance()->IsGUI();
#endif
        if (s_running) {
            // The caller owns the loop that CreateEventLoop returns. Making it active is what lets
            // the static helpers find it through GetActive.
            m_loop.reset(wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop());
            wxEventLoopBase::SetActive(m_loop.get());
        }
    }

    void TearDown() override {
        if (s_running) {
            // This undoes SetUp backwards: the loop is deactivated before it is deleted, and wx
            // shuts down while its display still exists.
            wxEventLoopBase::SetActive(nullptr);
            m_loop.reset();
            wxEntryCleanup();
            s_running = false;
        }
        // Outside the condition, because SetUp can have made the screen and changed the
        // environment even when wx did not start.
        m_environment.clear();
        m_screen.reset();
    }

    // Turns the loop until the time has passed.
    static void runFor(Ms duration) {
        // Each dispatch waits at most 5 ms for an event, so the clock is checked often even when
        // nothing happens.
        const auto end = Clock::now() + duration;
        while (Clock::now() < end)
            s_loop()->DispatchTimeout(5);
    }
    // Turns the loop until done() or the time-out; answers done().
    template <typename Done>
    static bool runUntil(Done done, Ms timeout = Ms(5000)) {
        const auto end = Clock::now() + timeout;
        while (!done() && Clock::now() < end)
            s_loop()->DispatchTimeout(5);
        // Asks once more after the loop, so a condition met during the last dispatch still counts
        // as success.
        return done();
    }

private:
    static wxEventLoopBase* s_loop() { return wxEventLoopBase::GetActive(); }

    static inline bool s_running = false;
    std::unique_ptr<Test::VirtualScreen> m_screen;
    std::list<Test::ScopedEnv> m_environment;
    std::unique_ptr<wxEventLoopBase> m_loop;
};

// The registration runs during static initialisation, before the tests start. GoogleTest takes
// ownership of the object and deletes it.
[[maybe_unused]] testing::Environment* const s_loopEnvironment = testing::AddGlobalTestEnvironment(new Loop);

// Gives each test a fresh start time and list of calls. A skip in SetUp keeps the test body from
// running without a loop.
class CallbackTimerTest : public testing::Test {
protected:
    void SetUp() override {
        if (!Loop::running())
            GTEST_SKIP() << "the wx event loop could not be started (Xvfb or GTK missing)";
        m_start = Clock::now();
    }
    // Milliseconds since the test began.
    long long elapsed() const { return std::chrono::duration_cast<Ms>(Clock::now() - m_start).count(); }
    // Makes a callback that notes when it ran. It uses the fixture through this, which outlives
    // the timers local to a test body. Having no result, it also serves RepeatedCallback, where it
    // runs until stop().
    Function<void()> recorder() {
        return [this] { m_calls.push_back(elapsed()); };
    }

    Clock::time_point m_start;
    std::vector<long long> m_calls;
};

// The two binaries name their cases apart.
#ifdef OSTREL_TIMER_GUI
using CallbackTimerGuiLoop = CallbackTimerTest;
#define TIMER_TEST(name) TEST_F(CallbackTimerGuiLoop, name)
#else
using CallbackTimerConsoleLoop = CallbackTimerTest;
#define TIMER_TEST(name) TEST_F(CallbackTimerConsoleLoop, name)
#endif

#ifndef OSTREL_TIMER_GUI
TEST(CallbackTimerMilliseconds, ClampedToOneUpToTheSigned32BitRange) {
    // Plain truncation to 32 bits would turn 2^32 + 10 into 10 and 2^31 into a negative number;
    // both have to become INT32_MAX instead.
    const struct {
        long long in;
        int out;
    } cases[] = {{LLONG_MIN, 1},           {-5, 1},           {0, 1}, {1, 1}, {500, 500},
                 {INT32_MAX, INT32_MAX},   {INT64_C(1) << 31, INT32_MAX},
                 {(INT64_C(1) << 32) + 10, INT32_MAX},        {LLONG_MAX, INT32_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(Detail::timerMilliseconds(c.in), c.out) << c.in;
}
#endif

TIMER_TEST(ZeroAndNegativeDelaysFireSoonButNeverSynchronously) {
    for (long long delay : {0LL, -1LL, -100000LL}) {
        m_calls.clear();
        DelayedCallback callback(recorder(), delay);
        // The loop has not turned since construction, so a call recorded here would have come from
        // the constructor itself.
        EXPECT_TRUE(m_calls.empty()) << delay;
        EXPECT_TRUE(Loop::runUntil([&] { return !m_calls.empty(); }, Ms(3000))) << delay;
        // Turning the loop a little longer would show a second expiry of the one-shot timer.
        Loop::runFor(Ms(30));
        EXPECT_EQ(m_calls.size(), 1u) << delay;
    }
}

TIMER_TEST(WithoutDelayNothingFiresUntilScheduled) {
    DelayedCallback callback(recorder());
    // The object tests true because it has a callback, although no wait is pending.
    EXPECT_TRUE(callback);
    Loop::runFor(Ms(150));
    EXPECT_TRUE(m_calls.empty());
    const long long scheduled = elapsed();
    callback.scheduleDelayed(40);
    ASSERT_TRUE(Loop::runUntil([&] { return !m_calls.empty(); }));
    EXPECT_GE(m_calls[0] - scheduled, 39);
    Loop::runFor(Ms(100));
    EXPECT_EQ(m_calls.size(), 1u); // one-shot
}

TIMER_TEST(ReschedulingStartsTheWaitAgain) {
    DelayedCallback callback(recorder());
    callback.scheduleDelayed(500);
    Loop::runFor(Ms(300));
    const long long second = elapsed();
    callback.scheduleDelayed(500);
    Loop::runFor(Ms(400)); // 700 ms after the first call: its expiry would have come
    EXPECT_TRUE(m_calls.empty());
    ASSERT_TRUE(Loop::runUntil([&] { return !m_calls.empty(); }));
    // The wait counts from the second call. That came about 300 ms in, so the expiry belongs near
    // 800 ms, not 500.
    EXPECT_GE(m_calls[0] - second, 499);
    EXPECT_LE(m_calls[0] - second, 2500);
    Loop::runFor(Ms(600));
    EXPECT_EQ(m_calls.size(), 1u);
}

TIMER_TEST(CancelAndDestructionStopThePendingCall) {
    {
        DelayedCallback callback(recorder(), 20);
        callback.cancel();
        Loop::runFor(Ms(100));
        EXPECT_TRUE(m_calls.empty());
        // Cancelling drops the pending wait but keeps the callback, so scheduling again needs no
        // new set().
        callback.scheduleDelayed(10);
        EXPECT_TRUE(Loop::runUntil([&] { return !m_calls.empty(); }));
    }
    m_calls.clear();
    {
        auto callback = std::make_unique<DelayedCallback>(recorder(), 20);
        callback.reset();
    }
    {
        RepeatedCallback repeated;
        repeated.set(recorder());
        repeated.start(5);
    }
    // Both timers are destroyed before the loop turns again. One that survived its owner would add
    // a call within these 100 ms.
    Loop::runFor(Ms(100));
    EXPECT_TRUE(m_calls.empty());
}

TIMER_TEST(SetWhilePendingRunsTheNewCallbackAtTheScheduledTime) {
    int old = 0;
    DelayedCallback callback([&old] { ++old; }, 200);
    Loop::runFor(Ms(50));
    callback.set(recorder());
    ASSERT_TRUE(Loop::runUntil([&] { return !m_calls.empty(); }));
    EXPECT_EQ(old, 0);
    // Replacing the callback after 50 ms does not restart the wait: the call is due 200 ms after
    // construction, not 250.
    EXPECT_GE(m_calls[0], 199);
    EXPECT_LE(m_calls[0], 2200);
    // operator= replaces as well and starts nothing.
    callback = [&old] { ++old; };
    Loop::runFor(Ms(100));
    EXPECT_EQ(old, 0);
    EXPECT_EQ(m_calls.size(), 1u);
}

TIMER_TEST(ExecuteImmediatelyCallsAtOnceAndLeavesThePendingExpiry) {
    DelayedCallback callback(recorder(), 50);
    callback.executeImmediately();
    ASSERT_EQ(m_calls.size(), 1u);
    // The immediate call is the first entry; the second comes from the original 50 ms wait, which
    // is still running.
    EXPECT_TRUE(Loop::runUntil([&] { return m_calls.size() == 2; }));
    EXPECT_GE(m_calls[1], 49);

    callback = [] { throw std::runtime_error("passes"); };
    // An immediate call passes the callback's exception on to its caller, unlike an expiry in the
    // loop, where it is dropped.
    EXPECT_THROW(callback.executeImmediately(), std::runtime_error);

    RepeatedCallback repeated;
    int calls = 0;
    repeated.set([&calls] {
        ++calls;
        return false;
    });
    repeated.executeImmediately(); // the false result stops nothing that is not running
    EXPECT_EQ(calls, 1);
    repeated.set([]() -> bool { throw Exception(String(L"passes too")); });
    EXPECT_THROW(repeated.executeImmediately(), Exception);
}

TIMER_TEST(RepeatedStopsOnFalseOrRunsUntilStop) {
    RepeatedCallback counted;
    int calls = 0;
    // The calls yield 1 < 3, 2 < 3 and 3 < 3, so the third returns false and ends the repetition.
    // The 200 ms would leave room for many more.
    counted.set([&calls] { return ++calls < 3; });
    counted.start(5);
    Loop::runFor(Ms(200));
    EXPECT_EQ(calls, 3);

    RepeatedCallback endless;
    endless.set(recorder());
    EXPECT_TRUE(endless);
    endless.start(0); // 1 ms
    ASSERT_TRUE(Loop::runUntil([&] { return m_calls.size() >= 5; }));
    endless.stop();
    // The count is taken after stop(), so any growth while the loop turns on would be a late
    // expiry.
    const size_t stopped = m_calls.size();
    Loop::runFor(Ms(60));
    EXPECT_EQ(m_calls.size(), stopped);
    // A restart with a new period runs again.
    endless.start(10);
    EXPECT_TRUE(Loop::runUntil([&] { return m_calls.size() >= stopped + 2; }));
}

TIMER_TEST(ThrowingCallbacksAreDropped) {
    int delayedCalls = 0;
    DelayedCallback delayed(
        [&delayedCalls] {
            ++delayedCalls;
            // An int is no std::exception, so dropping it takes a handler for any type.
            throw 42;
        },
        5);
    int repeatedCalls = 0;
    RepeatedCallback repeated;
    repeated.set([&repeatedCalls]() -> bool {
        ++repeatedCalls;
        if (repeatedCalls % 2)
            throw std::runtime_error("odd");
        throw Exception(String(L"even"));
    });
    repeated.start(5);
    // Odd calls throw a standard exception and even ones an Exception. Reaching four shows that
    // neither kind stops the repetition.
    EXPECT_TRUE(Loop::runUntil([&] { return repeatedCalls >= 4; }));
    repeated.stop();
    Loop::runFor(Ms(50));
    EXPECT_EQ(delayedCalls, 1);
}

TIMER_TEST(AnExpiryWithoutCallbackDoesNothing) {
    DelayedCallback delayed;
    EXPECT_FALSE(delayed);
    // There are no results to compare: the test passes if neither the expiries nor the immediate
    // calls fail on an empty callback.
    delayed.scheduleDelayed(1);
    delayed.executeImmediately();
    RepeatedCallback repeated;
    EXPECT_FALSE(repeated);
    repeated.start(1);
    repeated.executeImmediately();
    Loop::runFor(Ms(50));
    repeated.stop();
}

TIMER_TEST(ACallbackMayDestroyItsOwnObject) {
    std::unique_ptr<DelayedCallback> delayed;
    int calls = 0;
    delayed = std::make_unique<DelayedCallback>(
        [&] {
            ++calls;
            // Resetting destroys the timer and the callback it holds while that callback is
            // running, so the lambda uses nothing it captured after this point.
            delayed.reset();
        },
        5);
    std::unique_ptr<RepeatedCallback> repeated = std::make_unique<RepeatedCallback>();
    repeated->set([&] {
        ++calls;
        repeated.reset();
        return false; // asks the gone timer to stop: must not touch it
    });
    repeated->start(5);
    ASSERT_TRUE(Loop::runUntil([&] { return !delayed && !repeated; }));
    // Time for a stray expiry to appear; the total has to stay at one call from each timer.
    Loop::runFor(Ms(50));
    EXPECT_EQ(calls, 2);
}

} // namespace
