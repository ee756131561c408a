#pragma once

// The launcher entry of the program: the progress that task managers and docks show on the
// program's button, sent as the com.canonical.Unity.LauncherEntry "Update" signal on the session
// bus. Only a bus that DBUS_SESSION_BUS_ADDRESS names and that answers is used: none is ever
// started or autolaunched for it.

#include <string>

namespace Ostrel::Host {

class LauncherEntry;

// "application://" + the program's file name without extension + ".desktop".
std::string launcherApplicationUri();

// A connection of its own to the session bus; null without a bus.
LauncherEntry* openLauncherEntry();
// Sends one Update for the program: "progress" and "progress-visible". Safe from any thread (the
// bus connection sends from its own worker); waits for nothing else.
void sendLauncherProgress(LauncherEntry* entry, double progress, bool visible);
void closeLauncherEntry(LauncherEntry* entry);

} // namespace Ostrel::Host
