#pragma once

// The one writer of the setup's console text: help, errors, the command-line logger and the
// command-line user interface all go through it, so that everything reaches standard output and
// standard error as UTF-8 in the order it was written, whatever the locale (a wide stream would stop
// at the first character outside ASCII under LANG=C, and mixing wide and narrow writes on one
// stream loses text). Each call writes its text whole and flushes it.
//
//     ConsoleText::writeError(String(u"Error: ") + message);

#include "ostrellib/containers/string.h"

#include <string_view>

namespace Ostrel::ConsoleText {

void writeOutput(const String& text);
void writeError(const String& text);
// Text that is UTF-8 already (the parser's help listing).
void writeOutputUtf8(std::string_view text);

} // namespace Ostrel::ConsoleText
