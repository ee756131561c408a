#include "ostreldeploy/shared/installerdata.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/common/sharedptr.h"
#include "ostrellib/image/imageformat.h"
#include "ostrellib/io/filehelpers.h"
#include "ostrellib/io/memorystream.h"
#include "ostrellib/io/packfilevfs.h"

#include <exception>

namespace Ostrel {

namespace {

SharedPtr<Io::VirtualFileSystem> mountPack(const Io::Path& pack) {
    return SharedPtr<Io::VirtualFileSystem>(makeShared<PackFileVfs>(pack));
}

} // namespace

InstallerData::InstallerData(ArrayView<const uint8_t> bytes) : m_fileSystem(new Io::CombinedVfs) {
    SharedPtr<Io::VirtualFileSystem> pack(makeShared<PackFileVfs>(bytes));
    m_packs.push(pack);
    m_fileSystem->addSystem(pack);
}

InstallerData::~InstallerData() {
    for (const Io::Path& pack : m_downloadedPacks)
        Io::removeFile(pack);
    for (const Io::Path& file : m_temporaryFiles)
        Io::removeFile(file);
}

void InstallerData::addPack(const Io::Path& pack) {
    SharedPtr<Io::VirtualFileSystem> mounted = mountPack(pack);
    m_packs.push(mounted);
    m_fileSystem->addSystem(mounted);
}

void InstallerData::addDownloadedPack(const Io::Path& pack) {
    addPack(pack);
    m_downloadedPacks.push(pack);
}

Expected<Array<uint8_t>, String> InstallerData::readFile(const Io::Path& packed) {
    // Size and bytes come from the same pack: the first one that knows the path. Falling through
    // to the next pack when that entry cannot be opened would pair one pack's size with another
    // pack's bytes.
    for (const SharedPtr<Io::VirtualFileSystem>& pack : m_packs) {
        const int64_t size = pack->fileSize(packed);
        if (size < 0)
            continue;
        if (size > int64_t(INT32_MAX))
            return Unexpected(String(u"The packed file ") + packed.genericStr() + u" is too large to be read whole");
        AutoPtr<Io::SeekableBinaryInputStream> in = pack->openForReading(packed);
        Array<uint8_t> bytes(size);
        int64_t got = 0;
        while (got < size) {
            const int64_t part = in->read(bytes.data + got, size - got);
            if (part <= 0)
                break;
            got += part;
        }
        uint8_t extra = 0;
        if (got != size || in->read(&extra, 1) != 0)
            return Unexpected(String(u"The packed file ") + packed.genericStr() +
                              u" does not hold the size its pack gives for it");
        return bytes;
    }
    throw Exception::fileAccess(packed);
}

Expected<Image, String> InstallerData::readImage(const Io::Path& packed) {
    Expected<Array<uint8_t>, String> bytes = readFile(packed);
    if (!bytes)
        return Unexpected(std::move(bytes).error());
    Io::MemoryInputStream stream(bytes.value().data, bytes.value().size);
    return makeImage(stream, getImageFormatFromFileName(packed));
}

Stack<Io::Path> InstallerData::getFiles(const Io::Path& folder, Flags<Io::GetFiles> flags,
                                        ArrayView<const String> extensions) {
    return m_fileSystem->getFiles(folder, flags, extensions);
}

Expected<Io::Path, String> InstallerData::extractFile(const Io::Path& target, const Io::Path& packed, bool temporary) {
    const Io::Path normalized = target.normalized();
    const Io::Path folder = normalized.parentDirectory();
    if (!Io::dirExists(folder) && !Io::createDirs(folder))
        return Unexpected(String(u"Failed to create directory ") + folder.nativeStr());
    const String failed = String(u"Failed to install file ") + target.nativeStr() + u": ";
    try {
        Expected<Array<uint8_t>, String> bytes = readFile(packed);
        if (!bytes)
            return Unexpected(failed + bytes.error());
        Io::writeBinaryFile(normalized, ArrayView<const uint8_t>(bytes.value().data, bytes.value().size));
    } catch (const std::exception& error) {
        return Unexpected(failed + String::fromUtf8(error.what()));
    }
    if (temporary)
        m_temporaryFiles.push(normalized);
    return normalized;
}

void InstallerData::removeTemporaryFiles() {
    for (const Io::Path& file : m_temporaryFiles)
        Io::removeFile(file);
    m_temporaryFiles.clear();
}

} // namespace Ostrel
