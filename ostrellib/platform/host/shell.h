#pragma once

// The desktop shell: opening a file, folder or web address with the user's handler (ShellExecuteW
// "open"), and showing a file selected in the file manager (SHOpenFolderAndSelectItems).
//
// - Opening runs xdg-open with the target as its one argument, never through a shell. It counts as
//   done when xdg-open exits 0 or still runs after a bounded wait (it may stay while the handler
//   runs); it is reaped later, so no zombie stays behind.
// - The file manager is asked over the session bus (org.freedesktop.FileManager1.ShowItems) only
//   when DBUS_SESSION_BUS_ADDRESS names a bus that answers: no bus is ever started for it.

#include <string>

namespace Ostrel::Host {

// target: an absolute host path or a web address.
bool shellOpen(const std::string& target);

// fileUri: a file:// address. False when there is no session bus or the call failed.
bool showItemInFileManager(const std::string& fileUri);

} // namespace Ostrel::Host
