// Stands for the Windows registry (the configuration manager behind advapi32's Reg* calls): the
// store's handles and its changes. Keys and values are kept in five hive files under the machine
// prefix, one tree per file (host/regtree.h), shared by every process of the machine: a change
// takes the sidecar flock on registry/.lock, rereads the hive when its file changed and replaces
// the file atomically; readers reread a file only when it changed. Rights come from the hive file's
// write permission. A new machine is seeded by host/regseed.h, REG_EXPAND_SZ data expanded by
// host/regexpand.h. What callers see is listed in host/regstore.h.

#include "ostrellib/platform/host/regstore.h"

#include "ostrellib/platform/host/host.h"
#include "ostrellib/platform/host/linux.h"
#include "ostrellib/platform/host/regexpand.h"
#include "ostrellib/platform/host/regformat.h"
#include "ostrellib/platform/host/regseed.h"
#include "ostrellib/platform/host/regtree.h"
#include "ostrellib/platform/host/winerror.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace Ostrel::Host::Registry {

namespace {

using RegFormat::Value;
using RegTree::find;
using RegTree::foldAll;
using RegTree::HiveCount;
using RegTree::MaxKeyDepth;
using RegTree::MaxKeyNameLength;
using RegTree::Node;
using RegTree::splitPath;
using Linux::Fd;
using Linux::retryOnEintr;

constexpr std::uint32_t WriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE_RIGHT | WRITE_DAC | WRITE_OWNER;
constexpr std::size_t MaxValueNameLength = 16383;

int hiveOfPredefined(KeyHandle handle) {
    switch (handle) {
    case HKEY_CLASSES_ROOT: return 0;
    case HKEY_CURRENT_USER: return 1;
    case HKEY_LOCAL_MACHINE: return 2;
    case HKEY_USERS: return 3;
    case HKEY_CURRENT_CONFIG: return 4;
    default: return -1;
    }
}

struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};
    timespec modified{};

    static FileStamp of(const struct stat& info) {
        FileStamp stamp;
        stamp.exists = true;
        stamp.device = info.st_dev;
        stamp.inode = info.st_ino;
        stamp.size = info.st_size;
        stamp.changed = info.st_ctim;
        stamp.modified = info.st_mtim;
        return stamp;
    }
    bool operator==(const FileStamp& other) const {
        if (exists != other.exists)
            return false;
        if (!exists)
            return true;
        return device == other.device && inode == other.inode && size == other.size &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

struct Hive {
    int index = 0;
    std::string path;
    Node root;
    bool loaded = false;
    FileStamp stamp;
    Fd file; // the file the cache was read from, kept open so that its inode is not reused
    bool damaged = false;
};

struct Machine {
    std::string folder; // $OSTREL_PREFIX/registry
    Hive hives[HiveCount];
    Fd lock;
    pid_t lockOwner = 0;
};

struct OpenKey {
    Machine* machine = nullptr;
    int hive = 0;
    std::vector<std::u16string> path; // folded levels below the root
    std::uint32_t access = 0;
};

struct Store {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<Machine>> machines;
    std::unordered_map<KeyHandle, OpenKey> handles;
    // Above the predefined range; a 32-bit build (the launcher) counts up below it instead, which
    // leaves room for half a billion opens, as handles are never reused.
    KeyHandle nextHandle = sizeof(KeyHandle) >= 8 ? KeyHandle(std::uint64_t(1) << 32) : KeyHandle(0x10000);
};

// Never destroyed: handles may be closed from static destructors of other modules.
Store& store() {
    static Store* instance = new Store;
    return *instance;
}

std::atomic<std::uint64_t> g_parseCount{0};

// ---- hive files

bool mayWrite(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

void reportErrors(const std::string& path, const std::vector<RegFormat::Error>& errors) {
    constexpr std::size_t Shown = 20;
    for (std::size_t i = 0; i < errors.size() && i < Shown; ++i)
        std::fprintf(stderr, "%s:%zu: %s\n", path.c_str(), errors[i].line, errors[i].message.c_str());
    if (errors.size() > Shown)
        std::fprintf(stderr, "%s: %zu more errors\n", path.c_str(), errors.size() - Shown);
    std::fprintf(stderr, "%s: the registry hive is damaged; it is read as far as it could be parsed and no change "
                         "to it will be written\n",
                 path.c_str());
}

// Brings the cache up to date with the file; the caller holds the store's mutex.
void refresh(Hive& hive) {
    struct stat info {};
    FileStamp current;
    if (::stat(hive.path.c_str(), &info) == 0)
        current = FileStamp::of(info);
    if (hive.loaded && current == hive.stamp)
        return;

    hive.file.reset();
    hive.damaged = false;
    hive.loaded = true;
    if (!current.exists) {
        hive.stamp = current;
        hive.root = RegTree::emptyRoot(RegTree::RootNames[hive.index]);
        return;
    }
    ++g_parseCount;
    Fd file(retryOnEintr([&] { return ::open(hive.path.c_str(), O_RDONLY | O_CLOEXEC); }));
    std::string text;
    struct stat opened {};
    if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !Linux::readAll(file.get(), text)) {
        const int error = errno;
        hive.root = RegTree::emptyRoot(RegTree::RootNames[hive.index]);
        if (error == ENOENT) {
            // replaced and gone between stat and open: try again next time
            hive.loaded = false;
            return;
        }
        std::fprintf(stderr, "%s: cannot read the registry hive: %s\n", hive.path.c_str(), std::strerror(error));
        hive.damaged = true;
        hive.stamp = current;
        return;
    }
    const RegFormat::ParseResult parsed = RegFormat::parse(text);
    std::vector<RegFormat::Error> errors = parsed.errors;
    hive.root = RegTree::build(RegTree::RootNames[hive.index], parsed, errors);
    std::sort(errors.begin(), errors.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
    hive.stamp = FileStamp::of(opened);
    hive.file = std::move(file);
    if (!errors.empty()) {
        hive.damaged = true;
        reportErrors(hive.path, errors);
    }
}

// The machine of the current prefix; the caller holds the store's mutex.
Machine& currentMachine() {
    Store& s = store();
    const std::string prefix = prefixRoot();
    const std::string folder = prefix + "/registry";
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 && errno == ENOENT)
        RegSeed::seedMachine(prefix, folder);
    auto it = s.machines.find(folder);
    if (it == s.machines.end()) {
        auto machine = std::make_unique<Machine>();
        machine->folder = folder;
        for (int i = 0; i < HiveCount; ++i) {
            machine->hives[i].index = i;
            machine->hives[i].path = folder + "/" + RegTree::HiveFiles[i];
        }
        it = s.machines.emplace(folder, std::move(machine)).first;
    }
    return *it->second;
}

// ---- handles

struct Target {
    Machine* machine = nullptr;
    Hive* hive = nullptr;
    std::vector<std::u16string> path; // folded
    std::uint32_t access = 0;
    bool predefined = false;
};

std::uint32_t mapGenericRights(std::uint32_t access) {
    if (access & GENERIC_READ)
        access |= KEY_READ;
    if (access & GENERIC_WRITE)
        access |= KEY_WRITE;
    if (access & GENERIC_ALL)
        access |= KEY_ALL_ACCESS;
    return access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_ALL);
}

