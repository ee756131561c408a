#pragma once

// What the system monitors watch: the system's low-memory notification and the processor's current
// frequency. Both read hardware files (hardwarefiles.h), so a test presents another machine by
// writing them below OSTREL_TEST_SYSROOT.

#include <cstdint>

namespace Ostrel::Host {

// MemAvailable and MemTotal of /proc/meminfo in bytes; zeros when it cannot be read.
struct PhysicalMemory {
    uint64_t available = 0;
    uint64_t total = 0;
};
PhysicalMemory physicalMemory();

// Windows' default level of its low-memory notification: 32 MiB per 4 GiB of physical memory, at
// most 64 MiB.
uint64_t lowMemoryThreshold(uint64_t totalBytes);

// The state of CreateMemoryResourceNotification(LowMemoryResourceNotification): signalled while the
// available memory is below lowMemoryThreshold. Not signalled when the figures cannot be read.
bool isLowMemorySignalled();

// The "Processor Frequency" counter: the mean current frequency in MHz of the processors that report
// one, from sysfs (cpu<N>/cpufreq/scaling_cur_freq, in kHz), else from the "cpu MHz" lines of
// /proc/cpuinfo; 0 with neither. Linux has no counters of the frequency as a share of the maximum or
// of the effective performance without root, so those two read 100 %.
double processorFrequencyMhz();

} // namespace Ostrel::Host
