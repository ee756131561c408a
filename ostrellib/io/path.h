#pragma once

// Path: a file or folder name, held as one String in generic form ("/" separators, whatever the
// caller typed), so that paths join, compare and split without caring for the Windows separator.
// The Windows form (backslashes) is made only when a path is handed to the system.
//
//     Path config = standardFolder / u"settings" / u"renderer.xml";
//     if (config.extension() == String(u"xml")) { ... }
//
// Nothing but backslashes is normalised on construction: repeated separators, a trailing "/", "."
// and "..", case and a leading "//?/" all stay. The empty path means "no path".
//
// Comparison and ordering ignore case through the one fixed case map of the platform (never the
// process's locale, which a GUI library may change at start-up), so Paths can key ordered
// containers for the life of the program.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/string.h"

#include <cstdint>
#include <tuple>

namespace Ostrel::Io {

class OSTRELLIB_API Path {
public:
    enum SplitFlag : uint32_t {
        // Leave the extension and its dot out of a file name.
        NO_EXTENSION = 1,
    };

    // One backslash, the Windows separator.
    static const wchar_t* const NATIVE_SEPARATOR;

    Path() = default;
    Path(String&& text);
    Path(const String& text);

    // Equal lengths and every unit equal without regard to case.
    bool operator==(const Path& other) const;
    // Case-folded texts compared unit by unit as unsigned numbers; a prefix is the lesser.
    bool operator<(const Path& other) const;

    // Appends right after one "/" (none when this path is empty or already ends in "/"); an empty
    // right changes nothing. No separator is ever removed ("a/" / "/b" is "a//b").
    Path& operator/=(const Path& right);
    Path& operator/=(const String& right);
    Path operator/(const Path& right) const;
    Path operator/(const String& right) const;

    void clear();

    String genericStr() const;
    String nativeStr() const;
    // The Windows form as a terminated wide text (size 0 for the empty path).
    String::CharBuffer<wchar_t> platformStr() const;

    // The last component: empty after a trailing "/" and for a bare server name ("//server").
    String fileName(Flags<SplitFlag> flags = {}) const;
    // What follows the last dot of the last component; empty for ".cfg", "a." and "a.b/c".
    String extension() const;
    // (parentDirectory(), fileName(flags), extension()).
    std::tuple<Path, String, String> split(Flags<SplitFlag> flags = {}) const;
    // The folder part without its trailing separator; "/" for "/x", "//server" for "//server/share".
    Path parentDirectory() const;

    // A path beginning with "/" (so also "//server/share") or whose second unit is ":".
    bool isAbsolute() const;

    // The name of an existing file or folder as the file system spells it (links resolved, each
    // component in its stored case, "//?/" kept when this path has it); otherwise the lexical
    // normal form: "." and ".." resolved on the text without climbing above the root, repeated
    // separators collapsed, and a lone "/" root replaced by the working folder's root.
    Path normalized() const;

    // This path relative to the folder of base ("C:/a/b/c.txt" relative to "C:/a/d/e.txt" is
    // "../b/c.txt"; a base ending in "/" is itself the folder). Unchanged when either path is
    // relative or they share no root.
    Path getRelativeTo(const Path& base) const;

private:
    String m_text;
};

// path with its extension replaced (an empty extension removes it); the extension has no dot.
OSTRELLIB_API Path changeExtension(const Path& path, const String& extension);

// A copy lowered through the platform's fixed case map.
OSTRELLIB_API String toLowerCaseCopy(const String& text);
OSTRELLIB_API String toLowerCaseCopy(const Path& path);

} // namespace Ostrel::Io
