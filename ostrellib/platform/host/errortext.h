#pragma once

// The system's message table: the English text of each Windows error code the layer reports
// (winerror.h), and of the internet client's codes (12000 to 12175), which the HTTP client of the
// library maps its transport errors to. The internet client is part of the library, so its module
// counts as always loaded.

#include <string>

namespace Ostrel::Host {

// FormatMessageW(FROM_SYSTEM, and FROM_HMODULE of the internet module when internetModule is
// set): the text of the code in English (the neutral language falls back to it), ending in "\r\n"
// as the system's texts do. False, with ERROR_MR_MID_NOT_FOUND (317) as the last error, when no
// table searched has the code.
bool formatSystemMessage(unsigned long code, bool internetModule, std::string& text);

} // namespace Ostrel::Host
