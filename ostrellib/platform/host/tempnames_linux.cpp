// Stands for the kernel's GetTempFileNameW: a free name made of hexadecimal digits in a folder of
// the machine (or a native folder), the file created empty with O_CREAT | O_EXCL so that the name
// is the caller's alone.

#include "ostrellib/platform/host/tempnames.h"

#include "ostrellib/platform/host/drivepath.h"
#include "ostrellib/platform/host/files.h"
#include "ostrellib/platform/host/host.h"
#include "ostrellib/platform/host/linux.h"
#include "ostrellib/platform/host/winerror.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ostrel::Host {

namespace {

constexpr unsigned long ERROR_DIRECTORY_VALUE = 267;
constexpr size_t kMaxPathUnits = 260; // MAX_PATH, the terminator included

unsigned randomStart() {
    uint16_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != sizeof value)
        value = uint16_t(::getpid() * 40503u + unsigned(::time(nullptr)));
    return value;
}

std::string nameFor(std::string_view folder, std::string_view prefix, unsigned number) {
    std::string text(folder);
    if (!text.empty() && text.back() != '\\' && text.back() != '/')
        text += '\\';
    text += prefix.substr(0, 3);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%X", number & 0xFFFFu);
    text += digits;
    text += ".tmp";
    return text;
}

bool fitsMaxPath(const std::string& text) {
    std::u16string wide;
    return DrivePath::utf8ToUtf16(text, wide) && wide.size() + 1 <= kMaxPathUnits;
}

} // namespace

unsigned getTempFileName(std::string_view folder, std::string_view prefix, unsigned unique, std::string& result) {
    if (unique != 0) {
        const std::string text = nameFor(folder, prefix, unique);
        if (!fitsMaxPath(text)) {
            setLastError(ERROR_FILENAME_EXCED_RANGE_CODE);
            return 0;
        }
        result = text;
        return unique & 0xFFFFu;
    }
    if (!fitsMaxPath(nameFor(folder, prefix, 0xFFFF))) {
        setLastError(ERROR_FILENAME_EXCED_RANGE_CODE);
        return 0;
    }
    const uint32_t attributes = getFileAttributes(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES_VALUE || !(attributes & FILE_ATTRIBUTE_DIRECTORY_BIT)) {
        setLastError(ERROR_DIRECTORY_VALUE);
        return 0;
    }
    const unsigned start = randomStart();
    for (unsigned step = 0; step < 0x10000u; ++step) {
        unsigned number = (start + step) & 0xFFFFu;
        if (number == 0)
            continue; // 0 asks for a number; it never names a file
        const std::string text = nameFor(folder, prefix, number);
        // a name present in another case is taken on a Windows file system too
        if (getFileAttributes(text) != INVALID_FILE_ATTRIBUTES_VALUE)
            continue;
        const std::string host = resolvePath(text);
        if (host.empty())
            return 0;
        const Linux::Fd file(Linux::retryOnEintr(
            [&] { return ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666); }));
        if (file.valid()) {
            result = text;
            return number;
        }
        if (errno == EEXIST)
            continue; // another caller took it between the check and the creation
        Linux::setLastErrorFromErrno();
        return 0;
    }
    setLastError(ERROR_FILE_EXISTS_CODE);
    return 0;
}

} // namespace Ostrel::Host
