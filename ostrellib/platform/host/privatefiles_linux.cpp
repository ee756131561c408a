// Stands for the owner-only folder and files of a program that unpacks programs (mkdtemp, open with
// O_EXCL and O_NOFOLLOW) and for deleting a file that may be a running program's image; the rules
// are in privatefiles.h.

#include "ostrellib/platform/host/privatefiles.h"

#include "ostrellib/platform/host/files.h"
#include "ostrellib/platform/host/host.h"
#include "ostrellib/platform/host/linux.h"
#include "ostrellib/platform/host/winerror.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace Ostrel::Host {

namespace {

using Linux::Fd;
using Linux::retryOnEintr;

// Whether some process runs the file with this identity as its program.
bool runsAsProgram(const struct stat& file) {
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        struct stat image {};
        const std::string exe = std::string("/proc/") + entry->d_name + "/exe";
        if (::stat(exe.c_str(), &image) == 0 && image.st_dev == file.st_dev && image.st_ino == file.st_ino) {
            found = true;
            break;
        }
    }
    ::closedir(proc);
    return found;
}

} // namespace

bool createPrivateFolder(std::string_view parent, std::string_view namePrefix, std::string& folder) {
    folder.clear();
    const std::string host = resolvePath(parent);
    if (host.empty())
        return false;
    if (namePrefix.find('/') != std::string_view::npos) {
        setLastError(ERROR_INVALID_NAME_CODE);
        return false;
    }
    std::string pattern = host;
    if (pattern.empty() || pattern.back() != '/')
        pattern += '/';
    pattern.append(namePrefix).append("XXXXXX");
    if (!::mkdtemp(pattern.data())) {
        Linux::setLastErrorFromErrno();
        return false;
    }
    folder = driveFormOf(pattern);
    return true;
}

bool writeNewPrivateFile(std::string_view path, const void* data, size_t size) {
    const std::string host = resolvePath(path);
    if (host.empty())
        return false;
    Fd file(retryOnEintr(
        [&] { return ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRWXU); }));
    if (!file.valid()) {
        Linux::setLastErrorFromErrno();
        return false;
    }
    // the mask of the process may have taken bits away
    bool written = ::fchmod(file.get(), S_IRWXU) == 0 && Linux::writeAll(file.get(), data, size);
    int error = errno;
    if (::close(file.release()) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(host.c_str());
        Linux::setLastErrorFromErrno(error == 0 ? EIO : error);
        return false;
    }
    return true;
}

bool deleteFileUnlessRunning(std::string_view path) {
    const std::string host = resolvePath(path);
    if (host.empty())
        return false;
    struct stat info {};
    if (::lstat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode) && runsAsProgram(info)) {
        setLastError(ERROR_ACCESS_DENIED_CODE);
        return false;
    }
    return deleteFile(path);
}

} // namespace Ostrel::Host
