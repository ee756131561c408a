#pragma once

// The Windows path rules of the emulated machine, as pure text functions (no system call): how a
// Windows path names a host path under the machine prefix, how a host path that the system hands
// back is spelled in drive form again, and the name rules Win32 applies to every component.
//
// Forms (either separator is accepted; "\" is read as "/"):
//   "X:/rest", "x:\rest", "X:rest", "X:"  ->  $PREFIX/drive_x/rest  (lower-case letter)
//   "//server/share/rest"                  ->  $PREFIX/unc/server/share/rest
//   "//", "//server", "//server/"          ->  a network level without a share (no host folder)
//   "//?/X:/rest", "//?/UNC/server/share"  ->  as above; the long-path prefix turns the name rules off
//   "/rest"                                ->  the native path /rest, used as it is
//   "rest" (relative)                      ->  the working folder joined with rest
// Choices beyond the rules of host/host.h:
//   - "." and ".." are resolved on the text, as Win32 does before it reaches the file system, and a
//     path never climbs above its root ("C:/../x" is "C:/x", "//s/h/.." is "//s/h"), so no spelling
//     of a drive path leaves its drive folder. Under "//?/" a "." or ".." component is an invalid name.
//   - Trailing dots and blanks of every other component are dropped (Win32 ignores them: "a. " is
//     "a"); a component made only of them disappears. Not under "//?/".
//   - A component holding a control character or one of < > : " | ? * is an invalid name
//     (ERROR_INVALID_NAME), and so is text that is not UTF-8.
//   - "X:rel" is taken as "X:/rel" (there is one working folder, not one per drive).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Ostrel::Host::DrivePath {

enum class Form {
    Native,    // a host path outside the drive and network folders (or inside them, spelled natively)
    Drive,     // X:/...
    Unc,       // //server/share/...
    UncServer, // "//", "//server": a network level that no folder stands for
    Invalid,   // not a name Windows accepts
};

struct Mapped {
    Form form = Form::Invalid;
    // Absolute host path, lexically normal, without a trailing "/" (except the root "/").
    std::string hostPath;
    // Length of the leading part of hostPath below which names are looked up without regard to
    // case ("$PREFIX/drive_c", "$PREFIX/unc"); std::string::npos when the path lies outside them.
    size_t caseInsensitiveFrom = std::string::npos;
    // True when the path names a drive root or a network share itself ("C:/", "//s/h").
    bool isRoot = false;
    char drive = 0;          // lower-case letter of the Drive form
    bool longPrefix = false; // the text started with "//?/"
};

// Maps a Windows path. prefix is the machine folder (no trailing "/"), workingFolder the absolute
// host path that relative paths are joined to.
Mapped toHost(std::string_view path, std::string_view prefix, std::string_view workingFolder);

// Spells a host path in drive form ("X:/...", "//server/share/...") when it lies under the drive or
// network folders of one of the prefix spellings given (the prefix as set and its real path);
// otherwise returns it unchanged. A drive root is "X:/".
std::string fromHost(std::string_view hostPath, const std::vector<std::string>& prefixes);

// A name with the trailing dots and blanks that Win32 ignores removed ("." and ".." stay).
std::string stripTrailingDotsAndBlanks(std::string_view name);

// True when a host file name can be spelled as a Windows name: UTF-8, no control character, none of
// \ < > : " | ? *, and no trailing dot or blank (which a Windows path could not reach). Listings
// leave other names out.
bool isSpellableName(std::string_view name);

// Index of the name a case-insensitive lookup of `wanted` takes among `names`: the exact spelling
// when present, else the smallest (byte order) of those equal without regard to case; -1 for none.
long pickName(std::string_view wanted, const std::vector<std::string>& names);

// The Windows wildcard match of a file name ("*" any run, "?" one character), without regard to
// case. "*.*" matches every name, as on Windows.
bool matchesWildcard(std::string_view pattern, std::string_view name);

// True when the text holds "*" or "?".
bool hasWildcard(std::string_view text);

// UTF-8 to UTF-16; false (and out unspecified) when the text is not UTF-8.
bool utf8ToUtf16(std::string_view text, std::u16string& out);

// The key an NTFS-like listing orders a name by: its UTF-16 units, case-folded. Names with equal
// keys are ordered by their bytes.
std::u16string listingKey(std::string_view name);
// The listing order itself: by listingKey, then by bytes.
bool listingLess(std::string_view a, std::string_view b);

} // namespace Ostrel::Host::DrivePath