// Resolves a handle and refreshes its hive; the caller holds the store's mutex.
long resolve(KeyHandle handle, Target& target) {
    const int predefined = hiveOfPredefined(handle);
    if (predefined >= 0) {
        target.machine = &currentMachine();
        target.hive = &target.machine->hives[predefined];
        target.path.clear();
        target.access = KEY_ALL_ACCESS;
        target.predefined = true;
    } else {
        Store& s = store();
        auto it = s.handles.find(handle);
        if (it == s.handles.end())
            return ERROR_INVALID_HANDLE_CODE;
        target.machine = it->second.machine;
        target.hive = &target.machine->hives[it->second.hive];
        target.path = it->second.path;
        target.access = it->second.access;
        target.predefined = false;
    }
    refresh(*target.hive);
    return ERROR_SUCCESS_CODE;
}

Node* find(Hive& hive, const std::vector<std::u16string>& folded) { return find(hive.root, folded, folded.size()); }

// The key a resolved target names; nullptr when it has been deleted.
Node* keyOf(Target& target) { return find(*target.hive, target.path); }

bool hiveWritable(const Machine& machine, const Hive& hive) {
    struct stat info {};
    if (::stat(hive.path.c_str(), &info) == 0 && !mayWrite(hive.path))
        return false;
    return mayWrite(machine.folder);
}

