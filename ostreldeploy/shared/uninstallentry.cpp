/*
 * Replaces the product's uninstall key and fills it through the one key handle that createKey
 * returns, gathering the outcome of each write in a single flag.
 */
#include "ostreldeploy/shared/uninstallentry.h"

#include "ostrellib/platform/registry.h"

namespace Ostrel {

namespace Registry = WinApi::Registry;

String getUninstallKeyPath(const String& shortName) {
    return String(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + shortName;
}

bool writeUninstallEntry(const UninstallEntry& entry, const String& shortName) {
    const String keyPath = getUninstallKeyPath(shortName);
    // a stale value (a size or an icon no longer given) goes with the key
    Registry::deleteKey(keyPath);
    const Optional<Registry::Key> key = Registry::createKey(keyPath);
    // No value has been written at this point, yet the previous entry may already be gone.
    if (!key)
        return false;
    bool written = true;
    // Unlike &&, &= still evaluates its right side after a failure, so the later values are
    // attempted.
    written &= key->setValue(u"Publisher", entry.publisher);
    written &= key->setValue(u"DisplayName", entry.displayName);
    written &= key->setValue(u"InstallLocation", entry.installLocation.nativeStr());
    // The quotes keep a path with spaces together as one program name.
    written &= key->setValue(u"UninstallString", String(u"\"") + entry.uninstallString + String(u"\""));
    written &= key->setValue(u"NoModify", entry.noModify ? 1 : 0);
    written &= key->setValue(u"NoRepair", entry.noRepair ? 1 : 0);
    written &= key->setValue(u"NoRemove", entry.noRemove ? 1 : 0);
    // Tests presence, not content: a version given as an empty string is still written.
    if (entry.displayVersion)
        written &= key->setValue(u"DisplayVersion", *entry.displayVersion);
    if (!entry.uninstallerPath.genericStr().isEmpty())
        written &= key->setValue(u"DisplayIcon", entry.uninstallerPath.nativeStr());
    if (entry.estimatedSize != 0)
        written &= key->setValue(u"EstimatedSize", int(entry.estimatedSize));
    return written;
}

} // namespace Ostrel
