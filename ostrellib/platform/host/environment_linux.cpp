// Stands for GetEnvironmentVariableW: the process environment (environ), looked up by name without
// regard to case, as the Windows environment block is.

#include "ostrellib/platform/host/environment.h"

#include "ostrellib/platform/host/casefold.h"
#include "ostrellib/platform/host/drivepath.h"
#include "ostrellib/platform/host/host.h"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace Ostrel::Host {

namespace {
constexpr unsigned long ERROR_ENVVAR_NOT_FOUND_VALUE = 203;

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() == b.size() && a == b)
        return true;
    std::u16string wideA, wideB;
    if (!DrivePath::utf8ToUtf16(a, wideA) || !DrivePath::utf8ToUtf16(b, wideB))
        return false;
    return equalFolded(wideA, wideB);
}
} // namespace

bool getEnvironmentVariable(std::string_view name, std::string& value) {
    if (name.empty() || name.find('=') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        setLastError(ERROR_ENVVAR_NOT_FOUND_VALUE);
        return false;
    }
    const std::string key(name);
    if (const char* exact = std::getenv(key.c_str())) {
        value = exact;
        return true;
    }
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (!equals || equals == *entry)
            continue; // Windows keeps "=C:"-style entries; they never match a name
        if (sameName(std::string_view(*entry, size_t(equals - *entry)), name)) {
            value = equals + 1;
            return true;
        }
    }
    setLastError(ERROR_ENVVAR_NOT_FOUND_VALUE);
    return false;
}

} // namespace Ostrel::Host
