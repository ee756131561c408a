#pragma once

// Processes: the system's process list, starting programs (also elevated), process handles, waiting,
// exit codes and termination, and the output pipe of a started program. Text is UTF-8; a failing
// call leaves a Windows error code in lastError().
//
// What a Windows user observes, and the choices made where the rules of host/host.h are silent:
// - The process list reads /proc. Its first entry is the pseudo process "[System Process]" (the
//   idle process a Windows snapshot begins with). A process's image name is the file name of its
//   executable (/proc/<pid>/exe, without the kernel's " (deleted)"), else the file name of the first
//   word of its command line, else (a kernel thread, which has neither) /proc/<pid>/comm. Zombies
//   are not listed: a process that has ended is gone from a Windows snapshot.
// - A command line is split into the program's arguments by the rules of the Windows C runtime:
//   blanks and tabs separate arguments outside double quotes; 2n backslashes before a quote give n
//   backslashes and the quote opens or closes a quoted part, 2n + 1 give n and a literal quote;
//   other backslashes are literal; "" inside a quoted part is a literal quote; "" alone is an empty
//   argument. The first word, the program, ends at the next quote when it begins with one, else at
//   the first blank or tab, with no backslash rule. The program runs with its host path as its
//   first argument.
// - A started program gets the parent's standard descriptors 0-2 (the inherited console), or with
//   the output pipe /dev/null as input and the pipe's write end as output and error, and no other
//   descriptor; every signal starts with its default action and none is blocked.
// - A process handle is a pidfd. Closing the handle of a program this process started does not end
//   it; once it ends it is reaped (by a small thread that waits for it when it still runs), so no
//   zombie stays behind. No other child of the process is ever reaped here.
// - Exit codes: what the program returns or passes to exit, as an unsigned byte; a program ended by
//   a signal reports 128 + the signal's number, as a shell does, unless terminateProcess ended it,
//   when it reports the code terminateProcess was given, as on Windows. The exit code of a process
//   this one did not start cannot be read here.
// - Elevation ("runas"): root starts the program directly. Any other user starts it through pkexec
//   (found as security.h finds it), which clears the environment and runs in root's home folder: the
//   program is started through /usr/bin/env -C <working folder> with OSTREL_PREFIX (the resolved
//   machine folder, also when the variable is unset), DISPLAY and XAUTHORITY passed on. Without
//   pkexec, or for a program that does not exist or cannot be run, the start fails. A refusal by
//   pkexec shows only later, as the exit code 126 or 127 of the started process, where Windows
//   fails the start. A program whose host path holds "=" cannot be started this way (env would read
//   it as a variable) and fails too.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Ostrel::Host {

// CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS) walked with Process32FirstW and Process32NextW: the
// image names in pid order, after the pseudo entry. False when /proc cannot be read.
bool processSnapshot(std::vector<std::string>& names);

// The splitting of a command line (without the program) into arguments, by the rules above.
std::vector<std::string> splitArguments(std::string_view arguments);

// A process handle.
struct ProcessObject;

constexpr uint32_t STILL_ACTIVE_CODE = 259;

// CreateProcessW(no application name, commandLine, ...): the program is the command line's first
// word, a Windows or native path (host/drivepath.h). workingFolder, when not null, is the child's
// working folder (else it keeps the parent's). With outputPipe not null, the read end of a new pipe
// whose write end is the child's output and error is stored there (close it with closePipe). Null on
// failure: ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND for a missing program, ERROR_ACCESS_DENIED
// for one that cannot be run, ERROR_DIRECTORY for a working folder that is not one.
ProcessObject* createProcess(std::string_view commandLine, const char* workingFolder, int* outputPipe);

// ShellExecuteExW with the "runas" verb and SEE_MASK_NOCLOSEPROCESS: program (a Windows or native
// path) with the parameters (split as a command line's arguments), elevated as described above.
ProcessObject* createElevatedProcess(std::string_view program, std::string_view parameters, const char* workingFolder);

// OpenProcess(PROCESS_ALL_ACCESS): a handle of the running process pid; null (ERROR_INVALID_PARAMETER)
// when there is none, (ERROR_ACCESS_DENIED) when this process may not signal it.
ProcessObject* openProcess(int pid);

// CloseHandle.
void closeProcess(ProcessObject* process);

// WaitForSingleObject: true when the process has ended within milliseconds (a negative count waits
// without limit).
bool waitForProcess(ProcessObject* process, int64_t milliseconds);

// GetExitCodeProcess: STILL_ACTIVE_CODE while it runs. False when the code cannot be read (the
// process ended and this one did not start it).
bool getExitCodeProcess(ProcessObject* process, uint32_t& code);

// TerminateProcess: ends the process (SIGKILL); its exit code is then exitCode. False
// (ERROR_ACCESS_DENIED) when it has already ended or may not be signalled.
bool terminateProcess(ProcessObject* process, uint32_t exitCode);

// ReadFile on the read end of an output pipe: got is the count read. False at the end of the output
// (ERROR_BROKEN_PIPE: every writer has closed it) or on an error.
bool readPipe(int pipe, void* buffer, size_t size, size_t& got);
void closePipe(int pipe);

// GetCurrentProcessId.
int currentProcessId();

// ExitProcess: flushes the C streams and ends the process at once with the code, running no static
// destructor and stopping no thread first.
[[noreturn]] void exitProcess(uint32_t code);

} // namespace Ostrel::Host
