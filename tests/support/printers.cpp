#include "tests/support/printers.h"

#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace Ostrel {

void PrintTo(const String& text, std::ostream* out) {
    *out << testing::PrintToString(std::u16string(text.begin(), text.end()));
    // gtest escapes every unit beyond ASCII; show such text readably too, as it does for UTF-8.
    if (std::any_of(text.begin(), text.end(), [](char16_t unit) { return unit >= 0x80; }))
        *out << "\n    As Text: \"" << text.toUtf8().get() << "\"";
}

namespace Io {

void PrintTo(const Path& path, std::ostream* out) { Ostrel::PrintTo(path.genericStr(), out); }

} // namespace Io
} // namespace Ostrel
