#pragma once

// The processor identification instructions, and the instruction sets that code may choose at run
// time: present on the processor and enabled by the system (which saves their registers on a task
// switch).
//
// Test switch: OSTREL_TEST_CPU_FEATURES_ABSENT lists feature names (separated by "," or ";",
// compared without regard to ASCII case, for example "SSE41,AVX2") that the callers treat as
// missing, so a test presents an older processor. It is read at each call and can only take a
// feature away, never add one.

#include <cstdint>
#include <string_view>

namespace Ostrel::Host {

// The four output words of CPUID.
struct CpuIdWords {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

// CPUID with EAX = leaf and ECX = subLeaf; all zero on a processor without the instruction. A leaf
// above the highest one that leaf 0 reports gives whatever the processor gives (on some, the
// highest leaf's words): callers check first.
CpuIdWords cpuId(uint32_t leaf, uint32_t subLeaf);

// XGETBV with ECX = 0: extended control register 0, the register states the system saves. Only on a
// processor whose leaf 1 reports OSXSAVE (ECX bit 27); elsewhere the instruction faults.
uint64_t readXcr0();

// True when the test switch lists the feature's name. Allocates nothing, so it may run while the
// library loads.
bool cpuFeatureReportedAbsent(std::string_view name);

// Whether AVX-512 Foundation and Doubleword/Quadword instructions run: eight 64-bit lanes with
// 64-bit multiplication. Asked of the processor once; later calls answer the same.
bool hasAvx512Dq();

} // namespace Ostrel::Host
