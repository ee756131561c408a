// Stands for a Windows file opened with FILE_APPEND_DATA and shared for writing, as several
// programs' logs are, and for LockFileEx over it; appendfile.h has the rules. O_APPEND makes each
// write one append at the end; flock is the lock (the file's inode never changes, so no sidecar).

#include "ostrellib/platform/host/appendfile.h"

#include "ostrellib/platform/host/files.h"
#include "ostrellib/platform/host/host.h"
#include "ostrellib/platform/host/linux.h"
#include "ostrellib/platform/host/winerror.h"

#include <csignal>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>

namespace Ostrel::Host {

struct AppendFile {
    Linux::Fd fd;
};

namespace {

using Linux::retryOnEintr;
using Linux::setLastErrorFromErrno;

void ignoreFileSizeSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        // a handler that the program installed itself stays
        if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal(SIGXFSZ, SIG_IGN);
    });
}

// Writes all bytes in one call where the kernel takes them whole (a regular file); a short write
// means the disk or the size limit ran out, and is a failure.
bool writeWhole(int fd, const void* data, int64_t count) {
    if (count <= 0)
        return true;
    const ssize_t wrote = retryOnEintr([&] { return ::write(fd, data, size_t(count)); });
    if (wrote < 0) {
        setLastErrorFromErrno();
        return false;
    }
    if (wrote != ssize_t(count)) {
        setLastError(ERROR_HANDLE_DISK_FULL_CODE);
        return false;
    }
    return true;
}

class ExclusiveLock {
public:
    explicit ExclusiveLock(int fd) : m_fd(fd) {
        m_locked = retryOnEintr([&] { return ::flock(m_fd, LOCK_EX); }) == 0;
        if (!m_locked)
            setLastErrorFromErrno();
    }
    ~ExclusiveLock() {
        if (m_locked)
            ::flock(m_fd, LOCK_UN);
    }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;
    bool locked() const { return m_locked; }

private:
    int m_fd;
    bool m_locked = false;
};

} // namespace

AppendFile* openAppendFile(std::string_view path) {
    ignoreFileSizeSignal();
    const std::string host = resolvePath(path);
    if (host.empty())
        return nullptr;
    // O_NONBLOCK: opening a pipe would wait for a reader; it is refused below instead.
    Linux::Fd fd(retryOnEintr(
        [&] { return ::open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666); }));
    if (!fd.valid()) {
        setLastErrorFromErrno();
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        setLastErrorFromErrno();
        return nullptr;
    }
    if (S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) ||
        (S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR))) {
        setLastError(ERROR_ACCESS_DENIED_CODE);
        return nullptr;
    }
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
        setLastErrorFromErrno();
        return nullptr;
    }
    return new AppendFile{std::move(fd)};
}

bool appendToFile(AppendFile& file, const void* data, int64_t count) { return writeWhole(file.fd.get(), data, count); }

bool appendIfEmpty(AppendFile& file, const void* data, int64_t count, bool& written) {
    written = false;
    const ExclusiveLock lock(file.fd.get());
    if (!lock.locked())
        return false;
    struct stat info {};
    if (::fstat(file.fd.get(), &info) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    // a device (a terminal, /dev/full) has no beginning to head
    if (!S_ISREG(info.st_mode) || info.st_size != 0)
        return true;
    written = writeWhole(file.fd.get(), data, count);
    return written;
}

bool closeAppendFile(AppendFile* file) {
    if (!file)
        return true;
    const int fd = file->fd.release();
    delete file;
    if (fd >= 0 && ::close(fd) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

} // namespace Ostrel::Host
