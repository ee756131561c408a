#pragma once

// The set-up of the setup program's command-line mode, which runs unattended: from here on
// assertions, the assertion window, critical error messages and message boxes take the answer of
// a box nobody sees (their text goes to standard error), also when a display is there.

namespace Ostrel {

void enterCommandLineMode();

} // namespace Ostrel
