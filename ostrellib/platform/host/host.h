#pragma once

// The stand-in for the operating system. Code in ostrellib/platform/host is plain standard C++
// over POSIX and Linux and knows no ostrellib type; everything above it calls these functions,
// which have Windows semantics (the machine prefix, drive letters, Windows error codes).
//
// Choices made beyond ../PLATFORM rules are written into the header of the file that makes them.

#include <string>

namespace Ostrel::Host {

// The folder that holds the emulated Windows machine: $OSTREL_PREFIX, or $HOME/.ostrel-prefix when
// that is unset. Created (with its parents) on first use; the value is read from the environment on
// every call, so a test may point it elsewhere. Never ends with "/".
std::string prefixRoot();

// Windows error code of the calling thread's last failed host call (GetLastError), and setter.
unsigned long lastError();
void setLastError(unsigned long code);

} // namespace Ostrel::Host
