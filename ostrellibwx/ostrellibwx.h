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

#include "ostrellibwx/api.h"

#include <cstdint>

namespace Ostrel::LibWx {

// 0 and 1 run the application object's on-init work, 2 does not; other values are a STOP error
// (after wxWidgets was initialised; the start stays counted).
enum ApplicationType : int32_t {};

// Always true when it returns.
OSTRELLIBWX_API bool startup(ApplicationType type);
OSTRELLIBWX_API void shutdown();

} // namespace Ostrel::LibWx

namespace Ostrel::Detail {

// The start-up count, for tests.
OSTRELLIBWX_API int libWxStartupCount();

} // namespace Ostrel::Detail
