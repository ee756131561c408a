#pragma once

// What the machine and this process have: the processor's identification, features, vendor and
// name, the computer's name, the processor topology, memory sizes and the readable memory report,
// the vendors of the display adapters, a description of the Windows version and the names of the
// running processes. All may be called from any thread; all are cheap but the process list.
//
//     if (getCpuFeatures().has(CpuFeatures::AVX2)) { ... }
//     if (getGpuVendors().has(GpuVendor::NVIDIA)) denoiser->setSelected(true);
//     Stack<String> running = listRunningProcesses();        // "3dsmax.exe", ...
//
// On this machine (the host headers have the details):
// - The processor is asked through CPUID itself. The test switch OSTREL_TEST_CPU_FEATURES_ABSENT
//   (host/cpufeatures.h) takes named features away from getCpuFeatures.
// - The processor's name and the Windows version are read from the registry, which a new machine
//   prefix is seeded with (Windows 10 Pro, build 19045; the "model name" of /proc/cpuinfo).
// - The computer's name is the NetBIOS form of the host name (host/machineinfo.h).
// - Memory figures, topology and display adapters come from /proc and /sys, which a test may
//   present through OSTREL_TEST_SYSROOT (host/hardwarefiles.h). A display adapter's description is
//   made from its PCI ids ("NVIDIA 10de:1b80"), as no description texts exist here.
// - The process list reads /proc; processes are named by their executable's file name.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/expected.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"

#include <cstdint>

namespace Ostrel {

// The four outputs of the processor identification instruction (CPUID).
struct CpuIdResult {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

// Instruction sets; leaf 1 is CPUID with EAX = 1, leaf 7 is EAX = 7 with ECX = 0.
enum class CpuFeatures : uint32_t {
    SSE3 = 0x1,     // leaf 1, ECX bit 0
    SSSE3 = 0x2,    // leaf 1, ECX bit 9
    SSE41 = 0x4,    // leaf 1, ECX bit 19
    SSE42 = 0x8,    // leaf 1, ECX bit 20
    AVX = 0x10,     // leaf 1, ECX bit 28, and the system saves the AVX state
    AVX2 = 0x20,    // leaf 7, EBX bit 5, and the system saves the AVX state
    BMI1 = 0x40,    // leaf 7, EBX bit 3
    BMI2 = 0x80,    // leaf 7, EBX bit 8
    FMA3 = 0x100,   // leaf 1, ECX bit 12
    F16C = 0x200,   // leaf 1, ECX bit 29
    RDRAND = 0x400, // leaf 1, ECX bit 30
    HLE = 0x800,    // leaf 7, EBX bit 4
};
OSTREL_FLAG_OPERATORS(CpuFeatures)

enum class CpuVendor : uint32_t {
    OTHER = 0,
    INTEL = 1,
    AMD = 2,
};

enum class GpuVendor : uint32_t {
    OTHER = 1,
    NVIDIA = 2,
    AMD = 4,
};
OSTREL_FLAG_OPERATORS(GpuVendor)

struct SystemProcessorInformation {
    uint32_t packageCount = 0;          // physical processor packages
    uint32_t coreCount = 0;             // physical cores
    uint32_t logicalProcessorCount = 0; // logical processors over all processor groups
};

// CPUID with EAX = leaf and ECX = subLeaf.
OSTRELLIB_API CpuIdResult cpuId(int32_t leaf, int32_t subLeaf);

// The features of the table above. Leaf 7 is read only when leaf 0 reports it, and the extended
// control register only when leaf 1 reports that the system enabled XGETBV (OSXSAVE).
OSTRELLIB_API Flags<CpuFeatures> getCpuFeatures();

// From the twelve bytes of leaf 0's EBX, EDX and ECX: "GenuineIntel" INTEL, "AuthenticAMD" and
// "AMDisbetter!" AMD, anything else OTHER.
OSTRELLIB_API CpuVendor getCpuVendor();

// The registry's ProcessorNameString of HKEY_LOCAL_MACHINE/HARDWARE/DESCRIPTION/System/
// CentralProcessor/0, each run of blanks made one blank, at most 511 characters. Read on the first
// call and kept for the life of the process (empty when the value is missing).
OSTRELLIB_API String getCpuInfo();

// The computer's name (at most 15 characters), or "[---]" when the system gives none. Asked on the
// first call and kept for the life of the process.
OSTRELLIB_API String getComputerName();

OSTRELLIB_API SystemProcessorInformation getSystemProcessorInformation();

// Byte counts, each from a fresh query.
// Installed physical memory.
OSTRELLIB_API uint64_t getPhysicalMemorySize();
// The system's commit limit: physical memory plus the swap that stands for the page files.
OSTRELLIB_API uint64_t getVirtualMemorySize();
// The memory committed by all processes.
OSTRELLIB_API uint64_t getSystemUsedVirtualMemory();
// The private committed memory of this process.
OSTRELLIB_API uint64_t getProcessUsedVirtualMemory();
// Its peak; never below the current figure.
OSTRELLIB_API uint64_t getProcessPeakUsedVirtualMemory();

// Six lines, each ended by "\n": this process's memory (shown under processName), all processes'
// memory, the physical memory and the commit limit, an empty line, and the footnote on
// "virtualized" RAM.
OSTRELLIB_API String getFormattedMemoryStatistics(const String& processName);

// One vendor for each display adapter the system lists, by its description (see
// Detail::gpuVendorOfDescription); the empty set when there is none.
OSTRELLIB_API Flags<GpuVendor> getGpuVendors();

// "Microsoft " + ProductName + " (" + version + ")" from HKEY_LOCAL_MACHINE/SOFTWARE/Microsoft/
// Windows NT/CurrentVersion; the version is major.minor (CurrentMajorVersionNumber,
// CurrentMinorVersionNumber) or else CurrentVersion, followed by "." + CurrentBuild, and the
// parenthesis is left out when there is no version. Always holds a value ("Microsoft " for a key
// that cannot be opened).
OSTRELLIB_API Expected<String, String> getOsInfoString();

// The executable file names of the running processes, in the system's order; empty when the system
// cannot list them.
OSTRELLIB_API Stack<String> listRunningProcesses();

namespace Detail {

// getCpuFeatures as a function of the identification words: leaf 0, leaf 1, leaf 7 (ignored when
// leaf 0's EAX is below 7) and extended control register 0 (ignored unless leaf 1 has XSAVE and
// OSXSAVE).
OSTRELLIB_API Flags<CpuFeatures> cpuFeaturesFromWords(const CpuIdResult& leaf0, const CpuIdResult& leaf1,
                                                      const CpuIdResult& leaf7, uint64_t xcr0);

// getCpuVendor as a function of leaf 0.
OSTRELLIB_API CpuVendor cpuVendorFromWords(const CpuIdResult& leaf0);

// The vendor an adapter's description names: NVIDIA when the lower-cased text contains "nvidia",
// else AMD when it contains "amd", else OTHER.
OSTRELLIB_API GpuVendor gpuVendorOfDescription(const String& description);

} // namespace Detail

} // namespace Ostrel
