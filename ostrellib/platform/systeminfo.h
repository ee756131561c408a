#pragma once

// What the machine and this process have: memory sizes and the readable memory report.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/string.h"

#include <cstdint>

namespace Ostrel {

// Byte counts, each from a fresh query.
// Installed physical memory.
OSTRELLIB_API uint64_t getPhysicalMemorySize();
// The system's commit limit: physical memory plus the swap that stands for the page files.
OSTRELLIB_API uint64_t getVirtualMemorySize();
// The memory committed by all processes.
OSTRELLIB_API uint64_t getSystemUsedVirtualMemory();
// The private committed memory of this process.
OSTRELLIB_API uint64_t getProcessUsedVirtualMemory();

// Six lines, each ended by "\n": this process's memory (shown under processName), all processes'
// memory, the physical memory and the commit limit, an empty line, and the footnote on
// "virtualized" RAM.
OSTRELLIB_API String getFormattedMemoryStatistics(const String& processName);

} // namespace Ostrel
