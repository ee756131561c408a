#pragma once

// The shell's known folders and the system's temporary folder on the emulated machine. Each lies
// on drive C of the machine prefix and is made (with its parents) when it is first asked for:
//
//   LocalAppData     C:\Users\<login>\AppData\Local
//   RoamingAppData   C:\Users\<login>\AppData\Roaming
//   Desktop          C:\Users\<login>\Desktop
//   Documents        C:\Users\<login>\Documents
//   Profile          C:\Users\<login>
//   ProgramData      C:\ProgramData
//   ProgramFiles     C:\Program Files      (also ProgramFilesX64: the machine is 64-bit)
//   ProgramFilesX64  C:\Program Files
//   Windows          C:\Windows
//   temporary folder C:\Users\<login>\AppData\Local\Temp\ (with its trailing separator)
//
// <login> is the name of the effective user. The temporary folder is always this one, whatever
// TMP, TEMP or TMPDIR say: a Windows process's own variables would name it too, and a native
// Linux temporary folder is no folder of the emulated machine.
//
// Test switch: the variable OSTREL_TEST_ABSENT_FOLDERS lists (separated by "," or ";", compared
// without regard to ASCII case) the names of the table that the shell should not know
// ("Desktop,ProgramFilesX64"), and "TempPath" for a system that cannot say where its temporary
// folder is. Callers then see exactly what they would on a stripped-down Windows.

#include <cstdint>
#include <string>

namespace Ostrel::Host {

struct FolderGuid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};

// SHGetKnownFolderPath(id, 0, no token): the folder in Windows form, without a trailing
// separator. False (E_INVALIDARG-like: ERROR_INVALID_PARAMETER) for an identifier the shell does not
// know, or (ERROR_FILE_NOT_FOUND) for a folder the test switch reports as absent.
bool getKnownFolderPath(const FolderGuid& id, std::string& path);

// GetTempPathW(bufferUnits, buffer): the length in UTF-16 units (without the terminator) of the
// temporary folder in Windows form, ending in "\", with text filled in; when bufferUnits cannot hold
// it and its terminator, the units needed (terminator included) and text left empty; 0 on failure.
unsigned long getTempPath(unsigned long bufferUnits, std::u16string& text);

} // namespace Ostrel::Host
