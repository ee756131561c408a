// Stands for GlobalMemoryStatusEx and for the process memory counters of K32GetProcessMemoryInfo.
// The figures come from /proc; the out-of-memory report reads them while the heap is exhausted, so
// the files are read into buffers on the stack and nothing here allocates. The system's figures
// are hardware files (hardwarefiles.h: a test may present another machine's /proc/meminfo); the
// process's own never are.
//
// Which /proc field stands for which Windows figure:
//   totalPhysical  <- MemTotal of /proc/meminfo
//   totalPageFile  <- MemTotal + SwapTotal of /proc/meminfo (physical memory plus the swap that
//                     stands for the page files; the kernel's own CommitLimit depends on its
//                     overcommit settings and is not what Windows calls the commit limit)
//   committed      <- Committed_AS of /proc/meminfo (Linux overcommits, so it may exceed the limit)
//   PagefileUsage  <- VmData + VmStk of /proc/self/status (private writable data and stack, the
//                     memory that Linux charges to the commit total for this process)
//   PeakPagefileUsage <- VmPeak of /proc/self/status (the peak of the whole address space: the
//                     kernel keeps no peak of the private part alone, and the whole holds it, so the
//                     peak is never below PagefileUsage and stays up after a large block is freed)

#include "ostrellib/platform/host/memorystatus.h"
#include "ostrellib/platform/host/hardwarefiles.h"
#include "ostrellib/platform/host/linux.h"

#include <cstring>
#include <fcntl.h>

namespace Ostrel::Host {

namespace {

// Reads a small /proc file into buffer and zero-terminates it; false when it cannot be read.
bool readProcFile(const char* path, char* buffer, size_t size) {
    Linux::Fd fd(Linux::retryOnEintr([&] { return ::open(path, O_RDONLY | O_CLOEXEC); }));
    if (!fd.valid())
        return false;
    size_t used = 0;
    Linux::readInto(fd.get(), buffer, size - 1, used); // what came before an error still counts
    buffer[used] = 0;
    return used > 0;
}

// The value of a "Name:   1234 kB" line in bytes; 0 when the line is missing.
uint64_t fieldBytes(const char* text, const char* name) {
    const size_t nameLength = std::strlen(name);
    for (const char* line = text; *line;) {
        if (std::strncmp(line, name, nameLength) == 0 && line[nameLength] == ':') {
            const char* p = line + nameLength + 1;
            while (*p == ' ' || *p == '\t')
                ++p;
            uint64_t value = 0;
            while (*p >= '0' && *p <= '9')
                value = value * 10 + uint64_t(*p++ - '0');
            while (*p == ' ')
                ++p;
            return std::strncmp(p, "kB", 2) == 0 ? value * 1024 : value;
        }
        const char* next = std::strchr(line, '\n');
        if (!next)
            break;
        line = next + 1;
    }
    return 0;
}

} // namespace

MemoryStatus globalMemoryStatus() {
    char path[4096];
    char text[8192];
    MemoryStatus status;
    if (!hardwareFilePath("/proc/meminfo", path, sizeof path) || !readProcFile(path, text, sizeof text))
        return status;
    status.totalPhysical = fieldBytes(text, "MemTotal");
    status.totalPageFile = status.totalPhysical + fieldBytes(text, "SwapTotal");
    status.committed = fieldBytes(text, "Committed_AS");
    return status;
}

uint64_t processPagefileUsage() {
    char text[8192];
    if (!readProcFile("/proc/self/status", text, sizeof text))
        return 0;
    return fieldBytes(text, "VmData") + fieldBytes(text, "VmStk");
}

uint64_t processPeakPagefileUsage() {
    char text[8192];
    if (!readProcFile("/proc/self/status", text, sizeof text))
        return 0;
    const uint64_t peak = fieldBytes(text, "VmPeak");
    const uint64_t current = fieldBytes(text, "VmData") + fieldBytes(text, "VmStk");
    return peak > current ? peak : current;
}

} // namespace Ostrel::Host
