#pragma once

// Handing files, folders and web addresses to the desktop shell. Any thread may call these.
//
//     Utils::openFolderUi(installFolder);               // the folder in the file manager
//     Utils::openInBrowser(u"https://example.com/help");
//
// On this machine (host/shell.h): xdg-open with the absolute host path or the address as its one
// argument, no shell; true when it exits 0 or still runs after a short wait. A path that names
// nothing gives false, as the shell's "file not found" does. openInBrowser takes http and https
// addresses only: any other text would let the handler of some other scheme, or a local file, run.
// openFileInFolder asks the file manager over the session bus to show the file selected, only when
// DBUS_SESSION_BUS_ADDRESS reaches a bus, and otherwise opens the file's folder.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"

namespace Ostrel::Utils {

OSTRELLIB_API bool openFileUi(const Io::Path& path);
OSTRELLIB_API bool openFolderUi(const Io::Path& path);
OSTRELLIB_API bool openInBrowser(const String& url);
// False for a file that does not exist.
OSTRELLIB_API bool openFileInFolder(const Io::Path& path);

} // namespace Ostrel::Utils
