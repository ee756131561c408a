/*
 * Offers Windows-style services in the library's own types: error texts, privilege queries,
 * environment variables, known folders, embedded resources and GUID text. Most functions convert
 * their argument for the host layer, call a host function that reports success and fills an output
 * parameter, and convert the result back, with false or an empty Optional on failure. The GUID
 * conversions are worked out here without the host.
 */
#include "ostrellib/platform/winapi.h"

#include "ostrellib/platform/host/environment.h"
#include "ostrellib/platform/host/errortext.h"
#include "ostrellib/platform/host/host.h"
#include "ostrellib/platform/host/knownfolders.h"
#include "ostrellib/platform/host/resources.h"
#include "ostrellib/platform/host/security.h"

#include <cstdio>
#include <string>

namespace Ostrel::WinApi {

namespace {

std::string utf8Of(const String& text) {
    const String::CharBuffer<char> utf8 = text.toUtf8();
    // The length is passed along, so the copy does not depend on finding a terminator.
    return std::string(utf8.get(), size_t(utf8.getLength()));
}

// The bytes come with a size and perhaps no terminator; the temporary string adds the one that
// c_str needs.
String fromUtf8Bytes(const char* data, size_t size) { return String::fromUtf8(std::string(data, size).c_str()); }

int hexDigit(char16_t unit) {
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return -1;
}

// The value of count hexadecimal digits at text[at]; false when one is not a digit.
template <typename T>
bool readHex(const char16_t* text, int at, int count, T& value) {
    // The value is written only after every digit has passed, so a failure leaves it untouched.
    // "1f" gives 1 * 16 + 15 = 31. The result is narrowed to T, so count must not exceed two
    // digits per byte of T; the caller also ensures that at + count stays inside the text.
    uint64_t result = 0;
    for (int i = 0; i < count; ++i) {
        const int digit = hexDigit(text[at + i]);
        if (digit < 0)
            return false;
        result = result * 16 + uint64_t(digit);
    }
    value = T(result);
    return true;
}

} // namespace

String getErrorMessage(unsigned long code) {
    std::string text;
    // Both ends of the range belong to it; the flag tells the host lookup that the code is an
    // internet error.
    const bool internet = code >= 12000 && code <= 12175;
    if (!Host::formatSystemMessage(code, internet, text))
        return String(u"Error code ") + toString(code);
    String message = String::fromUtf8(text.c_str());
    message.trim();
    return message;
}

String getLastErrorMessage() { return getErrorMessage(Host::lastError()); }

bool hasAdminPrivileges() {
    bool member = false;
    // The query's success and its answer are separate, and a failed query counts as no.
    return Host::isAdministratorsMember(member) && member;
}

bool isUacElevated() {
    Host::TokenElevationInfo info;
    // Both conditions are needed: an elevated token of type Default gives false here.
    return Host::queryTokenElevation(info) && info.elevated && info.type == Host::TokenElevationType::Full;
}

bool canUacElevate() {
    Host::TokenElevationInfo info;
    // Any type but Default means the user has a linked pair of tokens, whether or not this process
    // runs with the elevated one.
    return Host::queryTokenElevation(info) && info.type != Host::TokenElevationType::Default;
}

Optional<String> getEnvironmentVariable(const String& name) {
    std::string value;
    if (!Host::getEnvironmentVariable(utf8Of(name), value))
        return {};
    return String::fromUtf8(value.c_str());
}

Optional<Io::Path> getKnownFolder(const GUID& folderId) {
    Host::FolderGuid id;
    id.data1 = folderId.Data1;
    id.data2 = folderId.Data2;
    id.data3 = folderId.Data3;
    std::memcpy(id.data4, folderId.Data4, sizeof id.data4);
    std::string path;
    // An empty path is refused because the "/" added below would turn it into the root folder.
    if (!Host::getKnownFolderPath(id, path) || path.empty())
        return {};
    return Io::Path(String::fromUtf8(path.c_str()) + String(u"/"));
}

Optional<ArrayView<const uint8_t>> getFileResourceData(HINSTANCE module, const String& name) {
    const unsigned char* data = nullptr;
    size_t size = 0;
    if (!Host::findResource(module, Host::RESOURCE_KIND_FILE, utf8Of(name), data, size))
        return {};
    // The view points at the bytes the host found; nothing is copied and the caller must not free
    // them.
    return ArrayView<const uint8_t>(data, int64_t(size));
}

Optional<String> getStringResource(HINSTANCE module, int id) {
    // Counts a terminator, so at most 2047 UTF-16 units of text are returned.
    constexpr int kBufferUnits = 2048;
    const unsigned char* data = nullptr;
    size_t size = 0;
    // the id is the system's unsigned number
    if (!Host::findResource(module, Host::RESOURCE_KIND_STRING, std::to_string(unsigned(id)), data, size))
        return {};
    String text = fromUtf8Bytes(reinterpret_cast<const char*>(data), size);
    if (text.isEmpty())
        return {};
    if (text.getLength() > kBufferUnits - 1)
        text = text.getSubstr(0, kBufferUnits - 1);
    return text;
}

HINSTANCE Detail::moduleOfAddress(const void* address) {
    return static_cast<HINSTANCE>(const_cast<void*>(Host::moduleFromAddress(address)));
}

String guidToString(const GUID& guid) {
    // 32 digits, 4 dashes and the terminator make 37.
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", unsigned(guid.Data1),
                  unsigned(guid.Data2), unsigned(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2],
                  guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return String::fromAscii(text);
}

Optional<GUID> stringToGuid(const String& text) {
    // The fixed length keeps every index used below inside the text; a GUID in braces has 38 units
    // and is refused.
    if (text.getLength() != 36)
        return {};
    const char16_t* units = text.getData();
    for (int dash : {8, 13, 18, 23})
        if (units[dash] != u'-')
            return {};
    GUID guid {};
    if (!readHex(units, 0, 8, guid.Data1) || !readHex(units, 9, 4, guid.Data2) || !readHex(units, 14, 4, guid.Data3))
        return {};
    for (int i = 0; i < 8; ++i) {
        // Skips the dash at 23: bytes 0 and 1 are read at 19 and 21, bytes 2 to 7 at 24 to 34.
        const int at = i < 2 ? 19 + 2 * i : 24 + 2 * (i - 2);
        if (!readHex(units, at, 2, guid.Data4[i]))
            return {};
    }
    return guid;
}

void startupGdiplus() {}

void shutdownGdiplus() {}

} // namespace Ostrel::WinApi
