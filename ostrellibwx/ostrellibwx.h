#pragma once

// Ostrel::LibWx: starts and stops the wxWidgets runtime for the programs that use the widget
// library. Both calls are counted, so that a program and the libraries it loads may each start it;
// only the first startup and the last shutdown do the work. Main thread only.
//
//     LibWx::startup(LibWx::ApplicationType(1));
//     ...
//     LibWx::shutdown();
//
// GTK starts only when a display answers. Without one, startup brings up wxWidgets' base and its
// sockets only, writes nothing and still returns true, so a program's command-line mode needs no X
// server; windows, dialogs and message boxes then take the answer of a box nobody sees.
//
// With the GUI, from the first startup to the last shutdown, GTK's main loop also watches the main
// thread's message queue, so calls queued with Utils::executeInMainThread run inside runEventLoop,
// inside a modal dialog's loop and inside processAllPendingEvents; and a timer runs the idle
// handlers every 2000 ms, also when no event arrives.

#include "ostrellibwx/api.h"

#include <cstdint>

namespace Ostrel::LibWx {

// 0 and 1 run the application object's on-init work, 2 does not; other values are a STOP error
// (after wxWidgets was initialised; the start stays counted).
enum ApplicationType : int32_t {};

// Always true when it returns.
OSTRELLIBWX_API bool startup(ApplicationType type);
// A shutdown without a startup still standing changes nothing but writes a debug line.
OSTRELLIBWX_API void shutdown();

// The loop functions need a completed startup.
// Runs the GUI's main loop until stopEventLoop; its exit code. Without the GUI 1 at once.
OSTRELLIBWX_API int runEventLoop();
OSTRELLIBWX_API void stopEventLoop();
// The application object's pending events.
OSTRELLIBWX_API void processWxWidgetsPendingEvents();
// The pending events, then whatever waits in the main thread's message queue and GTK's main loop,
// until nothing does; also ends after a bounded number of turns, as an idle handler that always
// asks for more keeps GTK's loop busy.
OSTRELLIBWX_API void processAllPendingEvents();

} // namespace Ostrel::LibWx

namespace Ostrel::Detail {

// For tests: the start-up count; whether the idle timer and the watch of the main thread's
// message queue exist.
OSTRELLIBWX_API int libWxStartupCount();
OSTRELLIBWX_API bool libWxIdleTimerRunning();
OSTRELLIBWX_API bool libWxQueueWatched();

} // namespace Ostrel::Detail
