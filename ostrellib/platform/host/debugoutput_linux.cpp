// Stands for OutputDebugStringW and IsDebuggerPresent. Without a Windows debugger to collect it,
// the debug output goes to standard error or, when OSTREL_DEBUG_OUTPUT names a file, to the end of
// that file (created when missing, opened afresh for every message, so the variable may change
// while the process runs). A message is written with one write call where the system takes it
// whole (O_APPEND keeps the messages of several processes apart); a short write is continued.
// A debugger is attached when /proc/self/status shows a tracer.

#include "ostrellib/platform/host/debugoutput.h"

#include "ostrellib/platform/host/linux.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace Ostrel::Host {

void outputDebugString(std::string_view message) {
    const char* file = std::getenv("OSTREL_DEBUG_OUTPUT");
    if (file == nullptr || *file == '\0') {
        Linux::writeAll(STDERR_FILENO, message);
        return;
    }
    Linux::Fd fd(Linux::retryOnEintr(
        [&] { return ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666); }));
    if (fd.valid())
        Linux::writeAll(fd.get(), message);
}

bool isDebuggerPresent() {
    std::string status;
    Linux::readFile("/proc/self/status", status); // what could be read is searched
    const size_t field = status.find("\nTracerPid:");
    if (field == std::string::npos)
        return false;
    return std::strtol(status.c_str() + field + std::strlen("\nTracerPid:"), nullptr, 10) != 0;
}

} // namespace Ostrel::Host
