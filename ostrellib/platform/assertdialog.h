#pragma once

// Internal: the assertion window of common/assert.cpp, a wxWidgets dialog on the main thread.

#include "ostrellib/containers/string.h"

namespace Ostrel::Detail {

// Shows the report and answers whether this assertion is to be ignored from now on ("Dismiss+
// Ignore this", or the message box that stands in while no class is registered). When nobody
// answers, the report goes to standard error and the answer is Dismiss.
bool showAssertWindow(const String& report);

// "Dismiss+Ignore all" (common/assert.cpp keeps the flag).
void setIgnoreAllAsserts();

// The support address the window names and its text opens.
extern const char16_t* const kAssertSupportLink;

} // namespace Ostrel::Detail
