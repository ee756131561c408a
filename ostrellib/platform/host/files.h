#pragma once

// Files and folders of the emulated Windows machine: the kernel's file functions (attributes,
// sizes, identities, times, final path names, deleting, moving, creating, listing, the working
// folder) and open files. Paths are UTF-8 text in any form drivepath.h accepts; a failing call
// returns false (or -1, or INVALID_FILE_ATTRIBUTES_VALUE) and leaves a Windows error code in
// lastError().
//
// What a Windows user observes, and the choices made where the rules of host/host.h are silent:
// - Names under the drive and network folders are looked up without regard to case when the path
//   does not exist as spelled (the exact spelling wins, else the smallest equal name); created
//   names keep the case given. Native paths are case-sensitive.
// - Drive C always exists (its folder is made on first use); another drive exists when its
//   drive_x folder does. A network share exists when $PREFIX/unc/server/share does; the levels
//   "//" and "//server" answer ERROR_BAD_NETPATH, a missing share ERROR_BAD_NET_NAME. Drive roots
//   and shares cannot be created or removed.
// - Missing: ERROR_FILE_NOT_FOUND when the parent folder exists, else ERROR_PATH_NOT_FOUND.
// - Read-only means the owner-write bit is clear. As on Windows, a read-only file cannot be deleted,
//   replaced by a move or opened for writing, whoever the caller is (root included).
// - A folder cannot be opened as a file (ERROR_ACCESS_DENIED), nor deleted as one; nor can a pipe
//   or socket be opened (which would wait for its other end). Only files and links are deleted: a
//   device, pipe or socket is refused (so no caller removes /dev/full).
// - A symbolic link stands for a Windows link: its attributes carry REPARSE_POINT, and DIRECTORY
//   when its target is a folder (a dangling link counts as a file link). Removing a folder link
//   removes the link, never what it points to.
// - Listings leave out "." and "..", and names that a Windows path cannot spell (not UTF-8, control
//   characters, \ < > : " | ? *, a trailing dot or blank); they order entries by their case-folded
//   names, as NTFS does.
// - Sharing modes are not enforced: two writers may hold one file open.
// - Files in use: a file that a running process runs (/proc/*/exe) or has mapped executable as a
//   loaded library (/proc/*/maps), by device and inode, cannot be deleted or replaced by a move
//   (ERROR_ACCESS_DENIED) nor opened for writing (ERROR_SHARING_VIOLATION); renaming it away works.
//   Only ELF files are looked for, as nothing else can be a program image or a library here.
// - Moving without replacing never replaces, even against a racing creator (RENAME_NOREPLACE).
//   Across file systems a file is copied beside the target, flushed to disk, put in place and then
//   the source is deleted (a source that cannot be deleted stays, and the move still succeeds, as
//   MoveFileEx does); folders do not move across file systems (ERROR_NOT_SAME_DEVICE).
// - Durable writes: FlushFileBuffers is fflush then fsync; a move with MOVEFILE_WRITE_THROUGH syncs
//   the folders it changed (rename, then fsync of the target's folder and of the source's), so that
//   it has reached the disk when the call returns. A failed folder sync is ignored, as the rename
//   itself has happened.
// - Times are Windows file times (100 ns since 1601-01-01 UTC). Creation time is the file system's
//   birth time where it records one, else the modification time (never the change time).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Ostrel::Host {

enum FileAttributeBits : uint32_t {
    FILE_ATTRIBUTE_READONLY_BIT = 0x1,
    FILE_ATTRIBUTE_HIDDEN_BIT = 0x2,
    FILE_ATTRIBUTE_DIRECTORY_BIT = 0x10,
    FILE_ATTRIBUTE_NORMAL_BIT = 0x80,
    FILE_ATTRIBUTE_REPARSE_POINT_BIT = 0x400,
};
constexpr uint32_t INVALID_FILE_ATTRIBUTES_VALUE = 0xFFFFFFFFu;

// The host path that a Windows path names, with existing components looked up without regard to
// case. Empty (and the last error set) when the text names nothing a file can be.
std::string resolvePath(std::string_view path);

uint32_t getFileAttributes(std::string_view path);

// Size of a file (links followed); -1 for a folder or a file that cannot be reached.
int64_t getFileSize(std::string_view path);

struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
};
// Identity of a file (not a folder), links followed.
bool getFileIdentity(std::string_view path, FileIdentity& identity);

enum class FileTimeKind { LastWrite, LastAccess, Creation };
// One time of a file that can be opened for reading (not a folder).
bool getFileTime(std::string_view path, FileTimeKind kind, uint64_t& fileTime);

// The name of an existing file or folder as the file system spells it, links resolved, in drive
// form when it lies on a drive or share ("C:/Windows/System32", "//srv/shr/d"), else native.
bool getFinalPathName(std::string_view path, std::string& finalName);

bool deleteFile(std::string_view path);
bool removeDirectory(std::string_view path);
bool createDirectory(std::string_view path);
// MoveFileExW with MOVEFILE_REPLACE_EXISTING as replaceExisting and MOVEFILE_WRITE_THROUGH as
// writeThrough.
bool moveFile(std::string_view from, std::string_view to, bool replaceExisting, bool writeThrough = false);

// A host path that the system handed back (a module's file, a final name) in drive form when it
// lies under a drive or network folder of the prefix (its spelling as set or its real path);
// otherwise unchanged.
std::string driveFormOf(std::string_view hostPath);

// The process's working folder, in drive form where it lies on a drive; empty on failure.
std::string currentDirectory();
bool setCurrentDirectory(std::string_view path);

struct DirectoryEntry {
    std::string name;
    bool isDirectory = false; // a folder, or a link to one
    bool isLink = false;
};
struct DirectoryId {
    uint64_t device = 0;
    uint64_t inode = 0;
};
// The entries of a folder (see the listing rules above); `id`, when given, receives the identity of
// the folder actually opened (links followed), so that a walk can tell folders it has entered.
bool listDirectory(std::string_view folder, std::vector<DirectoryEntry>& entries, DirectoryId* id = nullptr);

// FindFirstFile/FindNextFile: the entries of the pattern's folder whose names match its last
// component ("*" and "?"; a component without wildcards names one entry), "." and ".." included
// when they match (not at a drive root). False with ERROR_FILE_NOT_FOUND when nothing matches.
bool findFiles(std::string_view pattern, std::vector<DirectoryEntry>& entries);

// Open files: a buffered stream over one file, as the C runtime's.
enum class FileOpenMode {
    Read,   // an existing file
    Write,  // created, or an existing one truncated
    Append, // created, or an existing one opened; every write goes to the end
};
struct File;

File* openFile(std::string_view path, FileOpenMode mode);
// Bytes delivered (short only at the end of the file); -1 on a read error.
int64_t readFile(File& file, void* buffer, int64_t count);
// True when all bytes were taken.
bool writeFile(File& file, const void* data, int64_t count);
// origin 0 from the beginning, 1 from the current position, 2 from the end.
bool seekFile(File& file, int64_t offset, int origin);
int64_t tellFile(File& file);
// The end-of-file indicator: set once a read tried to go past the end, cleared by a seek.
bool atEndOfFile(const File& file);
bool flushFile(File& file);
// FlushFileBuffers: the buffered bytes written out and the file's data on the disk.
bool flushFileBuffers(File& file);
// Closes and frees the file in every case; false when writing out its buffer or closing failed.
bool closeFile(File* file);

} // namespace Ostrel::Host
