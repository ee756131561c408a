#pragma once

// Child processes (Ostrel::Process), handles of other processes, ending the current process.
//
//     Process tool(u"C:/Program Files/Tool/tool.exe", args, ProcessFlag::REDIRECT_STDOUT, {});
//     Expected<String, String> output = tool.getStdOut();   // blocks until the tool closes its output
//     int code = tool.wait();
//
// The program gets its arguments as one Windows command line: the quoted program path, then each
// argument followed by one blank, quoted by the rules of the Windows C runtime where it must be
// (empty, or holding a blank, tab or double quote: in double quotes, each quote as \", and the
// backslashes before a quote or the closing quote doubled), so that every argument reaches the
// program exactly. Detail::processArgumentLine builds that line.
//
// On this machine (host/processes.h has the details): the program starts through posix_spawn with
// the line split again by the same rules; with REDIRECT_STDOUT it gets /dev/null as input and the
// pipe as output and error, otherwise this process's standard descriptors, and no other descriptor.
// NO_WINDOW changes nothing (there are no console windows). A child ended by a signal reports
// 128 + the signal's number, one ended by kill the code kill gives it (0xFFFFFFFF, read as -1). A
// child left running (KEEP_RUNNING) is reaped when it ends, so it leaves no zombie. An elevated start
// (RUN_AS_ADMINISTRATOR) runs directly as root, else through pkexec, whose refusal shows as the exit
// code 126 or 127 rather than as a failed start.

#include "ostrellib/common/api.h"
#include "ostrellib/common/object.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/expected.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"

#include <cstdint>

namespace Ostrel {

enum class ProcessFlag : uint32_t {
    // Start through the shell's "runas" verb, elevated. Output is never redirected on this path.
    RUN_AS_ADMINISTRATOR = 1,
    // Destroying the Process object leaves the child running.
    KEEP_RUNNING = 2,
    // The child's standard output and standard error go into a pipe that getStdOut reads.
    REDIRECT_STDOUT = 4,
    // No console window, and a window shown minimised without activation.
    NO_WINDOW = 8,
};
OSTREL_FLAG_OPERATORS(ProcessFlag)

// A raw process handle, passed by value; it does not own the process or itself.
struct ProcessHandle__;
using ProcessHandle = ProcessHandle__*;

// Owns a process handle and closes it when destroyed (unless null).
class OSTRELLIB_API ScopedProcessHandle : public Object {
public:
    explicit ScopedProcessHandle(ProcessHandle handle = nullptr) noexcept : m_handle(handle) {}
    ScopedProcessHandle(ScopedProcessHandle&& other) noexcept;
    ScopedProcessHandle& operator=(ScopedProcessHandle&& other) noexcept;
    ScopedProcessHandle(const ScopedProcessHandle&) = delete;
    ScopedProcessHandle& operator=(const ScopedProcessHandle&) = delete;
    ~ScopedProcessHandle();

    ProcessHandle get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != nullptr; }

private:
    ProcessHandle m_handle;
};

class OSTRELLIB_API Process : public Object {
public:
    // Starts the program at once; throws Exception "Can't start " + the program's native path +
    // " as process." when the system refuses. workingDirectory empty: this process's folder.
    Process(const Io::Path& program, ArrayView<const String> arguments, Flags<ProcessFlag> flags,
            const Optional<Io::Path>& workingDirectory);
    // Takes the other's child; the other holds nothing afterwards.
    Process(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    // Unless KEEP_RUNNING was given, a child still held is killed (exit code 0xFFFFFFFF); the handle
    // and the output pipe are closed.
    ~Process();

    // A child is held and has not ended.
    bool isRunning() const;
    // Ends the held child with exit code 0xFFFFFFFF; the child stays held (wait collects the code).
    bool kill();
    // Closes an output pipe not read yet (its output is lost), waits for the child's end and gives
    // its exit code; the child is no longer held afterwards. 1 when there is none (a second wait).
    int wait();
    // As wait, for at most milliseconds; empty when the child still runs (it stays held). A negative
    // count waits without limit.
    Optional<int> waitFor(int64_t milliseconds);
    // Everything the child wrote to standard output and standard error, read to the end of its
    // output on the first call (which blocks until then) and kept; decoded as UTF-8 as a whole.
    // The error "Failed to get stdout from this process. Make sure you create the process with the
    // stdout redirect flag." without REDIRECT_STDOUT (or with RUN_AS_ADMINISTRATOR); an empty text
    // when a wait closed the pipe before the first call.
    Expected<String, String> getStdOut();

    class Impl;

private:
    Impl* m_impl = nullptr;
};

// A handle of the running process pid (all rights); null for pid 0, a process that does not exist
// or one this process may not touch.
OSTRELLIB_API ScopedProcessHandle createProcessHandle(int pid);
// The process of a non-null handle has not ended.
OSTRELLIB_API bool isProcessRunning(ProcessHandle handle);
// Ends the process of a non-null handle that still runs, with exit code 0.
OSTRELLIB_API void killProcess(ProcessHandle handle);
OSTRELLIB_API int getThisProcessPid();
// Ends this process with exit code 0 at once: the C streams are flushed, no static destructor runs
// and no thread is stopped first.
[[noreturn]] OSTRELLIB_API void exitProcess();

namespace Detail {
// The argument line: each argument, quoted where it must be (see above), followed by one blank.
OSTRELLIB_API String processArgumentLine(ArrayView<const String> arguments);
} // namespace Detail

} // namespace Ostrel
