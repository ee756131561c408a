#pragma once

// Ostrel::showCriticalErrorMessage: the last-resort error report, for errors after which the
// program cannot go on (an exception that escaped a standby thread's call, a processor the library
// cannot run on). It may be called from any thread and needs no event loop.
//
//     showCriticalErrorMessage(u"Error", String::fromUtf8(error.what()));
//
// On this machine it always writes the caption, ": ", the text and a line end to standard error, as
// a message box nobody answers does; on the main thread with the GUI running, and unless the no-user
// switch is set (userpresence.h), it then shows a modal message box (the caption as title, one OK
// button, the error icon) and returns when it is closed.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/string.h"

namespace Ostrel {

OSTRELLIB_API void showCriticalErrorMessage(const String& caption, const String& text);

} // namespace Ostrel