KeyHandle addHandle(const Target& parent, std::vector<std::u16string> path, std::uint32_t access) {
    Store& s = store();
    const KeyHandle handle = s.nextHandle;
    s.nextHandle += 4;
    OpenKey entry;
    entry.machine = parent.machine;
    entry.hive = parent.hive->index;
    entry.path = std::move(path);
    entry.access = access;
    s.handles.emplace(handle, std::move(entry));
    return handle;
}

// ---- changes

class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_UN);
    }
    long acquire(Machine& machine) {
        if (!machine.lock.valid() || machine.lockOwner != ::getpid()) {
            // A descriptor inherited over fork shares its lock with the parent: open our own (and
            // only close the inherited one, which leaves the parent's lock alone).
            machine.lock.reset();
            const std::string path = machine.folder + "/.lock";
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT)
                fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0)
                return winErrorFromErrno(errno);
            machine.lock = Fd(fd);
            machine.lockOwner = ::getpid();
        }
        if (retryOnEintr([&] { return ::flock(machine.lock.get(), LOCK_EX); }) != 0)
            return winErrorFromErrno(errno);
        m_fd = machine.lock.get();
        return ERROR_SUCCESS_CODE;
    }

private:
    int m_fd = -1;
};

// Temporary files of writers that were killed; the caller holds the file lock, so no writer is
// using one.
void sweepStrayFiles(Machine& machine, Hive& hive) {
    const std::string prefix = std::string(RegTree::HiveFiles[hive.index]) + ".tmp.";
    if (DIR* dir = ::opendir(machine.folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
                ::unlinkat(::dirfd(dir), entry->d_name, 0);
        ::closedir(dir);
    }
}

// Writes the cached tree as the hive's new file; the caller holds both locks.
long save(Machine& machine, Hive& hive) {
    const std::string text = RegTree::print(hive.root);
    const std::string temporary = hive.path + ".tmp." + std::to_string(::getpid());
    Fd file(retryOnEintr([&] {
        return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    }));
    if (!file.valid())
        return winErrorFromErrno(errno);
    struct stat old {};
    if (::stat(hive.path.c_str(), &old) == 0) {
        ::fchmod(file.get(), old.st_mode & 07777);
        if (::geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0))
            (void)::fchown(file.get(), old.st_uid, old.st_gid); // root's edit keeps the user's file his
    }
    if (!Linux::writeAll(file.get(), text) || ::fsync(file.get()) != 0) {
        const long error = winErrorFromErrno(errno);
        ::unlink(temporary.c_str());
        return error;
    }
    if (::rename(temporary.c_str(), hive.path.c_str()) != 0) {
        const long error = winErrorFromErrno(errno);
        ::unlink(temporary.c_str());
        return error;
    }
    Linux::syncFolder(machine.folder);
    struct stat written {};
    if (::fstat(file.get(), &written) == 0) {
        hive.stamp = FileStamp::of(written);
        hive.file = std::move(file);
    } else {
        hive.loaded = false;
    }
    return ERROR_SUCCESS_CODE;
}

// Runs one change: takes the file lock, rereads the hive if another process changed it, finds the
// target key again and lets `change` edit it (it must leave the tree untouched when it fails),
// then writes the hive. The caller holds the store's mutex.
long modify(Target& target, const std::function<long(Node& key)>& change) {
    if (!hiveWritable(*target.machine, *target.hive))
        return ERROR_ACCESS_DENIED_CODE;
    FileLock lock;
    if (const long error = lock.acquire(*target.machine))
        return error == ERROR_FILE_NOT_FOUND_CODE || error == ERROR_PATH_NOT_FOUND_CODE ? long(ERROR_ACCESS_DENIED_CODE) : error;
    Hive& hive = *target.hive;
    refresh(hive);
    if (hive.damaged)
        return ERROR_BADDB_CODE;
    Node* key = keyOf(target);
    if (!key)
        return ERROR_KEY_DELETED_CODE;
    if (const long error = change(*key))
        return error;
    sweepStrayFiles(*target.machine, hive);
    if (const long error = save(*target.machine, hive)) {
        hive.loaded = false; // the change did not reach the file: drop it from the cache too
        return error;
    }
    return ERROR_SUCCESS_CODE;
}

