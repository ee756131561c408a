// Stands for the mutex of the Windows C++ runtime, which reports a second lock by the owning thread
// as a busy error rather than deadlocking. The mutex is a plain pthread mutex, and the checks read
// the owner that glibc records in it (__data.__owner, the holder's thread id, for every kind of
// mutex) against the calling thread's id. The ERRORCHECK type would make the same checks, but its
// lock path is markedly slower than the plain one, and these locks guard the library's hot paths.

#include "ostrellib/platform/host/thread.h"

#include <cerrno>
#include <new>
#include <pthread.h>
#include <unistd.h>

namespace Ostrel::Host {

static_assert(sizeof(pthread_mutex_t) <= kMutexStorageSize);
static_assert(alignof(pthread_mutex_t) <= kMutexStorageAlignment);

namespace {

pthread_mutex_t* asMutex(void* storage) { return static_cast<pthread_mutex_t*>(storage); }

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

std::error_code fromPthread(int result) {
    if (result == 0)
        return {};
    return {result, std::generic_category()};
}

} // namespace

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

} // namespace Ostrel::Host
