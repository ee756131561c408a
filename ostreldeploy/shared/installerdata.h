#pragma once

// Ostrel::InstallerData: one read-only view of every file the setup can install: the data pack in
// memory first, then each pack added later (a local file or a download), in the order of adding.
// A path present in several packs reads from the first of them.
//
//     InstallerData data(packBytes);                    // the bytes outlive data
//     Expected<Array<uint8_t>, String> text = data.readFile(u"license.txt");
//     Expected<Io::Path, String> written = data.extractFile(u"C:/Program Files/Ostrel/a.dll", u"a.dll", false);
//     if (!written) report(written.error());           // "Failed to install file C:\...: ..."
//
// Files extracted as temporary and downloaded packs are deleted by this object: the temporary
// files by removeTemporaryFiles or at destruction, the downloaded packs at destruction, first.
//
// Beyond the plain reading of a pack: readFile answers an error unless it read exactly the size the
// file system reported, so a short or damaged entry never becomes an installed file. The packs'
// own checks (guard, directory, entry paths) throw from the constructor and addPack. One thread at
// a time.

#include "ostrellib/common/autoptr.h"
#include "ostrellib/common/sharedptr.h"
#include "ostrellib/containers/array.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/expected.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/image/image.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/io/path.h"
#include "ostrellib/io/vfs.h"

#include <cstdint>

namespace Ostrel {

class InstallerData {
public:
    // Mounts the pack held in bytes; a pack that cannot be mounted throws the pack's Exception.
    explicit InstallerData(ArrayView<const uint8_t> bytes);
    InstallerData(const InstallerData&) = delete;
    InstallerData& operator=(const InstallerData&) = delete;
    // Deletes the downloaded packs, then the temporary files.
    ~InstallerData();

    // Mounts a further pack from a file (throws like the constructor).
    void addPack(const Io::Path& pack);
    // The same, and the file is deleted at destruction.
    void addDownloadedPack(const Io::Path& pack);

    // The whole file; the file system's exceptions (a missing file) propagate, a short read is an
    // error.
    Expected<Array<uint8_t>, String> readFile(const Io::Path& packed);
    // The file decoded in the format its name gives.
    Expected<Image, String> readImage(const Io::Path& packed);
    Stack<Io::Path> getFiles(const Io::Path& folder, Flags<Io::GetFiles> flags, ArrayView<const String> extensions);

    // Writes the packed file to target, making its folders and replacing a file there; the
    // normalized target, or "Failed to create directory " / "Failed to install file " and why.
    // Never throws for the file system.
    Expected<Io::Path, String> extractFile(const Io::Path& target, const Io::Path& packed, bool temporary);

    bool hasTemporaryFiles() const { return !m_temporaryFiles.isEmpty(); }
    // Deletes every temporary file (one that cannot be deleted is left, silently) and forgets them.
    void removeTemporaryFiles();

private:
    Stack<Io::Path> m_temporaryFiles;
    Stack<Io::Path> m_downloadedPacks;
    AutoPtr<Io::CombinedVfs> m_fileSystem;
    // The combined system's members in the same order, so that readFile takes a file's size and
    // bytes from one pack.
    Stack<SharedPtr<Io::VirtualFileSystem>> m_packs;
};

} // namespace Ostrel
