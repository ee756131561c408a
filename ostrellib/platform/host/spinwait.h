#pragma once

// YieldProcessor: tells the processor that the calling thread is spinning on a value another
// thread will change, so that it saves power and leaves the memory bus to the others.

namespace Ostrel::Host {

inline void spinPause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace Ostrel::Host
