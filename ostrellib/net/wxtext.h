#pragma once

// Internal to ostrellib/net: texts between String and wxString (through UTF-8).

#include "ostrellib/containers/string.h"

#include <wx/string.h>

namespace Ostrel::Net {

inline wxString toWx(const String& text) { return wxString::FromUTF8(text.toUtf8().get()); }
inline String fromWx(const wxString& text) { return String::fromUtf8(text.utf8_str().data()); }

} // namespace Ostrel::Net
