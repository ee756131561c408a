// Stands for the console functions of the Windows kernel over the inherited standard descriptors
// and the controlling terminal; console.h has the rules.

#include "ostrellib/platform/host/console.h"

#include "ostrellib/platform/host/linux.h"

#include <fcntl.h>
#include <unistd.h>

namespace Ostrel::Host {

namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// The standard descriptors that were closed when the library loaded. Each holds /dev/null from
// then on, so that no file the process opens before it allocates a console (a log, an event
// queue, a registry hive) becomes its standard output or error; it still counts as closed, as a
// missing standard handle on Windows.
bool g_parked[3] = {false, false, false};

__attribute__((constructor)) void parkClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (isOpen(fd))
            continue;
        const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened < 0)
            return;
        if (opened != fd) { // an earlier one could not be filled
            ::close(opened);
            return;
        }
        g_parked[fd] = true;
    }
}

bool isStandardOpen(int fd) { return !g_parked[fd] && isOpen(fd); }

// Puts the file opened from path on descriptor fd, replacing a parked one in one step (not closed on
// exec: a standard descriptor is inherited by the programs the process starts).
bool openOn(int fd, const char* path) {
    const int opened = Linux::retryOnEintr([&] { return ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC); });
    if (opened < 0)
        return false;
    if (opened == fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        return flags >= 0 && ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) == 0;
    }
    const bool moved = ::dup2(opened, fd) == fd;
    ::close(opened);
    if (moved)
        g_parked[fd] = false;
    return moved;
}

} // namespace

bool standardOutputIsConsole() { return !g_parked[STDOUT_FILENO] && ::isatty(STDOUT_FILENO) == 1; }

bool attachParentConsole() { return isStandardOpen(STDOUT_FILENO) || isStandardOpen(STDERR_FILENO); }

bool allocateConsole() {
    Linux::Fd probe(Linux::retryOnEintr([] { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }));
    const bool terminal = probe.valid();
    probe.reset();
    bool ok = terminal;
    for (int fd = 0; fd <= 2; ++fd) {
        if (isStandardOpen(fd))
            continue;
        if (!(terminal && openOn(fd, "/dev/tty"))) {
            // a parked descriptor already holds /dev/null
            if (!g_parked[fd])
                openOn(fd, "/dev/null");
            ok = false;
        }
    }
    return ok;
}

bool hasStandardOutput() { return isStandardOpen(STDOUT_FILENO); }

} // namespace Ostrel::Host
