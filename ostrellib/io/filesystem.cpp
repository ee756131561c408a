/*
 * Turns Paths into UTF-8 text with hostText and asks the Host layer to test, list, move and delete
 * what they name. The existence tests share attributesOf, while the listings, the recursive
 * removal and the pruning share listFolder, steered by a ListOptions. File content travels through
 * the stream classes instead, so copyFile can throw where its neighbours moveFile and removeFile
 * answer false. The only state kept here between calls is the observer list, which
 * registerFileSystemObserver fills and createDirs reads after making a folder.
 */
#include "ostrellib/io/filesystem.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/common/stop.h"
#include "ostrellib/io/filestream.h"
#include "ostrellib/io/hostpath.h"
#include "ostrellib/platform/host/files.h"
#include "ostrellib/platform/host/host.h"
#include "ostrellib/platform/host/winerror.h"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <vector>

namespace Ostrel::Io {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\io\\filesystem.cpp(";

using Detail::hostText;

// GetFileAttributesW with the rule of the existence tests: a missing path (errors 2 and 3) is
// told apart; any other failure reads as a word with every bit set.
struct Attributes {
    uint32_t bits = 0;
    bool missing = false;
};

// A path that exists but cannot be queried keeps missing false and has both the directory and the
// reparse bit set. So dirExists and isLink answer true for it and fileExists answers false.
Attributes attributesOf(const Path& path) {
    Attributes result;
    result.bits = Host::getFileAttributes(hostText(path));
    if (result.bits == Host::INVALID_FILE_ATTRIBUTES_VALUE) {
        // The error code has to be fetched before another call to the layer can replace it.
        const unsigned long error = Host::lastError();
        result.missing = error == Host::ERROR_FILE_NOT_FOUND_CODE || error == Host::ERROR_PATH_NOT_FOUND_CODE;
    }
    return result;
}

enum class ListMode { Files, Folders };

struct ListOptions {
    ListMode mode = ListMode::Files;
    bool recursive = false;
    // removeDirRecursive and pruneDirectory never go through a link to a folder
    bool followLinks = true;
    // Borrowed, not owned: the list must outlive the listFolder call that reads it.
    const Stack<String>* extensions = nullptr; // lower-case; null or empty: every file
};

// Identifies a folder independently of its spelling. Both numbers are needed, since an inode
// number is unique only within its device.
struct FolderId {
    uint64_t device;
    uint64_t inode;
    bool operator==(const FolderId&) const = default;
};

struct FolderIdHash {
    // The product wraps modulo 2^64, which is harmless in a hash. Folders that collide are still
    // told apart by operator==.
    size_t operator()(const FolderId& id) const noexcept { return size_t(id.inode * 0x9E3779B97F4A7C15ull ^ id.device); }
};

// Lowers only the file's extension, so the wanted list must be lower-case already: "TXT" in the
// list would match neither a.txt nor a.TXT.
bool extensionListed(const Path& path, const Stack<String>& extensions) {
    const String extension = toLowerCaseCopy(path.extension());
    for (const String& wanted : extensions)
        if (extension == wanted)
            return true;
    return false;
}

// The folder walk of the listings: an explicit last-in-first-out stack of folders, the entries of
// each in the order the layer reports them; every folder is entered once, so link cycles end.
Stack<Path> listFolder(const Path& folder, const ListOptions& options) {
    Stack<Path> result;
    Stack<Path> toVisit;
    toVisit.push(folder);
    std::unordered_set<FolderId, FolderIdHash> entered;
    std::vector<Host::DirectoryEntry> entries;
    const bool filtered = options.extensions && !options.extensions->isEmpty();
    std::string text; // one buffer for the entries' paths, built as current / name
    while (!toVisit.isEmpty()) {
        // Taken out of the stack before the pop, because the pushes further down may move the
        // stack's storage.
        const Path current = std::move(toVisit.back());
        toVisit.pop();
        const std::string folderText = hostText(current);
        Host::DirectoryId id;
        if (!Host::listDirectory(folderText, entries, &id))
            continue; // missing or unreadable: contributes nothing
        // The identity comes from the listing itself, so a folder met again is listed once more
        // but its entries are dropped here. A second link to it still appears in a Folders result,
        // since the link was recorded while its parent was walked.
        if (!entered.insert(FolderId{id.device, id.inode}).second)
            continue;
        const bool needsSlash = !folderText.empty() && folderText.back() != '/';
        for (const Host::DirectoryEntry& entry : entries) {
            text.assign(folderText);
            if (needsSlash)
                text += '/';
            text += entry.name;
            Path path(String::fromUtf8(text.c_str())); // the join rule of Path's "/", in one step
            if (entry.isDirectory) {
                // With followLinks off, a link to a folder is not entered, yet the Folders mode
                // still reports it. removeDirRecursive relies on that to find such links and
                // remove them. The push must copy path, which is moved into the result afterwards.
                if (options.recursive && (options.followLinks || !entry.isLink))
                    toVisit.push(path);
                if (options.mode == ListMode::Folders)
                    result.push(std::move(path));
            } else if (options.mode == ListMode::Files && (!filtered || extensionListed(path, *options.extensions))) {
                result.push(std::move(path));
            }
        }
    }
    return result;
}

// Returns a new list, which the caller has to keep alive while ListOptions points to it.
Stack<String> loweredExtensions(ArrayView<const String> extensions, bool asGiven) {
    Stack<String> result;
    for (const String& extension : extensions)
        result.push(asGiven ? extension : toLowerCaseCopy(extension));
    return result;
}

// Built on the first call and shared by registerFileSystemObserver and announceCreated. It is
// returned by reference so that registration can replace its content.
Stack<WeakPtr<FileSystemObserver>>& observers() {
    static Stack<WeakPtr<FileSystemObserver>> list;
    return list;
}

void announceCreated(const Path& folder) {
    // a copy, so that an observer that registers another one does not disturb the walk
    const Stack<WeakPtr<FileSystemObserver>> current = observers();
    for (const WeakPtr<FileSystemObserver>& entry : current) {
        // The lock keeps the observer alive for the length of the call; entries whose observer is
        // gone are skipped.
        if (SharedPtr<FileSystemObserver> live = entry.lock())
            live->directoryCreated(folder);
    }
}

// Compares volume and index, since an index alone can recur on another volume. If either identity
// cannot be read the answer is false, which means "not known to be the same".
bool sameFile(const Path& a, const Path& b) {
    Host::FileIdentity first, second;
    return Host::getFileIdentity(hostText(a), first) && Host::getFileIdentity(hostText(b), second) &&
           first.volume == second.volume && first.index == second.index;
}

} // namespace

bool TimeStamp::operator==(const TimeStamp& other) const { return value == other.value; }

bool TimeStamp::operator<(const TimeStamp& other) const { return value < other.value; }

bool fileExists(const Path& path) {
    const Attributes attributes = attributesOf(path);
    return !attributes.missing && !(attributes.bits & Host::FILE_ATTRIBUTE_DIRECTORY_BIT);
}

bool dirExists(const Path& path) {
    const Attributes attributes = attributesOf(path);
    return !attributes.missing && (attributes.bits & Host::FILE_ATTRIBUTE_DIRECTORY_BIT);
}

bool isLink(const Path& path) {
    const Attributes attributes = attributesOf(path);
    return !attributes.missing && (attributes.bits & Host::FILE_ATTRIBUTE_REPARSE_POINT_BIT);
}

bool pathExists(const Path& path) { return fileExists(path) || dirExists(path); }

int64_t fileSize(const Path& path) { return Host::getFileSize(hostText(path)); }

// A file that exists but cannot be opened has size -1, not 0, and so does not count as empty.
bool fileIsEmptyOrNonExistent(const Path& path) { return !fileExists(path) || fileSize(path) == 0; }

uint64_t fileId(const Path& path) {
    Host::FileIdentity identity;
    if (!Host::getFileIdentity(hostText(path), identity))
        throw Exception::fileAccess(path);
    return identity.index;
}

Optional<TimeStamp> getFileTimeStamp(const Path& path, TimeStampType type) {
    Host::FileTimeKind kind;
    switch (type) {
    case LAST_WRITE: kind = Host::FileTimeKind::LastWrite; break;
    case LAST_ACCESS: kind = Host::FileTimeKind::LastAccess; break;
    case CREATION: kind = Host::FileTimeKind::Creation; break;
    default: throwStop(kStopSource, 478);
    }
    uint64_t value = 0;
    // A failed read gives an empty Optional, so that it cannot be mistaken for a time stamp of
    // value 0.
    if (!Host::getFileTime(hostText(path), kind, value))
        return Optional<TimeStamp>();
    return TimeStamp{value};
}

String::CharBuffer<char> getPathAs8BitCharacters(const Path& path) {
    if (!pathExists(path))
        return String::CharBuffer<char>();
    return path.nativeStr().toAscii('_');
}

// Copies in blocks through a pair of streams. A false result means either that the target was kept
// for want of OVERWRITE or that the sizes differ at the end; stream failures are thrown.
bool copyFile(const Path& from, const Path& to, Flags<CopyFile> flags) {
    if (fileExists(to)) {
        if (!flags.has(OVERWRITE))
            return false;
        // the same file under another spelling: truncating the target would destroy the source
        if (sameFile(from, to))
            return true;
    }
    // The source is opened first: if that throws, the target has not yet been truncated.
    FileInputStream in(from);
    FileOutputStream out(to, {});
    uint8_t buffer[4096];
    for (;;) {
        const int64_t got = in.read(buffer, sizeof buffer);
        if (got <= 0)
            break;
        out.write(buffer, got);
    }
    out.flush();
    out.close(); // a close that fails (data not written) throws instead of passing silently
    // Sizes are compared only after the close, when buffered data has been handed over. A source
    // that changed its length during the copy also gives false.
    return fileExists(to) && fileSize(to) == fileSize(from);
}

bool moveFile(const Path& from, const Path& to, Flags<CopyFile> flags) {
    const bool overwrite = flags.has(OVERWRITE);
    if (!overwrite && fileExists(to))
        return false;
    // without OVERWRITE the layer refuses any target that exists by the time of the move
    return Host::moveFile(hostText(from), hostText(to), overwrite, flags.has(WRITE_THROUGH));
}

bool removeFile(const Path& path) { return Host::deleteFile(hostText(path)); }

bool removeDir(const Path& path) { return Host::removeDirectory(hostText(path)); }

// Deletes the files of the whole tree first, then calls itself for each direct sub-folder, so that
// folders go from the deepest up. With a/x.txt and a/b/y.txt, the call for a removes both files,
// the nested call removes a/b, and a goes last. The first failure ends the work with false, and
// what was deleted by then stays deleted.
bool removeDirRecursive(const Path& path) {
    if (isLink(path))
        return removeDir(path); // a link goes as a link; what it points to stays
    ListOptions files;
    files.mode = ListMode::Files;
    files.recursive = true;
    files.followLinks = false;
    for (const Path& file : listFolder(path, files))
        if (!removeFile(file))
            return false;
    ListOptions folders;
    // The recursive option stays off here: the nested calls take care of the deeper levels.
    folders.mode = ListMode::Folders;
    folders.followLinks = false;
    for (const Path& folder : listFolder(path, folders))
        if (!removeDirRecursive(folder))
            return false;
    return removeDir(path);
}

// Moves the path level by level from rest to done, asking about each level and creating it when
// absent. For "a/b", rest starts as "a/b/" and done becomes "a/" and then "a/b/". Levels made
// before a failure are not removed again.
bool createDirs(const Path& path) {
    // The added slash closes the last level, so the loop handles it like the others.
    String rest = path.genericStr() + String(u"/");
    String done;
    // A leading slash goes straight to done, so the root is never asked about or created.
    if (rest[0] == u'/') {
        rest.erase(0, 1);
        done = String(u"/");
    }
    for (int slash = rest.findFirstOf(wchar_t('/')); slash != String::nPos; slash = rest.findFirstOf(wchar_t('/'))) {
        done += rest.getSubstr(0, slash + 1);
        rest.erase(0, slash + 1);
        const std::string level = hostText(done);
        const uint32_t bits = Host::getFileAttributes(level);
        bool exists;
        if (bits != Host::INVALID_FILE_ATTRIBUTES_VALUE) {
            // A file in the way counts as not existing, so the creation below is tried and its
            // failure ends the call with false.
            exists = (bits & Host::FILE_ATTRIBUTE_DIRECTORY_BIT) != 0;
        } else {
            const unsigned long error = Host::lastError();
            // levels that cannot be asked at all ("//", "//server/") pass as existing; the last
            // level must be known to exist, or "true" would report a folder nobody made
            exists = error != Host::ERROR_FILE_NOT_FOUND_CODE && error != Host::ERROR_PATH_NOT_FOUND_CODE;
            // An empty rest means that done now holds the full path, so this is the last level.
            if (exists && rest.isEmpty())
                return false;
        }
        if (exists)
            continue;
        if (!Host::createDirectory(level))
            return false;
        // Announced only once the folder exists, so an observer may use it at once.
        announceCreated(Path(done));
    }
    return true;
}

void registerFileSystemObserver(WeakPtr<FileSystemObserver> observer) {
    Stack<WeakPtr<FileSystemObserver>>& list = observers();
    list.push(std::move(observer));
    // The list is rebuilt only on registration, so announceCreated must be ready to meet expired
    // entries in between.
    list = Ostrel::Detail::collectLiveWeakPtrs(list);
}

const Stack<Path> getFiles(const Path& folder, Flags<GetFiles> flags, ArrayView<const String> extensions) {
    // A named local because options.extensions points to it during the walk. An empty list
    // switches the filter off.
    const Stack<String> wanted = loweredExtensions(extensions, flags.has(EXTENSIONS_AS_GIVEN));
    ListOptions options;
    options.mode = ListMode::Files;
    options.recursive = flags.has(RECURSIVE);
    options.extensions = &wanted;
    return listFolder(folder, options);
}

// The start folder itself is not part of the result, only what is found beneath it.
const Stack<Path> getDirs(const Path& folder, Flags<GetFiles> flags) {
    ListOptions options;
    options.mode = ListMode::Folders;
    options.recursive = flags.has(RECURSIVE);
    return listFolder(folder, options);
}

Stack<Path> resolvePathWildcards(const String& pattern) {
    Stack<Path> result;
    if (pattern.isEmpty())
        return result;
    std::vector<Host::DirectoryEntry> entries;
    if (!Host::findFiles(hostText(pattern), entries))
        return result;
    const Path base = Path(pattern).parentDirectory();
    for (const Host::DirectoryEntry& entry : entries)
        result.push(base / String::fromUtf8(entry.name.c_str()));
    return result;
}

// Counts up from 1 until no file has the name: if report.txt and "report (1).txt" exist, the
// answer is "report (2).txt". Nothing is created, so the name is free only as of the check.
const Path getUniqueFileName(const Path& path) {
    Path candidate = path;
    const Path folder = path.parentDirectory();
    const String stem = path.fileName(Path::NO_EXTENSION);
    const String extension = path.extension();
    for (int n = 1; fileExists(candidate); ++n)
        candidate = folder / (stem + String(u" (") + toString(n) + String(u").") + extension);
    return candidate;
}

// Lists the matching files, orders them, adds up their sizes and deletes from the front until the
// total is strictly below maxBytes. With files of 40, 30 and 30 bytes and a limit of 60, deleting
// the first leaves 60, which is not yet below the limit, so the second goes too and 30 remain.
Stack<Path> pruneDirectory(const Path& folder, uint64_t maxBytes, PruneSubset subset, Flags<PruneDirectory> flags) {
    const Stack<String> wanted = loweredExtensions(subset.extensions, false);
    ListOptions options;
    options.mode = ListMode::Files;
    options.recursive = true;
    options.followLinks = false;
    options.extensions = &wanted;
    const Stack<Path> listed = listFolder(folder, options);

    // Points into listed, which must stay unchanged as long as order is in use.
    struct Candidate {
        const Path* path;
        uint64_t created;
    };
    std::vector<Candidate> order;
    order.reserve(size_t(listed.size));
    for (const Path& path : listed) {
        // A file whose creation time cannot be read gets the largest value, so it sorts last and
        // is deleted last. The value is set again after a failed call in case the call wrote to
        // it.
        uint64_t created = std::numeric_limits<uint64_t>::max();
        if (flags.has(OLDEST_FIRST) && !Host::getFileTime(hostText(path), Host::FileTimeKind::Creation, created))
            created = std::numeric_limits<uint64_t>::max();
        order.push_back({&path, created});
    }
    if (flags.has(OLDEST_FIRST))
        std::stable_sort(order.begin(), order.end(),
                         [](const Candidate& a, const Candidate& b) { return a.created < b.created; });

    uint64_t total = 0;
    for (const Candidate& candidate : order)
        total += uint64_t(fileSize(*candidate.path));
    Stack<Path> deleted;
    if (total < maxBytes)
        return deleted;
    // Done after the sum, so the spared file still counts towards the total. With OLDEST_FIRST it
    // is the most recently created one.
    if (flags.has(KEEP_LAST) && !order.empty())
        order.pop_back();
    for (const Candidate& candidate : order) {
        const Path& path = *candidate.path;
        const String name = path.fileName();
        const bool excluded = std::any_of(subset.excludedNames.begin(), subset.excludedNames.end(),
                                          [&](const String& excludedName) { return excludedName == name; });
        if (excluded)
            continue;
        // Must be read before the removal, after which there is no file left to measure.
        const int64_t size = fileSize(path);
        if (!removeFile(path))
            continue;
        // only bytes really freed count towards the goal
        total -= uint64_t(size);
        deleted.push(path);
        if (total < maxBytes)
            break;
    }
    return deleted;
}

const Path workingDirectory() {
    const std::string folder = Host::currentDirectory();
    if (folder.empty())
        return Path();
    return Path(String::fromUtf8(folder.c_str()));
}

bool setWorkingDirectory(const Path& path) { return Host::setCurrentDirectory(hostText(path)); }

} // namespace Ostrel::Io
