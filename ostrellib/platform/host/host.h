#pragma once

// The stand-in for the operating system. Code in ostrellib/platform/host is plain standard C++
// over POSIX and Linux and knows no ostrellib type; everything above it calls these functions,
// which have the semantics of the Windows services they stand for. Every host file keeps these
// rules; where they are silent, a file chooses what a Windows user would expect to observe and
// writes the choice into its header.
//
// - The machine prefix: one folder holds the whole emulated Windows machine (prefixRoot below):
//   its drives (drive_c, ...), its network shares (unc/) and its registry (registry/, one file per
//   hive, host/regstore.h).
// - Drive form: a path that starts with a drive letter and a colon ("C:/...", "c:\...") names
//   $OSTREL_PREFIX/drive_c/... (the letter in lower case); a path that starts with "/" is a native
//   path and is used as it is. Paths that the system hands back (module files, final path names,
//   the working folder) are spelled in drive form again when they lie under a drive_X folder
//   (host/drivepath.h).
// - Case: the Windows file system ignores case. A path under the prefix that does not exist as
//   spelled is looked up component by component without regard to case before the call fails; a
//   file or folder that is created keeps the case it was given. Registry key and value names are
//   compared the same way. The one case map is host/casefold.h.
// - Errors: a host call that fails leaves a Windows error code (host/winerror.h) as the calling
//   thread's last error (lastError below, GetLastError); a POSIX error is reported as the code
//   winErrorFromErrno gives it. Calls whose Windows counterparts answer their error code (the
//   registry store) answer these codes instead.

#include <string>

namespace Ostrel::Host {

// The folder that holds the emulated Windows machine: $OSTREL_PREFIX, or $HOME/.ostrel-prefix when
// that is unset. Created (with its parents) on first use; the value is read from the environment on
// every call, so a test may point it elsewhere. Never ends with "/".
std::string prefixRoot();

// Windows error code of the calling thread's last failed host call (GetLastError), and setter.
unsigned long lastError();
void setLastError(unsigned long code);

} // namespace Ostrel::Host
