// Semaphore: construction rules, counting, and waiting with and without a time-out.

#include "ostrellib/thread/semaphore.h"

#include "ostrellib/common/exception.h"

#include "tests/support/ostrelmatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>

using namespace Ostrel;

namespace {
int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST(Semaphore, CountsUnitsUpToTheMaximum) {
    // ops: 'p' tryPass must succeed, 'P' must fail; 's' signal must succeed, 'S' must fail; a
    // digit before an op repeats it that many hundred times.
    struct Row {
        const char* name;
        int32_t initial;
        int32_t maximum;
        const char* ops;
    };
    const Row rows[] = {
        {"empty and unlimited", 0, 0, "P5s5pP"},
        {"one of one", 1, 1, "pPsS"},
        {"starts full", 2, 3, "sSpppPsssS"},
        {"starts empty with a limit", 0, 2, "PssSppP"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Semaphore semaphore(row.initial, row.maximum);
        int repeat = 1;
        int index = 0;
        for (const char* op = row.ops; *op; ++op, ++index) {
            if (*op >= '1' && *op <= '9') {
                repeat = (*op - '0') * 100;
                continue;
            }
            for (int i = 0; i < repeat; ++i) {
                SCOPED_TRACE(std::string("op ") + std::to_string(index) + " " + *op);
                switch (*op) {
                case 'p': ASSERT_TRUE(semaphore.tryPass()); break;
                case 'P': ASSERT_FALSE(semaphore.tryPass()); break;
                case 's': ASSERT_TRUE(semaphore.signal()); break;
                case 'S': ASSERT_FALSE(semaphore.signal()); break;
                }
            }
            repeat = 1;
        }
    }
}

TEST(Semaphore, InvalidCountsThrow) {
    struct Row {
        int32_t initial;
        int32_t maximum;
    };
    // An unlimited semaphore (maximum 0) can only start at 0.
    for (const Row row : {Row{1, 0}, Row{2, 1}, Row{-1, 0}, Row{-1, 5}, Row{0, -1}, Row{3, -3}}) {
        SCOPED_TRACE(std::to_string(row.initial) + "/" + std::to_string(row.maximum));
        EXPECT_THAT([&] { Semaphore semaphore(row.initial, row.maximum); },
                    Ostrel::Test::ThrowsOstrelException(testing::StrEq("Invalid initial arguments to Ostrel::Semaphore.")));
    }
}

TEST(Semaphore, PassOrWaitTimesOutOrWaitsForASignal) {
    Semaphore semaphore;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.passOrWait(50));
    EXPECT_GE(millisecondsSince(start), 45);

    // Only the low 32 bits count: 2^32 + 30 is a 30 ms time-out.
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.passOrWait((int64_t(1) << 32) + 30));
    EXPECT_GE(millisecondsSince(start), 25);
    EXPECT_LT(millisecondsSince(start), 60000);

    // 0, a value whose low 32 bits are 0, and INFINITE wait until another thread signals.
    for (const int64_t wait : {int64_t(0), int64_t(1) << 32, int64_t(0xFFFFFFFF), int64_t(-1)}) {
        SCOPED_TRACE(wait);
        start = std::chrono::steady_clock::now();
        auto signaller = std::async(std::launch::async, [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            return semaphore.signal();
        });
        EXPECT_TRUE(semaphore.passOrWait(wait));
        EXPECT_GE(millisecondsSince(start), 35);
        EXPECT_TRUE(signaller.get());
    }

    // A unit that is there is taken at once.
    ASSERT_TRUE(semaphore.signal());
    EXPECT_TRUE(semaphore.passOrWait(50));
}

TEST(Semaphore, MovesHandOverTheSystemSemaphore) {
    Semaphore first(1, 1);
    Semaphore second(std::move(first));
    EXPECT_TRUE(second.tryPass());
    EXPECT_TRUE(second.signal());
    EXPECT_FALSE(second.signal()); // still limited to one
    Semaphore third(0, 5);
    third = std::move(second);
    EXPECT_TRUE(third.tryPass());
    EXPECT_FALSE(third.tryPass());
    first = std::move(third); // a moved-from semaphore may be assigned to
    EXPECT_TRUE(first.signal());
    EXPECT_TRUE(first.tryPass());
}
