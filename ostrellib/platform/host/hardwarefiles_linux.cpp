// The hardware files of the machine, or of the machine a test presents (hardwarefiles.h).

#include "ostrellib/platform/host/hardwarefiles.h"

#include <cstdlib>
#include <cstring>

namespace Ostrel::Host {

namespace {

// The folder the hardware files lie under ("" for the real machine).
const char* sysroot(std::string_view path) {
    // a process's own files describe the running process, which no test can present
    if (path.compare(0, 6, "/proc/") == 0) {
        const std::string_view rest = path.substr(6);
        if (rest.compare(0, 4, "self") == 0 || rest.compare(0, 11, "thread-self") == 0 ||
            (!rest.empty() && rest[0] >= '0' && rest[0] <= '9'))
            return "";
    }
    const char* root = std::getenv("OSTREL_TEST_SYSROOT");
    return root && *root ? root : "";
}

} // namespace

bool hardwareFilePath(const char* path, char* buffer, size_t size) {
    const char* root = sysroot(path);
    const size_t rootLength = std::strlen(root);
    const size_t pathLength = std::strlen(path);
    if (rootLength + pathLength + 1 > size)
        return false;
    std::memcpy(buffer, root, rootLength);
    std::memcpy(buffer + rootLength, path, pathLength + 1);
    return true;
}

std::string hardwareFilePath(std::string_view path) { return std::string(sysroot(path)) + std::string(path); }

} // namespace Ostrel::Host
