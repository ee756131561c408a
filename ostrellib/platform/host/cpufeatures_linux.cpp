// Stands for the processor identification instructions (__cpuid, _xgetbv) and for
// IsProcessorFeaturePresent. The compiler's cpuid.h executes CPUID; XGETBV is one instruction
// written out, as the compiler offers it only to code built for XSAVE. For AVX-512 the compiler's
// run-time support reads CPUID and whether the system has enabled the registers, so a processor that
// has the instructions under a system that does not save them answers false.
//
// This file is built without any instruction set beyond the baseline: the library's processor check
// runs through it before anything else at load.

#include "ostrellib/platform/host/cpufeatures.h"

#include "ostrellib/platform/host/linux.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace Ostrel::Host {

CpuIdWords cpuId(uint32_t leaf, uint32_t subLeaf) {
    CpuIdWords words;
#if defined(__x86_64__) || defined(__i386__)
    __cpuid_count(leaf, subLeaf, words.eax, words.ebx, words.ecx, words.edx);
#else
    (void)leaf;
    (void)subLeaf;
#endif
    return words;
}

uint64_t readXcr0() {
#if defined(__x86_64__) || defined(__i386__)
    uint32_t low = 0;
    uint32_t high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (uint64_t(high) << 32) | low;
#else
    return 0;
#endif
}

bool cpuFeatureReportedAbsent(std::string_view name) {
    return Linux::switchListsName("OSTREL_TEST_CPU_FEATURES_ABSENT", name);
}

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
