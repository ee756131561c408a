// The launcher entry over GIO's D-Bus connection.

#include "ostrellib/platform/host/launcherentry.h"

#include "ostrellib/platform/host/modulepath.h"
#include "ostrellib/platform/host/sessionbus.h"

#include <cstdlib>
#include <gio/gio.h>

namespace Ostrel::Host {

class LauncherEntry {
public:
    // The entry holds one reference to the connection, which closeLauncherEntry gives back.
    GDBusConnection* bus = nullptr;
    std::string uri;
};

std::string launcherApplicationUri() {
    std::string name = executableFilePath();
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return "application://" + name + ".desktop";
}

LauncherEntry* openLauncherEntry() {
    GDBusConnection* bus = openSessionBus();
    if (bus == nullptr)
        return nullptr;
    // With exit-on-close set, GIO would end the whole process when the bus goes away.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    auto* entry = new LauncherEntry;
    entry->bus = bus;
    entry->uri = launcherApplicationUri();
    return entry;
}

void sendLauncherProgress(LauncherEntry* entry, double progress, bool visible) {
    if (entry == nullptr)
        return;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(progress));
    g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(visible));
    // A null destination broadcasts the signal. g_variant_new uses up the builder and the emit
    // call takes the floating result, so neither needs freeing. Errors are not reported, as the
    // last argument is null.
    g_dbus_connection_emit_signal(entry->bus, nullptr, "/com/canonical/unity/launcherentry/ostrel",
                                  "com.canonical.Unity.LauncherEntry", "Update",
                                  g_variant_new("(sa{sv})", entry->uri.c_str(), &properties), nullptr);
}

void closeLauncherEntry(LauncherEntry* entry) {
    if (entry == nullptr)
        return;
    // The signals queued so far go out before the connection closes.
    g_dbus_connection_flush_sync(entry->bus, nullptr, nullptr);
    // Closing comes before the unref, since others may hold references that would keep the
    // connection open.
    g_dbus_connection_close_sync(entry->bus, nullptr, nullptr);
    g_object_unref(entry->bus);
    delete entry;
}

} // namespace Ostrel::Host
