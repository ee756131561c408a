#pragma once

// Where the host applications the plug-in installs into are installed, from the install folders
// those products record under HKEY_LOCAL_MACHINE. Only the registry is read; neither function checks
// that the folder exists, and neither throws.
//
//     for (int year = 2013; year <= 2019; ++year)
//         if (Optional<Io::Path> folder = WinApi::maxInstallPath(year)) offerPlugin(year, *folder);
//
// The value comes back as a Path (backslashes read as "/", a trailing separator kept as stored).

#include "ostrellib/common/api.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/io/path.h"

namespace Ostrel::WinApi {

// The install folder of the 3ds Max or 3ds Max Design release of that year: "Installdir" of
// SOFTWARE/Autodesk/3dsMax/<year - 1998>.0 then of 3dsMaxDesign/<year - 1998>.0, each first
// language-neutral and then below the language keys MAX-1:409, 40C, 407, 411, 412 and 804 in that
// order; the first string value found wins. Nothing when no candidate holds one.
OSTRELLIB_API Optional<Io::Path> maxInstallPath(int year);

// The install folder of that Backburner major version: "InstallDir" of
// SOFTWARE/Wow6432Node/Autodesk/backburner/<version>.0, else of SOFTWARE/Autodesk/backburner/<version>.0.
OSTRELLIB_API Optional<Io::Path> backburnerInstallPath(int version);

} // namespace Ostrel::WinApi
