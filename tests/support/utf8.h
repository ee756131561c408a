#pragma once

// A String or a Path as UTF-8 bytes, for what takes bytes: host file names, logs kept as
// std::string, messages, and the texts of real peers (a program's output, /proc). Strings and Paths
// are compared with each other directly (printers.h shows them in failures).

#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"

#include <string>

namespace Ostrel::Test {

inline std::string utf8(const String& text) { return text.toUtf8().get(); }
// The generic form ("C:/dir/file").
inline std::string utf8(const Io::Path& path) { return utf8(path.genericStr()); }

} // namespace Ostrel::Test
