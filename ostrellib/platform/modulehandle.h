#pragma once

// WinApi::getModuleHandle: a loaded module found by its file name, as GetModuleHandleW finds one.
//
//     HINSTANCE plugin = WinApi::getModuleHandle(Io::Path(u"C:/Program Files/Ostrel/plugin.dll"));
//     HINSTANCE same = WinApi::getModuleHandle(Io::Path(u"PLUGIN.DLL"));   // the file name alone
//
// A module's file is spelled as Utils::getModuleFilePath spells it (drive form where it lies on a
// drive of the machine prefix) and compared with the path as Io::Path compares, without regard to
// case. A path without a folder part matches the file name of a module alone. The first module in
// the loader's order that matches wins.

#include "ostrellib/common/api.h"
#include "ostrellib/io/path.h"
#include "ostrellib/platform/winapi.h"

namespace Ostrel::WinApi {

// The module loaded from that file; null when no loaded module matches. The empty path gives the
// program's own module.
OSTRELLIB_API HINSTANCE getModuleHandle(const Io::Path& module);

} // namespace Ostrel::WinApi
