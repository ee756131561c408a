// SimpleLock's owner checks keep working in a forked child, whose thread has a new id.

#include "ostrellib/thread/lock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

using namespace Ostrel;

namespace {
// 0 when every check held in the child.
int childChecks() {
    SimpleLock lock;
    try {
        lock.lock();
        lock.unlock(); // a stale thread id would make this an unlock by a stranger
    } catch (const std::system_error&) {
        return 1;
    }
    lock.lock();
    try {
        lock.lock();
        return 2; // the relock would have deadlocked or passed
    } catch (const std::system_error& error) {
        if (error.code() != std::errc::device_or_resource_busy)
            return 3;
    }
    if (lock.tryLock())
        return 4;
    lock.unlock();
    return lock.tryLock() ? 0 : 5;
}
} // namespace

TEST(SimpleLock, OwnerChecksHoldInAForkedChild) {
    SimpleLock parentLock; // the parent's thread has used the checks before the fork
    parentLock.lock();
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
        _exit(childChecks());
    parentLock.unlock();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
