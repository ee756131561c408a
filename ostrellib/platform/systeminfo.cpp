#include "ostrellib/platform/systeminfo.h"

#include "ostrellib/containers/stringutils.h"
#include "ostrellib/platform/host/memorystatus.h"

namespace Ostrel {

// The /proc field behind each figure is named in ostrellib/platform/host/memorystatus_linux.cpp:
// physical memory MemTotal, commit limit MemTotal + SwapTotal, committed memory of all processes
// Committed_AS (all of /proc/meminfo), this process's private memory VmData + VmStk of
// /proc/self/status.

uint64_t getPhysicalMemorySize() { return Host::globalMemoryStatus().totalPhysical; }

uint64_t getVirtualMemorySize() { return Host::globalMemoryStatus().totalPageFile; }

uint64_t getSystemUsedVirtualMemory() { return Host::globalMemoryStatus().committed; }

uint64_t getProcessUsedVirtualMemory() { return Host::processPagefileUsage(); }

String getFormattedMemoryStatistics(const String& processName) {
    String text = Str::getFormattedMemorySize(getProcessUsedVirtualMemory());
    text += String::fromAscii(" of virtualized* RAM used by ");
    text += processName;
    text += String::fromAscii("\n");
    text += Str::getFormattedMemorySize(getSystemUsedVirtualMemory());
    text += String::fromAscii(" of virtualized* RAM used by all running applications\n");
    text += Str::getFormattedMemorySize(getPhysicalMemorySize());
    text += String::fromAscii(" of physical RAM installed on system\n");
    text += Str::getFormattedMemorySize(getVirtualMemorySize());
    text += String::fromAscii(" of virtualized* RAM provided by OS\n");
    text += String::fromAscii("\n");
    text += String::fromAscii("* virtualized RAM means physical RAM + swap file on HDD/SSD\n");
    return text;
}

} // namespace Ostrel
