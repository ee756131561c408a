// Timer on the performance counter.

#include "ostrellib/utility/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>
#include <utility>

using namespace Ostrel;

namespace {
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

int64_t millisecondsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}
} // namespace

TEST(Timer, StartExpiredIsExpiredAtOnceWithElapsedPastTheInterval) {
    struct Row {
        const char* name;
        int64_t interval;
        int64_t minimumElapsed;
    };
    const Row rows[] = {
        {"zero", 0, 1},
        {"one second", 1000, 1001},
        {"one day", 86400000, 86400001},
        // interval + 1 ms in nanoseconds does not fit 64 bits: the start saturates far in the past
        {"beyond the nanosecond range", kNever / 1000, kNever / 1000000},
        {"never", kNever, kNever / 1000000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Timer timer(row.interval, Timer::START_EXPIRED);
        EXPECT_TRUE(timer.check());
        EXPECT_GE(timer.getElapsed(), row.minimumElapsed);
        EXPECT_EQ(timer.getInterval(), row.interval);
    }
}

TEST(Timer, FreshTimerExpiresOnlyForIntervalZeroOrBelow) {
    EXPECT_TRUE(Timer(0).check());
    EXPECT_TRUE(Timer(-5).check());
    EXPECT_FALSE(Timer(60000).check());
    const Timer standard;
    EXPECT_EQ(standard.getInterval(), 1000);
    EXPECT_FALSE(standard.check());
}

TEST(Timer, HugeIntervalsNeverExpireInsteadOfOverflowing) {
    // interval x 1,000,000 ns overflows 64 bits for all of these; a wrapped product would be
    // negative and expire at once.
    for (const int64_t interval : {kNever, kNever / 2, int64_t(9300000000000), int64_t(18446744073709)}) {
        SCOPED_TRACE(interval);
        Timer timer(interval);
        EXPECT_FALSE(timer.check());
        timer.subtract(1000000000); // a million seconds on: still far from the interval
        EXPECT_FALSE(timer.check());
    }
}

TEST(Timer, SubtractMovesTheStartAndResetBringsItBack) {
    Timer timer(1000);
    timer.subtract(500);
    EXPECT_GE(timer.getElapsed(), 500);
    EXPECT_LT(timer.getElapsed(), 1000);
    EXPECT_FALSE(timer.check());
    timer.subtract(500);
    EXPECT_TRUE(timer.check());
    timer.subtract(-2000); // shrinks: the start lies a second in the future
    EXPECT_LE(timer.getElapsed(), -999);
    EXPECT_FALSE(timer.check());
    timer.reset();
    EXPECT_GE(timer.getElapsed(), 0);
    EXPECT_LT(timer.getElapsed(), 500);
    EXPECT_FALSE(timer.check());
    // Saturates rather than wrapping the start around.
    timer.subtract(kNever);
    EXPECT_TRUE(timer.check());
    EXPECT_GT(timer.getElapsed(), int64_t(9000000000000));
}

TEST(Timer, MeasuresTheSameIntervalsAsTheMonotonicClock) {
    const auto before = std::chrono::steady_clock::now();
    const Timer timer(25);
    const auto started = std::chrono::steady_clock::now();
    const bool expiredAtOnce = timer.check();
    if (millisecondsBetween(before, std::chrono::steady_clock::now()) < 25) { // not held up by a busy machine
        EXPECT_FALSE(expiredAtOnce);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto beforeRead = std::chrono::steady_clock::now();
    const int64_t elapsed = timer.getElapsed();
    const bool expired = timer.check();
    const auto after = std::chrono::steady_clock::now();
    EXPECT_GE(elapsed, millisecondsBetween(started, beforeRead) - 1);
    EXPECT_LE(elapsed, millisecondsBetween(before, after));
    EXPECT_TRUE(expired);
}

TEST(Timer, MovesHandOverTheRecord) {
    Timer first(1234, Timer::START_EXPIRED);
    Timer second(std::move(first));
    EXPECT_EQ(second.getInterval(), 1234);
    EXPECT_TRUE(second.check());
    Timer third(50);
    third = std::move(second);
    EXPECT_EQ(third.getInterval(), 1234);
    EXPECT_TRUE(third.check());
    first = std::move(third); // a moved-from timer may be assigned to
    EXPECT_EQ(first.getInterval(), 1234);
}
