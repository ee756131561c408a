#pragma once

// A short stack trace of the calling thread as text, for reports such as BadAlloc's.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/string.h"

namespace Ostrel {

// The calling thread's stack, at most 7 frames below this function, one line per frame counting
// down to 0: " <n> <symbol name>  0x<symbol start address>\n". Functions a module does not export
// show as "Unknown symbol" with address 0x0. Empty when fewer than two frames can be captured.
OSTRELLIB_API String getStackTrace();

} // namespace Ostrel
