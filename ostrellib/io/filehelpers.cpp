/*
 * Creates uniquely named files and folders, and reads or writes whole files in one call. Both
 * creating functions start from an empty file that the host makes under a fresh name, then replace
 * it with a folder or change its extension. The readers turn exceptions into error texts, while
 * the writers let them through to the caller.
 */
#include "ostrellib/io/filehelpers.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/common/memory.h"
#include "ostrellib/io/filestream.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/io/hostpath.h"
#include "ostrellib/platform/host/files.h"
#include "ostrellib/platform/host/tempnames.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <string>

namespace Ostrel::Io {

namespace {

// GetTempFileNameW(folder, no prefix, 0): the new file's path, or an empty Path.
Path makeTempFile(const Path& folder) {
    std::string name;
    if (Host::getTempFileName(Detail::hostText(folder.nativeStr()), "", 0, name) == 0)
        return Path();
    return Path(String::fromUtf8(name.c_str()));
}

String messageOf(const std::exception& error) { return String::fromUtf8(error.what()); }

} // namespace

Expected<Path, String> createRandomNamedDirectory(const Path& folder) {
    const Path made = makeTempFile(folder);
    // The temporary file only supplies the name. It must be deleted before the folder can take its
    // place, so the order of these tests matters; the first failure skips the rest.
    if (made.genericStr().isEmpty() || !Host::deleteFile(Detail::hostText(made)) ||
        !Host::createDirectory(Detail::hostText(made)))
        return Unexpected(String(u"Failed to create random named subdirectory in ") + folder.nativeStr());
    return made;
}

Expected<Path, String> createRandomNamedFile(const Path& folder, const String& extension) {
    const Path made = makeTempFile(folder);
    if (made.genericStr().isEmpty())
        return Unexpected(String(u"Failed to create random named file in ") + folder.nativeStr());
    // The host's name already ends in tmp, so no move is needed.
    if (extension == String(u"tmp"))
        return made;
    // Only the extension changes: 1A2B.tmp with zip becomes 1A2B.zip.
    const Path target = changeExtension(made, extension);
    if (!moveFile(made, target))
        return Unexpected(String(u"Cannot change the extension of the temporary file ") + made.nativeStr());
    return target;
}

Expected<Array<uint8_t>, String> readBinaryFile(const Path& path) {
    try {
        const int64_t size = fileSize(path);
        FileInputStream stream(path); // a file that cannot be opened throws its own error
        // Judged only after the open, so a file that cannot be opened reports that error and not
        // this one.
        if (size < 0)
            return Unexpected(String(u"Cannot determine the size of file '") + path.genericStr() + String(u"'"));
        // 2147483647 bytes still pass and 2147483648 do not, which keeps the cast to int32_t below
        // exact.
        if (size > int64_t(std::numeric_limits<int32_t>::max()))
            return Unexpected(String(u"File '") + path.genericStr() +
                              String(u"' is too large to be read at once (2 GiB or more)."));
        Array<uint8_t> bytes;
        // An empty file skips the allocation and gives an empty array.
        if (size > 0) {
            // not zero-filled: only the bytes read are handed out
            bytes.data = static_cast<uint8_t*>(ostrelMalloc(size_t(size), 1));
            int64_t got = 0;
            // A read may deliver less than asked: for 10 bytes, a piece of 6 is followed by a
            // request for 4. Bytes added to the file after its size was taken are not read.
            while (got < size) {
                const int64_t piece = stream.read(bytes.data + got, size - got);
                if (piece <= 0)
                    break; // the file shrank since its size was taken
                got += piece;
            }
            bytes.size = int32_t(got);
        }
        // Still inside the try block, so a failed close is answered as an error too.
        stream.close();
        return bytes;
    } catch (const std::exception& error) {
        return Unexpected(messageOf(error));
    } catch (...) {
        return Unexpected(String(u"unknown error"));
    }
}

Expected<String, String> readTextFile(const Path& path, TextEncoding encoding) {
    try {
        TextInputStream stream(path, encoding, TextInputStream::LINE_ENDS_AS_LF);
        return stream.readAll();
    } catch (const std::exception& error) {
        return Unexpected(messageOf(error));
    } catch (...) {
        return Unexpected(String(u"unknown error"));
    }
}

void writeBinaryFile(const Path& path, ArrayView<const uint8_t> bytes) {
    // Without flags the old content is gone once the file is open, so a later failure does not
    // bring it back.
    FileOutputStream stream(path, {});
    stream.write(bytes.data, bytes.count);
    // the destructor would swallow a failed write-out; a short file must not pass for success
    stream.flush();
    stream.close();
}

void writeTextFile(const Path& path, const String& text, TextEncoding encoding, Flags<TextOutputStream::Open> flags) {
    TextOutputStream stream(path, encoding, flags);
    stream.write(text);
    // Closed explicitly, so that an error while closing reaches the caller.
    stream.close();
}

} // namespace Ostrel::Io
