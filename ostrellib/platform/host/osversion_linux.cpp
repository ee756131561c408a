// Stands for IsWow64Process (uname) and VerifyVersionInfoW (the version the emulated machine keeps in
// its registry); osversion.h gives the rules.

#include "ostrellib/platform/host/osversion.h"

#include "ostrellib/platform/host/linux.h"
#include "ostrellib/platform/host/regstore.h"

#include <cstring>
#include <string>
#include <sys/utsname.h>
#include <tuple>

namespace Ostrel::Host {

namespace {

constexpr char16_t kCurrentVersionKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

bool readNumber(Registry::KeyHandle key, std::u16string_view name, uint32_t& number) {
    uint32_t type = 0;
    uint32_t size = sizeof number;
    uint32_t value = 0;
    if (Registry::getValue(key, u"", name, Registry::RRF_RT_REG_DWORD, &type, reinterpret_cast<uint8_t*>(&value),
                           &size) != 0)
        return false;
    number = value;
    return true;
}

bool readText(Registry::KeyHandle key, std::u16string_view name, std::u16string& text) {
    uint32_t type = 0;
    uint32_t size = 0;
    if (Registry::getValue(key, u"", name, Registry::RRF_RT_REG_SZ, &type, nullptr, &size) != 0 || size < 2)
        return false;
    std::u16string buffer(size / 2, u'\0');
    if (Registry::getValue(key, u"", name, Registry::RRF_RT_REG_SZ, &type, reinterpret_cast<uint8_t*>(buffer.data()),
                           &size) != 0)
        return false;
    buffer.resize(size / 2);
    while (!buffer.empty() && buffer.back() == u'\0')
        buffer.pop_back();
    text = buffer;
    return true;
}

// The decimal number at the start of text from at on; false when there is none or it is too long.
bool parseNumber(const std::u16string& text, size_t& at, uint32_t& number) {
    const size_t start = at;
    number = 0;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9' && at - start < 9)
        number = number * 10 + uint32_t(text[at++] - u'0');
    return at > start && (at >= text.size() || text[at] < u'0' || text[at] > u'9');
}

struct MachineVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t servicePack = 0;
};

bool readMachineVersion(MachineVersion& version) {
    Registry::KeyHandle key = 0;
    if (Registry::openKey(Registry::HKEY_LOCAL_MACHINE, kCurrentVersionKey, Registry::KEY_QUERY_VALUE, &key) != 0)
        return false;
    bool known = readNumber(key, u"CurrentMajorVersionNumber", version.major) &&
                 readNumber(key, u"CurrentMinorVersionNumber", version.minor);
    std::u16string text;
    if (!known && readText(key, u"CurrentVersion", text)) {
        size_t at = 0;
        known = parseNumber(text, at, version.major) && at < text.size() && text[at] == u'.' &&
                parseNumber(text, ++at, version.minor) && at == text.size();
    }
    version.servicePack = 0;
    if (known && readText(key, u"CSDVersion", text)) {
        size_t at = text.find_last_not_of(u"0123456789");
        at = at == std::u16string::npos ? 0 : at + 1;
        uint32_t number = 0;
        if (at < text.size() && parseNumber(text, at, number))
            version.servicePack = number;
    }
    Registry::closeKey(key);
    return known;
}

} // namespace

bool isWow64Process(bool& wow64) {
    wow64 = false;
    if constexpr (sizeof(void*) >= 8)
        return true;
    utsname names {};
    if (::uname(&names) != 0) {
        Linux::setLastErrorFromErrno();
        return false;
    }
    wow64 = std::strcmp(names.machine, "x86_64") == 0;
    return true;
}

bool isVersionAtLeast(uint32_t major, uint32_t minor, uint32_t servicePack) {
    MachineVersion version;
    if (!readMachineVersion(version))
        return false;
    return std::tie(version.major, version.minor, version.servicePack) >= std::tie(major, minor, servicePack);
}

} // namespace Ostrel::Host