long checkOpenRights(const Target& target, std::uint32_t access) {
    if (access & WriteRights) {
        if (target.hive->damaged)
            return ERROR_BADDB_CODE;
        if (!hiveWritable(*target.machine, *target.hive))
            return ERROR_ACCESS_DENIED_CODE;
    }
    return ERROR_SUCCESS_CODE;
}

// What every call on an open key starts with: takes the store's mutex, resolves the handle (its
// hive brought up to date), requires the rights and finds the key, then runs body(target, key)
// under the mutex and answers its code. Fails before body with ERROR_INVALID_HANDLE,
// ERROR_ACCESS_DENIED or ERROR_KEY_DELETED. Rights 0 require nothing: the calls that work on a
// sub-key of the handle leave the rights to that sub-key.
template <typename Body>
long withKey(KeyHandle handle, std::uint32_t rights, Body&& body) {
    std::lock_guard guard(store().mutex);
    Target target;
    if (const long error = resolve(handle, target))
        return error;
    if ((target.access & rights) != rights)
        return ERROR_ACCESS_DENIED_CODE;
    Node* key = keyOf(target);
    if (!key)
        return ERROR_KEY_DELETED_CODE;
    return body(target, *key);
}

// ---- what the calls give back

// A name as the Windows calls read it: up to its first zero unit.
std::u16string truncateAtZero(std::u16string_view text) {
    const std::size_t zero = text.find(u'\0');
    return std::u16string(zero == std::u16string_view::npos ? text : text.substr(0, zero));
}

long copyData(const std::vector<std::uint8_t>& bytes, std::uint8_t* data, std::uint32_t* size) {
    if (data && !size)
        return ERROR_INVALID_PARAMETER_CODE;
    if (!size)
        return ERROR_SUCCESS_CODE;
    const std::uint32_t needed = static_cast<std::uint32_t>(bytes.size());
    if (data) {
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA_CODE;
        }
        if (needed)
            std::memcpy(data, bytes.data(), needed);
    }
    *size = needed;
    return ERROR_SUCCESS_CODE;
}

// The enumeration's name: it fits *nameLength units with its zero, or ERROR_MORE_DATA; on success
// *nameLength is its length.
long copyName(const std::u16string& text, char16_t* name, std::uint32_t* nameLength) {
    if (text.size() >= *nameLength)
        return ERROR_MORE_DATA_CODE;
    std::copy(text.begin(), text.end(), name);
    name[text.size()] = u'\0';
    *nameLength = static_cast<std::uint32_t>(text.size());
    return ERROR_SUCCESS_CODE;
}

std::uint32_t typeFlag(std::uint32_t type) {
    switch (type) {
    case RegFormat::REG_NONE: return RRF_RT_REG_NONE;
    case RegFormat::REG_SZ: return RRF_RT_REG_SZ;
    case RegFormat::REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case RegFormat::REG_BINARY: return RRF_RT_REG_BINARY;
    case RegFormat::REG_DWORD: return RRF_RT_REG_DWORD;
    case RegFormat::REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case RegFormat::REG_QWORD: return RRF_RT_REG_QWORD;
    default: return 0;
    }
}

} // namespace

