#pragma once

// Mutual exclusion. Each lock object is one pointer to a system mutex on the library's heap, so its
// layout never depends on the platform's mutex size.

#include "ostrellib/common/api.h"
#include "ostrellib/common/object.h"

namespace Ostrel {

// A non-recursive mutex. Errors of the system mutex are thrown as std::system_error, among them a
// second lock by the thread that holds it (std::errc::device_or_resource_busy), which would
// otherwise deadlock. An object that has been moved from may only be destroyed or assigned to.
class OSTRELLIB_API SimpleLock : public Object {
public:
    SimpleLock();
    SimpleLock(SimpleLock&& other) noexcept;
    SimpleLock& operator=(SimpleLock&& other) noexcept;
    SimpleLock(const SimpleLock&) = delete;
    SimpleLock& operator=(const SimpleLock&) = delete;
    ~SimpleLock();

    void lock();
    // True when the lock was taken; false when it is held, by another thread or by this one.
    // Never blocks.
    bool tryLock();
    void unlock();

private:
    void* m_mutex;
};

// Holds a SimpleLock from construction to destruction; unlock releases it early, after which the
// destructor does nothing.
class OSTRELLIB_API ScopedLock : public Object {
public:
    explicit ScopedLock(SimpleLock& lock);
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
    ~ScopedLock();

    void unlock();

private:
    SimpleLock* m_lock;
};

} // namespace Ostrel
