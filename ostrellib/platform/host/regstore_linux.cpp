// Stands for the Windows registry (the configuration manager behind advapi32's Reg* calls): keys
// and values kept in five hive files under the machine prefix, shared by every process of the
// machine. Applies shared/PLATFORM rules on the registry: the regedit text form, names without
// case, one level per create, no delete of a key with sub-keys, the sidecar flock on
// registry/.lock, atomic replacement, reread on change, rights from the hive file's write
// permission, seeding of a new machine. The choices beyond them are listed in host/regstore.h.

#include "ostrellib/platform/host/regstore.h"

#include "ostrellib/platform/host/casefold.h"
#include "ostrellib/platform/host/host.h"
#include "ostrellib/platform/host/linux.h"
#include "ostrellib/platform/host/regformat.h"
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

extern char** environ;

namespace Ostrel::Host::Registry {

namespace {

static_assert(sizeof(KeyHandle) >= 8, "handles above the predefined range need 64 bits");

using RegFormat::Value;
using Linux::Fd;
using Linux::retryOnEintr;

constexpr std::uint32_t WriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE_RIGHT | WRITE_DAC | WRITE_OWNER;
constexpr std::size_t MaxKeyNameLength = 255;
constexpr std::size_t MaxKeyDepth = 512; // levels below the root, as on Windows
constexpr std::size_t MaxValueNameLength = 16383;
constexpr int HiveCount = 5;

const char16_t* const RootNames[HiveCount] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE",
                                              u"HKEY_USERS", u"HKEY_CURRENT_CONFIG"};
const char* const HiveFiles[HiveCount] = {"HKEY_CLASSES_ROOT.reg", "HKEY_CURRENT_USER.reg", "HKEY_LOCAL_MACHINE.reg",
                                          "HKEY_USERS.reg", "HKEY_CURRENT_CONFIG.reg"};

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

struct Node {
    std::u16string name;   // as created
    std::u16string folded; // through the case map
    std::vector<Value> values;                   // in the order they were created
    std::vector<std::unique_ptr<Node>> children; // ordered by folded name
    // folded value name -> position, made once a key has many values (a hive with thousands of
    // values in one key must not parse in quadratic time)
    std::unordered_map<std::u16string, std::size_t> valueIndex;
    bool indexed = false;

    auto lowerBound(std::u16string_view key) {
        return std::lower_bound(children.begin(), children.end(), key,
                                [](const std::unique_ptr<Node>& node, std::u16string_view k) { return node->folded < k; });
    }
    Node* child(std::u16string_view key) {
        auto it = lowerBound(key);
        return it != children.end() && (*it)->folded == key ? it->get() : nullptr;
    }
    Node* addChild(std::u16string_view childName) {
        std::u16string key = foldCase(childName);
        auto it = lowerBound(key);
        if (it != children.end() && (*it)->folded == key)
            return it->get();
        auto node = std::make_unique<Node>();
        node->name = std::u16string(childName);
        node->folded = std::move(key);
        return children.insert(it, std::move(node))->get();
    }
    bool removeChild(std::u16string_view key) {
        auto it = lowerBound(key);
        if (it == children.end() || (*it)->folded != key)
            return false;
        children.erase(it);
        return true;
    }
    Value* value(std::u16string_view valueName) {
        if (values.size() < 16 && !indexed) {
            for (Value& entry : values)
                if (equalFolded(entry.name, valueName))
                    return &entry;
            return nullptr;
        }
        if (!indexed) {
            valueIndex.clear();
            for (std::size_t i = 0; i < values.size(); ++i)
                valueIndex.emplace(foldCase(values[i].name), i);
            indexed = true;
        }
        auto it = valueIndex.find(foldCase(valueName));
        return it == valueIndex.end() ? nullptr : &values[it->second];
    }
    // Sets the value; an existing one keeps its name's case and its place.
    void putValue(std::u16string_view valueName, std::uint32_t type, std::vector<std::uint8_t> data) {
        if (Value* existing = value(valueName)) {
            existing->type = type;
            existing->data = std::move(data);
            return;
        }
        values.push_back(Value{std::u16string(valueName), type, std::move(data)});
        if (indexed)
            valueIndex.emplace(foldCase(valueName), values.size() - 1);
    }
    bool eraseValue(std::u16string_view valueName) {
        Value* existing = value(valueName);
        if (!existing)
            return false;
        values.erase(values.begin() + (existing - values.data()));
        indexed = false;
        valueIndex.clear();
        return true;
    }
};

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
    KeyHandle nextHandle = KeyHandle(1) << 32;
};

