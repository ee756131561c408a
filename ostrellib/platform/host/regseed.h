#pragma once

// The registry of a new machine: what Windows itself keeps there and the callers read, written as
// the hive files of a registry folder that does not exist yet.
//
// - HKEY_LOCAL_MACHINE: SOFTWARE\Microsoft\Windows NT\CurrentVersion of Windows 10 Pro, build
//   19045 (CurrentMajorVersionNumber 10, CurrentMinorVersionNumber 0, CurrentBuild and
//   CurrentBuildNumber "19045", CurrentVersion "6.3", ProductName), the processor's
//   ProcessorNameString under HARDWARE\DESCRIPTION\System\CentralProcessor\0 (the first "model
//   name" of /proc/cpuinfo, "Unknown processor" without one), and the keys every Windows machine
//   has: SOFTWARE\Classes and SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall with their parents.
// - HKEY_CURRENT_USER: SOFTWARE\Classes and its parent. The other hives have no file (empty).
// - The folder appears whole: it is filled beside the prefix's registry folder, with its files
//   flushed and the sidecar lock file made, then renamed into place, so no process sees it half
//   seeded. When another process renamed its own folder first, or the prefix cannot be written,
//   the attempt is removed and the existing (or missing) folder is left as it is.

#include <string>

namespace Ostrel::Host::RegSeed {

// Seeds folder, the registry folder of the machine at prefix (prefix + "/registry").
void seedMachine(const std::string& prefix, const std::string& folder);

} // namespace Ostrel::Host::RegSeed
