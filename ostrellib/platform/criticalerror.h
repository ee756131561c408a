#pragma once

// Ostrel::showCriticalErrorMessage: the last-resort error report, for errors after which the
// program cannot go on (an exception that escaped a standby thread's call, a processor the library
// cannot run on). It may be called from any thread and needs no event loop.
//
//     showCriticalErrorMessage(u"Error", String::fromUtf8(error.what()));
//
// On this machine it writes the caption, ": ", the text and a line end to standard error, as a
// message box nobody answers does, and returns.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/string.h"

namespace Ostrel {

OSTRELLIB_API void showCriticalErrorMessage(const String& caption, const String& text);

} // namespace Ostrel
