#pragma once

// The console: text colours of standard output, and the console of a program built for the GUI
// (attaching to the parent's, allocating one, asking whether standard output exists).
//
//     Console::setColor(Console::Color::RED);
//     std::printf("Installation failed\n");
//     Console::setColor(Console::Color::DEFAULT);
//
// On this machine (host/console.h) the console is the standard descriptors the process inherited.
// Colours are ANSI sequences (reset for DEFAULT, bright green 92, bright yellow 93, bright red 91),
// written only when standard output is a terminal, through the C stream so that they stay in order
// with text written through the C and C++ streams; a pipe or file gets none, as on Windows.

#include "ostrellib/common/api.h"

#include <cstdint>

namespace Ostrel::Console {

enum class Color : uint32_t {
    DEFAULT = 0, // light grey, the console's own
    GREEN = 1,
    YELLOW = 2,
    RED = 3,
};

// Text written to standard output from now on has the colour. Any other value is a STOP error.
OSTRELLIB_API void setColor(Color color);

// AttachConsole(ATTACH_PARENT_PROCESS) with the standard streams made ready again: true when
// standard output or standard error is open, which stay as they are (redirections keep working).
OSTRELLIB_API bool attachParentConsole();

// AllocConsole with the standard streams made ready again: opens the controlling terminal on the
// closed ones of standard input, output and error. False when the process has no terminal; those
// descriptors then get /dev/null, so that no file opened later becomes standard output.
OSTRELLIB_API bool allocateConsole();

// GetStdHandle(STD_OUTPUT_HANDLE) gives a handle: standard output is open.
OSTRELLIB_API bool hasStandardOutput();

} // namespace Ostrel::Console