long openKey(KeyHandle parent, std::u16string_view subKey, std::uint32_t access, KeyHandle* result) {
    if (!result)
        return ERROR_INVALID_PARAMETER_CODE;
    *result = 0;
    std::vector<std::u16string> levels;
    if (const long error = splitPath(subKey, levels))
        return error;
    return withKey(parent, 0, [&](Target& target, Node&) -> long {
        std::vector<std::u16string> path = target.path;
        for (const std::u16string& level : foldAll(levels))
            path.push_back(level);
        if (!find(*target.hive, path))
            return ERROR_FILE_NOT_FOUND_CODE;
        access = mapGenericRights(access);
        if (access & MAXIMUM_ALLOWED) {
            access &= ~MAXIMUM_ALLOWED;
            access |= checkOpenRights(target, KEY_ALL_ACCESS) ? KEY_READ : KEY_ALL_ACCESS;
        } else if (const long error = checkOpenRights(target, access)) {
            return error;
        }
        *result = addHandle(target, std::move(path), access);
        return ERROR_SUCCESS_CODE;
    });
}

long createKey(KeyHandle parent, std::u16string_view subKey, std::uint32_t access, KeyHandle* result, bool* createdNew) {
    if (!result)
        return ERROR_INVALID_PARAMETER_CODE;
    *result = 0;
    if (createdNew)
        *createdNew = false;
    std::vector<std::u16string> levels;
    if (const long error = splitPath(subKey, levels))
        return error;
    for (const std::u16string& level : levels)
        if (level.size() > MaxKeyNameLength || !RegFormat::isWritableName(level))
            return ERROR_INVALID_PARAMETER_CODE;
    access = mapGenericRights(access) & ~MAXIMUM_ALLOWED;
    return withKey(parent, KEY_CREATE_SUB_KEY, [&](Target& target, Node& base) -> long {
        if (const long error = checkOpenRights(target, access))
            return error;
        const std::vector<std::u16string> folded = foldAll(levels);
        std::vector<std::u16string> path = target.path;
        path.insert(path.end(), folded.begin(), folded.end());
        if (path.size() > MaxKeyDepth)
            return ERROR_INVALID_PARAMETER_CODE;
        if (levels.empty() || find(base, folded, folded.size())) {
            *result = addHandle(target, std::move(path), access);
            return ERROR_SUCCESS_CODE;
        }
        bool made = false;
        const long error = modify(target, [&](Node& key) -> long {
            Node* parentKey = find(key, folded, folded.size() - 1);
            if (!parentKey)
                return ERROR_FILE_NOT_FOUND_CODE;
            made = !parentKey->child(folded.back());
            parentKey->addChild(levels.back());
            return ERROR_SUCCESS_CODE;
        });
        if (error)
            return error;
        if (createdNew)
            *createdNew = made;
        *result = addHandle(target, std::move(path), access);
        return ERROR_SUCCESS_CODE;
    });
}

long closeKey(KeyHandle key) {
    if (hiveOfPredefined(key) >= 0)
        return ERROR_SUCCESS_CODE;
    std::lock_guard guard(store().mutex);
    return store().handles.erase(key) ? ERROR_SUCCESS_CODE : ERROR_INVALID_HANDLE_CODE;
}

long duplicateKey(KeyHandle key, KeyHandle* result) {
    if (!result)
        return ERROR_INVALID_PARAMETER_CODE;
    *result = 0;
    if (hiveOfPredefined(key) >= 0) {
        *result = key;
        return ERROR_SUCCESS_CODE;
    }
    std::lock_guard guard(store().mutex);
    Store& s = store();
    auto it = s.handles.find(key);
    if (it == s.handles.end())
        return ERROR_INVALID_HANDLE_CODE;
    OpenKey copy = it->second;
    const KeyHandle handle = s.nextHandle;
    s.nextHandle += 4;
    s.handles.emplace(handle, std::move(copy));
    *result = handle;
    return ERROR_SUCCESS_CODE;
}

