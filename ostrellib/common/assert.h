#pragma once

// Assertions: a failed condition is written to the debug output ("!!! CASSERT fired:" and the
// report), stops in an attached debugger at the caller, and then, unless a custom handler takes the
// report, shows the assertion window: Dismiss, Dismiss+Ignore this, Dismiss+Ignore all, Crash app
// (get dump) or Kill app.
//
//     CASSERT(index < count);
//     CASSERT(width == height, width, height); // "Parameters: width, height", "Values:     3, 4"
//
//     // a test or an unattended program that takes the reports itself:
//     const AssertHandler previous = setCustomAssertHandler(&recordAssert, AssertHandlerScope::THREAD);
//
// The window is a wxWidgets dialog on the main thread; Lib::startup registers its class and
// Lib::shutdown unregisters it, and without a registered class a message box "Error showing assert
// dialog: ..." stands in, once per source line. When nobody can answer (no display, no GUI on the
// main thread, a thread other than the main one, or the no-user switch of userpresence.h) the
// report goes to standard error after "!!! CASSERT fired:" and the assertion is dismissed; such an
// assertion never waits for the window of another thread.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/string.h"

#include <cstdint>
#include <optional>
#include <sstream>

namespace Ostrel {

struct AssertParameters {
    // The caller has run preAssert already (and broken into the debugger when it asked so).
    bool preassertDone = false;
    const char* file = "";
    int32_t line = 0;
    const char* condition = "";
    const char* parameterNames = "";
    // The extra values, formatted; null without extra values.
    const std::wostringstream* values = nullptr;

    // "File: ...\nLine: ...\nCondition: ..." [+ "\nParameters: ...\nValues:     ..."] +
    // "\nBuild timestamp: <library build date and time>, OS: <getOsInfoString>".
    OSTRELLIB_API String toString() const;
};

enum class AssertHandlerScope : int32_t {
    GLOBAL = 0,
    THREAD = 1,
};

using AssertHandler = void (*)(const AssertParameters& parameters);

// Sets the global handler (which removes every thread's own entry) or the calling thread's entry
// (a null one hides the global handler for this thread). Returns the handler that was in effect for
// the calling thread before. Another scope is a STOP error.
OSTRELLIB_API AssertHandler setCustomAssertHandler(AssertHandler handler, AssertHandlerScope scope);

namespace Detail {

// Reports one failure; always true.
OSTRELLIB_API bool assertImpl(const AssertParameters& parameters);
// The first half of a report: true when the caller is to break into the debugger.
OSTRELLIB_API bool preAssert(const AssertParameters& parameters);

// The extra values of an assertion, written into a wide stream separated by ", ".
class AssertValues {
public:
    template <typename... Values>
    void add(const Values&... values) {
        m_stream.emplace();
        bool first = true;
        ((*m_stream << (first ? L"" : L", ") << values, first = false), ...);
    }
    const std::wostringstream* stream() const { return m_stream ? &*m_stream : nullptr; }

private:
    std::optional<std::wostringstream> m_stream;
};

// Hooks of Lib::startup and Lib::shutdown, and the load step that makes the assertion state.
void registerAssertDialogClass();
void unregisterAssertDialogClass();
void createAssertState();

} // namespace Detail

} // namespace Ostrel

#if defined(__x86_64__) || defined(__i386__)
#define OSTREL_DEBUG_BREAK() __asm__ volatile("int3")
#elif defined(__aarch64__)
#define OSTREL_DEBUG_BREAK() __asm__ volatile("brk #0xf000")
#else
#error "no breakpoint instruction for this processor"
#endif

// The break stands in the caller's code, so a debugger stops at the failed line.
#define CASSERT(condition, ...)                                                                                \
    do {                                                                                                       \
        if (!(condition)) [[unlikely]] {                                                                       \
            ::Ostrel::Detail::AssertValues ostrelAssertValues_;                                                \
            __VA_OPT__(ostrelAssertValues_.add(__VA_ARGS__);)                                                  \
            const ::Ostrel::AssertParameters ostrelAssertParameters_{true, __FILE__, __LINE__, #condition,     \
                                                                     "" #__VA_ARGS__, ostrelAssertValues_.stream()}; \
            if (::Ostrel::Detail::preAssert(ostrelAssertParameters_))                                          \
                OSTREL_DEBUG_BREAK();                                                                          \
            ::Ostrel::Detail::assertImpl(ostrelAssertParameters_);                                             \
        }                                                                                                      \
    } while (false)
