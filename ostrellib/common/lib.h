#pragma once

// Ostrel::Lib: the started state of the library. A program calls startup before it uses the
// main-thread dispatch, the assertion dialog or the scheduler, and shutdown before it ends; both
// are counted, so the widget library and the program may each call them.
//
//     Lib::startup();
//     ...                       // windows, main-thread calls, assertions with their dialog
//     Lib::shutdown();
//
// The count changes atomically; the work itself is not locked: the first startup and the last
// shutdown belong on the main thread, before other threads use the library and after they stopped.
// An unbalanced shutdown only counts (and writes a debug line); the next startup then brings the
// count back to 0 and does nothing either.

#include "ostrellib/common/api.h"

namespace Ostrel::Lib {

// Always true. The call that finds the count at 0 creates the hidden main-thread window, starts
// GDI+, registers the assertion dialog's class and creates the global task scheduler.
OSTRELLIB_API bool startup();
// The call that brings the count from 1 to 0 releases the translation table, destroys the global
// task scheduler, stops GDI+, unregisters the assertion dialog's class and destroys the hidden
// window, in that order.
OSTRELLIB_API void shutdown();

// Dispatches one waiting message of the calling thread's queue or, on the main thread with the GUI
// running, one pending event of the GUI's main loop, and answers true; false at once when nothing
// waits. Never waits. The argument is not used.
OSTRELLIB_API bool runSingleEventLoopIteration(bool unused = false);

} // namespace Ostrel::Lib

namespace Ostrel::Detail {

// For tests of the order: the steps the last working startup and the last working shutdown ran
// (null-terminated).
OSTRELLIB_API const char* const* startupStepsRun();
OSTRELLIB_API const char* const* shutdownStepsRun();
// The start-up count.
OSTRELLIB_API int startupCount();

} // namespace Ostrel::Detail
