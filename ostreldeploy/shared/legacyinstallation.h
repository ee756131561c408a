#pragma once

// What installations older than the installation database left behind, and how the components
// remove it: old scripts, plug-in files and libraries in a 3ds Max folder, and the programs whose
// folders the per-user values "DrServerInstallPath" and "StandaloneInstallPath" name.
//
//     removeLegacyPluginFiles(maxFolder);       // scripts, plug-ins of 2010 to 2050, libraries
//     removeLegacyDrServer();                   // the folder's program, the folder, the value
//
// Failed deletions are passed over without a word (a file in use stays); names are looked up as
// the file system does, without regard to letter case.
//
// The per-user values are text anyone logged in may write, read by an elevated process: a folder
// they name is acted on only when it is absolute, holds no "." or ".." part and is neither a
// drive root nor a known folder (Program Files, the Windows folder and all below it, the profile
// and its known folders). Otherwise nothing is deleted in it.

#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"

namespace Ostrel {

// The per-user key of installations older than the installation database.
extern const char16_t* const LEGACY_USER_KEY;

// The old scripts (and "scripts/OstrelRenderer" when that is left empty), the plug-in files named
// for the years 2010 to 2050 and the obsolete libraries, in the 3ds Max folder maxFolder.
void removeLegacyPluginFiles(const Io::Path& maxFolder);
// Each of the 17 libraries earlier releases installed, in folder.
void removeObsoleteLibraries(const Io::Path& folder);

// Whether a folder named by a per-user value may be acted on (see above).
bool isRemovableLegacyFolder(const Io::Path& folder);

// "DrServerInstallPath": DrServer.exe in its folder, the folder when it is left empty, the value.
void removeLegacyDrServer();
// "StandaloneInstallPath": Ostrel.exe and its log in the folder, the folder when it is left empty,
// the obsolete libraries; the value stays, as the current standalone installation writes it too.
void removeLegacyStandalone();

} // namespace Ostrel
