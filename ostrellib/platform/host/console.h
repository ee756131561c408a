#pragma once

// The console of a process. Here the console is the standard descriptors 0-2 that the process
// inherited: a program started from a terminal writes to it, and redirections stay in force. The
// text attributes of a console (colours) exist only where standard output is a terminal; a pipe or
// file takes none, as a redirected handle on Windows refuses SetConsoleTextAttribute.
//
// A standard descriptor that is closed when the library loads gets /dev/null at once and still
// counts as closed (no standard handle) until a console is allocated: otherwise the first file the
// process opened would become its standard output or error, and console text would go into it.

namespace Ostrel::Host {

// SetConsoleTextAttribute on the standard output handle can work: standard output is a terminal.
bool standardOutputIsConsole();

// AttachConsole(ATTACH_PARENT_PROCESS): the parent's console is the inherited descriptors, so this
// succeeds when standard output or standard error is open, and changes nothing.
bool attachParentConsole();

// AllocConsole: opens the controlling terminal on each of the descriptors 0-2 that is closed. When
// the process has no terminal it fails, and /dev/null goes on those descriptors instead, so that no
// file opened later becomes standard input, output or error.
bool allocateConsole();

// GetStdHandle(STD_OUTPUT_HANDLE) is not null: descriptor 1 is open.
bool hasStandardOutput();

} // namespace Ostrel::Host
