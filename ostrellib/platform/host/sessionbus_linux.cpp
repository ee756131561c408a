/*
 * Opens a separate GDBus connection to the address in the environment, blocking until it is set up
 * or fails; the caller owns the returned reference.
 */
#include "ostrellib/platform/host/sessionbus.h"

#include <cstdlib>

namespace Ostrel::Host {

GDBusConnection* openSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0')
        return nullptr;
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    // Failure shows as a null bus; the error's details are dropped here.
    g_clear_error(&error);
    return bus;
}

} // namespace Ostrel::Host
