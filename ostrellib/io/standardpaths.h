#pragma once

// Ostrel::Io::StandardPaths: the folders the product works in. Each asks the shell's known folder
// (or the system's temporary path) first and falls back to an environment variable, so that it also
// answers in stripped-down environments; none of them creates a folder (callers use createDirs).
//
//     Expected<Path> log = StandardPaths::ostrelData();   // C:/Users/<login>/AppData/Local/OstrelRenderer
//     if (!log) report(log.error());
//
// | function              | first source             | fallback               | result                 |
// | userApplicationData   | FOLDERID_LocalAppData    | LOCALAPPDATA           | normalized             |
// | systemApplicationData | FOLDERID_ProgramData     | ProgramData            | normalized             |
// | ostrelData            | userApplicationData      |                        | + "OstrelRenderer"     |
// | desktop               | FOLDERID_Desktop         |                        | as given, ending in "/"|
// | programFiles64bit     | FOLDERID_ProgramFilesX64 | ProgramFiles           | "/" only from the shell|
// | iesBundle ... optixData | programFiles64bit      |                        | + "Ostrel/<bundle>"    |
// | temporary             | the system temporary path| TEMP, then TMP         | normalized             |
//
// "normalized" is Path::normalized: an existing folder comes back as the file system spells it,
// without a trailing "/"; a missing one in its lexical form. A variable set to the empty text
// counts as not answering.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/expected.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"

namespace Ostrel::Io::StandardPaths {

// The user's local application data folder.
OSTRELLIB_API Expected<Path, String> userApplicationData();
// The machine's application data folder.
OSTRELLIB_API Expected<Path, String> systemApplicationData();
// The product's data folder (where the setup keeps its install log).
OSTRELLIB_API Expected<Path, String> ostrelData();
OSTRELLIB_API Expected<Path, String> desktop();
// The 64-bit program files folder.
OSTRELLIB_API Expected<Path, String> programFiles64bit();
// The product's bundle folders below the program files folder.
OSTRELLIB_API Expected<Path, String> iesBundle();
OSTRELLIB_API Expected<Path, String> lutBundle();
OSTRELLIB_API Expected<Path, String> materialBundle();
OSTRELLIB_API Expected<Path, String> optixData();
// The system temporary folder.
OSTRELLIB_API Expected<Path, String> temporary();

} // namespace Ostrel::Io::StandardPaths
