/*
 * Turns library paths and web addresses into arguments for the host's shell, and refuses those
 * that do not pass a check first. Paths go through existingHostPath, whose empty string is the
 * failure value its callers test; web addresses go through isWebAddress and are never looked up on
 * disk. No state is kept between calls.
 */
#include "ostrellib/platform/shell.h"

#include "ostrellib/io/hostpath.h"
#include "ostrellib/platform/host/files.h"
#include "ostrellib/platform/host/shell.h"

#include <string>

namespace Ostrel::Utils {

namespace {

// The existing host path the path names; empty when it names nothing.
std::string existingHostPath(const Io::Path& path) {
    if (path.genericStr().isEmpty())
        return {};
    const std::string host = Host::resolvePath(Io::Detail::hostText(path));
    // The attribute query serves only as an existence test, so a file and a folder both pass.
    if (host.empty() || Host::getFileAttributes(host) == Host::INVALID_FILE_ATTRIBUTES_VALUE)
        return {};
    return host;
}

bool openPath(const Io::Path& path) {
    const std::string host = existingHostPath(path);
    return !host.empty() && Host::shellOpen(host);
}

bool isWebAddress(const String& url) {
    const String lower = Io::toLowerCaseCopy(url);
    const bool scheme = lower.getSubstr(0, 7) == String(u"http://") || lower.getSubstr(0, 8) == String(u"https://");
    for (char16_t unit : url)
        if (unit < 0x21 || unit == 0x7F)
            return false; // one argument, one address: no blanks or control characters
    return scheme;
}

// A file:// address of the host path, each byte outside the unreserved set and "/" escaped.
std::string fileUri(const std::string& host) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // The byte must be unsigned: 0xC3 gives the digits 12 and 3, hence "%C3", while a negative
    // char would index outside kHex.
    for (unsigned char c : host) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += char(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

} // namespace

bool openFileUi(const Io::Path& path) { return openPath(path); }

bool openFolderUi(const Io::Path& path) { return openPath(path); }

bool openInBrowser(const String& url) {
    if (!isWebAddress(url))
        return false;
    return Host::shellOpen(Io::Detail::hostText(url));
}

bool openFileInFolder(const Io::Path& path) {
    const std::string host = existingHostPath(path);
    if (host.empty())
        return false;
    if (Host::showItemInFileManager(fileUri(host)))
        return true;
    const size_t slash = host.find_last_of('/');
    // For "/a.txt" the slash is at 0 and the substring would be empty, so the root is named
    // outright; "/home/a.txt" gives "/home".
    return Host::shellOpen(slash == 0 ? std::string("/") : host.substr(0, slash));
}

} // namespace Ostrel::Utils
