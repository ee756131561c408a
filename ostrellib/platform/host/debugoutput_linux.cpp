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

namespace {

void writeWhole(int fd, std::string_view message) {
    const char* data = message.data();
    size_t left = message.size();
    while (left > 0) {
        const ssize_t written = Linux::retryOnEintr([&] { return ::write(fd, data, left); });
        if (written <= 0)
            return;
        data += written;
        left -= size_t(written);
    }
}

} // namespace

void outputDebugString(std::string_view message) {
    const char* file = std::getenv("OSTREL_DEBUG_OUTPUT");
    if (file == nullptr || *file == '\0') {
        writeWhole(STDERR_FILENO, message);
        return;
    }
    Linux::Fd fd(Linux::retryOnEintr(
        [&] { return ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666); }));
    if (fd.valid())
        writeWhole(fd.get(), message);
}

bool isDebuggerPresent() {
    Linux::Fd fd(Linux::retryOnEintr([] { return ::open("/proc/self/status", O_RDONLY | O_CLOEXEC); }));
    if (!fd.valid())
        return false;
    std::string status;
    char buffer[4096];
    for (;;) {
        const ssize_t got = Linux::retryOnEintr([&] { return ::read(fd.get(), buffer, sizeof buffer); });
        if (got <= 0)
            break;
        status.append(buffer, size_t(got));
    }
    const size_t field = status.find("\nTracerPid:");
    if (field == std::string::npos)
        return false;
    return std::strtol(status.c_str() + field + std::strlen("\nTracerPid:"), nullptr, 10) != 0;
}

} // namespace Ostrel::Host
