#include "ostrellib/platform/hostapplications.h"

#include "ostrellib/containers/string.h"
#include "ostrellib/platform/registry.h"

namespace Ostrel::WinApi {

namespace {

// A missing key or value, or one that is not text, passes on to the next candidate.
Optional<Io::Path> readFolder(const String& key, const char16_t* value) {
    if (Optional<String> text = Registry::getStringValue(key, String(value)))
        return Io::Path(*text);
    return {};
}

} // namespace

Optional<Io::Path> maxInstallPath(int year) {
    // English (United States), French, German, Japanese, Korean and Chinese (Simplified) releases
    static const String suffixes[] = {
        String(), String(u"/MAX-1:409"), String(u"/MAX-1:40C"), String(u"/MAX-1:407"),
        String(u"/MAX-1:411"), String(u"/MAX-1:412"), String(u"/MAX-1:804"),
    };
    // in 64 bits: the subtraction must not overflow for the smallest years
    const String release = toString(static_cast<long long>(year) - 1998) + String(u".0");
    const String max = String(u"HKEY_LOCAL_MACHINE/SOFTWARE/Autodesk/3dsMax/") + release;
    const String design = String(u"HKEY_LOCAL_MACHINE/SOFTWARE/Autodesk/3dsMaxDesign/") + release;
    for (const String& suffix : suffixes) {
        if (Optional<Io::Path> folder = readFolder(max + suffix, u"Installdir"))
            return folder;
        if (Optional<Io::Path> folder = readFolder(design + suffix, u"Installdir"))
            return folder;
    }
    return {};
}

Optional<Io::Path> backburnerInstallPath(int version) {
    const String release = toString(version) + String(u".0");
    if (Optional<Io::Path> folder =
            readFolder(String(u"HKEY_LOCAL_MACHINE/SOFTWARE/Wow6432Node/Autodesk/backburner/") + release, u"InstallDir"))
        return folder;
    return readFolder(String(u"HKEY_LOCAL_MACHINE/SOFTWARE/Autodesk/backburner/") + release, u"InstallDir");
}

} // namespace Ostrel::WinApi
