// getStackTrace: the platform layer's stack walker and symbol lookup, written as text. The capture
// itself allocates nothing (the walker is warmed up at load), so the out-of-memory report can use it.

#include "ostrellib/common/stacktrace.h"

#include "ostrellib/containers/stringutils.h"
#include "ostrellib/platform/host/stacktrace.h"

namespace Ostrel {

namespace {

constexpr int kStackTraceFrames = 8;

} // namespace

__attribute__((noinline)) String getStackTrace() {
    void* frames[kStackTraceFrames];
    const int count = Host::captureStackBackTrace(frames, kStackTraceFrames);
    if (count < 2)
        return {};
    String trace;
    for (int i = 1; i < count; ++i) {
        // A return address may lie just past the end of its caller (after a call that does not
        // return); the byte before it is always inside the caller.
        Host::SymbolInfo symbol;
        const bool found = Host::symbolFromAddress(static_cast<const char*>(frames[i]) - 1, symbol);
        trace += String::fromAscii(" ");
        trace += toString(count - 1 - i);
        trace += String::fromAscii(" ");
        trace += String::fromAscii(found && symbol.name[0] ? symbol.name : "Unknown symbol");
        trace += String::fromAscii("  ");
        trace += toHexString(symbol.address, true);
        trace += String::fromAscii("\n");
    }
    return trace;
}

} // namespace Ostrel
