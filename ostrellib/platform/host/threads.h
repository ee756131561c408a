#pragma once

// Threads: ids, sleeping, names, the floating-point control word, processor groups, thread
// objects with a stack size and a join with a time-out, and background mode.
//
// - Ids are the kernel's thread ids (gettid).
// - Names go to the kernel (/proc/self/task/<tid>/comm) as printable ASCII, "_" for any other
//   character; a name over 15 bytes keeps its start and a trailing "_" + number
//   ("___OSTREL_standbyThread" becomes "___OSTREL_stand", "_OSTREL_Global_12" "_OSTREL_Glob_12").
// - Processor groups are 64-processor chunks of the set of processors the process may run on
//   (sched_getaffinity), in the order of their numbers. A test presents another topology with the
//   file $OSTREL_TEST_SYSROOT/sys/devices/system/cpu/ostrel-processor-groups: the number of active
//   processors of each group, separated by blanks or line ends (for example "32 16"); a file that
//   holds anything else is ignored. Those processors do not exist here, so a group affinity is then
//   only recorded. With the real set it is applied (the thread may run on every processor of its
//   group); an ideal processor is always only recorded, as pinning a thread to one processor would
//   do more than Windows does.
// - Background mode is the idle I/O class (ioprio_set), which every thread may leave again, and
//   SCHED_IDLE only when the thread may also leave that (CAP_SYS_NICE, or a RLIMIT_NICE that
//   allows its nice value). Leaving restores what the thread had before. A change the kernel would
//   not let the thread undo is left out, never reported as refused.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Ostrel::Host {

// GetCurrentThreadId.
uint32_t currentThreadId();
// SwitchToThread.
void yieldThread();
// Sleep: returns once at least milliseconds have passed on the monotonic clock, also when signals
// interrupt the wait. A count of 0 or less gives up the time slice once.
void sleepMilliseconds(int64_t milliseconds);

// The name the kernel keeps for a thread named so (see above); at most 15 bytes.
std::string kernelThreadName(const std::string& name);
// Names the calling thread. False when the kernel refused.
bool setCurrentThreadName(const std::string& name);

// The calling thread's SSE control and status register (MXCSR), and its replacement.
uint32_t floatControlRegister();
void setFloatControlRegister(uint32_t value);

// The active processors of each group.
std::vector<uint32_t> processorGroups();

// A thread made by createThread (the kernel object behind a Windows thread handle).
struct ThreadObject;

inline constexpr uint32_t kInfiniteWait = 0xFFFFFFFF;

// CreateThread: runs routine(argument) on a new thread with a stack of stackBytes (the system's
// default for 0). Null when the system refuses, with its errno value in error.
ThreadObject* createThread(size_t stackBytes, void (*routine)(void*), void* argument, int& error);
// WaitForSingleObject on the thread: true once it has ended, false when milliseconds (kInfiniteWait
// for no limit) passed first.
bool waitForThread(ThreadObject* thread, uint32_t milliseconds);
// CloseHandle: the thread runs on by itself when it has not ended; the object goes once both the
// handle is closed and the thread has ended.
void closeThread(ThreadObject* thread);
// GetThreadId.
uint32_t threadIdOf(const ThreadObject* thread);

// SetThreadGroupAffinity with the processors of mask in group (all of the group for 0), and
// SetThreadIdealProcessorEx; see above for what is applied. False for a group that does not exist.
bool setThreadGroupAffinity(ThreadObject* thread, uint32_t group, uint64_t mask);
bool setThreadIdealProcessor(ThreadObject* thread, uint32_t group, uint32_t processor);
// What the two calls above recorded; -1 where nothing was set.
struct ThreadPlacement {
    int group = -1;
    int idealGroup = -1;
    int idealProcessor = -1;
};
ThreadPlacement threadPlacement(const ThreadObject* thread);

// SetThreadPriority(THREAD_MODE_BACKGROUND_BEGIN / _END) for the calling thread. Always succeeds.
void setCurrentThreadBackground(bool background);

} // namespace Ostrel::Host
