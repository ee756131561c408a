/*
 * Implements a mutex kept in storage from the library's heap, and a guard that holds it for a
 * scope. The host calls return their errors, which become std::system_error here. A null pointer
 * means nothing to release, both in a moved-from lock and in a guard unlocked early, and the
 * destructors test for it.
 */
#include "ostrellib/thread/lock.h"

#include "ostrellib/common/memory.h"
#include "ostrellib/platform/host/locks.h"

#include <system_error>
#include <utility>

namespace Ostrel {

namespace {
// Errors of the lock calls; the owner's relock comes as EBUSY and is reported as
// device_or_resource_busy, as the Windows runtime's mutex reports it.
[[noreturn]] __attribute__((cold, noinline)) void throwLockError(int error, const char* operation) {
    throw std::system_error(std::make_error_code(std::errc(error)), operation);
}
} // namespace

SimpleLock::SimpleLock() : m_mutex(ostrelMalloc(Host::kLockStorageSize, Host::kLockStorageAlignment)) {
    if (const std::error_code error = Host::mutexCreate(m_mutex)) {
        // The destructor does not run when a constructor throws, so the storage must be freed
        // here.
        ostrelFree(m_mutex);
        m_mutex = nullptr;
        throw std::system_error(error, "SimpleLock");
    }
}

SimpleLock::SimpleLock(SimpleLock&& other) noexcept : m_mutex(std::exchange(other.m_mutex, nullptr)) {}

SimpleLock& SimpleLock::operator=(SimpleLock&& other) noexcept {
    if (this != &other) {
        if (m_mutex) {
            // The target's own mutex is destroyed here, so no thread may hold it or wait for it
            // during the assignment.
            Host::mutexDestroy(m_mutex);
            ostrelFree(m_mutex);
        }
        m_mutex = std::exchange(other.m_mutex, nullptr);
    }
    return *this;
}

SimpleLock::~SimpleLock() {
    if (m_mutex) {
        Host::mutexDestroy(m_mutex);
        ostrelFree(m_mutex);
    }
}

void SimpleLock::lock() {
    if (const int error = Host::mutexLock(m_mutex))
        throwLockError(error, "SimpleLock::lock");
}

bool SimpleLock::tryLock() {
    const int error = Host::mutexTryLock(m_mutex);
    if (error == 0)
        return true;
    // Only a busy mutex counts as an answer; any other error throws.
    if (error == int(std::errc::device_or_resource_busy))
        return false;
    throwLockError(error, "SimpleLock::tryLock");
}

void SimpleLock::unlock() {
    if (const int error = Host::mutexUnlock(m_mutex))
        throwLockError(error, "SimpleLock::unlock");
}

ScopedLock::ScopedLock(SimpleLock& lock) : m_lock(nullptr) {
    lock.lock();
    m_lock = &lock;
}

ScopedLock::~ScopedLock() {
    if (m_lock)
        m_lock->unlock();
}

void ScopedLock::unlock() {
    // Cleared before the unlock, so a second call or the destructor cannot release the mutex
    // again, when another thread may already hold it.
    if (SimpleLock* lock = std::exchange(m_lock, nullptr))
        lock->unlock();
}

} // namespace Ostrel
