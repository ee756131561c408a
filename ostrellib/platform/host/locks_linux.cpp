// Stands for the mutexes and the shared timed mutex of the Windows C++ runtime (SRW locks
// underneath).
//
// The mutex reports a second lock by the owning thread as a busy error rather than deadlocking. It
// is a plain pthread mutex, and the checks read the owner that glibc records in it
// (__data.__owner, the holder's thread id, for every kind of mutex) against the calling thread's
// id. The ERRORCHECK type would make the same checks, but its lock path is markedly slower than the
// plain one, and these locks guard the library's hot paths.
//
// The recursive mutex is a pthread mutex of the RECURSIVE type. The reader/writer lock is a pthread
// rwlock of the kind PREFER_WRITER_NONRECURSIVE: glibc's default kind (and with it
// std::shared_timed_mutex here) lets new readers in while a writer waits, which starves writers;
// this kind holds them back as the Windows lock does.

#include "ostrellib/platform/host/locks.h"

#include <cerrno>
#include <new>
#include <pthread.h>
#include <unistd.h>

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

// The calling thread's id, read from the kernel once per thread (initial-exec: one load from the
// thread block, no call). A forked child's only thread has a new id: the fork handler makes it read
// the id again.
__attribute__((tls_model("initial-exec"))) thread_local pid_t t_threadId = 0;

void forgetThreadId() { t_threadId = 0; }

__attribute__((noinline)) pid_t readThreadId() {
    static const bool forkHandler = (::pthread_atfork(nullptr, nullptr, forgetThreadId), true);
    (void)forkHandler;
    t_threadId = ::gettid();
    return t_threadId;
}

pid_t threadId() {
    const pid_t id = t_threadId;
    return __builtin_expect(id != 0, 1) ? id : readThreadId();
}

// The holder's id as glibc records it, 0 while the mutex is free; read while other threads may lock.
pid_t ownerOf(pthread_mutex_t* mutex) { return __atomic_load_n(&mutex->__data.__owner, __ATOMIC_RELAXED); }

} // namespace

// ---- the mutex

std::error_code mutexCreate(void* storage) {
    return fromPthread(::pthread_mutex_init(new (storage) pthread_mutex_t, nullptr));
}

int mutexLock(void* storage) {
    pthread_mutex_t* mutex = asMutex(storage);
    if (ownerOf(mutex) == threadId())
        return EBUSY;
    return ::pthread_mutex_lock(mutex);
}

int mutexTryLock(void* storage) { return ::pthread_mutex_trylock(asMutex(storage)); }

int mutexUnlock(void* storage) {
    pthread_mutex_t* mutex = asMutex(storage);
    if (ownerOf(mutex) != threadId())
        return EPERM;
    return ::pthread_mutex_unlock(mutex);
}

void mutexDestroy(void* storage) { ::pthread_mutex_destroy(asMutex(storage)); }

// ---- the recursive mutex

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

// ---- the reader/writer lock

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
