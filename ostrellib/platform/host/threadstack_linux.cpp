// Stands for the thread stacks of Windows: the stack bounds of the calling thread (which Windows
// keeps in the thread information block) and CreateThread with an explicit stack size followed by
// WaitForSingleObject. Here the bounds come from pthread_getattr_np, once per thread, and the thread
// is a pthread whose stack glibc maps on demand, so a large size costs address space only.

#include "ostrellib/platform/host/threadstack.h"

#include <cstdint>
#include <pthread.h>

namespace Ostrel::Host {

namespace {
// Lowest usable address of this thread's stack; 0 until read, 1 when it cannot be read.
thread_local uintptr_t t_stackLow = 0;

uintptr_t stackLow() {
    if (t_stackLow == 0) {
        t_stackLow = 1;
        pthread_attr_t attributes;
        if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
            void* address = nullptr;
            size_t size = 0;
            size_t guard = 0;
            if (::pthread_attr_getstack(&attributes, &address, &size) == 0) {
                ::pthread_attr_getguardsize(&attributes, &guard);
                t_stackLow = reinterpret_cast<uintptr_t>(address) + guard;
            }
            ::pthread_attr_destroy(&attributes);
        }
    }
    return t_stackLow;
}

struct Job {
    void (*work)(void*);
    void* context;
};

void* runJob(void* argument) {
    const Job* job = static_cast<const Job*>(argument);
    job->work(job->context);
    return nullptr;
}
} // namespace

size_t remainingStackBytes() {
    const uintptr_t low = stackLow();
    const auto current = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return low > 1 && current > low ? size_t(current - low) : 0;
}

bool runOnThreadWithStack(size_t stackBytes, void (*work)(void*), void* context) {
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0)
        return false;
    bool ran = false;
    Job job{work, context};
    pthread_t thread;
    if (::pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
        ::pthread_create(&thread, &attributes, runJob, &job) == 0) {
        ::pthread_join(thread, nullptr);
        ran = true;
    }
    ::pthread_attr_destroy(&attributes);
    return ran;
}

} // namespace Ostrel::Host
