#pragma once

// The debugger's side of the process: its output channel and whether one is attached.

#include <string_view>

namespace Ostrel::Host {

// OutputDebugString: hands one message (UTF-8) to the debugger output. The message goes to the end
// of the file named by OSTREL_DEBUG_OUTPUT when that is set and not empty, else to standard error.
// Never fails visibly: a file that cannot be opened or written loses the message.
void outputDebugString(std::string_view message);

// IsDebuggerPresent: a tracer (debugger, strace) is attached to the process right now.
bool isDebuggerPresent();

} // namespace Ostrel::Host
