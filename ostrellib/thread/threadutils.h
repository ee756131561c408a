#pragma once

// Thread utilities of Ostrel::Utils: thread ids, sleeping, names, the floating-point mode of worker
// threads, and processor placement by processor groups.
//
//     Utils::setThreadName(u"_OSTREL_Worker_3");   // the kernel shows "_OSTREL_Worker_3"
//     Utils::threadSetupFloats();                   // denormals flush to zero on this thread
//     Utils::assignThreadsToProcessors(workerHandles);
//
// On this machine (host/threads.h has the details): ids are the kernel's thread ids; a name goes to
// the kernel as ASCII, cut to 15 bytes keeping a trailing "_" + number; processor groups are
// 64-processor chunks of the processors the process may run on; an ideal processor is recorded,
// never applied, so no thread is pinned to one processor.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"

#include <cstdint>

namespace Ostrel {

// A system thread handle, passed by value; it does not own the thread.
struct ThreadHandle__;
using ThreadHandle = ThreadHandle__*;

} // namespace Ostrel

namespace Ostrel::Utils {

// The calling thread's id.
OSTRELLIB_API uint32_t getThreadId();

// The sum of the active processors of all processor groups; computed on the first call and kept
// (0 when the system reports no group).
OSTRELLIB_API int getLogicalProcessorCount();

// Blocks for at least milliseconds; 0 or less gives up the rest of the time slice once.
OSTRELLIB_API void sleep(int64_t milliseconds);
// Lets another ready thread run.
OSTRELLIB_API void yield();

// Names the calling thread for debuggers: ASCII, each character outside it becoming "_".
OSTRELLIB_API void setThreadName(const String& name);

// Sets the calling thread's SSE control bits 15 (flush underflowing results to zero) and 6 (treat
// denormal inputs as zero); the other bits, the rounding mode among them, stay.
OSTRELLIB_API void threadSetupFloats();

// Spreads the threads over the processor groups: as many threads to group 0 as it has
// processors, with ideal processors 0, 1, ..., then to group 1, and so on, wrapping to group 0
// when there are more threads than processors.
OSTRELLIB_API void assignThreadsToProcessors(const Stack<ThreadHandle>& threads);

} // namespace Ostrel::Utils

namespace Ostrel::Detail {

// What assignThreadsToProcessors recorded for a thread; -1 where nothing was set.
struct ThreadPlacement {
    int group = -1;
    int idealProcessor = -1;
};
OSTRELLIB_API ThreadPlacement getThreadPlacement(ThreadHandle thread);

// The id of the thread (of Utils::getThreadId on it).
OSTRELLIB_API uint32_t getThreadIdOf(ThreadHandle thread);

} // namespace Ostrel::Detail
