#pragma once

// The calling thread's stack, and work run on a thread with a stack of a chosen size.

#include <cstddef>

namespace Ostrel::Host {

// Bytes left on the calling thread's stack below the caller's frame (0 when the bounds cannot be
// read). Cheap after the first call on a thread.
size_t remainingStackBytes();

// CreateThread with a stack of stackBytes, then waiting for its end: runs work(context) there and
// returns once it is done. False when no such thread could be created (work did not run). work
// must not throw.
bool runOnThreadWithStack(size_t stackBytes, void (*work)(void*), void* context);

} // namespace Ostrel::Host
