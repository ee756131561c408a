#pragma once

// Virtual file systems: read-only namespaces of files addressed by Path, so that code reading
// shipped or installable files need not care where the bytes lie.
//
//     auto files = makeShared<CombinedVfs>();
//     files->addSystem(SharedPtr<VirtualFileSystem>(makeShared<PackFileVfs>(packBytes)));
//     files->addSystem(SharedPtr<VirtualFileSystem>(makeShared<DirectoryVfs>(Path(u"C:/extra"))));
//     AutoPtr<SeekableBinaryInputStream> in = files->openForReading(Path(u"gui/logo.png"));
//
// SystemVfs is the computer's own file system. DirectoryVfs serves the files below one folder: a
// path is joined to its root, and one whose ".." components would climb above the root is unknown
// to it (not there, size -1, nothing listed, opening it throws Exception::fileAccess). CombinedVfs
// asks its members in the order they were added.

#include "ostrellib/common/api.h"
#include "ostrellib/common/autoptr.h"
#include "ostrellib/common/object.h"
#include "ostrellib/common/sharedptr.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/io/path.h"
#include "ostrellib/io/stream.h"

#include <cstdint>

namespace Ostrel::Io {

class OSTRELLIB_API VirtualFileSystem : public Polymorphic {
public:
    ~VirtualFileSystem() override;

    // A new stream over the file's bytes; a file that cannot be opened throws.
    virtual AutoPtr<SeekableBinaryInputStream> openForReading(const Path& path) = 0;
    virtual bool fileExists(const Path& path) const = 0;
    // An identifier of the file within this file system; throws when there is none.
    virtual uint64_t fileId(const Path& path) const = 0;
    // The size in bytes; -1 for a file this system does not know.
    virtual int64_t fileSize(const Path& path) const = 0;
    // The files below folder (at any depth with RECURSIVE) whose extension is in the list (every
    // extension for an empty list).
    virtual Stack<Path> getFiles(const Path& folder, Flags<GetFiles> flags, ArrayView<const String> extensions) = 0;
};

// The computer's file system, paths used unchanged.
class OSTRELLIB_API SystemVfs : public VirtualFileSystem {
public:
    AutoPtr<SeekableBinaryInputStream> openForReading(const Path& path) override;
    bool fileExists(const Path& path) const override;
    uint64_t fileId(const Path& path) const override;
    int64_t fileSize(const Path& path) const override;
    // The listing's paths as the file-system functions give them.
    Stack<Path> getFiles(const Path& folder, Flags<GetFiles> flags, ArrayView<const String> extensions) override;
};

// The files below one folder: every path is joined to the root ("sub/x.bin" under "C:/data" is
// "C:/data/sub/x.bin"); listed paths begin with the root.
class OSTRELLIB_API DirectoryVfs : public VirtualFileSystem {
public:
    explicit DirectoryVfs(const Path& root);
    ~DirectoryVfs() override;

    AutoPtr<SeekableBinaryInputStream> openForReading(const Path& path) override;
    bool fileExists(const Path& path) const override;
    uint64_t fileId(const Path& path) const override;
    int64_t fileSize(const Path& path) const override;
    Stack<Path> getFiles(const Path& folder, Flags<GetFiles> flags, ArrayView<const String> extensions) override;

private:
    // The joined path, or nothing for a path that would leave the root.
    bool resolve(const Path& path, Path& joined) const;

    Path m_root;
};

// An ordered list of file systems, shared with whoever else holds them. fileExists and fileSize
// take the first member that knows the file; fileId and openForReading the first member that
// answers without throwing (member errors are swallowed, and when none answers the file-access
// Exception of the path is thrown); getFiles joins every member's list, duplicates included.
class OSTRELLIB_API CombinedVfs : public VirtualFileSystem {
public:
    CombinedVfs() = default;
    ~CombinedVfs() override;

    // Appends a member; nothing about it is checked.
    void addSystem(SharedPtr<VirtualFileSystem> system);

    AutoPtr<SeekableBinaryInputStream> openForReading(const Path& path) override;
    bool fileExists(const Path& path) const override;
    uint64_t fileId(const Path& path) const override;
    int64_t fileSize(const Path& path) const override;
    Stack<Path> getFiles(const Path& folder, Flags<GetFiles> flags, ArrayView<const String> extensions) override;

private:
    Stack<SharedPtr<VirtualFileSystem>> m_systems;
};

} // namespace Ostrel::Io
