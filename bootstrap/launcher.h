#pragma once

// The launcher's run: rights and self-elevation, the machine checks, the payload, the runtime
// redistributable and the setup program, and the fatal-error report.

#include <string>
#include <vector>

namespace Ostrel::Bootstrap {

// The whole run for the process's arguments (the program first); returns the exit code.
int runLauncher(const std::vector<std::string>& arguments);

} // namespace Ostrel::Bootstrap
