#pragma once

// The library's interface to the file system apart from streams: existence and type tests, sizes,
// identities and times, copying, moving and removing, folder chains with creation observers,
// listings, pruning, free names and the working folder. Failures are answered through the results
// (false, -1, an empty Optional or list); only fileId, copyFile (the streams' errors) and
// getFileTimeStamp (a STOP error for a bad type) throw.
//
//     Io::createDirs(target.parentDirectory());   // observers hear of every folder made
//     if (!Io::copyFile(source, target, Io::OVERWRITE)) { ... }
//
// Beyond what Windows itself does:
// - copyFile of a file onto itself (through another spelling, case or a link) leaves it untouched
//   and reports success, instead of truncating it.
// - moveFile without OVERWRITE never replaces a target, even one that appears after the check.
// - Listings follow links to folders but enter every folder once (by device and inode), so a link
//   cycle ends; removeDirRecursive and pruneDirectory never go through a link: a link inside the
//   tree is removed as a link, and nothing outside the tree is touched.
// - pruneDirectory counts only the files it really deleted towards its goal, so excluded or
//   undeletable files do not make it stop while the folder is still over the limit.
// - getFileTimeStamp answers nothing when the time cannot be read.
// - createDirs answers false when the last level cannot be confirmed to exist (a missing network
//   share, a folder behind one that denies access), rather than true for a folder nobody made.

#include "ostrellib/common/api.h"
#include "ostrellib/common/object.h"
#include "ostrellib/common/sharedptr.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"

#include <cstdint>

namespace Ostrel::Io {

// Told of every folder that createDirs creates, with its path ending in "/", parents first.
class OSTRELLIB_API FileSystemObserver : public Polymorphic {
public:
    virtual void directoryCreated(const Path& path) = 0;
};

// A Windows file time: 100-nanosecond intervals since 1 January 1601, UTC.
struct OSTRELLIB_API TimeStamp {
    uint64_t value = 0;

    bool operator==(const TimeStamp& other) const;
    bool operator<(const TimeStamp& other) const;
};

enum TimeStampType : uint32_t {
    LAST_WRITE = 0,
    LAST_ACCESS = 1,
    CREATION = 2,
};

enum CopyFile : uint32_t {
    // Replace an existing target file.
    OVERWRITE = 1,
    // moveFile only: the move has reached the disk when the call returns (the folders are synced),
    // so that a file written, flushed to disk and moved over another survives a crash whole.
    WRITE_THROUGH = 8,
};
OSTREL_FLAG_OPERATORS(CopyFile)

enum GetFiles : uint32_t {
    // Also list every sub-folder's content.
    RECURSIVE = 1,
    // The extension list is lower-case already.
    EXTENSIONS_AS_GIVEN = 2,
};
OSTREL_FLAG_OPERATORS(GetFiles)

enum PruneDirectory : uint32_t {
    // Delete in order of creation time, oldest first.
    OLDEST_FIRST = 1,
    // Never delete the last file of the order.
    KEEP_LAST = 2,
};
OSTREL_FLAG_OPERATORS(PruneDirectory)

struct PruneSubset {
    // Extensions (no dot) of the files that take part, compared lower-cased; empty: all files.
    Stack<String> extensions;
    // File names (with extension) never deleted, compared exactly.
    Stack<String> excludedNames;
};

OSTRELLIB_API bool fileExists(const Path& path);
// True also when the attributes cannot be read for another reason than a missing path.
OSTRELLIB_API bool dirExists(const Path& path);
OSTRELLIB_API bool isLink(const Path& path);
OSTRELLIB_API bool pathExists(const Path& path);

// -1 for a folder or a file that cannot be opened.
OSTRELLIB_API int64_t fileSize(const Path& path);
OSTRELLIB_API bool fileIsEmptyOrNonExistent(const Path& path);
// The file's index within its volume; throws Exception::fileAccess when it cannot be read.
OSTRELLIB_API uint64_t fileId(const Path& path);
OSTRELLIB_API Optional<TimeStamp> getFileTimeStamp(const Path& path, TimeStampType type);
// The name of an existing path in Windows form as 7-bit text ("_" for other characters); empty for
// a missing path.
OSTRELLIB_API String::CharBuffer<char> getPathAs8BitCharacters(const Path& path);

OSTRELLIB_API bool copyFile(const Path& from, const Path& to, Flags<CopyFile> flags = {});
OSTRELLIB_API bool moveFile(const Path& from, const Path& to, Flags<CopyFile> flags = {});
OSTRELLIB_API bool removeFile(const Path& path);
// Empty folders only.
OSTRELLIB_API bool removeDir(const Path& path);
OSTRELLIB_API bool removeDirRecursive(const Path& path);
// Creates every missing level; true when all exist afterwards.
OSTRELLIB_API bool createDirs(const Path& path);
// The list holds observers weakly: an observer leaves by being destroyed.
OSTRELLIB_API void registerFileSystemObserver(WeakPtr<FileSystemObserver> observer);

OSTRELLIB_API const Stack<Path> getFiles(const Path& folder, Flags<GetFiles> flags = {},
                                         ArrayView<const String> extensions = {});
OSTRELLIB_API const Stack<Path> getDirs(const Path& folder, Flags<GetFiles> flags = {});
OSTRELLIB_API Stack<Path> resolvePathWildcards(const String& pattern);
// The path, or the first free "name (n).extension" beside it.
OSTRELLIB_API const Path getUniqueFileName(const Path& path);
// Deletes files until the folder holds less than maxBytes; returns the files deleted.
OSTRELLIB_API Stack<Path> pruneDirectory(const Path& folder, uint64_t maxBytes, PruneSubset subset,
                                         Flags<PruneDirectory> flags = {});

OSTRELLIB_API const Path workingDirectory();
OSTRELLIB_API bool setWorkingDirectory(const Path& path);

} // namespace Ostrel::Io
