#pragma once

// Ostrel::WinApi: small, stateless wrappers over Windows services: readable texts for system error
// codes, administrator rights and elevation, environment variables, the shell's known folders, the
// data and string resources of a module, GUID texts, a few window operations, GDI+ start and stop,
// and the names of window messages for debug output. None of them throws; a refusal of the system
// gives an empty or false result.
//
//     if (Optional<Io::Path> desktop = WinApi::getKnownFolder(WinApi::FOLDERID_Desktop))
//         link = *desktop / u"Ostrel Renderer.lnk";                 // "C:/Users/<login>/Desktop/..."
//     Optional<ArrayView<const uint8_t>> eula = WinApi::getFileResourceData(WinApi::getMyModuleHandle(), u"EULA");
//
// On this machine (the platform layer states the rules in its host headers):
// - Error texts are the English texts of the codes the layer reports; the internet client's codes
//   (12000-12175) always find their texts, as its module is part of the library.
// - Root is an elevated administrator; any other user is not, and can be elevated when the helper
//   pkexec is installed (elevation type "limited"), else not ("default").
// - Environment variable names are compared without regard to case, as on Windows.
// - Known folders lie on drive C of the machine prefix and are made on first use.
// - Resources are built into each module (cmake/ostrelresources.cmake); a module finds only its own.
// - GDI+ has nothing to start here: startupGdiplus and shutdownGdiplus do nothing.
// - Windows are wxWidgets windows (see windowhandle.h). GTK may be touched only on the main thread:
//   the window operations do their work there and, called on any other thread, refuse (false, no
//   callback) instead of touching a window that the main thread may be changing.

#include "ostrellib/common/api.h"
#include "ostrellib/common/function.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"
#include "ostrellib/platform/windowhandle.h"

#include <cstdint>
#include <cstring>

namespace Ostrel {

// The platform's GUID structure.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend bool operator==(const GUID& a, const GUID& b) {
        return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
               std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
    }
};

// A module handle: the address at which a module (the program or a library) is loaded.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

} // namespace Ostrel

namespace Ostrel::WinApi {

// Known folders the machine has.
inline constexpr GUID FOLDERID_LocalAppData = {0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
inline constexpr GUID FOLDERID_RoamingAppData = {0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
inline constexpr GUID FOLDERID_ProgramData = {0x62AB5D82, 0xFDC1, 0x4DC3, {0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97}};
inline constexpr GUID FOLDERID_Desktop = {0xB4BFCC3A, 0xDB2C, 0x424C, {0xB0, 0x29, 0x7F, 0xE9, 0x9A, 0x87, 0xC6, 0x41}};
inline constexpr GUID FOLDERID_Documents = {0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
inline constexpr GUID FOLDERID_Profile = {0x5E6C858F, 0x0E22, 0x4760, {0x9A, 0xFE, 0xEA, 0x33, 0x17, 0xB6, 0x71, 0x73}};
inline constexpr GUID FOLDERID_ProgramFiles = {0x905E63B6, 0xC1BF, 0x494E, {0xB2, 0x9C, 0x65, 0xB7, 0x32, 0xD3, 0xD2, 0x1A}};
inline constexpr GUID FOLDERID_ProgramFilesX64 = {0x6D809377, 0x6AF0, 0x444B, {0x89, 0x57, 0xA3, 0x77, 0x3F, 0x02, 0x20, 0x0E}};
inline constexpr GUID FOLDERID_Windows = {0xF38BF404, 0x1D43, 0x42F2, {0x93, 0x05, 0x67, 0xDE, 0x0B, 0x28, 0xFC, 0x23}};

// The system's text for the code, without its trailing line break; "Error code " and the code in
// decimal when the system has none.
OSTRELLIB_API String getErrorMessage(unsigned long code);
// getErrorMessage of the calling thread's last error.
OSTRELLIB_API String getLastErrorMessage();

// The calling thread's effective token is a member of the built-in Administrators group (a filtered
// token of an administrator is not).
OSTRELLIB_API bool hasAdminPrivileges();
// The process token is elevated and of the full elevation type.
OSTRELLIB_API bool isUacElevated();
// The process token's elevation type is full or limited (not default).
OSTRELLIB_API bool canUacElevate();

// The variable's text; nothing when it is not set. A variable set to the empty text gives "".
OSTRELLIB_API Optional<String> getEnvironmentVariable(const String& name);

// The known folder with "/" appended (so it names a folder); nothing for a folder the system does
// not know.
OSTRELLIB_API Optional<Io::Path> getKnownFolder(const GUID& folderId);

// The bytes of the module's resource of type "FILE" with that name, in place in the loaded module
// (valid while it stays loaded); nothing when the module has none. A null module is the program.
OSTRELLIB_API Optional<ArrayView<const uint8_t>> getFileResourceData(HINSTANCE module, const String& name);
// The module's string resource of that id, cut to 2047 units; nothing for a missing or empty one.
OSTRELLIB_API Optional<String> getStringResource(HINSTANCE module, int id);
namespace Detail {
// The module whose image holds the address; null when none does.
OSTRELLIB_API HINSTANCE moduleOfAddress(const void* address);
// One per translation unit, so that its address lies in the module of the code that includes this.
[[maybe_unused]] static const char s_moduleAnchor = 0;
} // namespace Detail

// The module holding the code that calls this function (the program, the core library or another
// library). It is a function of each translation unit rather than one that reads its caller's
// return address, which a tail call would take from the caller's caller.
static inline HINSTANCE getMyModuleHandle() { return Detail::moduleOfAddress(&Detail::s_moduleAnchor); }

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower-case hexadecimal, without braces.
OSTRELLIB_API String guidToString(const GUID& guid);
// The form guidToString writes, hexadecimal digits in either case; nothing for any other text
// (braces, other lengths, characters outside ASCII).
OSTRELLIB_API Optional<GUID> stringToGuid(const String& text);

// Sets the window's text: the title of a top-level window, the label of any other. False for a null
// window or off the main thread.
OSTRELLIB_API bool setWindowTitle(HWND window, String title);
// The check box is checked or, having three states, undetermined. False for any window that is not
// a check box, for a null window, and off the main thread.
OSTRELLIB_API bool getCheckBoxValue(HWND window);
// Makes owner the owner of the top-level window: its parent in wxWidgets (so getOwnerAsNativeHandle
// and WindowDisabler find it, and the window goes with its owner) and its transient parent in GTK.
// A null owner takes the owner away. False for a window that is not top-level, for an owner that
// is the window or lies below it, and off the main thread.
OSTRELLIB_API bool setWindowOwner(HWND window, HWND owner);
// Calls the callback once for each descendant of parent, depth first, each window before its
// children and siblings in their order (the order they were made in), always to the end. Top-level
// windows parented to it (dialogs, frames) are owned windows, not children, and are left out with
// their children. The descendants are taken before the first call: a window that the callback
// destroys is not visited afterwards, and one it creates is not visited. A null parent, an empty
// callback or a call off the main thread calls nothing.
OSTRELLIB_API void enumChildWindows(HWND parent, const Function<void(HWND)>& callback);

// Called once each by Lib::startup and Lib::shutdown.
OSTRELLIB_API void startupGdiplus();
OSTRELLIB_API void shutdownGdiplus();

// The SDK name of a window or tooltip message ("WM_CLOSE"), or "Unknown message: 0x" and the number
// in lower-case hexadecimal.
OSTRELLIB_API String messageIdToString(unsigned int message);

} // namespace Ostrel::WinApi
