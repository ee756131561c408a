#pragma once

// The load-time set-up of OstrelLib's globals. One ordered constructor (libinit.cpp) runs the
// steps below when the library is loaded, before any ordinary static initialiser of the library,
// so no initialiser of another file can allocate before the memory reserve exists; the matching
// destructor undoes them in reverse order when the library is unloaded. Code that needs a global
// set up at load adds a step to the table in libinit.cpp instead of relying on a static object.

#include "ostrellib/common/api.h"

namespace Ostrel::Detail {

// Names of the steps that have run, in order, for tests of the load order (null-terminated).
OSTRELLIB_API const char* const* loadStepsRun();

} // namespace Ostrel::Detail