// Never destroyed: handles may be closed from static destructors of other modules.
Store& store() {
    static Store* instance = new Store;
    return *instance;
}

std::atomic<std::uint64_t> g_parseCount{0};

// ---- text helpers

std::string toUtf8(std::u16string_view text) {
    std::string out;
    if (!RegFormat::utf16ToUtf8(text, out)) {
        out.clear();
        for (char16_t unit : text)
            out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return out;
}

std::u16string truncateAtZero(std::u16string_view text) {
    const std::size_t zero = text.find(u'\0');
    return std::u16string(zero == std::u16string_view::npos ? text : text.substr(0, zero));
}

// Splits a sub-key path into levels. One trailing "\" is allowed; an empty level is not.
long splitPath(std::u16string_view subKey, std::vector<std::u16string>& levels) {
    levels.clear();
    std::u16string path = truncateAtZero(subKey);
    if (!path.empty() && path.back() == u'\\')
        path.pop_back();
    if (path.empty())
        return ERROR_SUCCESS_CODE;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find(u'\\', start);
        std::u16string level = path.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start);
        if (level.empty())
            return ERROR_BAD_PATHNAME_CODE;
        levels.push_back(std::move(level));
        if (slash == std::u16string::npos)
            return ERROR_SUCCESS_CODE;
        start = slash + 1;
    }
}

// ---- files

bool mayWrite(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

// ---- hive contents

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

// Builds the tree from the sections of a file; sections of another root count as errors.
void buildTree(Hive& hive, const RegFormat::ParseResult& parsed, std::vector<RegFormat::Error>& errors) {
    hive.root = Node{};
    hive.root.name = RootNames[hive.index];
    hive.root.folded = foldCase(hive.root.name);
    for (const RegFormat::Section& section : parsed.sections) {
        const std::size_t slash = section.path.find(u'\\');
        const std::u16string_view root = std::u16string_view(section.path).substr(0, slash);
        if (!equalFolded(root, hive.root.name)) {
            errors.push_back({section.line, "key outside this hive: " + toUtf8(section.path)});
            continue;
        }
        std::vector<std::u16string> levels;
        if (slash != std::u16string::npos)
            splitPath(std::u16string_view(section.path).substr(slash + 1), levels);
        if (section.remove) {
            if (levels.empty()) {
                errors.push_back({section.line, "the root key cannot be deleted"});
                continue;
            }
            Node* parent = &hive.root;
            for (std::size_t i = 0; parent && i + 1 < levels.size(); ++i)
                parent = parent->child(foldCase(levels[i]));
            if (parent)
                parent->removeChild(foldCase(levels.back()));
            continue;
        }
        bool tooLong = false;
        for (const std::u16string& level : levels)
            tooLong = tooLong || level.size() > MaxKeyNameLength;
        if (tooLong) {
            errors.push_back({section.line, "key name longer than 255 characters"});
            continue;
        }
        if (levels.size() > MaxKeyDepth) {
            errors.push_back({section.line, "key deeper than 512 levels"});
            continue;
        }
        Node* node = &hive.root;
        for (const std::u16string& level : levels)
            node = node->addChild(level);
        for (const Value& value : section.values)
            node->putValue(value.name, value.type, value.data);
        for (const std::u16string& removed : section.removedValues)
            node->eraseValue(removed);
    }
}

void printNode(std::string& out, std::u16string& path, const Node& node, bool isRoot) {
    const std::size_t length = path.size();
    if (!isRoot) {
        path += u'\\';
        path += node.name;
    }
    if (!isRoot || !node.values.empty())
        RegFormat::printKey(out, path, node.values);
    for (const auto& child : node.children)
        printNode(out, path, *child, false);
    path.resize(length);
}

std::string printHive(const Node& root) {
    std::string out;
    RegFormat::printHeader(out);
    std::u16string path = root.name;
    printNode(out, path, root, true);
    return out;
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
        hive.root = Node{};
        hive.root.name = RootNames[hive.index];
        hive.root.folded = foldCase(hive.root.name);
        return;
    }
    ++g_parseCount;
    Fd file(retryOnEintr([&] { return ::open(hive.path.c_str(), O_RDONLY | O_CLOEXEC); }));
    std::string text;
    struct stat opened {};
    if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !Linux::readAll(file.get(), text)) {
        const int error = errno;
        hive.root = Node{};
        hive.root.name = RootNames[hive.index];
        hive.root.folded = foldCase(hive.root.name);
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
    buildTree(hive, parsed, errors);
    std::sort(errors.begin(), errors.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
    hive.stamp = FileStamp::of(opened);
    hive.file = std::move(file);
    if (!errors.empty()) {
        hive.damaged = true;
        reportErrors(hive.path, errors);
    }
}

// ---- seeding a new machine

std::string processorName() {
    std::string text;
    if (Linux::readFile("/proc/cpuinfo", text)) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            if (line.compare(0, 10, "model name") != 0)
                continue;
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string name = line.substr(colon + 1);
            name.erase(0, name.find_first_not_of(" \t"));
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
                name.pop_back();
            if (!name.empty())
                return name;
        }
    }
    return "Unknown processor";
}

