// Stands for the shell's known folders (SHGetKnownFolderPath) and the kernel's GetTempPathW: the
// folders a Windows user profile and machine have, placed on drive C of the machine prefix and made
// on first use (knownfolders.h lists them and the test switch).

#include "ostrellib/platform/host/knownfolders.h"

#include "ostrellib/platform/host/drivepath.h"
#include "ostrellib/platform/host/files.h"
#include "ostrellib/platform/host/host.h"
#include "ostrellib/platform/host/linux.h"
#include "ostrellib/platform/host/winerror.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace Ostrel::Host {

namespace {

struct KnownFolderEntry {
    FolderGuid id;
    const char* name;   // its name for the test switch
    const char* folder; // below C:\, "~" standing for the user's profile folder
};

constexpr KnownFolderEntry kKnownFolders[] = {
    {{0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}}, "LocalAppData", "~\\AppData\\Local"},
    {{0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}}, "RoamingAppData", "~\\AppData\\Roaming"},
    {{0xB4BFCC3A, 0xDB2C, 0x424C, {0xB0, 0x29, 0x7F, 0xE9, 0x9A, 0x87, 0xC6, 0x41}}, "Desktop", "~\\Desktop"},
    {{0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}}, "Documents", "~\\Documents"},
    {{0x5E6C858F, 0x0E22, 0x4760, {0x9A, 0xFE, 0xEA, 0x33, 0x17, 0xB6, 0x71, 0x73}}, "Profile", "~"},
    {{0x62AB5D82, 0xFDC1, 0x4DC3, {0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97}}, "ProgramData", "ProgramData"},
    {{0x905E63B6, 0xC1BF, 0x494E, {0xB2, 0x9C, 0x65, 0xB7, 0x32, 0xD3, 0xD2, 0x1A}}, "ProgramFiles", "Program Files"},
    {{0x6D809377, 0x6AF0, 0x444B, {0x89, 0x57, 0xA3, 0x77, 0x3F, 0x02, 0x20, 0x0E}}, "ProgramFilesX64", "Program Files"},
    {{0xF38BF404, 0x1D43, 0x42F2, {0x93, 0x05, 0x67, 0xDE, 0x0B, 0x28, 0xFC, 0x23}}, "Windows", "Windows"},
};

bool sameGuid(const FolderGuid& a, const FolderGuid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 && std::memcmp(a.data4, b.data4, 8) == 0;
}

// The test switch: true when name is listed in OSTREL_TEST_ABSENT_FOLDERS.
bool reportedAbsent(std::string_view name) { return Linux::switchListsName("OSTREL_TEST_ABSENT_FOLDERS", name); }

std::string loginName() {
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
        *found->pw_name && DrivePath::isSpellableName(found->pw_name))
        return found->pw_name;
    return "User"; // a user without a password entry still gets a profile folder
}

// "C:\" + folder with the profile placeholder replaced; every level is made when missing.
std::string makeFolder(const char* folder) {
    std::string below = folder;
    if (!below.empty() && below[0] == '~')
        below = "Users\\" + loginName() + below.substr(1);
    const std::string path = "C:\\" + below;
    const unsigned long keep = lastError();
    for (size_t separator = path.find('\\', 3);; separator = path.find('\\', separator + 1)) {
        createDirectory(path.substr(0, separator)); // an existing level is fine; a failure shows at use
        if (separator == std::string::npos)
            break;
    }
    setLastError(keep);
    return path;
}

} // namespace

bool getKnownFolderPath(const FolderGuid& id, std::string& path) {
    for (const KnownFolderEntry& entry : kKnownFolders) {
        if (!sameGuid(entry.id, id))
            continue;
        if (reportedAbsent(entry.name)) {
            setLastError(ERROR_FILE_NOT_FOUND_CODE);
            return false;
        }
        path = makeFolder(entry.folder);
        return true;
    }
    setLastError(ERROR_INVALID_PARAMETER_CODE);
    return false;
}

unsigned long getTempPath(unsigned long bufferUnits, std::u16string& text) {
    text.clear();
    if (reportedAbsent("TempPath")) {
        setLastError(ERROR_PATH_NOT_FOUND_CODE);
        return 0;
    }
    std::u16string wide;
    if (!DrivePath::utf8ToUtf16(makeFolder("~\\AppData\\Local\\Temp") + "\\", wide)) {
        setLastError(ERROR_INVALID_NAME_CODE);
        return 0;
    }
    if (wide.size() + 1 > bufferUnits)
        return static_cast<unsigned long>(wide.size() + 1);
    text = wide;
    return static_cast<unsigned long>(wide.size());
}

} // namespace Ostrel::Host
