#pragma once

// File names of the running program and of its loaded modules, spelled in drive form ("C:/...")
// where they lie on a drive or share of the machine prefix, else as native paths. Text is UTF-8.

#include <string>
#include <vector>

namespace Ostrel::Host {

// GetModuleFileName of the program: the executable the process runs. Empty when it cannot be read.
std::string executableFilePath();

// GetModuleHandleEx(FROM_ADDRESS) then GetModuleFileName: the file of the loaded module (the
// program, or a shared library) whose mapped image holds address. Empty when no module does.
std::string moduleFilePath(const void* address);

// One loaded module: its handle (as moduleFromAddress gives it) and its file, spelled as
// moduleFilePath spells it.
struct LoadedModule {
    const void* handle = nullptr;
    std::string file;
};

// The loaded modules that have a file, the program first, in the loader's order (what
// GetModuleHandleW looks through for a name).
std::vector<LoadedModule> loadedModules();

} // namespace Ostrel::Host