std::string seedText(int hiveIndex) {
    using RegFormat::REG_DWORD;
    using RegFormat::stringData;
    auto dword = [](std::uint32_t number) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                                         static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
    };
    auto text = [](std::string_view utf8) {
        std::u16string converted;
        if (!RegFormat::utf8ToUtf16(utf8, converted))
            converted = u"Unknown processor";
        return stringData(converted);
    };
    std::string out;
    RegFormat::printHeader(out);
    if (hiveIndex == 1) {
        RegFormat::printKey(out, u"HKEY_CURRENT_USER\\SOFTWARE", {});
        RegFormat::printKey(out, u"HKEY_CURRENT_USER\\SOFTWARE\\Classes", {});
    } else if (hiveIndex == 2) {
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\HARDWARE", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                            {{u"ProcessorNameString", RegFormat::REG_SZ, text(processorName())}});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\SOFTWARE", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                            {{u"CurrentMajorVersionNumber", REG_DWORD, dword(10)},
                             {u"CurrentMinorVersionNumber", REG_DWORD, dword(0)},
                             {u"CurrentBuild", RegFormat::REG_SZ, stringData(u"19045")},
                             {u"CurrentBuildNumber", RegFormat::REG_SZ, stringData(u"19045")},
                             {u"CurrentVersion", RegFormat::REG_SZ, stringData(u"6.3")},
                             {u"ProductName", RegFormat::REG_SZ, stringData(u"Windows 10 Pro")}});
    }
    return out;
}

