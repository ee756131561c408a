#pragma once

// The process's own command line, split into its arguments as the shell's CommandLineToArgvW does
// (here: the argument vector the process was started with, decoded from UTF-8).

#include "ostrellib/common/api.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"

namespace Ostrel::WinApi {

// The program first, then each argument.
OSTRELLIB_API Stack<String> getProcessArguments();

} // namespace Ostrel::WinApi
