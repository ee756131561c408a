#pragma once

// Byte streams over files, buffered as the C runtime's streams are.
//
//     FileOutputStream log(folder / u"setup.log", FileOutputStream::APPEND);
//     log.write(line.get(), line.getLength());
//     log.close();   // a close that fails throws; the destructor would swallow it
//
// Every operation on a stream without an open file throws "FileInputStream has not been opened."
// (close: "FileStream has not been opened."). Failures that concern the file itself throw
// Exception::fileAccess of its path. Beyond the C runtime's behaviour, a read error throws instead
// of reading as the end of the file, and neither a folder nor a pipe can be opened as a file.

#include "ostrellib/common/api.h"
#include "ostrellib/common/object.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/io/path.h"
#include "ostrellib/io/stream.h"

#include <cstdint>

namespace Ostrel::Host {
struct File;
} // namespace Ostrel::Host

namespace Ostrel::Io {

class OSTRELLIB_API FileStreamBase : public Noncopyable {
public:
    // Closes an open file; an error while closing is swallowed (call close to hear of it).
    virtual ~FileStreamBase();

    bool isOpen() const { return m_file != nullptr; }
    const Path& fileName() const;
    // Throws "Failed to close the file: <path>" when the file could not be closed (its buffered data
    // may be lost); the stream is closed afterwards in any case.
    void close();

protected:
    enum OpenMode { READ = 1, WRITE = 2, APPEND_TO = 4 };

    FileStreamBase() = default;
    FileStreamBase(FileStreamBase&& other) noexcept;
    // Takes over other's file after closing this one's.
    void takeOver(FileStreamBase& other);

    void openFile(const Path& path, OpenMode mode);
    void requireOpen() const;
    void commonSeek(int64_t offset, SeekOrigin origin);
    int64_t tell() const;

    Path m_path;
    Host::File* m_file = nullptr;
    int64_t m_fileSize = 0;
};

class OSTRELLIB_API FileInputStream : public FileStreamBase, public SeekableBinaryInputStream {
public:
    FileInputStream() = default;
    explicit FileInputStream(const Path& path);
    FileInputStream(FileInputStream&& other) noexcept;
    FileInputStream& operator=(FileInputStream&& other);
    ~FileInputStream() override;

    // Opens an existing file for reading.
    void open(const Path& path);

    int64_t tellg() const override;
    // A target beyond the size measured at open throws Exception::fileAccess (after a debug line).
    void seekgImpl(int64_t offset, SeekOrigin origin) override;

protected:
    int64_t readImpl(void* buffer, int64_t count) override;
    bool eofImpl() const override;
};

class OSTRELLIB_API FileOutputStream : public FileStreamBase, public SeekableBinaryOutputStream {
public:
    enum Open : uint32_t {
        // Open or create, and write at the end; otherwise the file is created or truncated.
        APPEND = 1,
    };

    FileOutputStream() = default;
    FileOutputStream(const Path& path, Flags<Open> flags);
    FileOutputStream(FileOutputStream&& other) noexcept;
    ~FileOutputStream() override;

    void open(const Path& path, Flags<Open> flags);

    void flush() override;
    int64_t tellp() const override;
    void seekpImpl(int64_t offset, SeekOrigin origin) override;

protected:
    void writeImpl(const void* data, int64_t count) override;
};

// Copies in into the file path (created or truncated) and closes it, reporting a failed close.
// On any failure after the file was opened the partial file is removed and the error passed on; a
// file that could not be opened at all is left as it was.
OSTRELLIB_API int64_t forwardStreamToFile(BinaryInputStream& in, const Path& path,
                                          const Function<void(int64_t)>& progress);
OSTRELLIB_API int64_t forwardStreamToFile(BinaryInputStream& in, const Path& path);

} // namespace Ostrel::Io
