#pragma once

// The memory figures of the system and of this process. They can be read while the heap is
// exhausted (the out-of-memory report does): nothing here allocates.

#include <cstdint>

namespace Ostrel::Host {

// GlobalMemoryStatusEx. Byte counts; a figure that cannot be read is 0.
struct MemoryStatus {
    uint64_t totalPhysical = 0;  // installed physical memory
    uint64_t totalPageFile = 0;  // commit limit: physical memory plus page files
    uint64_t committed = 0;      // committed memory of all processes (total minus available page file)
};
MemoryStatus globalMemoryStatus();

// K32GetProcessMemoryInfo for the current process: its private committed bytes (PagefileUsage)
// and their peak (PeakPagefileUsage), never below the current figure.
uint64_t processPagefileUsage();
uint64_t processPeakPagefileUsage();

} // namespace Ostrel::Host