void removeFolder(const std::string& folder) {
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                ::unlink((folder + "/" + name).c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(folder.c_str());
}

// Makes the registry folder of a new machine: filled beside it and renamed into place, so that no
// process ever sees it half seeded.
void seed(const std::string& prefix, const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    const std::string temporary = prefix + "/.registry.seed." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    if (::mkdir(temporary.c_str(), 0777) != 0)
        return;
    bool ok = true;
    for (int hive : {1, 2}) {
        Fd file(::open((temporary + "/" + HiveFiles[hive]).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        ok = ok && file.valid() && Linux::writeAll(file.get(), seedText(hive)) && ::fsync(file.get()) == 0;
    }
    Fd lock(::open((temporary + "/.lock").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    ok = ok && lock.valid();
    if (ok && ::rename(temporary.c_str(), folder.c_str()) == 0) {
        Linux::syncFolder(prefix);
        return;
    }
    removeFolder(temporary); // another process seeded it first, or the prefix is not writable
}

// The machine of the current prefix; the caller holds the store's mutex.
Machine& currentMachine() {
    Store& s = store();
    const std::string prefix = prefixRoot();
    const std::string folder = prefix + "/registry";
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 && errno == ENOENT)
        seed(prefix, folder);
    auto it = s.machines.find(folder);
    if (it == s.machines.end()) {
        auto machine = std::make_unique<Machine>();
        machine->folder = folder;
        for (int i = 0; i < HiveCount; ++i) {
            machine->hives[i].index = i;
            machine->hives[i].path = folder + "/" + HiveFiles[i];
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

Node* find(Node& root, const std::vector<std::u16string>& folded, std::size_t count) {
    Node* node = &root;
    for (std::size_t i = 0; node && i < count; ++i)
        node = node->child(folded[i]);
    return node;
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

std::vector<std::u16string> foldAll(const std::vector<std::u16string>& levels) {
    std::vector<std::u16string> folded;
    folded.reserve(levels.size());
    for (const std::u16string& level : levels)
        folded.push_back(foldCase(level));
    return folded;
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
    const std::string prefix = std::string(HiveFiles[hive.index]) + ".tmp.";
    if (DIR* dir = ::opendir(machine.folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
                ::unlinkat(::dirfd(dir), entry->d_name, 0);
        ::closedir(dir);
    }
}

// Writes the cached tree as the hive's new file; the caller holds both locks.
long save(Machine& machine, Hive& hive) {
    const std::string text = printHive(hive.root);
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

// Resolves the handle, requires the rights and finds its key.
long keyFor(KeyHandle handle, std::uint32_t rights, Target& target, Node*& key) {
    if (const long error = resolve(handle, target))
        return error;
    if ((target.access & rights) != rights)
        return ERROR_ACCESS_DENIED_CODE;
    key = keyOf(target);
    return key ? ERROR_SUCCESS_CODE : ERROR_KEY_DELETED_CODE;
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

// ---- REG_EXPAND_SZ

std::u16string environmentValue(const std::u16string& name, bool& found) {
    found = false;
    const std::string key = toUtf8(name);
    const char* value = std::getenv(key.c_str());
    if (!value) {
        for (char** entry = environ; entry && *entry; ++entry) {
            const char* equals = std::strchr(*entry, '=');
            if (!equals || equals == *entry)
                continue;
            std::u16string entryName;
            if (RegFormat::utf8ToUtf16(std::string_view(*entry, static_cast<std::size_t>(equals - *entry)), entryName) &&
                equalFolded(entryName, name)) {
                value = equals + 1;
                break;
            }
        }
    }
    std::u16string result;
    if (value && RegFormat::utf8ToUtf16(value, result))
        found = true;
    return result;
}

std::u16string expandEnvironment(std::u16string_view text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find(u'%', i);
        if (open == std::u16string_view::npos) {
            out += text.substr(i);
            break;
        }
        out += text.substr(i, open - i);
        const std::size_t close = text.find(u'%', open + 1);
        if (close == std::u16string_view::npos) {
            out += text.substr(open);
            break;
        }
        const std::u16string name(text.substr(open + 1, close - open - 1));
        bool found = false;
        const std::u16string value = name.empty() ? std::u16string() : environmentValue(name, found);
        if (found) {
            out += value;
            i = close + 1;
        } else {
            out += text.substr(open, close - open); // "%NAME" stays; the closing % may open the next one
            i = close;
        }
    }
    return out;
}

std::u16string unitsOf(const std::vector<std::uint8_t>& bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    if (bytes.size() % 2)
        units.push_back(bytes.back());
    return units;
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

// ---- change stamp

void hashBytes(std::uint64_t& hash, const void* bytes, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= 0x100000001b3ull;
    }
}

void hashNode(std::uint64_t& hash, const Node& node) {
    const std::uint64_t counts[2] = {node.values.size(), node.children.size()};
    hashBytes(hash, node.name.data(), node.name.size() * 2);
    hashBytes(hash, counts, sizeof counts);
    for (const Value& value : node.values) {
        const std::uint64_t header[3] = {value.name.size(), value.type, value.data.size()};
        hashBytes(hash, header, sizeof header);
        hashBytes(hash, value.name.data(), value.name.size() * 2);
        hashBytes(hash, value.data.data(), value.data.size());
    }
    for (const auto& child : node.children)
        hashNode(hash, *child);
}

} // namespace

long openKey(KeyHandle parent, std::u16string_view subKey, std::uint32_t access, KeyHandle* result) {
    if (!result)
        return ERROR_INVALID_PARAMETER_CODE;
    *result = 0;
    std::vector<std::u16string> levels;
    if (const long error = splitPath(subKey, levels))
        return error;
    std::lock_guard guard(store().mutex);
    Target target;
    if (const long error = resolve(parent, target))
        return error;
    Node* base = keyOf(target);
    if (!base)
        return ERROR_KEY_DELETED_CODE;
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
    std::lock_guard guard(store().mutex);
    Target target;
    Node* base = nullptr;
    if (const long error = keyFor(parent, KEY_CREATE_SUB_KEY, target, base))
        return error;
    if (const long error = checkOpenRights(target, access))
        return error;
    const std::vector<std::u16string> folded = foldAll(levels);
    std::vector<std::u16string> path = target.path;
    path.insert(path.end(), folded.begin(), folded.end());
    if (path.size() > MaxKeyDepth)
        return ERROR_INVALID_PARAMETER_CODE;
    if (levels.empty() || find(*base, folded, folded.size())) {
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
    std::lock_guard guard(store().mutex);
    Target target;
    if (const long error = resolve(parent, target))
        return error;
    if (!keyOf(target))
        return ERROR_KEY_DELETED_CODE;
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
}

long queryValue(KeyHandle key, std::u16string_view name, std::uint32_t* type, std::uint8_t* data, std::uint32_t* size) {
    if (data && !size)
        return ERROR_INVALID_PARAMETER_CODE;
    const std::u16string valueName = truncateAtZero(name);
    std::lock_guard guard(store().mutex);
    Target target;
    Node* node = nullptr;
    if (const long error = keyFor(key, KEY_QUERY_VALUE, target, node))
        return error;
    const Value* value = node->value(valueName);
    if (!value)
        return ERROR_FILE_NOT_FOUND_CODE;
    if (type)
        *type = value->type;
    return copyData(value->data, data, size);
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
    {
        std::lock_guard guard(store().mutex);
        Target target;
        Node* node = nullptr;
        if (levels.empty()) {
            if (const long error = keyFor(key, KEY_QUERY_VALUE, target, node))
                return error;
        } else {
            if (const long error = resolve(key, target))
                return error;
            Node* base = keyOf(target);
            if (!base)
                return ERROR_KEY_DELETED_CODE;
            const std::vector<std::u16string> folded = foldAll(levels);
            node = find(*base, folded, folded.size());
            if (!node)
                return ERROR_FILE_NOT_FOUND_CODE;
        }
        const Value* found = node->value(valueName);
        if (!found)
            return ERROR_FILE_NOT_FOUND_CODE;
        value = *found;
    }
    std::uint32_t reportedType = value.type;
    const bool expand = value.type == RegFormat::REG_EXPAND_SZ && !(flags & RRF_NOEXPAND);
    if (expand)
        reportedType = RegFormat::REG_SZ;
    if ((flags & RRF_RT_ANY) != RRF_RT_ANY && !(flags & typeFlag(reportedType)))
        return ERROR_UNSUPPORTED_TYPE_CODE;
    if (expand) {
        const std::u16string text = unitsOf(value.data);
        value.data = RegFormat::stringData(expandEnvironment(std::u16string_view(text).substr(0, text.find(u'\0'))));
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
    std::lock_guard guard(store().mutex);
    Target target;
    Node* node = nullptr;
    if (const long error = keyFor(key, KEY_SET_VALUE, target, node))
        return error;
    return modify(target, [&](Node& entry) -> long {
        entry.putValue(valueName, type, std::move(bytes));
        return ERROR_SUCCESS_CODE;
    });
}

long deleteValue(KeyHandle key, std::u16string_view subKey, std::u16string_view name) {
    std::vector<std::u16string> levels;
    if (const long error = splitPath(subKey, levels))
        return error;
    const std::u16string valueName = truncateAtZero(name);
    std::lock_guard guard(store().mutex);
    Target target;
    if (levels.empty()) {
        Node* node = nullptr;
        if (const long error = keyFor(key, KEY_SET_VALUE, target, node))
            return error;
    } else {
        if (const long error = resolve(key, target))
            return error;
        if (!keyOf(target))
            return ERROR_KEY_DELETED_CODE;
        for (const std::u16string& level : foldAll(levels))
            target.path.push_back(level);
        if (!keyOf(target))
            return ERROR_FILE_NOT_FOUND_CODE;
    }
    if (!keyOf(target)->value(valueName))
        return ERROR_FILE_NOT_FOUND_CODE;
    return modify(target, [&](Node& entry) -> long {
        return entry.eraseValue(valueName) ? long(ERROR_SUCCESS_CODE) : long(ERROR_FILE_NOT_FOUND_CODE);
    });
}

long queryInfoKey(KeyHandle key, KeyInfo* info) {
    if (!info)
        return ERROR_INVALID_PARAMETER_CODE;
    std::lock_guard guard(store().mutex);
    Target target;
    Node* node = nullptr;
    if (const long error = keyFor(key, KEY_QUERY_VALUE, target, node))
        return error;
    KeyInfo result;
    result.subKeys = static_cast<std::uint32_t>(node->children.size());
    for (const auto& child : node->children)
        result.maxSubKeyLength = std::max(result.maxSubKeyLength, static_cast<std::uint32_t>(child->name.size()));
    result.values = static_cast<std::uint32_t>(node->values.size());
    for (const Value& value : node->values) {
        result.maxValueNameLength = std::max(result.maxValueNameLength, static_cast<std::uint32_t>(value.name.size()));
        result.maxValueLength = std::max(result.maxValueLength, static_cast<std::uint32_t>(value.data.size()));
    }
    *info = result;
    return ERROR_SUCCESS_CODE;
}

long enumValue(KeyHandle key, std::uint32_t index, char16_t* name, std::uint32_t* nameLength, std::uint32_t* type,
               std::uint8_t* data, std::uint32_t* size) {
    if (!name || !nameLength || (data && !size))
        return ERROR_INVALID_PARAMETER_CODE;
    std::lock_guard guard(store().mutex);
    Target target;
    Node* node = nullptr;
    if (const long error = keyFor(key, KEY_QUERY_VALUE, target, node))
        return error;
    if (index >= node->values.size())
        return ERROR_NO_MORE_ITEMS_CODE;
    const Value& value = node->values[index];
    if (const long error = copyName(value.name, name, nameLength))
        return error;
    if (type)
        *type = value.type;
    return copyData(value.data, data, size);
}

long enumKey(KeyHandle key, std::uint32_t index, char16_t* name, std::uint32_t* nameLength) {
    if (!name || !nameLength)
        return ERROR_INVALID_PARAMETER_CODE;
    std::lock_guard guard(store().mutex);
    Target target;
    Node* node = nullptr;
    if (const long error = keyFor(key, KEY_ENUMERATE_SUB_KEYS, target, node))
        return error;
    if (index >= node->children.size())
        return ERROR_NO_MORE_ITEMS_CODE;
    return copyName(node->children[index]->name, name, nameLength);
}

long queryChangeStamp(KeyHandle key, std::uint64_t* stamp) {
    if (!stamp)
        return ERROR_INVALID_PARAMETER_CODE;
    std::lock_guard guard(store().mutex);
    Target target;
    Node* node = nullptr;
    if (const long error = keyFor(key, KEY_NOTIFY, target, node))
        return error;
    std::uint64_t hash = 0xcbf29ce484222325ull;
    hashNode(hash, *node);
    *stamp = hash;
    return ERROR_SUCCESS_CODE;
}

std::uint64_t hiveParseCount() { return g_parseCount.load(); }

} // namespace Ostrel::Host::Registry
