#pragma once

// Two profiling aids. FunctionTracer is a scope that records a traced call as a node of one
// process-wide call tree; dumpTraces writes the most recent top-level call, with every call traced
// inside it, to "C:/Ostrel/tracer-log-<n>.txt" (n from 10000, one more per dump) and forgets the
// recorded calls. FunctionElapsedTime is a scope that writes its own lifetime to the debug output.
//
//     void Renderer::render() {
//         Detail::FunctionTracer trace("renderer.cpp", "Renderer::render");
//         ...
//     }
//     dumpTraces();
//
//     Detail::FunctionElapsedTime timing("Function call: ", "Ostrel::Scheduler::Scheduler");
//     // at its end: ">>>  Function call:  Ostrel::Scheduler::Scheduler took 12 ms."
//
// The tracer takes no lock: trace and dump on one thread at a time, in strictly nested scopes. Its
// texts are not copied and must outlive the dump. Its times are whole milliseconds of a monotonic
// clock (counted from the library's load), so a traced call that sleeps shows the time it slept.
// The trace file is UTF-8 with a byte-order mark and CR LF line ends; each byte of the texts
// stands for the character of that number. The folder C:/Ostrel is not created: without it the
// dump throws the text stream's error, and the recorded calls stay for the next dump.
//
// FunctionElapsedTime objects are independent of each other and may be used on any thread; their
// line appears only where the debug output writes (the development flag).

#include "ostrellib/common/api.h"
#include "ostrellib/common/object.h"
#include "ostrellib/utility/timer.h"

#include <cstdint>

namespace Ostrel {

// Writes the trace file (see above). The file's number is taken even when the file cannot be made.
OSTRELLIB_API void dumpTraces();

} // namespace Ostrel

namespace Ostrel::Detail {

class OSTRELLIB_API FunctionTracer : public Noncopyable {
public:
    // A new call inside the current one (or at the top), starting now. The dump shows
    // "secondText (firstText)".
    FunctionTracer(const char* firstText, const char* secondText);
    // The call ends now; the call around it becomes the current one again.
    ~FunctionTracer();
};

class OSTRELLIB_API FunctionElapsedTime : public Noncopyable {
public:
    // Times from now; label and functionName are not copied.
    FunctionElapsedTime(const char* label, const char* functionName);
    // Writes ">>> ", the label, the function name, "took", the elapsed milliseconds (in the user's
    // number format) and "ms.", one blank between neighbours, to the debug output.
    ~FunctionElapsedTime();

private:
    Timer m_timer;
    const char* m_label;
    const char* m_functionName;
};

// For tests: the tracer's clock in milliseconds; nullptr restores the monotonic clock.
using TracerClock = int32_t (*)();
OSTRELLIB_API void setTracerClock(TracerClock clock);

// Load steps (libinit.cpp): the clock's origin at load, the recorded calls freed at unload.
void startFunctionTracer();
void releaseFunctionTracer();

} // namespace Ostrel::Detail
