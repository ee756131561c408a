// Stands for the console functions of the Windows kernel over the inherited standard descriptors
// and the controlling terminal; console.h has the rules.

#include "ostrellib/platform/host/console.h"

#include "ostrellib/platform/host/linux.h"

#include <fcntl.h>
#include <unistd.h>

namespace Ostrel::Host {

namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Puts the file opened from path on the closed descriptor fd (not closed on exec: a standard
// descriptor is inherited by the programs the process starts).
bool openOn(int fd, const char* path) {
    const int opened = Linux::retryOnEintr([&] { return ::open(path, O_RDWR | O_NOCTTY); });
    if (opened < 0)
        return false;
    if (opened != fd) {
        const bool moved = ::dup2(opened, fd) == fd;
        ::close(opened);
        return moved;
    }
    return true;
}

} // namespace

bool standardOutputIsConsole() { return ::isatty(STDOUT_FILENO) == 1; }

bool attachParentConsole() { return isOpen(STDOUT_FILENO) || isOpen(STDERR_FILENO); }

bool allocateConsole() {
    // the lowest free descriptor is the one open() takes, so fill them from 0 up
    bool terminal = true;
    Linux::Fd probe(Linux::retryOnEintr([] { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }));
    terminal = probe.valid();
    probe.reset();
    bool ok = terminal;
    for (int fd = 0; fd <= 2; ++fd) {
        if (isOpen(fd))
            continue;
        if (!(terminal && openOn(fd, "/dev/tty"))) {
            openOn(fd, "/dev/null");
            ok = false;
        }
    }
    return ok;
}

bool hasStandardOutput() { return isOpen(STDOUT_FILENO); }

} // namespace Ostrel::Host