long deleteKey(KeyHandle parent, std::u16string_view subKey) {
    std::vector<std::u16string> levels;
    if (const long error = splitPath(subKey, levels))
        return error;
    return withKey(parent, 0, [&](Target& target, Node&) -> long {
        if (target.hive->damaged)
            return ERROR_BADDB_CODE;
        const std::vector<std::u16string> folded = foldAll(levels);
        std::vector<std::u16string> full = target.path;
        full.insert(full.end(), folded.begin(), folded.end());
        if (full.empty())
            return ERROR_ACCESS_DENIED_CODE; // a root key
        Node* victim = find(*target.hive, full);
        if (!victim)
            return ERROR_FILE_NOT_FOUND_CODE;
        if (!victim->children.empty())
            return ERROR_ACCESS_DENIED_CODE;
        // The change is made from the root, since the handle's own key may be the one deleted.
        Target rootTarget = target;
        rootTarget.path.clear();
        return modify(rootTarget, [&](Node& root) -> long {
            Node* parentKey = find(root, full, full.size() - 1);
            Node* key = parentKey ? parentKey->child(full.back()) : nullptr;
            if (!key)
                return ERROR_FILE_NOT_FOUND_CODE;
            if (!key->children.empty())
                return ERROR_ACCESS_DENIED_CODE;
            parentKey->removeChild(full.back());
            return ERROR_SUCCESS_CODE;
        });
    });
}

long queryValue(KeyHandle key, std::u16string_view name, std::uint32_t* type, std::uint8_t* data, std::uint32_t* size) {
    if (data && !size)
        return ERROR_INVALID_PARAMETER_CODE;
    const std::u16string valueName = truncateAtZero(name);
    return withKey(key, KEY_QUERY_VALUE, [&](Target&, Node& node) -> long {
        const Value* value = node.value(valueName);
        if (!value)
            return ERROR_FILE_NOT_FOUND_CODE;
        if (type)
            *type = value->type;
        return copyData(value->data, data, size);
    });
}

long getValue(KeyHandle key, std::u16string_view subKey, std::u16string_view name, std::uint32_t flags,
              std::uint32_t* type, std::uint8_t* data, std::uint32_t* size) {
    if ((data && !size) || (flags & RRF_RT_ANY) == 0)
        return ERROR_INVALID_PARAMETER_CODE;
    std::vector<std::u16string> levels;
    if (const long error = splitPath(subKey, levels))
        return error;
    const std::u16string valueName = truncateAtZero(name);
    Value value;
    // the handle's own key needs the query right; a sub-key is read as if opened for it
    const long error = withKey(key, levels.empty() ? KEY_QUERY_VALUE : 0, [&](Target&, Node& base) -> long {
        const std::vector<std::u16string> folded = foldAll(levels);
        Node* node = find(base, folded, folded.size());
        if (!node)
            return ERROR_FILE_NOT_FOUND_CODE;
        const Value* found = node->value(valueName);
        if (!found)
            return ERROR_FILE_NOT_FOUND_CODE;
        value = *found;
        return ERROR_SUCCESS_CODE;
    });
    if (error)
        return error;
    std::uint32_t reportedType = value.type;
    const bool expand = value.type == RegFormat::REG_EXPAND_SZ && !(flags & RRF_NOEXPAND);
    if (expand)
        reportedType = RegFormat::REG_SZ;
    if ((flags & RRF_RT_ANY) != RRF_RT_ANY && !(flags & typeFlag(reportedType)))
        return ERROR_UNSUPPORTED_TYPE_CODE;
    if (expand) {
        value.data = RegExpand::expandedData(value.data);
    } else if (value.type == RegFormat::REG_SZ || value.type == RegFormat::REG_EXPAND_SZ ||
               value.type == RegFormat::REG_MULTI_SZ) {
        // string data comes back terminated, whatever was stored
        auto endsInZeroUnits = [&](std::size_t units) {
            const std::size_t n = value.data.size();
            for (std::size_t i = n >= 2 * units ? n - 2 * units : 0; i < n; ++i)
                if (value.data[i] != 0 || n < 2 * units)
                    return false;
            return n >= 2 * units;
        };
        if (value.data.size() % 2)
            value.data.push_back(0);
        if (!endsInZeroUnits(1))
            value.data.insert(value.data.end(), {0, 0});
        if (value.type == RegFormat::REG_MULTI_SZ && value.data.size() > 2 && !endsInZeroUnits(2))
            value.data.insert(value.data.end(), {0, 0});
    }
    if (type)
        *type = reportedType;
    return copyData(value.data, data, size);
}

