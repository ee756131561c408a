#pragma once

// The process heap and the memory figures of the system and of this process.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace Ostrel::Host {

// The C runtime's heap. Inline: these sit on the allocator's hot path. heapAllocate answers null
// when the heap is exhausted.
inline void* heapAllocate(size_t size) { return std::malloc(size); }
inline void heapFree(void* block) { std::free(block); }

// GlobalMemoryStatusEx. Byte counts; a figure that cannot be read is 0.
struct MemoryStatus {
    uint64_t totalPhysical = 0;  // installed physical memory
    uint64_t totalPageFile = 0;  // commit limit: physical memory plus page files
    uint64_t committed = 0;      // committed memory of all processes (total minus available page file)
};
MemoryStatus globalMemoryStatus();

// K32GetProcessMemoryInfo for the current process: its private committed bytes (PagefileUsage).
uint64_t processPagefileUsage();

} // namespace Ostrel::Host
