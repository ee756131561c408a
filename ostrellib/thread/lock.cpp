#include "ostrellib/thread/lock.h"

#include "ostrellib/common/memory.h"
#include "ostrellib/platform/host/thread.h"

#include <system_error>
#include <utility>

namespace Ostrel {

namespace {
void check(std::error_code error, const char* operation) {
    if (error)
        throw std::system_error(error, operation);
}
} // namespace

SimpleLock::SimpleLock() : m_mutex(ostrelMalloc(Host::kMutexStorageSize, Host::kMutexStorageAlignment)) {
    if (const std::error_code error = Host::mutexCreate(m_mutex)) {
        ostrelFree(m_mutex);
        m_mutex = nullptr;
        throw std::system_error(error, "SimpleLock");
    }
}

SimpleLock::SimpleLock(SimpleLock&& other) noexcept : m_mutex(std::exchange(other.m_mutex, nullptr)) {}

SimpleLock& SimpleLock::operator=(SimpleLock&& other) noexcept {
    if (this != &other) {
        if (m_mutex) {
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

void SimpleLock::lock() { check(Host::mutexLock(m_mutex), "SimpleLock::lock"); }

bool SimpleLock::tryLock() {
    const std::error_code error = Host::mutexTryLock(m_mutex);
    if (error == std::errc::device_or_resource_busy)
        return false;
    check(error, "SimpleLock::tryLock");
    return true;
}

void SimpleLock::unlock() { check(Host::mutexUnlock(m_mutex), "SimpleLock::unlock"); }

ScopedLock::ScopedLock(SimpleLock& lock) : m_lock(nullptr) {
    lock.lock();
    m_lock = &lock;
}

ScopedLock::~ScopedLock() {
    if (m_lock)
        m_lock->unlock();
}

void ScopedLock::unlock() {
    if (SimpleLock* lock = std::exchange(m_lock, nullptr))
        lock->unlock();
}

} // namespace Ostrel
