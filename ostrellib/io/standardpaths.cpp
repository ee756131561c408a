/*
 * Finds the standard folders by asking the shell or the system first and the environment second,
 * and hands back either a Path or an error text. The two application data functions share one
 * helper that also normalizes, and the bundle functions share another that builds on
 * programFiles64bit. ostrelData in turn extends userApplicationData. Nothing is cached here, so
 * each call asks again.
 */
#include "ostrellib/io/standardpaths.h"

#include "ostrellib/platform/host/knownfolders.h"
#include "ostrellib/platform/winapi.h"

#include <string>

namespace Ostrel::Io::StandardPaths {

namespace {

const char16_t* const kAppDataError = u"Failed to retrieve path to application data directory.";
const char16_t* const kProgramFilesError = u"Failed to retrieve path to 64-bit program files directory.";

// The variable's text as a Path; empty when it is not set.
Path fromVariable(const char16_t* name) {
    const Optional<String> value = WinApi::getEnvironmentVariable(name);
    return value ? Path(*value) : Path();
}

// The variable is read only when the shell gives no answer, and both sources then pass through the
// same empty check and normalization.
Expected<Path, String> applicationData(const GUID& folder, const char16_t* variable) {
    Path candidate;
    if (const Optional<Path> known = WinApi::getKnownFolder(folder))
        candidate = *known;
    else
        candidate = fromVariable(variable);
    // Tested before normalizing: the empty path means "no path" and has to become an error, not a
    // folder name to resolve.
    if (candidate.genericStr().isEmpty())
        return Unexpected(String(kAppDataError));
    return candidate.normalized();
}

Expected<Path, String> bundle(const char16_t* name) {
    Expected<Path, String> programFiles = programFiles64bit();
    // The error passes through unchanged, so a failed bundle lookup carries the program files
    // message.
    if (!programFiles)
        return programFiles;
    return *programFiles / String(u"Ostrel") / String(name);
}

} // namespace

Expected<Path, String> userApplicationData() { return applicationData(WinApi::FOLDERID_LocalAppData, u"LOCALAPPDATA"); }

Expected<Path, String> systemApplicationData() { return applicationData(WinApi::FOLDERID_ProgramData, u"ProgramData"); }

Expected<Path, String> ostrelData() {
    const Expected<Path, String> folder = userApplicationData();
    // The inner error text is replaced, so the caller reads which folder it asked for.
    if (!folder)
        return Unexpected(String(u"Failed to retrieve path to Ostrel application data directory."));
    // Appended after normalizing, so the last component keeps this spelling even if the folder is
    // stored in another case.
    return *folder / String(u"OstrelRenderer");
}

Expected<Path, String> desktop() {
    // Not const, so that the path can be moved out into the result.
    if (Optional<Path> known = WinApi::getKnownFolder(WinApi::FOLDERID_Desktop))
        return std::move(*known);
    return Unexpected(String(u"Failed to retrieve path to the desktop directory."));
}

Expected<Path, String> programFiles64bit() {
    if (Optional<Path> known = WinApi::getKnownFolder(WinApi::FOLDERID_ProgramFilesX64))
        return std::move(*known);
    Path fromProgramFiles = fromVariable(u"ProgramFiles");
    if (fromProgramFiles.genericStr().isEmpty())
        return Unexpected(String(kProgramFilesError));
    return fromProgramFiles;
}

Expected<Path, String> iesBundle() { return bundle(u"ies"); }

Expected<Path, String> lutBundle() { return bundle(u"lut"); }

Expected<Path, String> materialBundle() { return bundle(u"materials"); }

Expected<Path, String> optixData() { return bundle(u"optix"); }

Expected<Path, String> temporary() {
    constexpr unsigned long kBufferUnits = 261;
    Path candidate;
    std::u16string text;
    // The returned length decides whether text may be used: 0 means failure, and 261 or more means
    // that the buffer was too small.
    const unsigned long length = Host::getTempPath(kBufferUnits, text);
    // a longer path leaves the buffer unfilled and returns the size it needs: the variables answer
    if (length != 0 && length < kBufferUnits && !text.empty()) {
        candidate = Path(String(text.c_str()));
    } else if (Optional<String> temp = WinApi::getEnvironmentVariable(u"TEMP")) {
        candidate = Path(*temp);
    } else {
        candidate = fromVariable(u"TMP");
    }
    if (candidate.genericStr().isEmpty())
        return Unexpected(String(u"Failed to retrieve path to temporary directory."));
    return candidate.normalized();
}

} // namespace Ostrel::Io::StandardPaths
