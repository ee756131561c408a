#pragma once

// Text between the core library's strings and wxWidgets' (both ways through UTF-8).

#include "ostrellib/containers/string.h"

#include <wx/string.h>

namespace Ostrel::Wizard {

inline wxString toWx(const String& text) {
    return text.isEmpty() ? wxString() : wxString::FromUTF8(text.toUtf8().get());
}

inline String fromWx(const wxString& text) { return String::fromUtf8(text.utf8_str().data()); }

} // namespace Ostrel::Wizard
