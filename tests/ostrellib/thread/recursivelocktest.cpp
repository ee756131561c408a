// RecursiveLock with real threads.

#include "ostrellib/thread/recursivelock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <system_error>
#include <thread>

using namespace Ostrel;

// Both tests check ownership: the lock comes free only after as many unlocks as locks, and
// unlocking without holding it throws std::system_error.
TEST(RecursiveLock, OwnerRelocksAndOthersWaitForTheLastUnlock) {
    RecursiveLock lock;
    lock.lock();
    lock.lock(); // no deadlock, no error
    lock.lock();
    std::atomic<bool> taken{false};
    std::thread other([&] {
        lock.lock();
        taken = true;
        lock.unlock();
    });
    for (int held = 3; held > 0; --held) {
        // Gives the other thread time to get in if the lock came free too early; the flag must
        // still be false at 3, 2 and 1 holds.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(taken) << "another thread took the lock while it was held " << held << " times";
        lock.unlock();
    }
    other.join();
    EXPECT_TRUE(taken);
}

TEST(RecursiveLock, UnlockByAThreadThatDoesNotHoldItThrows) {
    RecursiveLock lock;
    lock.lock();
    // The async policy forces a second thread; a deferred call would run inside get() on the
    // owner, whose unlock is valid.
    const std::error_code foreign = std::async(std::launch::async, [&] {
        try {
            lock.unlock();
        } catch (const std::system_error& error) {
            return error.code();
        }
        return std::error_code();
    }).get();
    EXPECT_EQ(foreign, std::errc::operation_not_permitted);
    // The refused unlock must leave the owner's single hold intact, so this one succeeds and the
    // next throws.
    lock.unlock();
    EXPECT_THROW(lock.unlock(), std::system_error); // not held at all
}
