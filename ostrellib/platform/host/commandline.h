#pragma once

// The process's own command line.

#include <string>
#include <vector>

namespace Ostrel::Host {

// CommandLineToArgvW(GetCommandLineW()): the arguments the process was started with, the program
// first, as UTF-8 bytes (the argument vector is the command line here). Empty when they cannot be
// read.
std::vector<std::string> processArguments();

} // namespace Ostrel::Host
