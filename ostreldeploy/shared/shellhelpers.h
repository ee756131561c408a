#pragma once

// The setup program's helpers around the console and its own command line (the Windows shell
// helpers' console part): the entry attaches to its parent's console, allocates one when it runs
// unattended without standard output, and hands the parser its command line.
//
//     attachParentConsole();
//     parseProcessCommandLine(parser);              // the parser's errors propagate
//     if (unattended && !hasStandardOutput()) allocateConsole();
//
// The console is the standard descriptors the process inherited. Once attached or allocated, a
// closed standard descriptor holds the terminal or /dev/null, so that no file opened later (the
// install log) becomes standard output or standard error.

#include "ostrellib/utility/commandline.h"

namespace Ostrel {

// The parent's console; false when the process inherited neither standard output nor standard error.
bool attachParentConsole();
// A console of its own: the terminal, else /dev/null, on the closed standard descriptors; false
// without a terminal.
bool allocateConsole();
bool hasStandardOutput();
// The process's arguments after the program, parsed.
void parseProcessCommandLine(CommandLine::Parser& parser);

} // namespace Ostrel
