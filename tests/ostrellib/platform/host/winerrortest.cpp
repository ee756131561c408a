// The Windows error code that each POSIX error of a failed host call is reported as.

#include "ostrellib/platform/host/winerror.h"

#include <gtest/gtest.h>

#include <cerrno>

// The codes are written as numbers, so that a wrong constant in winerror.h shows too.
TEST(WinErrorFromErrno, EachErrnoGivesItsWindowsCode) {
    struct Row {
        const char* name;
        int error;
        unsigned long code;
    };
    const Row rows[] = {
        {"0", 0, 0}, // ERROR_SUCCESS
        {"ENOENT", ENOENT, 2}, // ERROR_FILE_NOT_FOUND
        {"ENOTDIR", ENOTDIR, 3}, // ERROR_PATH_NOT_FOUND
        {"EMFILE", EMFILE, 4}, // ERROR_TOO_MANY_OPEN_FILES
        {"ENFILE", ENFILE, 4}, // ERROR_TOO_MANY_OPEN_FILES
        {"EACCES", EACCES, 5}, // ERROR_ACCESS_DENIED
        {"EPERM", EPERM, 5}, // ERROR_ACCESS_DENIED
        {"EROFS", EROFS, 5}, // ERROR_ACCESS_DENIED
        {"EISDIR", EISDIR, 5}, // ERROR_ACCESS_DENIED
        {"EBADF", EBADF, 6}, // ERROR_INVALID_HANDLE
        {"ENOMEM", ENOMEM, 8}, // ERROR_NOT_ENOUGH_MEMORY
        {"EXDEV", EXDEV, 17}, // ERROR_NOT_SAME_DEVICE
        {"EBUSY", EBUSY, 170}, // ERROR_BUSY
        {"ETXTBSY", ETXTBSY, 32}, // ERROR_SHARING_VIOLATION
        {"ENOSPC", ENOSPC, 112}, // ERROR_DISK_FULL
        {"EDQUOT", EDQUOT, 112}, // ERROR_DISK_FULL
        {"EFBIG", EFBIG, 112}, // ERROR_DISK_FULL
        {"EEXIST", EEXIST, 183}, // ERROR_ALREADY_EXISTS
        {"EINVAL", EINVAL, 87}, // ERROR_INVALID_PARAMETER
        {"EPIPE", EPIPE, 109}, // ERROR_BROKEN_PIPE
        {"ENAMETOOLONG", ENAMETOOLONG, 206}, // ERROR_FILENAME_EXCED_RANGE
        {"ENOTEMPTY", ENOTEMPTY, 145}, // ERROR_DIR_NOT_EMPTY
        {"ETIMEDOUT", ETIMEDOUT, 1460}, // ERROR_TIMEOUT
        {"ENOTSUP", ENOTSUP, 50}, // ERROR_NOT_SUPPORTED
        {"EOPNOTSUPP", EOPNOTSUPP, 50}, // the same number as ENOTSUP on Linux
        {"EILSEQ", EILSEQ, 123}, // ERROR_INVALID_NAME
        // anything else has no Windows counterpart of its own
        {"EAGAIN", EAGAIN, 1}, // ERROR_INVALID_FUNCTION
        {"EINTR", EINTR, 1}, // ERROR_INVALID_FUNCTION
        {"EIO", EIO, 1}, // ERROR_INVALID_FUNCTION
        {"ELOOP", ELOOP, 1}, // ERROR_INVALID_FUNCTION
        {"ECONNREFUSED", ECONNREFUSED, 1}, // ERROR_INVALID_FUNCTION
        {"negative", -1, 1}, // ERROR_INVALID_FUNCTION
        {"past the last errno", 100000, 1}, // ERROR_INVALID_FUNCTION
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Ostrel::Host::winErrorFromErrno(row.error), row.code);
    }
}