long setValue(KeyHandle key, std::u16string_view name, std::uint32_t type, const std::uint8_t* data, std::uint32_t size) {
    if (!data && size)
        return ERROR_INVALID_PARAMETER_CODE;
    const std::u16string valueName = truncateAtZero(name);
    if (valueName.size() > MaxValueNameLength || !RegFormat::isWritableName(valueName))
        return ERROR_INVALID_PARAMETER_CODE;
    std::vector<std::uint8_t> bytes(data, data + size);
    return withKey(key, KEY_SET_VALUE, [&](Target& target, Node&) -> long {
        return modify(target, [&](Node& entry) -> long {
            entry.putValue(valueName, type, std::move(bytes));
            return ERROR_SUCCESS_CODE;
        });
    });
}

long deleteValue(KeyHandle key, std::u16string_view subKey, std::u16string_view name) {
    std::vector<std::u16string> levels;
    if (const long error = splitPath(subKey, levels))
        return error;
    const std::u16string valueName = truncateAtZero(name);
    // the handle's own key needs the set right; a sub-key is changed as if opened for it
    return withKey(key, levels.empty() ? KEY_SET_VALUE : 0, [&](Target& target, Node&) -> long {
        for (const std::u16string& level : foldAll(levels))
            target.path.push_back(level);
        Node* node = keyOf(target);
        if (!node)
            return ERROR_FILE_NOT_FOUND_CODE;
        if (!node->value(valueName))
            return ERROR_FILE_NOT_FOUND_CODE;
        return modify(target, [&](Node& entry) -> long {
            return entry.eraseValue(valueName) ? long(ERROR_SUCCESS_CODE) : long(ERROR_FILE_NOT_FOUND_CODE);
        });
    });
}

long queryInfoKey(KeyHandle key, KeyInfo* info) {
    if (!info)
        return ERROR_INVALID_PARAMETER_CODE;
    return withKey(key, KEY_QUERY_VALUE, [&](Target&, Node& node) -> long {
        KeyInfo result;
        result.subKeys = static_cast<std::uint32_t>(node.children.size());
        for (const auto& child : node.children)
            result.maxSubKeyLength = std::max(result.maxSubKeyLength, static_cast<std::uint32_t>(child->name.size()));
        result.values = static_cast<std::uint32_t>(node.values.size());
        for (const Value& value : node.values) {
            result.maxValueNameLength = std::max(result.maxValueNameLength, static_cast<std::uint32_t>(value.name.size()));
            result.maxValueLength = std::max(result.maxValueLength, static_cast<std::uint32_t>(value.data.size()));
        }
        *info = result;
        return ERROR_SUCCESS_CODE;
    });
}

long enumValue(KeyHandle key, std::uint32_t index, char16_t* name, std::uint32_t* nameLength, std::uint32_t* type,
               std::uint8_t* data, std::uint32_t* size) {
    if (!name || !nameLength || (data && !size))
        return ERROR_INVALID_PARAMETER_CODE;
    return withKey(key, KEY_QUERY_VALUE, [&](Target&, Node& node) -> long {
        if (index >= node.values.size())
            return ERROR_NO_MORE_ITEMS_CODE;
        const Value& value = node.values[index];
        if (const long error = copyName(value.name, name, nameLength))
            return error;
        if (type)
            *type = value.type;
        return copyData(value.data, data, size);
    });
}

long enumKey(KeyHandle key, std::uint32_t index, char16_t* name, std::uint32_t* nameLength) {
    if (!name || !nameLength)
        return ERROR_INVALID_PARAMETER_CODE;
    return withKey(key, KEY_ENUMERATE_SUB_KEYS, [&](Target&, Node& node) -> long {
        if (index >= node.children.size())
            return ERROR_NO_MORE_ITEMS_CODE;
        return copyName(node.children[index]->name, name, nameLength);
    });
}

long queryChangeStamp(KeyHandle key, std::uint64_t* stamp) {
    if (!stamp)
        return ERROR_INVALID_PARAMETER_CODE;
    return withKey(key, KEY_NOTIFY, [&](Target&, Node& node) -> long {
        *stamp = RegTree::changeStamp(node);
        return ERROR_SUCCESS_CODE;
    });
}

std::uint64_t hiveParseCount() { return g_parseCount.load(); }

} // namespace Ostrel::Host::Registry
