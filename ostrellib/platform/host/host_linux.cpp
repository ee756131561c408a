// The parts of the Windows kernel that every other host file leans on: the thread's last-error
// value (GetLastError / SetLastError), the mapping of POSIX errors to Windows error codes, and the
// machine prefix, the folder that stands for the whole emulated Windows machine.

#include "ostrellib/platform/host/host.h"
#include "ostrellib/platform/host/linux.h"
#include "ostrellib/platform/host/winerror.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>

namespace Ostrel::Host {

namespace {
thread_local unsigned long t_lastError = 0;

void makeDirs(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        ::mkdir(part.c_str(), 0777); // an existing folder is fine; the caller's use reports the rest
        if (slash == std::string::npos)
            break;
    }
}
} // namespace

unsigned long lastError() { return t_lastError; }
void setLastError(unsigned long code) { t_lastError = code; }

unsigned long winErrorFromErrno(int error) {
    switch (error) {
    case 0: return ERROR_SUCCESS_CODE;
    case ENOENT: return ERROR_FILE_NOT_FOUND_CODE;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND_CODE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES_CODE;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED_CODE;
    case EBADF: return ERROR_INVALID_HANDLE_CODE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY_CODE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE_CODE;
    case EBUSY: return ERROR_BUSY_CODE;
    case ETXTBSY: return ERROR_SHARING_VIOLATION_CODE;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL_CODE;
    case EEXIST: return ERROR_ALREADY_EXISTS_CODE;
    case EINVAL: return ERROR_INVALID_PARAMETER_CODE;
    case EPIPE: return ERROR_BROKEN_PIPE_CODE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE_CODE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY_CODE;
    case EISDIR: return ERROR_ACCESS_DENIED_CODE; // opening a folder as a file is "access denied" on Windows
    case ETIMEDOUT: return ERROR_TIMEOUT_CODE;
    case ENOTSUP: return ERROR_NOT_SUPPORTED_CODE;
    case EILSEQ: return ERROR_INVALID_NAME_CODE;
    default: return ERROR_INVALID_FUNCTION_CODE;
    }
}

namespace Linux {
unsigned long setLastErrorFromErrno(int error) {
    const unsigned long code = winErrorFromErrno(error);
    setLastError(code);
    return code;
}
} // namespace Linux

std::string prefixRoot() {
    std::string root;
    if (const char* value = std::getenv("OSTREL_PREFIX"); value && *value) {
        root = value;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* entry = ::getpwuid(::geteuid());
            home = entry ? entry->pw_dir : "/tmp";
        }
        root = std::string(home) + "/.ostrel-prefix";
    }
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    struct stat info {};
    if (::stat(root.c_str(), &info) != 0)
        makeDirs(root);
    return root;
}

} // namespace Ostrel::Host
