// Stands for the Windows kernel's file services: GetFileAttributesW, CreateFileW with
// GetFileSizeEx, GetFileInformationByHandle and GetFileTime, GetFinalPathNameByHandleW, DeleteFileW,
// RemoveDirectoryW, CreateDirectoryW, MoveFileExW, FindFirstFileW/FindNextFileW, the working folder
// and the C runtime's buffered file streams, over the machine prefix (files.h states the rules).

#include "ostrellib/platform/host/files.h"

#include "ostrellib/platform/host/drivepath.h"
#include "ostrellib/platform/host/host.h"
#include "ostrellib/platform/host/linux.h"
#include "ostrellib/platform/host/winerror.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace Ostrel::Host {

// Carries out Windows file calls on Linux paths and turns failures into Windows error codes. A
// function given a Windows path first hands it to locate(), which maps it to a host path, checks
// that a network share exists and finds existing names despite a difference in case. The host path
// then goes to the system calls, whose errno must be turned into the last error before another
// call changes it. Relative paths depend on the working folder of the whole process. An open file
// is a C stream owned by a File: openFile makes it, and closeFile frees it, after which the
// pointer must not be used.
struct File {
    std::FILE* stream = nullptr;
};

namespace {

using Linux::Fd;
using Linux::retryOnEintr;
using Linux::setLastErrorFromErrno;

bool fail(unsigned long code) {
    setLastError(code);
    return false;
}

// Tells whether locate() needs the working folder to map the path. "C:foo" does not count as
// relative here, although no slash follows the colon, while "1:x" does, as a drive must be a
// letter. The empty path counts as relative too; locate() refuses it before asking, and findFiles
// sends it to its last branch.
bool startsRelative(std::string_view path) {
    if (path.empty())
        return true;
    if (path[0] == '/' || path[0] == '\\')
        return false;
    const bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    return !(path.size() >= 2 && letter && path[1] == ':');
}

std::string workingFolder() {
    // With a null buffer and size 0, glibc's getcwd allocates as much as the path needs, so the
    // result has to go back through free. Empty on failure, with errno still telling why.
    std::unique_ptr<char, decltype(&std::free)> buffer(::getcwd(nullptr, 0), &std::free);
    return buffer ? std::string(buffer.get()) : std::string();
}

// Resolves all links; empty when a component is missing, which includes a dangling link at the
// end. getFinalPathName reads errno after an empty result.
std::string realPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> buffer(::realpath(path.c_str(), nullptr), &std::free);
    return buffer ? std::string(buffer.get()) : std::string();
}

// Purely textual, nothing is looked up: "/a/b" gives "/a", "/a" gives "/" and "a" gives ".". The
// case of slash 0 is needed because cutting there would leave an empty string, which names no
// folder.
std::string parentOf(const std::string& host) {
    const size_t slash = host.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : host.substr(0, slash);
}

