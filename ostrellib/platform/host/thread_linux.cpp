// Stands for the mutex of the Windows C++ runtime, which reports a second lock by the owning thread
// as a busy error rather than deadlocking. A pthread mutex of the ERRORCHECK type gives the same
// checks: its EDEADLK on an owner's relock is reported as device_or_resource_busy.

#include "ostrellib/platform/host/thread.h"

#include <cerrno>
#include <new>
#include <pthread.h>

namespace Ostrel::Host {

static_assert(sizeof(pthread_mutex_t) <= kMutexStorageSize);
static_assert(alignof(pthread_mutex_t) <= kMutexStorageAlignment);

namespace {
pthread_mutex_t* asMutex(void* storage) { return static_cast<pthread_mutex_t*>(storage); }

std::error_code fromPthread(int result) {
    if (result == 0)
        return {};
    if (result == EDEADLK)
        return std::make_error_code(std::errc::device_or_resource_busy);
    return {result, std::generic_category()};
}
} // namespace

std::error_code mutexCreate(void* storage) {
    pthread_mutexattr_t attributes;
    if (const int result = ::pthread_mutexattr_init(&attributes))
        return fromPthread(result);
    ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
    auto* mutex = new (storage) pthread_mutex_t;
    const int result = ::pthread_mutex_init(mutex, &attributes);
    ::pthread_mutexattr_destroy(&attributes);
    return fromPthread(result);
}

std::error_code mutexLock(void* storage) { return fromPthread(::pthread_mutex_lock(asMutex(storage))); }
std::error_code mutexTryLock(void* storage) { return fromPthread(::pthread_mutex_trylock(asMutex(storage))); }
std::error_code mutexUnlock(void* storage) { return fromPthread(::pthread_mutex_unlock(asMutex(storage))); }
void mutexDestroy(void* storage) { ::pthread_mutex_destroy(asMutex(storage)); }

} // namespace Ostrel::Host
