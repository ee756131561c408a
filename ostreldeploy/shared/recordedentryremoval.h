#pragma once

// Removal of what the installation database recorded: a folder, file, registry value or registry
// key that an earlier installation created is deleted if it still exists. The install run calls it
// for each entry of a component, last recorded first, so files go before their folders and values
// and sub-keys before their keys.
//
//     const Io::Path folders[] = {Installer::getDefaultInstallFolder(), component.getInstallPath(), desktop};
//     for (int64_t i = entries.size - 1; i >= 0; --i)
//         if (!removeRecordedEntry(progress, *entries[i], folders))
//             kept.push(entries[i]);              // still there: keep the record
//
// Every deletion that fails is one error line of the progress context ("Failed to delete file " +
// native path, "Failed to delete directory " + native path, "Failed to delete registry value " +
// key path + ":" + value name, "Failed to delete registry key " + key path as recorded), and the
// caller goes on with the next entry. Something that no longer exists is skipped silently. A
// folder that still holds anything stays (only empty folders are removed).
//
// The database is a file on disk, so its records are checked before anything is deleted, and a
// record that fails a check is refused with the error line "Refusing to delete " + the native path
// or the key path:
// - files and folders only inside one of the folders the caller allows (compared folder by folder
//   without regard to case, and again with links resolved where the path exists), given as an
//   absolute path without "." or ".." components;
// - never a drive root, a known folder of the machine or a folder above one (Program Files,
//   ProgramData, the profile, its desktop, documents, application data and temporary folders), nor
//   anything in the Windows folder;
// - no root key, no key directly below a root, and none of the keys every Windows machine has
//   (HKEY_LOCAL_MACHINE\SOFTWARE\Classes, ...\CurrentVersion\Uninstall and those above them, ...).
//
// Nothing is thrown; the known folders are asked for on each call.

#include "ostreldeploy/shared/installationdatabase.h"
#include "ostreldeploy/shared/progresscontext.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/io/path.h"

namespace Ostrel {

// Dispatches on the entry's class (file, folder, registry value, registry key). True when the
// thing the entry names is gone afterwards (also when it was gone before); false when it stays:
// its deletion failed or was refused, or the entry is of no known class ("- Unknown entry found
// in the installation database", such as a component nested in a component).
bool removeRecordedEntry(ProgressContext& progress, const DatabaseEntry& entry, ArrayView<const Io::Path> deletableFolders);

bool removeRecordedFile(ProgressContext& progress, const DatabaseFileEntry& entry, ArrayView<const Io::Path> deletableFolders);
bool removeRecordedDirectory(ProgressContext& progress, const DatabaseDirectoryEntry& entry,
                             ArrayView<const Io::Path> deletableFolders);
bool removeRecordedRegistryValue(ProgressContext& progress, const DatabaseRegistryValueEntry& entry);
bool removeRecordedRegistryKey(ProgressContext& progress, const DatabaseRegistryKeyEntry& entry);

} // namespace Ostrel
