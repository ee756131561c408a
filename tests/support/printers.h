#pragma once

// How GoogleTest shows the library's texts and paths, so that tests compare them directly:
//
//     EXPECT_EQ(key->path(), u"HKEY_CURRENT_USER\\SOFTWARE");
//     EXPECT_EQ(path.normalized(), Io::Path(u"C:/Windows")); // Paths compare without regard to case
//
// Without these a String is shown as its bare UTF-8 text (cut at a zero unit, control units
// unseen) and a Path as its bytes. gtest finds PrintTo by argument-dependent lookup where the
// comparison is compiled, and every source must see the same printer, so ostrel_testsupport
// force-includes this header into every test source. It only declares, so that it hides no
// missing include of a test.

#include <iosfwd>
#include <type_traits>

namespace Ostrel {

class String;
// u"..." with the units that are not printable ASCII escaped; text beyond ASCII also as UTF-8.
void PrintTo(const String& text, std::ostream* out);
// Types built on String (XmlString) are shown as their text too: gtest's own template would match
// them better than the String overload does.
template <typename T>
    requires std::is_base_of_v<String, T>
void PrintTo(const T& text, std::ostream* out) {
    PrintTo(static_cast<const String&>(text), out);
}

namespace Io {

class Path;
// The generic form, as a String is shown.
void PrintTo(const Path& path, std::ostream* out);

} // namespace Io
} // namespace Ostrel
