// Stands for the Windows stack walker (CaptureStackBackTrace) and the debug-help symbol handler
// (SymInitialize, SymFromAddr). glibc's backtrace captures the return addresses; dladdr names the
// symbol that contains each one, which only works for symbols in a module's dynamic symbol table
// (exported ones), and abi::__cxa_demangle turns the name into C++ text. No initialisation is
// needed, so the symbol handler's start-up has no counterpart here.

#include "ostrellib/platform/host/stacktrace.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

namespace Ostrel::Host {

__attribute__((noinline)) int captureStackBackTrace(void** frames, int maxFrames) {
    if (maxFrames <= 0)
        return 0;
    // Frames before the caller's are dropped: this function's own, and any that a sanitizer's
    // wrapper of backtrace adds. The caller's frame is the one holding this call's return address.
    constexpr int kExtra = 4;
    void* raw[64 + kExtra];
    const int wanted = (maxFrames > 64 ? 64 : maxFrames) + kExtra;
    const int got = ::backtrace(raw, wanted);
    const void* const caller = __builtin_return_address(0);
    int first = 0;
    while (first < got && first < kExtra && raw[first] != caller)
        ++first;
    if (first == got || raw[first] != caller)
        first = 1;
    int count = 0;
    for (int i = first; i < got && count < maxFrames; ++i)
        frames[count++] = raw[i];
    return count;
}

bool symbolFromAddress(const void* address, SymbolInfo& symbol) {
    symbol.name[0] = 0;
    symbol.address = 0;
    Dl_info info {};
    if (::dladdr(address, &info) == 0 || !info.dli_sname || !*info.dli_sname)
        return false;
    int status = -1;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    const char* name = status == 0 && demangled ? demangled : info.dli_sname;
    std::strncpy(symbol.name, name, sizeof symbol.name - 1);
    symbol.name[sizeof symbol.name - 1] = 0;
    std::free(demangled);
    symbol.address = reinterpret_cast<uintptr_t>(info.dli_saddr);
    return true;
}

void warmUpStackWalker() {
    void* frames[2];
    ::backtrace(frames, 2);
}

} // namespace Ostrel::Host
