#pragma once

// Internal to ostrellib/io: the text a Path is handed to the platform layer as (UTF-8 of the generic
// form; the layer reads either separator).

#include "ostrellib/io/path.h"

#include <string>

namespace Ostrel::Io::Detail {

inline std::string hostText(const String& text) {
    for (char16_t unit : text)
        if (unit == 0)
            return std::string(1, '\0'); // a name with a zero unit names nothing (never a shorter name)
    const String::CharBuffer<char> utf8 = text.toUtf8();
    return std::string(utf8.get(), size_t(utf8.getLength()));
}

inline std::string hostText(const Path& path) { return hostText(path.genericStr()); }

} // namespace Ostrel::Io::Detail