// The root "/" gives an empty name, so a caller must test for that before it looks at the first
// character.
std::string baseName(const std::string& host) {
    const size_t slash = host.rfind('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

// Windows tells a missing file in an existing folder from a missing folder.
void setErrorFor(int error, const std::string& host) {
    // The error comes in as a value because the stat below may overwrite errno. For a missing
    // "/p/drive_c/a/b.txt" the folder "/p/drive_c/a" is looked at: if it is there the answer is
    // file not found, otherwise path not found.
    if (error == ENOENT) {
        struct stat parent {};
        const bool parentIsFolder = ::stat(parentOf(host).c_str(), &parent) == 0 && S_ISDIR(parent.st_mode);
        setLastError(parentIsFolder ? ERROR_FILE_NOT_FOUND_CODE : ERROR_PATH_NOT_FOUND_CODE);
    } else if (error == ENOTDIR) {
        setLastError(ERROR_PATH_NOT_FOUND_CODE);
    } else {
        setLastErrorFromErrno(error);
    }
}

// Windows keeps a running program's image and its loaded libraries from being deleted, replaced or
// written. Here that is a file that some process runs (/proc/*/exe) or has mapped executable
// (/proc/*/maps), compared by device and inode. Only ELF files can be either, which keeps the scan
// of /proc away from the ordinary files of an install.
bool isElfFile(const std::string& host) {
    Fd fd(retryOnEintr([&] { return ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
    // pread must deliver all four bytes, so a file shorter than the signature is no ELF file, and
    // neither is one that cannot be opened.
    char magic[4] = {};
    return fd.valid() && ::pread(fd.get(), magic, sizeof magic, 0) == ssize_t(sizeof magic) &&
           std::memcmp(magic, "\177ELF", 4) == 0;
}

bool mapsExecutable(const std::string& maps, const struct stat& file) {
    size_t start = 0;
    while (start < maps.size()) {
        size_t end = maps.find('\n', start);
        if (end == std::string::npos)
            end = maps.size();
        // "start-end perms offset major:minor inode   name"
        unsigned long long from = 0, to = 0, offset = 0, inode = 0;
        unsigned int devMajor = 0, devMinor = 0;
        // Room for the four characters that %4s may store and the closing zero.
        char perms[5] = {};
        const std::string line = maps.substr(start, end - start);
        // All seven fields must be read before the values count. In a line such as "1000-2000 r-xp
        // 0 08:01 42 /lib/x" the permissions are "r-xp", whose third character is the x tested
        // here, and the file must be inode 42 on device 8:1, both device numbers being
        // hexadecimal.
        if (std::sscanf(line.c_str(), "%llx-%llx %4s %llx %x:%x %llu", &from, &to, perms, &offset, &devMajor, &devMinor,
                        &inode) == 7 &&
            perms[2] == 'x' && inode == file.st_ino && devMajor == major(file.st_dev) && devMinor == minor(file.st_dev))
            return true;
        start = end + 1;
    }
    return false;
}

// The file argument must describe host itself, as lstat or fstat gave it. With lstat data a
// symbolic link fails the regular-file test and so never counts as in use. The cheap tests come
// first because the scan below opens a maps file for each process.
bool isImageInUse(const std::string& host, const struct stat& file) {
    if (!S_ISREG(file.st_mode) || file.st_size == 0 || !isElfFile(host))
        return false;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool inUse = false;
    while (const dirent* entry = ::readdir(proc)) {
        // Process folders begin with a digit; the other entries of /proc are skipped.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const std::string folder = std::string("/proc/") + entry->d_name;
        struct stat program {};
        // stat follows the exe link to the program file, so the comparison is with the running
        // image and not with the link in /proc.
        if (::stat((folder + "/exe").c_str(), &program) == 0 && program.st_dev == file.st_dev &&
            program.st_ino == file.st_ino) {
            inUse = true;
            break;
        }
        std::string maps;
        if (Linux::readFile((folder + "/maps").c_str(), maps) && mapsExecutable(maps, file)) {
            inUse = true;
            break;
        }
    }
    ::closedir(proc);
    return inUse;
}

void ensureDriveC(const std::string& prefix) {
    // The lock guards the remembered prefix, as several threads may resolve paths at once. While
    // the prefix stays the same, mkdir is tried once; when it changes, the folder of the new
    // prefix is made. The result of mkdir is not looked at, since the folder usually exists
    // already, and if it is missing the caller's own file call reports that.
    static std::mutex lock;
    static std::string made;
    std::lock_guard<std::mutex> guard(lock);
    if (made == prefix)
        return;
    ::mkdir((prefix + "/drive_c").c_str(), 0777);
    made = prefix;
}

// An empty list also stands for a folder that cannot be opened. resolveCase then finds no match
// and keeps the spelling it was given.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

// Looks the components below the case-insensitive part up without regard to case, keeping the
// spelling given for those that do not exist.
std::string resolveCase(const DrivePath::Mapped& mapped) {
    const std::string& path = mapped.hostPath;
    if (mapped.caseInsensitiveFrom == std::string::npos)
        return path;
    struct stat info {};
    // A path that exists as spelled needs no search, which is how an exact spelling wins over
    // other names. An error other than ENOENT also returns the path unchanged, so that the
    // caller's own system call meets it and reports it.
    if (::lstat(path.c_str(), &info) == 0 || errno != ENOENT)
        return path;
    std::string current = path.substr(0, mapped.caseInsensitiveFrom);
    size_t start = mapped.caseInsensitiveFrom;
    // a new name in a folder that exists as spelled (every file an install writes): only the last
    // component needs looking up, as the walk below would keep each level above it as it is
    const size_t lastSlash = path.find_last_of('/');
    bool lastIsMissing = false; // as spelled: the whole path was just looked up
    // The shortcut applies when the last slash lies beyond the start of the case-insensitive part
    // and a name follows it. For ".../drive_c/App/new.txt" with App present as spelled, the walk
    // starts at "/new.txt" and reads just the folder App.
    if (lastSlash != std::string::npos && lastSlash > start && lastSlash + 1 < path.size() &&
        ::lstat(path.substr(0, lastSlash).c_str(), &info) == 0) {
        current = path.substr(0, lastSlash);
        start = lastSlash;
        lastIsMissing = true;
    }
    // Turns false at the first component without a match. Nothing below a missing folder can
    // exist, so the remaining components are appended as given without further lookups.
    bool matching = true;
    while (start < path.size()) {
        if (path[start] == '/') {
            ++start;
            continue;
        }
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string piece = path.substr(start, end - start);
        start = end;
        if (matching) {
            const std::string exact = current + "/" + piece;
            // True for the last component when the shortcut was taken. The first lstat of this
            // function already found it missing, so a second one is saved; errno is then stale,
            // which is why the test below asks known first.
            const bool known = lastIsMissing && start == path.size();
            if (!known && ::lstat(exact.c_str(), &info) == 0) {
                current = exact;
                continue;
            }
            // Only a missing name leads to a search of the folder. With another error, such as a
            // file standing where a folder is needed, the rest of the path stays as given.
            if (known || errno == ENOENT) {
                const std::vector<std::string> names = namesIn(current);
                // A negative index means that no name is equal without regard to case. Otherwise
                // the spelling on disk replaces the one given: with "Readme.txt" in the folder,
                // "README.TXT" becomes ".../Readme.txt".
                const long found = DrivePath::pickName(piece, names);
                if (found >= 0) {
                    current += "/" + names[size_t(found)];
                    continue;
                }
            }
            matching = false;
        }
        current += "/" + piece;
    }
    return current;
}

// The result of locate(): the mapping, which callers ask for isRoot, and the host path in the
// spelling to use. host is filled in last, so it has a meaning only after locate() returned true.
struct Located {
    DrivePath::Mapped mapped;
    std::string host;
};

// Success says that the path can name something, not that it exists; callers find that out with
// their own system call. On failure the last error is set, so they can return at once.
bool locate(std::string_view path, Located& located) {
    if (path.empty())
        return fail(ERROR_PATH_NOT_FOUND_CODE); // the empty path names nothing, not the working folder
    const std::string prefix = prefixRoot();
    std::string working;
    // The working folder is fetched only when needed, so absolute paths go on working in a process
    // whose working folder was deleted.
    if (startsRelative(path)) {
        working = workingFolder();
        if (working.empty())
            return fail(ERROR_PATH_NOT_FOUND_CODE); // no working folder: a relative path names nothing
    }
    located.mapped = DrivePath::toHost(path, prefix, working);
    switch (located.mapped.form) {
    case DrivePath::Form::Invalid: return fail(ERROR_INVALID_NAME_CODE);
    case DrivePath::Form::UncServer: return fail(ERROR_BAD_NETPATH_CODE);
    case DrivePath::Form::Drive:
        if (located.mapped.drive == 'c')
            ensureDriveC(prefix);
        break;
    case DrivePath::Form::Unc: {
        // the share must exist; its folder is the first two components below unc/
        const std::string& host = located.mapped.hostPath;
        // For "//srv/shr/d/f" the host path ends in "unc/srv/shr/d/f". The first search stops at
        // the slash after srv, the second at the one after shr, and the cut leaves "unc/srv/shr".
        // When the path is the share itself, the second search finds nothing and substr keeps the
        // whole path.
        size_t end = host.find('/', located.mapped.caseInsensitiveFrom + 1);
        end = host.find('/', end + 1);
        DrivePath::Mapped share = located.mapped;
        share.hostPath = host.substr(0, end);
        struct stat info {};
        // The share is looked up without regard to case as well, so resolveCase runs on the
        // shortened mapping first. A file of that name is not a share.
        if (::stat(resolveCase(share).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return fail(ERROR_BAD_NET_NAME_CODE);
        break;
    }
    case DrivePath::Form::Native: break;
    }
    located.host = resolveCase(located.mapped);
    return true;
}

uint64_t toFileTime(int64_t seconds, uint32_t nanoseconds) {
    constexpr int64_t epochDifference = 11644473600; // seconds from 1601 to 1970
    // Earlier times would be negative and wrap to huge values in the unsigned result, so they
    // become 0.
    if (seconds < -epochDifference)
        return 0;
    // 1970-01-01 with 250 nanoseconds gives 11644473600 * 10000000 + 2 = 116444736000000002; the
    // remainder below 100 ns is dropped.
    return uint64_t(seconds + epochDifference) * 10000000u + nanoseconds / 100u;
}

// Copies until read reports the end. On false, errno holds the cause and the target may hold part
// of the data, so the caller has to discard it.
bool copyContents(int from, int to) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = retryOnEintr([&] { return ::read(from, buffer.data(), buffer.size()); });
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!Linux::writeAll(to, buffer.data(), size_t(got)))
            return false;
    }
}

// rename without replacing; falls back to link + unlink where the file system lacks the flag.
int renameNoReplace(const std::string& from, const std::string& to, bool fromIsFolder) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL is the answer of a file system without the flag, ENOSYS that of a kernel without the
    // call. Anything else, EEXIST above all, is a real result and must not lead to a second
    // attempt.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // link fails by itself with EEXIST when the target name is taken, so a file needs no separate
    // look. Folders cannot be hard-linked and take the way below.
    if (!fromIsFolder) {
        if (::link(from.c_str(), to.c_str()) != 0)
            return errno;
        ::unlink(from.c_str());
        return 0;
    }
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// MoveFileEx's copy across volumes: a copy beside the target, flushed, put in place, then the
// source deleted.
bool moveAcrossFileSystems(const std::string& from, const struct stat& source, const std::string& to,
                           bool replaceExisting) {
    // Folders are refused here, and so are links and devices: only the bytes of a regular file are
    // copied.
    if (!S_ISREG(source.st_mode))
        return fail(ERROR_NOT_SAME_DEVICE_CODE);
    Fd in(retryOnEintr([&] { return ::open(from.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!in.valid()) {
        setLastErrorFromErrno();
        return false;
    }
    const std::string folder = parentOf(to);
    // The copy lies in the target's own folder, so that the final rename stays within one file
    // system and cannot end in EXDEV again. Until that rename the target name is untouched.
    std::string temporary = folder + "/.ostrel-move-XXXXXX";
    Fd out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!out.valid()) {
        setErrorFor(errno, temporary);
        return false;
    }
    const timespec times[2] = {source.st_atim, source.st_mtim};
    // The order matters: writing changes the modification time, so the times are set after the
    // contents, and fsync comes last to cover data, mode and times. mkostemp creates the file for
    // its owner alone, hence the fchmod to the source's mode.
    bool ok = copyContents(in.get(), out.get()) && ::fchmod(out.get(), source.st_mode & 07777) == 0 &&
              ::futimens(out.get(), times) == 0 && ::fsync(out.get()) == 0;
    // Kept at once, because close and unlink below may change errno. It is used only when a step
    // failed.
    int error = errno;
    // Some file systems report a failed write no earlier than at close, so the result is checked
    // before the copy takes the target's name. release() keeps the Fd from closing the descriptor
    // a second time.
    if (ok && ::close(out.release()) != 0) {
        ok = false;
        error = errno;
    }
    if (ok) {
        // The checks on what may be replaced were made by moveFile before its own rename was
        // tried.
        if (replaceExisting) {
            if (::rename(temporary.c_str(), to.c_str()) != 0) {
                ok = false;
                error = errno;
            }
        } else if (const int renameError = renameNoReplace(temporary, to, false); renameError != 0) {
            ok = false;
            error = renameError;
        }
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        setLastErrorFromErrno(error);
        return false;
    }
    // The new name is put on disk before the source goes, so that a power failure between the two
    // leaves at least one of the files.
    Linux::syncFolder(folder);
    ::unlink(from.c_str()); // a source that cannot be deleted stays; the move has still succeeded
    return true;
}

// These strings go to fdopen, where "wb" does not truncate as it does with fopen. openFile does
// that itself after its checks.
const char* runtimeMode(FileOpenMode mode) {
    switch (mode) {
    case FileOpenMode::Read: return "rb";
    case FileOpenMode::Write: return "wb";
    case FileOpenMode::Append: return "ab";
    }
    return "rb";
}

} // namespace

std::string resolvePath(std::string_view path) {
    Located located;
    return locate(path, located) ? located.host : std::string();
}

uint32_t getFileAttributes(std::string_view path) {
    Located located;
    if (!locate(path, located))
        return INVALID_FILE_ATTRIBUTES_VALUE;
    struct stat info {};
    // lstat, so that a link is seen as a link; a stat here would describe its target and
    // REPARSE_POINT could not be set.
    if (::lstat(located.host.c_str(), &info) != 0) {
        setErrorFor(errno, located.host);
        return INVALID_FILE_ATTRIBUTES_VALUE;
    }
    uint32_t attributes = 0;
    mode_t mode = info.st_mode;
    if (S_ISLNK(info.st_mode)) {
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT_BIT;
        struct stat target {};
        // A link's write bits say nothing about the file, so the target's mode replaces them for
        // the read-only test. With a dangling link the link's own mode stays.
        if (::stat(located.host.c_str(), &target) == 0) {
            mode = target.st_mode;
            if (S_ISDIR(target.st_mode))
                attributes |= FILE_ATTRIBUTE_DIRECTORY_BIT;
        }
    } else if (S_ISDIR(info.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY_BIT;
    }
    // Folders never get the read-only bit, whatever their mode.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY_BIT) && !(mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY_BIT;
    const std::string name = baseName(located.host);
    if (!name.empty() && name[0] == '.')
        attributes |= FILE_ATTRIBUTE_HIDDEN_BIT;
    // NORMAL stands alone and means that no other bit applies. A writable "a.txt" gives 0x80, a
    // folder ".cfg" gives 0x10 + 0x2 = 0x12, and a link to a folder "d" gives 0x400 + 0x10 =
    // 0x410.
    return attributes ? attributes : uint32_t(FILE_ATTRIBUTE_NORMAL_BIT);
}

int64_t getFileSize(std::string_view path) {
    Located located;
    if (!locate(path, located))
        return -1;
    struct stat info {};
    if (::stat(located.host.c_str(), &info) != 0) {
        setErrorFor(errno, located.host);
        return -1;
    }
    if (S_ISDIR(info.st_mode)) {
        setLastError(ERROR_ACCESS_DENIED_CODE);
        return -1;
    }
    return int64_t(info.st_size);
}

bool getFileIdentity(std::string_view path, FileIdentity& identity) {
    Located located;
    if (!locate(path, located))
        return false;
    struct stat info {};
    if (::stat(located.host.c_str(), &info) != 0) {
        setErrorFor(errno, located.host);
        return false;
    }
    if (S_ISDIR(info.st_mode))
        return fail(ERROR_ACCESS_DENIED_CODE);
    // Device and inode together identify a file, and hard links to one file give equal values. An
    // inode number alone can occur on several file systems.
    identity.volume = uint64_t(info.st_dev);
    identity.index = uint64_t(info.st_ino);
    return true;
}

bool getFileTime(std::string_view path, FileTimeKind kind, uint64_t& fileTime) {
    Located located;
    if (!locate(path, located))
        return false;
    // The open itself is the test that the file can be read. O_NONBLOCK keeps it from waiting for
    // a writer when the path names a pipe.
    Fd fd(retryOnEintr([&] { return ::open(located.host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }));
    if (!fd.valid()) {
        setErrorFor(errno, located.host);
        return false;
    }
    struct statx info {};
    if (::statx(fd.get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    if (S_ISDIR(info.stx_mode))
        return fail(ERROR_ACCESS_DENIED_CODE);
    // The modification time serves LastWrite and is also the fallback for Creation. The mask must
    // be asked, because statx succeeds without a birth time and just leaves that bit clear.
    statx_timestamp stamp = info.stx_mtime;
    if (kind == FileTimeKind::LastAccess)
        stamp = info.stx_atime;
    else if (kind == FileTimeKind::Creation && (info.stx_mask & STATX_BTIME))
        stamp = info.stx_btime;
    fileTime = toFileTime(stamp.tv_sec, stamp.tv_nsec);
    return true;
}

bool getFinalPathName(std::string_view path, std::string& finalName) {
    Located located;
    if (!locate(path, located))
        return false;
    struct stat info {};
    if (::lstat(located.host.c_str(), &info) != 0) {
        setErrorFor(errno, located.host); // missing: no component to resolve one link at a time
        return false;
    }
    const std::string real = realPath(located.host);
    if (real.empty()) {
        setErrorFor(errno, located.host);
        return false;
    }
    // Reached with a path free of links, which no longer begins with the prefix as set when the
    // prefix itself leads through a link; driveFormOf therefore compares with both forms.
    finalName = driveFormOf(real);
    return true;
}

bool deleteFile(std::string_view path) {
    Located located;
    if (!locate(path, located))
        return false;
    struct stat info {};
    if (::lstat(located.host.c_str(), &info) != 0) {
        setErrorFor(errno, located.host);
        return false;
    }
    if (S_ISDIR(info.st_mode))
        return fail(ERROR_ACCESS_DENIED_CODE);
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        return fail(ERROR_ACCESS_DENIED_CODE); // devices, pipes and sockets are not files one deletes
    if (S_ISLNK(info.st_mode)) {
        struct stat target {};
        if (::stat(located.host.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
            return fail(ERROR_ACCESS_DENIED_CODE); // a folder link is removed as a folder
    } else if (!(info.st_mode & S_IWUSR) || isImageInUse(located.host, info)) {
        return fail(ERROR_ACCESS_DENIED_CODE);
    }
    if (::unlink(located.host.c_str()) != 0) {
        setErrorFor(errno, located.host);
        return false;
    }
    return true;
}

bool removeDirectory(std::string_view path) {
    Located located;
    if (!locate(path, located))
        return false;
    if (located.mapped.isRoot)
        return fail(ERROR_ACCESS_DENIED_CODE);
    struct stat info {};
    if (::lstat(located.host.c_str(), &info) != 0) {
        setErrorFor(errno, located.host);
        return false;
    }
    int result;
    // rmdir refuses a symbolic link, so a folder link is removed with unlink. A dangling link or
    // one to a file is no folder and gets ERROR_DIRECTORY.
    if (S_ISLNK(info.st_mode)) {
        struct stat target {};
        if (::stat(located.host.c_str(), &target) != 0 || !S_ISDIR(target.st_mode))
            return fail(ERROR_DIRECTORY_CODE);
        result = ::unlink(located.host.c_str()); // the link goes, never what it points to
    } else if (S_ISDIR(info.st_mode)) {
        result = ::rmdir(located.host.c_str());
    } else {
        return fail(ERROR_DIRECTORY_CODE);
    }
    if (result != 0) {
        // POSIX lets rmdir report a folder with entries by either of the two codes.
        if (errno == ENOTEMPTY || errno == EEXIST)
            return fail(ERROR_DIR_NOT_EMPTY_CODE);
        setErrorFor(errno, located.host);
        return false;
    }
    return true;
}

bool createDirectory(std::string_view path) {
    Located located;
    if (!locate(path, located))
        return false;
    if (located.mapped.isRoot)
        return fail(ERROR_ACCESS_DENIED_CODE);
    // locate() has already replaced the name by an existing one that differs only in case. With
    // "Foo" present, creating "foo" therefore tries "Foo" and fails with EEXIST, as on Windows,
    // instead of making a second folder.
    if (::mkdir(located.host.c_str(), 0777) != 0) {
        if (errno == EEXIST)
            return fail(ERROR_ALREADY_EXISTS_CODE);
        setErrorFor(errno, located.host);
        return false;
    }
    return true;
}

bool moveFile(std::string_view fromPath, std::string_view toPath, bool replaceExisting, bool writeThrough) {
    Located from, to;
    if (!locate(fromPath, from) || !locate(toPath, to))
        return false;
    if (from.mapped.isRoot || to.mapped.isRoot)
        return fail(ERROR_ACCESS_DENIED_CODE);
    struct stat source {};
    // The link itself is moved, not its target, hence lstat. The result also serves the copy
    // across file systems.
    if (::lstat(from.host.c_str(), &source) != 0) {
        setErrorFor(errno, from.host);
        return false;
    }
    const bool sourceIsFolder = S_ISDIR(source.st_mode);
    int error = 0;
    if (replaceExisting) {
        struct stat target {};
        // With the same host path on both sides nothing is replaced, so the tests are left out and
        // rename succeeds without a change. A missing target needs no tests either.
        if (::lstat(to.host.c_str(), &target) == 0 && from.host != to.host) {
            // Windows replaces only files, and never a read-only one
            if (S_ISDIR(target.st_mode) || (!S_ISLNK(target.st_mode) && !(target.st_mode & S_IWUSR)) ||
                isImageInUse(to.host, target))
                return fail(ERROR_ACCESS_DENIED_CODE);
        }
        if (::rename(from.host.c_str(), to.host.c_str()) != 0)
            error = errno;
    } else {
        error = renameNoReplace(from.host, to.host, sourceIsFolder);
    }
    // Asked first, because the copy sets its own last error. It also syncs the target's folder
    // whatever writeThrough says, so leaving before the sync below is fine.
    if (error == EXDEV)
        return moveAcrossFileSystems(from.host, source, to.host, replaceExisting);
    if (error == EEXIST || error == ENOTEMPTY)
        return fail(ERROR_ALREADY_EXISTS_CODE);
    if (error != 0) {
        // The source was found above, so ENOENT normally points to the target's folder; judged by
        // the target's path it becomes ERROR_PATH_NOT_FOUND.
        setErrorFor(error, to.host);
        return false;
    }
    if (writeThrough) {
        const std::string targetFolder = parentOf(to.host);
        const std::string sourceFolder = parentOf(from.host);
        Linux::syncFolder(targetFolder);
        // A rename within one folder changes that folder alone, so one sync is enough.
        if (sourceFolder != targetFolder)
            Linux::syncFolder(sourceFolder);
    }
    return true;
}

std::string driveFormOf(std::string_view hostPath) {
    const std::string prefix = prefixRoot();
    // The system returns paths with links resolved, while the prefix may be set through a link.
    // Both spellings are offered so that either is recognised.
    return DrivePath::fromHost(hostPath, {prefix, realPath(prefix)});
}

std::string currentDirectory() {
    const std::string folder = workingFolder();
    if (folder.empty()) {
        setLastErrorFromErrno();
        return folder;
    }
    return driveFormOf(folder);
}

bool setCurrentDirectory(std::string_view path) {
    Located located;
    if (!locate(path, located))
        return false;
    // Changes the folder for all threads of the process, and with it the meaning of each relative
    // path that locate() maps later.
    if (::chdir(located.host.c_str()) != 0) {
        setErrorFor(errno, located.host);
        return false;
    }
    return true;
}

bool listDirectory(std::string_view folder, std::vector<DirectoryEntry>& entries, DirectoryId* id) {
    entries.clear();
    Located located;
    if (!locate(folder, located))
        return false;
    // A plain descriptor and no Fd, because fdopendir takes it over: closedir closes it, and it
    // has to be closed by hand only when fdopendir fails.
    const int fd = retryOnEintr([&] { return ::open(located.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) {
        // A file in place of the folder is reported as missing: as its parent exists, setErrorFor
        // makes ERROR_FILE_NOT_FOUND of it, where ENOTDIR would give ERROR_PATH_NOT_FOUND.
        setErrorFor(errno == ENOTDIR ? ENOENT : errno, located.host);
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        setLastErrorFromErrno();
        ::close(fd);
        return false;
    }
    // Taken from the open descriptor, so the identity belongs to the folder being listed even if
    // its name is given to another one meanwhile.
    if (id) {
        struct stat info {};
        ::fstat(fd, &info);
        id->device = uint64_t(info.st_dev);
        id->inode = uint64_t(info.st_ino);
    }
    while (const dirent* item = ::readdir(dir)) {
        const char* name = item->d_name;
        if ((name[0] == '.' && name[1] == '\0') || (name[0] == '.' && name[1] == '.' && name[2] == '\0'))
            continue;
        if (!DrivePath::isSpellableName(name))
            continue;
        unsigned char type = item->d_type;
        // Some file systems leave the type out of the entry, so it has to be asked for. Devices,
        // pipes and sockets become DT_REG here, since the caller learns only about folders and
        // links.
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since it was listed
            type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
        }
        DirectoryEntry& entry = entries.emplace_back();
        entry.name = name;
        if (type == DT_LNK) {
            entry.isLink = true;
            struct stat target {};
            // Without AT_SYMLINK_NOFOLLOW the target is examined; a dangling link fails and counts
            // as no folder.
            entry.isDirectory = ::fstatat(fd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        } else {
            entry.isDirectory = type == DT_DIR;
        }
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return DrivePath::listingLess(a.name, b.name); });
    return true;
}

bool findFiles(std::string_view patternText, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    std::string pattern(patternText);
    std::replace(pattern.begin(), pattern.end(), '\\', '/');
    std::string folder, name;
    const size_t slash = pattern.rfind('/');
    if (slash != std::string::npos) {
        folder = slash == 0 ? std::string("/") : pattern.substr(0, slash + 1);
        name = pattern.substr(slash + 1);
    } else if (!startsRelative(pattern)) {
        folder = pattern.substr(0, 2);
        name = pattern.substr(2);
    } else {
        folder = ".";
        name = pattern;
    }
    if (name.empty())
        return fail(ERROR_FILE_NOT_FOUND_CODE);
    // Without wildcards one lookup replaces the listing. The name returned is that of the host
    // path, so a search for "A.TXT" yields "a.txt" when the disk has it so.
    if (!DrivePath::hasWildcard(name)) {
        Located located;
        if (!locate(pattern, located))
            return false;
        struct stat info {};
        if (::lstat(located.host.c_str(), &info) != 0) {
            setErrorFor(errno, located.host);
            return false;
        }
        DirectoryEntry entry;
        entry.name = baseName(located.host);
        entry.isLink = S_ISLNK(info.st_mode);
        struct stat target {};
        entry.isDirectory = ::stat(located.host.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
        entries.push_back(std::move(entry));
        return true;
    }
    std::vector<DirectoryEntry> listed;
    if (!listDirectory(folder, listed))
        return false;
    Located located;
    // listDirectory keeps its mapping to itself, so the folder is located again to learn whether
    // it is a root.
    locate(folder, located);
    if (!located.mapped.isRoot) {
        for (const char* dots : {".", ".."})
            if (DrivePath::matchesWildcard(name, dots))
                entries.push_back({dots, true, false});
    }
    // The listing arrives sorted and is filtered in order, so the matches stay sorted, after "."
    // and "..".
    for (DirectoryEntry& entry : listed)
        if (DrivePath::matchesWildcard(name, entry.name))
            entries.push_back(std::move(entry));
    if (entries.empty())
        return fail(ERROR_FILE_NOT_FOUND_CODE);
    return true;
}

File* openFile(std::string_view path, FileOpenMode mode) {
    Located located;
    if (!locate(path, located))
        return nullptr;
    // O_NONBLOCK: opening a pipe to read would wait for a writer; it is refused below instead.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (mode == FileOpenMode::Read)
        flags |= O_RDONLY;
    else
        flags |= O_RDWR | O_CREAT | (mode == FileOpenMode::Append ? O_APPEND : 0);
    // The flags hold no O_TRUNC on purpose: an existing file must keep its contents until the
    // checks below have passed.
    Fd fd(retryOnEintr([&] { return ::open(located.host.c_str(), flags, 0666); }));
    if (!fd.valid()) {
        setErrorFor(errno, located.host);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        setLastErrorFromErrno();
        return nullptr;
    }
    // Looked at through the descriptor, so the answer is about the very file that was opened.
    if (S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        setLastError(ERROR_ACCESS_DENIED_CODE);
        return nullptr;
    }
    const int status = ::fcntl(fd.get(), F_GETFL); // reads and writes of devices block as usual
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
        setLastErrorFromErrno();
        return nullptr;
    }
    if (mode != FileOpenMode::Read && S_ISREG(info.st_mode)) {
        // a read-only file is refused before anything changes, root or not
        if (!(info.st_mode & S_IWUSR)) {
            setLastError(ERROR_ACCESS_DENIED_CODE);
            return nullptr;
        }
        if (isImageInUse(located.host, info)) {
            setLastError(ERROR_SHARING_VIOLATION_CODE);
            return nullptr;
        }
        // Append leaves the contents alone, and an empty or new file needs no truncation.
        if (mode == FileOpenMode::Write && info.st_size != 0 && ::ftruncate(fd.get(), 0) != 0) {
            setLastErrorFromErrno();
            return nullptr;
        }
    }
    std::FILE* stream = ::fdopen(fd.get(), runtimeMode(mode));
    if (!stream) {
        setLastErrorFromErrno();
        return nullptr;
    }
    // Only now does the stream own the descriptor, and fclose will close it. On the earlier
    // returns the Fd still closes it.
    fd.release();
    return new File{stream};
}

int64_t readFile(File& file, void* buffer, int64_t count) {
    if (count <= 0)
        return 0;
    const size_t got = std::fread(buffer, 1, size_t(count), file.stream);
    // A short count alone means the end of the file. On an error the bytes already read are not
    // reported, and the indicators are cleared so that a later short read is not taken for this
    // error again.
    if (got < size_t(count) && std::ferror(file.stream)) {
        setLastErrorFromErrno();
        std::clearerr(file.stream);
        return -1;
    }
    return int64_t(got);
}

bool writeFile(File& file, const void* data, int64_t count) {
    if (count <= 0)
        return true;
    // True means that the stream took the bytes, which may still lie in its buffer. A full disk
    // can therefore show up as late as flushFile, flushFileBuffers or closeFile, whose results
    // matter too.
    if (std::fwrite(data, 1, size_t(count), file.stream) != size_t(count)) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

bool seekFile(File& file, int64_t offset, int origin) {
    // Any other origin falls to SEEK_END here, but the range test below returns before that value
    // is used.
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    if (origin < 0 || origin > 2)
        return fail(ERROR_INVALID_PARAMETER_CODE);
    if (::fseeko(file.stream, off_t(offset), whence) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

int64_t tellFile(File& file) {
    // Counts bytes still in the buffer, so the position is where the next read or write goes on.
    // -1 on failure.
    const off_t position = ::ftello(file.stream);
    if (position < 0)
        setLastErrorFromErrno();
    return int64_t(position);
}

// Reading exactly 10 bytes of a 10-byte file leaves this false; the next read delivers 0 bytes and
// makes it true.
bool atEndOfFile(const File& file) { return std::feof(file.stream) != 0; }

bool flushFile(File& file) {
    // Hands the buffer to the system, so other processes see the bytes; it does not wait for the
    // disk.
    if (std::fflush(file.stream) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

bool flushFileBuffers(File& file) {
    // fsync knows nothing of the stream's buffer, so the other order would leave the last bytes
    // behind.
    if (std::fflush(file.stream) != 0 || ::fsync(::fileno(file.stream)) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

bool closeFile(File* file) {
    if (!file)
        return fail(ERROR_INVALID_HANDLE_CODE);
    const int result = std::fclose(file->stream);
    // Saved before delete, which may change errno. After fclose the stream is gone even when it
    // failed, so a second attempt is not possible and the File is freed either way.
    const int error = errno;
    delete file;
    if (result != 0) {
        setLastErrorFromErrno(error);
        return false;
    }
    return true;
}

} // namespace Ostrel::Host
