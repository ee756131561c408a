#pragma once

// The session bus, reached only where DBUS_SESSION_BUS_ADDRESS names one.

#include <gio/gio.h>

namespace Ostrel::Host {

// A connection of our own to the session bus the environment names, or null when none is named or
// none answers. Never g_bus_get: that would autolaunch a bus when none answers.
GDBusConnection* openSessionBus();

} // namespace Ostrel::Host
