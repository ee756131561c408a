// Stands for IsProcessorFeaturePresent and the processor queries behind it. The compiler's
// run-time support reads CPUID and, for AVX-512, whether the system has enabled the registers
// (XGETBV), so a processor that has the instructions under a system that does not save them
// answers false.

#include "ostrellib/platform/host/cpufeatures.h"

namespace Ostrel::Host {

bool hasAvx512Dq() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool present = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    }();
    return present;
#else
    return false;
#endif
}

} // namespace Ostrel::Host
