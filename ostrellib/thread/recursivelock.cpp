/*
 * Keeps a system recursive mutex in heap storage from constructor to destructor and throws when
 * creating, locking or unlocking it returns an error.
 */
#include "ostrellib/thread/recursivelock.h"

#include "ostrellib/common/memory.h"
#include "ostrellib/platform/host/locks.h"

#include <system_error>

namespace Ostrel {

RecursiveLock::RecursiveLock() : m_mutex(ostrelMalloc(Host::kLockStorageSize, Host::kLockStorageAlignment)) {
    if (const std::error_code error = Host::recursiveMutexCreate(m_mutex)) {
        ostrelFree(m_mutex);
        throw std::system_error(error, "RecursiveLock");
    }
}

RecursiveLock::~RecursiveLock() {
    // The mutex lives inside this storage, so it must be destroyed before the memory is freed.
    Host::recursiveMutexDestroy(m_mutex);
    ostrelFree(m_mutex);
}

void RecursiveLock::lock() {
    if (const std::error_code error = Host::recursiveMutexLock(m_mutex))
        throw std::system_error(error, "RecursiveLock::lock");
}

// After two lock calls, the first unlock still leaves the calling thread as holder.
void RecursiveLock::unlock() {
    if (const std::error_code error = Host::recursiveMutexUnlock(m_mutex))
        throw std::system_error(error, "RecursiveLock::unlock");
}

} // namespace Ostrel
