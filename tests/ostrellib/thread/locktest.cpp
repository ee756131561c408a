// SimpleLock and ScopedLock.

#include "ostrellib/common/memory.h"
#include "ostrellib/thread/lock.h"

#include <gtest/gtest.h>

#include <future>
#include <system_error>
#include <thread>
#include <vector>

using namespace Ostrel;

namespace {
// tryLock from another thread; a taken lock is given back at once.
bool tryLockElsewhere(SimpleLock& lock) {
    return std::async(std::launch::async, [&] {
        const bool taken = lock.tryLock();
        if (taken)
            lock.unlock();
        return taken;
    }).get();
}
} // namespace

TEST(SimpleLock, TryLockAnswersWhetherTheLockWasFree) {
    SimpleLock lock;
    EXPECT_TRUE(tryLockElsewhere(lock));
    ASSERT_TRUE(lock.tryLock());
    EXPECT_FALSE(tryLockElsewhere(lock)); // held: false at once
    EXPECT_FALSE(lock.tryLock());         // also for the thread that holds it
    lock.unlock();
    EXPECT_TRUE(tryLockElsewhere(lock));
}

TEST(SimpleLock, OwnerRelockAndForeignUnlockThrowInsteadOfHanging) {
    SimpleLock lock;
    lock.lock();
    try {
        lock.lock();
        ADD_FAILURE() << "second lock by the owner did not throw";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::device_or_resource_busy);
    }
    // Unchanged: still held by this thread.
    EXPECT_FALSE(tryLockElsewhere(lock));
    const std::error_code foreignUnlock = std::async(std::launch::async, [&] {
        try {
            lock.unlock();
        } catch (const std::system_error& error) {
            return error.code();
        }
        return std::error_code();
    }).get();
    EXPECT_EQ(foreignUnlock, std::errc::operation_not_permitted);
    lock.unlock();
    EXPECT_TRUE(tryLockElsewhere(lock));
}

TEST(SimpleLock, ExcludesOtherThreads) {
    SimpleLock lock;
    int64_t total = 0; // deliberately not atomic
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                ScopedLock guard(lock);
                ++total;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(total, 8 * 20000);
}

TEST(SimpleLock, MovesHandOverTheMutex) {
    const int64_t before = getAllocatedMemory();
    {
        SimpleLock first;
        EXPECT_GT(getAllocatedMemory(), before); // one library block per lock
        SimpleLock second(std::move(first));
        second.lock();
        EXPECT_FALSE(tryLockElsewhere(second));
        second.unlock();

        SimpleLock third;
        third = std::move(second); // frees third's own mutex
        EXPECT_TRUE(third.tryLock());
        third.unlock();
    } // moved-from objects are destroyed without a mutex
    EXPECT_EQ(getAllocatedMemory(), before);
}

TEST(ScopedLock, ReleasedEarlyDoesNotUnlockAgain) {
    SimpleLock lock;
    {
        ScopedLock guard(lock);
        EXPECT_FALSE(tryLockElsewhere(lock));
        guard.unlock();
        EXPECT_TRUE(tryLockElsewhere(lock));
        lock.lock(); // held again, directly
    }
    // The guard's destructor left it alone.
    EXPECT_FALSE(tryLockElsewhere(lock));
    lock.unlock();
}
