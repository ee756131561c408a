// Stands for the access-token queries of the Windows security API (CheckTokenMembership with the
// Administrators group, OpenProcessToken and GetTokenInformation for TokenElevation and
// TokenElevationType): the effective user decides, and an installed pkexec stands for the
// consent prompt that can elevate a limited token.

#include "ostrellib/platform/host/security.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace Ostrel::Host {

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

bool findElevationHelper(std::string& path) {
    const char* variable = std::getenv("PATH");
    const std::string_view folders = variable ? variable : "/usr/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string_view::npos)
            end = folders.size();
        const std::string_view folder = folders.substr(start, end - start);
        // only absolute folders: an empty or relative PATH entry would name the working folder
        if (!folder.empty() && folder[0] == '/' && isExecutableFile(std::string(folder) + "/pkexec")) {
            path = std::string(folder) + "/pkexec";
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool isAdministratorsMember(bool& member) {
    member = ::geteuid() == 0;
    return true;
}

bool queryTokenElevation(TokenElevationInfo& info) {
    if (::geteuid() == 0) {
        info.elevated = true;
        info.type = TokenElevationType::Full;
    } else {
        info.elevated = false;
        std::string helper;
        info.type = findElevationHelper(helper) ? TokenElevationType::Limited : TokenElevationType::Default;
    }
    return true;
}

} // namespace Ostrel::Host
