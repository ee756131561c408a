/*
 * Answers the same five questions about files (open, exists, id, size, listing) for three kinds of
 * file system. One hands each path straight to the free functions of Io, one first joins it to a
 * root folder and refuses paths that climb out of it, and one puts the question to a list of
 * others in turn. Nothing is cached, so a repeated question goes to the underlying system again.
 * The order of the list decides which file wins when several members have it.
 */
#include "ostrellib/io/vfs.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/io/filestream.h"

#include <utility>

namespace Ostrel::Io {

VirtualFileSystem::~VirtualFileSystem() = default;

// SystemVfs -----------------------------------------------------------------------------------

AutoPtr<SeekableBinaryInputStream> SystemVfs::openForReading(const Path& path) {
    return AutoPtr<SeekableBinaryInputStream>(new FileInputStream(path));
}

bool SystemVfs::fileExists(const Path& path) const { return Io::fileExists(path); }

uint64_t SystemVfs::fileId(const Path& path) const { return Io::fileId(path); }

int64_t SystemVfs::fileSize(const Path& path) const { return Io::fileSize(path); }

Stack<Path> SystemVfs::getFiles(const Path& folder, Flags<GetFiles> flags, ArrayView<const String> extensions) {
    return Io::getFiles(folder, flags, extensions);
}

// DirectoryVfs --------------------------------------------------------------------------------

DirectoryVfs::DirectoryVfs(const Path& root) : m_root(root) {}

DirectoryVfs::~DirectoryVfs() = default;

bool DirectoryVfs::resolve(const Path& path, Path& joined) const {
    // Set before the check, so that a refused path still has a joined form for the exception that
    // openForReading and fileId throw.
    joined = m_root / path;
    // Counted on the text, as the join is: a path climbing above the root would reach files the
    // root does not hold. A name other than "." and ".." loses its trailing dots and blanks when
    // the path is opened, so one made of nothing else ("...", ".. ") is no level at all.
    const String text = path.genericStr();
    // Levels below the root after the components read so far. For "a/../b" it goes 1, 0, 1 and the
    // path passes; for ".../.." the first component adds nothing, the second makes it -1 and the
    // path is refused.
    int depth = 0;
    int start = 0;
    const int length = text.getLength();
    // Runs one step past the last character, so that the final component is judged without a slash
    // behind it. Empty components, as in "a//b", do not count.
    for (int i = 0; i <= length; ++i) {
        if (i < length && text[i] != u'/')
            continue;
        const int n = i - start;
        int kept = n;
        while (kept > 0 && (text[start + kept - 1] == u'.' || text[start + kept - 1] == u' '))
            --kept;
        if (n == 2 && text[start] == u'.' && text[start + 1] == u'.') {
            if (--depth < 0)
                return false;
        } else if (kept > 0) {
            ++depth;
        }
        start = i + 1;
    }
    return true;
}

AutoPtr<SeekableBinaryInputStream> DirectoryVfs::openForReading(const Path& path) {
    Path joined;
    if (!resolve(path, joined))
        throw Exception::fileAccess(joined);
    return AutoPtr<SeekableBinaryInputStream>(new FileInputStream(joined));
}

bool DirectoryVfs::fileExists(const Path& path) const {
    Path joined;
    return resolve(path, joined) && Io::fileExists(joined);
}

uint64_t DirectoryVfs::fileId(const Path& path) const {
    Path joined;
    if (!resolve(path, joined))
        throw Exception::fileAccess(joined);
    return Io::fileId(joined);
}

int64_t DirectoryVfs::fileSize(const Path& path) const {
    Path joined;
    return resolve(path, joined) ? Io::fileSize(joined) : -1;
}

Stack<Path> DirectoryVfs::getFiles(const Path& folder, Flags<GetFiles> flags, ArrayView<const String> extensions) {
    Path joined;
    if (!resolve(folder, joined))
        return Stack<Path>();
    return Io::getFiles(joined, flags, extensions);
}

// CombinedVfs ---------------------------------------------------------------------------------

CombinedVfs::~CombinedVfs() = default;

// The new member is asked after those already there. It must not be null, since the queries call
// through it without a test.
void CombinedVfs::addSystem(SharedPtr<VirtualFileSystem> system) { m_systems.push(std::move(system)); }

AutoPtr<SeekableBinaryInputStream> CombinedVfs::openForReading(const Path& path) {
    // Whatever a member throws counts as not having the file, so one that knows the file but fails
    // to open it lets a later one answer.
    for (const SharedPtr<VirtualFileSystem>& system : m_systems) {
        try {
            return system->openForReading(path);
        } catch (...) {
            // the next member may have it
        }
    }
    throw Exception::fileAccess(path);
}

bool CombinedVfs::fileExists(const Path& path) const {
    for (const SharedPtr<VirtualFileSystem>& system : m_systems)
        if (system->fileExists(path))
            return true;
    return false;
}

uint64_t CombinedVfs::fileId(const Path& path) const {
    for (const SharedPtr<VirtualFileSystem>& system : m_systems) {
        try {
            return system->fileId(path);
        } catch (...) {
            // the next member may have it
        }
    }
    throw Exception::fileAccess(path);
}

int64_t CombinedVfs::fileSize(const Path& path) const {
    for (const SharedPtr<VirtualFileSystem>& system : m_systems) {
        const int64_t size = system->fileSize(path);
        // Only -1 means unknown: an empty file answers 0 and ends the search.
        if (size != -1)
            return size;
    }
    return -1;
}

Stack<Path> CombinedVfs::getFiles(const Path& folder, Flags<GetFiles> flags, ArrayView<const String> extensions) {
    Stack<Path> all;
    for (const SharedPtr<VirtualFileSystem>& system : m_systems) {
        Stack<Path> files = system->getFiles(folder, flags, extensions);
        for (Path& file : files)
            all.push(std::move(file));
    }
    return all;
}

} // namespace Ostrel::Io
