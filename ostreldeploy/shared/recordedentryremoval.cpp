/*
 * Deletes one recorded item after checking that its record may be acted on. removeRecordedEntry
 * picks the handler by the entry's dynamic type; files and folders go through mayDelete and keys
 * through mayDeleteKey. These checks come before the existence test, so a forbidden record is
 * refused even when its target is already gone. Results reach the caller as a bool and an error
 * line in the progress context, and nothing is kept between calls.
 */
#include "ostreldeploy/shared/recordedentryremoval.h"

#include "ostreldeploy/shared/pathcontainment.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/platform/registry.h"


namespace Ostrel {

namespace Registry = WinApi::Registry;

namespace {

using Detail::MachineFolders;
using Detail::PathComponents;

// Borrows the equality of Io::Path, so registry key names are compared by the same rule as paths.
bool sameName(const String& a, const String& b) { return Io::Path(a) == Io::Path(b); }

bool mayDelete(const PathComponents& path, const Stack<PathComponents>& deletable, const MachineFolders& machine) {
    // Protection is tested first, so a caller's folder that contains or equals a protected one
    // does not lift it. An empty folder list permits nothing.
    if (machine.protects(path))
        return false;
    for (const PathComponents& folder : deletable)
        if (path.liesWithin(folder))
            return true;
    return false;
}

// Whether the record's path may be deleted: by its text, and once more with the links of its
// existing folders resolved, so that a link inside a deletable folder leads nowhere outside it.
bool mayDelete(const Io::Path& path, ArrayView<const Io::Path> deletableFolders) {
    // A relative record or one with dot names is refused outright, not resolved to some other
    // path.
    const Optional<PathComponents> parts = PathComponents::absoluteStrict(path);
    if (!parts)
        return false;
    // One object serves both checks below, so the known folders are asked for once per record.
    const MachineFolders folders;
    Stack<PathComponents> deletable;
    Stack<PathComponents> deletableResolved;
    for (const Io::Path& folder : deletableFolders) {
        // A folder that is not strictly absolute is skipped and so permits nothing.
        if (Optional<PathComponents> given = PathComponents::absoluteStrict(folder)) {
            deletable.push(std::move(*given));
            // The resolved forms need their own list. If D:/Max links to E:/Max, the record
            // D:/Max/plugins/a.dlr resolves to E:/Max/plugins/a.dlr, which lies in the resolved
            // folder but not in the given one.
            if (Optional<PathComponents> resolved = PathComponents::absoluteStrict(folder.normalized()))
                deletableResolved.push(std::move(*resolved));
        }
    }
    if (!mayDelete(*parts, deletable, folders))
        return false;

    const Io::Path given = parts->path();
    const Io::Path parent = given.parentDirectory();
    if (!Io::dirExists(parent))
        return true; // nothing there to delete
    // Only the parent's links are resolved and the last name is added back unchanged, so a record
    // that is itself a link is judged by where it stands, not by where it points.
    const Optional<PathComponents> resolved = PathComponents::absoluteStrict(parent.normalized() / given.fileName());
    return resolved && mayDelete(*resolved, deletableResolved, folders);
}

// The keys every Windows machine has, with the levels above them.
const char16_t* const kMachineKeys[] = {
    u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes",
    u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
    u"HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
    u"HKEY_CURRENT_USER\\SOFTWARE\\Classes",
};

// Splits a key path at either kind of slash. Empty pieces are dropped, so doubled or trailing
// separators do not add levels that would get a short path past the depth test in mayDeleteKey.
Stack<String> keyLevels(const String& keyPath) {
    String text = keyPath;
    for (int i = 0; i < text.getLength(); ++i)
        if (text[i] == u'/')
            text[i] = u'\\';
    return text.explode(u"\\", String::SKIP_EMPTY);
}

bool mayDeleteKey(const String& keyPath) {
    const Stack<String> levels = keyLevels(keyPath);
    if (levels.size <= 2)
        return false; // a root, or a key directly below one
    for (const char16_t* machineKey : kMachineKeys) {
        const Stack<String> fixed = keyLevels(machineKey);
        // A path with more levels than the fixed key can be neither that key nor above it. A key
        // below Uninstall has at least seven levels against at most six in the table, so it is
        // allowed.
        if (levels.size > fixed.size)
            continue;
        bool above = true;
        // Compares only as many levels as the record has.
        // HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows matches the first four of the Uninstall
        // key's six and is therefore refused as a key above it.
        for (int64_t i = 0; i < levels.size && above; ++i)
            above = sameName(levels[i], fixed[i]);
        if (above)
            return false;
    }
    return true;
}

void refuse(ProgressContext& progress, const String& what) { progress.error(String(u"Refusing to delete ") + what); }

} // namespace

bool removeRecordedFile(ProgressContext& progress, const DatabaseFileEntry& entry, ArrayView<const Io::Path> deletableFolders) {
    const Io::Path& path = entry.getPath();
    if (!mayDelete(path, deletableFolders)) {
        refuse(progress, path.nativeStr());
        return false;
    }
    // A missing file skips the deletion and counts as success, so the caller can drop its record.
    if (Io::fileExists(path) && !Io::removeFile(path)) {
        progress.error(String(u"Failed to delete file ") + path.nativeStr());
        return false;
    }
    return true;
}

bool removeRecordedDirectory(ProgressContext& progress, const DatabaseDirectoryEntry& entry,
                             ArrayView<const Io::Path> deletableFolders) {
    const Io::Path& path = entry.getPath();
    if (!mayDelete(path, deletableFolders)) {
        refuse(progress, path.nativeStr());
        return false;
    }
    // A folder that still has content makes removeDir fail, which is why the entries inside it
    // must be handled first.
    if (Io::dirExists(path) && !Io::removeDir(path)) {
        progress.error(String(u"Failed to delete directory ") + path.nativeStr());
        return false;
    }
    return true;
}

bool removeRecordedRegistryValue(ProgressContext& progress, const DatabaseRegistryValueEntry& entry) {
    const String& keyPath = entry.getKeyPath();
    const String& name = entry.getValueName();
    if (Registry::valueExists(keyPath, name) && !Registry::deleteValue(keyPath, name)) {
        progress.error(String(u"Failed to delete registry value ") + keyPath + String(u":") + name);
        return false;
    }
    return true;
}

bool removeRecordedRegistryKey(ProgressContext& progress, const DatabaseRegistryKeyEntry& entry) {
    const String& keyPath = entry.getPath();
    if (!mayDeleteKey(keyPath)) {
        refuse(progress, keyPath);
        return false;
    }
    if (Registry::keyExists(keyPath) && !Registry::deleteKey(keyPath)) {
        progress.error(String(u"Failed to delete registry key ") + keyPath);
        return false;
    }
    return true;
}

bool removeRecordedEntry(ProgressContext& progress, const DatabaseEntry& entry, ArrayView<const Io::Path> deletableFolders) {
    if (const auto* file = dynamic_cast<const DatabaseFileEntry*>(&entry))
        return removeRecordedFile(progress, *file, deletableFolders);
    if (const auto* directory = dynamic_cast<const DatabaseDirectoryEntry*>(&entry))
        return removeRecordedDirectory(progress, *directory, deletableFolders);
    if (const auto* value = dynamic_cast<const DatabaseRegistryValueEntry*>(&entry))
        return removeRecordedRegistryValue(progress, *value);
    if (const auto* key = dynamic_cast<const DatabaseRegistryKeyEntry*>(&entry))
        return removeRecordedRegistryKey(progress, *key);
    // An entry matching none of the four classes deletes nothing, and the false result tells the
    // caller to keep its record.
    progress.error(u"- Unknown entry found in the installation database");
    return false;
}

} // namespace Ostrel
