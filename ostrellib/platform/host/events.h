#pragma once

// Named events of the kernel, automatic reset, shared by every process of the machine. A failing
// call leaves a Windows error code in lastError().
//
// Each name is a file in $OSTREL_PREFIX/ipc/: "event-" and the name with every UTF-16 unit other
// than an ASCII letter, digit, "-" or "_" written as "%" and four hexadecimal digits, so names are
// compared exactly (as Windows compares them) and "/", ".." or any other unit stays inside the
// folder. The file holds the event's state, mapped by every holder.
// - Lifetime: a holder keeps a shared lock (flock) on the file; the last one to close it removes
//   it. A file that nobody holds a lock on (its holders were killed) counts as absent and is
//   replaced, so an event lives exactly as long as a process holds it, as on Windows.
// - State: a process-shared robust mutex (so a holder killed inside it blocks nobody) guards the
//   signalled flag and a table of waiters. A set releases one waiter that is still alive, or leaves
//   the event signalled when none waits; a wait takes the signal. Waiters sleep on a futex in the
//   file. Up to 256 waiters have a place in the table; more wait by looking every few milliseconds.

#include <cstdint>
#include <string_view>

namespace Ostrel::Host {

struct EventObject;

// CreateEventW(no security, automatic reset, not signalled, name): opens the event of that name or
// makes it; alreadyExisted tells which (GetLastError() == ERROR_ALREADY_EXISTS). Null on failure.
EventObject* createEvent(std::u16string_view name, bool& alreadyExisted);

// CloseHandle.
void closeEvent(EventObject* event);

// SetEvent.
bool setEvent(EventObject* event);

// WaitForSingleObject: true when the event was signalled within milliseconds (a negative count
// waits without limit; 0 only looks).
bool waitForEvent(EventObject* event, int64_t milliseconds);

} // namespace Ostrel::Host
