#pragma once

// What the system tells a program that asks which Windows it runs on: whether a 32-bit program runs
// on a 64-bit system (IsWow64Process) and the version test of VerifyVersionInfoW.
//
// - A 32-bit program runs under WOW64 when the kernel's machine is a 64-bit x86 one (uname reports
//   "x86_64"). Under setarch i686 (PER_LINUX32) the kernel reports "i686", as a 32-bit Windows would
//   show itself. A 64-bit program never runs under WOW64.
// - The version is the emulated machine's (host/regseed.h seeds it): the numbers
//   CurrentMajorVersionNumber and CurrentMinorVersionNumber of the key
//   HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion (Windows 10 and later keep
//   them), else its CurrentVersion text
//   "major.minor" (older Windows keep only that); the service pack is the number ending CSDVersion
//   ("Service Pack 1"), else 0. A test presents an older Windows by writing these values. A machine
//   whose version cannot be read passes no test, as nothing shows it to be new enough.

#include <cstdint>

namespace Ostrel::Host {

// IsWow64Process(GetCurrentProcess(), &wow64). False when the system cannot be asked.
bool isWow64Process(bool& wow64);

// VerifyVersionInfoW with VER_MAJORVERSION, VER_MINORVERSION and VER_SERVICEPACKMAJOR, each
// VER_GREATER_EQUAL: the machine's version compared with major.minor service pack servicePack as one
// version (10.0 is newer than 6.1), not field by field.
bool isVersionAtLeast(uint32_t major, uint32_t minor, uint32_t servicePack);

} // namespace Ostrel::Host
