#include "ostreldeploy/shared/recordedentryremoval.h"

#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/io/standardpaths.h"
#include "ostrellib/platform/registry.h"
#include "ostrellib/platform/winapi.h"

#include <initializer_list>

namespace Ostrel {

namespace Registry = WinApi::Registry;

namespace {

// An absolute path taken apart: the root ("c:" for a drive, "//" for a server, "/" for a native
// path of this machine) and the names below it, as given; empty names are skipped, as the system
// skips them.
struct Components {
    String root;
    Stack<String> names;
};

Optional<Components> components(const Io::Path& path) {
    const String text = path.genericStr();
    Components result;
    int start = 0;
    if (text.getLength() >= 3 && text[1] == u':' && text[2] == u'/' &&
        ((text[0] >= u'a' && text[0] <= u'z') || (text[0] >= u'A' && text[0] <= u'Z'))) {
        result.root = Io::toLowerCaseCopy(text.getSubstr(0, 2));
        start = 3;
    } else if (text.getLength() >= 2 && text[0] == u'/' && text[1] == u'/') {
        result.root = String(u"//");
        start = 2;
    } else if (text.getLength() >= 1 && text[0] == u'/') {
        result.root = String(u"/");
        start = 1;
    } else {
        return Optional<Components>(); // relative, or relative to a drive's current folder ("C:x")
    }
    result.names = text.getSubstr(start, String::nPos).explode(u"/", String::SKIP_EMPTY);
    for (const String& name : result.names)
        if (name == String(u".") || name == String(u".."))
            return Optional<Components>();
    return Optional<Components>(std::move(result));
}

bool sameName(const String& a, const String& b) { return Io::Path(a) == Io::Path(b); }

// path is folder or lies below it.
bool within(const Components& path, const Components& folder) {
    if (path.root != folder.root || path.names.size < folder.names.size)
        return false;
    for (int64_t i = 0; i < folder.names.size; ++i)
        if (!sameName(path.names[i], folder.names[i]))
            return false;
    return true;
}

bool isRoot(const Components& path) { return path.names.isEmpty() || (path.root == String(u"//") && path.names.size <= 2); }

// The machine's folders that no record may take away, each as itself and with links resolved.
struct ProtectedFolders {
    Stack<Components> known;   // neither these nor a folder above them
    Stack<Components> windows; // nothing in these
};

void addFolder(Stack<Components>& list, const Optional<Io::Path>& folder) {
    if (!folder)
        return;
    for (const Io::Path& form : {*folder, folder->normalized()})
        if (Optional<Components> parts = components(form))
            list.push(std::move(*parts));
}

ProtectedFolders protectedFolders() {
    ProtectedFolders folders;
    for (const GUID& id : {WinApi::FOLDERID_ProgramFiles, WinApi::FOLDERID_ProgramFilesX64, WinApi::FOLDERID_ProgramData,
                           WinApi::FOLDERID_Profile, WinApi::FOLDERID_Desktop, WinApi::FOLDERID_Documents,
                           WinApi::FOLDERID_LocalAppData, WinApi::FOLDERID_RoamingAppData})
        addFolder(folders.known, WinApi::getKnownFolder(id));
    const Expected<Io::Path, String> temporary = Io::StandardPaths::temporary();
    if (temporary)
        addFolder(folders.known, Optional<Io::Path>(*temporary));
    addFolder(folders.windows, WinApi::getKnownFolder(WinApi::FOLDERID_Windows));
    return folders;
}

bool mayDelete(const Components& path, const Stack<Components>& deletable, const ProtectedFolders& folders) {
    if (isRoot(path))
        return false;
    for (const Components& known : folders.known)
        if (within(known, path))
            return false;
    for (const Components& windows : folders.windows)
        if (within(path, windows))
            return false;
    for (const Components& folder : deletable)
        if (within(path, folder))
            return true;
    return false;
}

// Whether the record's path may be deleted: by its text, and once more with the links of its
// existing folders resolved, so that a link inside a deletable folder leads nowhere outside it.
bool mayDelete(const Io::Path& path, ArrayView<const Io::Path> deletableFolders) {
    const Optional<Components> parts = components(path);
    if (!parts)
        return false;
    const ProtectedFolders folders = protectedFolders();
    Stack<Components> deletable;
    Stack<Components> deletableResolved;
    for (const Io::Path& folder : deletableFolders) {
        if (Optional<Components> given = components(folder)) {
            deletable.push(std::move(*given));
            if (Optional<Components> resolved = components(folder.normalized()))
                deletableResolved.push(std::move(*resolved));
        }
    }
    if (!mayDelete(*parts, deletable, folders))
        return false;

    Io::Path parent(parts->root == String(u"//") ? String(u"//") : parts->root == String(u"/") ? String(u"/") : parts->root + String(u"/"));
    for (int64_t i = 0; i + 1 < parts->names.size; ++i)
        parent /= parts->names[i];
    if (!Io::dirExists(parent))
        return true; // nothing there to delete
    const Optional<Components> resolved = components(parent.normalized() / parts->names[parts->names.size - 1]);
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
        if (levels.size > fixed.size)
            continue;
        bool above = true;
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
    progress.error(u"- Unknown entry found in the installation database");
    return false;
}

} // namespace Ostrel
