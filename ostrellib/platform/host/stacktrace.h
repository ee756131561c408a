#pragma once

// The stack walker and symbol lookup (CaptureStackBackTrace and the debug-help symbol handler).

#include <cstdint>

namespace Ostrel::Host {

// Captures at most maxFrames return addresses of the calling thread into frames; frame 0 is the
// function that called captureStackBackTrace. Answers the number captured. Allocates nothing
// (the walker is warmed up when the library loads).
int captureStackBackTrace(void** frames, int maxFrames);

// SymFromAddr with room for 255 name characters: the demangled name of the exported symbol that
// contains address, cut to 255 bytes, and its start address. False, with an empty name and address
// 0, when no exported symbol contains it (functions a module does not export have no name here).
struct SymbolInfo {
    char name[256];
    uint64_t address;
};
bool symbolFromAddress(const void* address, SymbolInfo& symbol);

// glibc's first backtrace call loads the unwinder and allocates; the library calls this at load
// so that no later capture does.
void warmUpStackWalker();

} // namespace Ostrel::Host
