#pragma once

// Where the facts about the machine's hardware are read: the memory figures of /proc/meminfo, the
// processor topology under /sys/devices/system/cpu and the graphics adapters under /sys/class/drm.
//
// Test switch: when OSTREL_TEST_SYSROOT names a folder, these files are read below it instead
// (<root>/proc/meminfo, <root>/sys/class/drm/card0/device/vendor, ...), so a test presents another
// machine by writing files, as it seeds the registry. The files of processes (/proc/self,
// /proc/<pid>, /proc/thread-self) are never redirected. The variable is read at each call.

#include <cstddef>
#include <string>
#include <string_view>

namespace Ostrel::Host {

// Writes the name of the file to read for the absolute path of a hardware file into buffer
// (terminated); false when it does not fit. Allocates nothing, for callers that run while the heap
// is exhausted.
bool hardwareFilePath(const char* path, char* buffer, size_t size);

// The same as a string.
std::string hardwareFilePath(std::string_view path);

} // namespace Ostrel::Host
