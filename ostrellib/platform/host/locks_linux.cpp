// Stands for the recursive mutex and the shared timed mutex of the Windows C++ runtime (SRW locks
// underneath). The recursive mutex is a pthread mutex of the RECURSIVE type. The reader/writer lock
// is a pthread rwlock of the kind PREFER_WRITER_NONRECURSIVE: glibc's default kind (and with it
// std::shared_timed_mutex here) lets new readers in while a writer waits, which starves writers;
// this kind holds them back as the Windows lock does.

#include "ostrellib/platform/host/locks.h"

#include <new>
#include <pthread.h>

namespace Ostrel::Host {

static_assert(sizeof(pthread_mutex_t) <= kLockStorageSize && alignof(pthread_mutex_t) <= kLockStorageAlignment);
static_assert(sizeof(pthread_rwlock_t) <= kLockStorageSize && alignof(pthread_rwlock_t) <= kLockStorageAlignment);

namespace {
pthread_mutex_t* asMutex(void* storage) { return static_cast<pthread_mutex_t*>(storage); }
pthread_rwlock_t* asRwlock(void* storage) { return static_cast<pthread_rwlock_t*>(storage); }

std::error_code fromPthread(int result) {
    if (result == 0)
        return {};
    return {result, std::generic_category()};
}
} // namespace

std::error_code recursiveMutexCreate(void* storage) {
    pthread_mutexattr_t attributes;
    if (const int result = ::pthread_mutexattr_init(&attributes))
        return fromPthread(result);
    ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    const int result = ::pthread_mutex_init(new (storage) pthread_mutex_t, &attributes);
    ::pthread_mutexattr_destroy(&attributes);
    return fromPthread(result);
}

std::error_code recursiveMutexLock(void* storage) { return fromPthread(::pthread_mutex_lock(asMutex(storage))); }
std::error_code recursiveMutexUnlock(void* storage) { return fromPthread(::pthread_mutex_unlock(asMutex(storage))); }
void recursiveMutexDestroy(void* storage) { ::pthread_mutex_destroy(asMutex(storage)); }

std::error_code readerWriterLockCreate(void* storage) {
    pthread_rwlockattr_t attributes;
    if (const int result = ::pthread_rwlockattr_init(&attributes))
        return fromPthread(result);
    ::pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    const int result = ::pthread_rwlock_init(new (storage) pthread_rwlock_t, &attributes);
    ::pthread_rwlockattr_destroy(&attributes);
    return fromPthread(result);
}

std::error_code readerWriterLockRead(void* storage) { return fromPthread(::pthread_rwlock_rdlock(asRwlock(storage))); }
std::error_code readerWriterLockWrite(void* storage) { return fromPthread(::pthread_rwlock_wrlock(asRwlock(storage))); }
std::error_code readerWriterLockUnlock(void* storage) { return fromPthread(::pthread_rwlock_unlock(asRwlock(storage))); }
void readerWriterLockDestroy(void* storage) { ::pthread_rwlock_destroy(asRwlock(storage)); }

} // namespace Ostrel::Host
