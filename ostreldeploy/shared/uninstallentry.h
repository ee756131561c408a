#pragma once

// The Windows uninstall entry: the key named by the product's short name under the machine's
// "Uninstall" key, with the values that the list of installed programs shows and uses to start the
// uninstaller. Every install rewrites it whole: the key is deleted, created again and filled.
//
//     UninstallEntry entry;
//     entry.publisher = u"Kellmar a.s.";
//     ...
//     if (!writeUninstallEntry(entry, u"OstrelForMax")) { ... }   // warn: the entry is incomplete
//
// Registry observers hear of the deletion (when there was a key), the creation and each value set,
// in the order of the value table, so the recorders file all of them in the database.

#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"

#include <cstdint>

namespace Ostrel {

struct UninstallEntry {
    String publisher;
    String displayName;
    Optional<String> displayVersion;
    // The installed uninstaller, shown as the entry's icon (left out when empty).
    Io::Path uninstallerPath;
    Io::Path installLocation;
    // The uninstaller in native form, without quotes: the value quotes it.
    String uninstallString;
    // Written as "EstimatedSize" only when not 0.
    int32_t estimatedSize = 0;
    bool noModify = false;
    bool noRepair = false;
    bool noRemove = false;
};

// "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\" + shortName.
String getUninstallKeyPath(const String& shortName);

// Deletes the key (a missing key, or one with sub-keys of its own, is no failure: its values are
// then written over), creates it and writes the values. True when the key and every value it should
// hold were written; a value that fails does not stop the others.
bool writeUninstallEntry(const UninstallEntry& entry, const String& shortName);

} // namespace Ostrel
