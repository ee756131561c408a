/*
 * Implements input and output streams over a host file handle. The base class owns the handle
 * together with the path and the size at open; the derived streams add reading, writing and their
 * own seek rules. A non-null m_file means open, and moving a stream passes the handle on and
 * leaves the other one closed. Host failures become exceptions, mostly fileAccess with the stored
 * path. Copying a whole stream to a file builds on the output class and removes the file if the
 * copy fails.
 */
#include "ostrellib/io/filestream.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/common/stop.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/io/hostpath.h"
#include "ostrellib/platform/host/files.h"

#include <utility>

namespace Ostrel::Io {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\io\\stream.cpp(";

[[noreturn]] void throwNotOpened() { throw Exception(String(u"FileInputStream has not been opened.")); }

} // namespace

FileStreamBase::~FileStreamBase() {
    // close throws on a stream without a file, so closed and moved-from streams skip it.
    if (m_file) {
        try {
            close();
        } catch (...) {
            // a destructor must not throw; callers that need to know call close themselves
        }
    }
}

// Nulling the other handle gives the file a single owner, so it is not closed twice.
FileStreamBase::FileStreamBase(FileStreamBase&& other) noexcept
    : Noncopyable(), m_path(std::move(other.m_path)), m_file(std::exchange(other.m_file, nullptr)),
      m_fileSize(std::exchange(other.m_fileSize, 0)) {}

void FileStreamBase::takeOver(FileStreamBase& other) {
    // Without this test a self-assignment would close the very file it is meant to keep.
    if (this == &other)
        return;
    // Runs before anything is taken: if it throws, the other stream still owns its file.
    if (m_file)
        close();
    m_path = std::move(other.m_path);
    other.m_path = Path();
    m_file = std::exchange(other.m_file, nullptr);
    m_fileSize = std::exchange(other.m_fileSize, 0);
}

const Path& FileStreamBase::fileName() const {
    requireOpen();
    return m_path;
}

void FileStreamBase::close() {
    if (!m_file)
        throw Exception(String(u"FileStream has not been opened."));
    // The handle is dropped before the result is known. Even after a failed close the stream
    // counts as closed, and the destructor does not try again.
    const bool closed = Host::closeFile(std::exchange(m_file, nullptr));
    // Saved for the error message, since the members are reset before the throw.
    const Path path = std::move(m_path);
    m_path = Path();
    m_fileSize = 0;
    if (!closed)
        throw Exception(String(u"Failed to close the file: ") + path.nativeStr());
}

void FileStreamBase::requireOpen() const {
    if (!m_file)
        throwNotOpened();
}

void FileStreamBase::openFile(const Path& path, OpenMode mode) {
    // An open stream is never closed implicitly; the caller must close it before opening another
    // file.
    if (m_file) {
        throw Exception(String(u"Opening an instance of FileStream that has already been opened. Current file name: ") +
                        m_path.nativeStr() + String(u" Requested file name: ") + path.nativeStr());
    }
    const Host::FileOpenMode hostMode = mode == READ    ? Host::FileOpenMode::Read
                                        : mode == WRITE ? Host::FileOpenMode::Write
                                                        : Host::FileOpenMode::Append;
    Host::File* file = Host::openFile(Detail::hostText(path), hostMode);
    if (!file)
        throw Exception::fileAccess(path);
    // the size at open bounds the input stream's seeks
    int64_t size = -1;
    // Seeking to the end yields the size; a failure leaves -1 for the check below. Reading and
    // writing then go back to the start, while appending stays at the end.
    if (Host::seekFile(*file, 0, 2))
        size = Host::tellFile(*file);
    if (size < 0 || (mode != APPEND_TO && !Host::seekFile(*file, 0, 0))) {
        Host::closeFile(file);
        throw Exception::fileAccess(path);
    }
    // Members are set only after every step has succeeded, so a failed open leaves the stream
    // closed.
    m_path = path;
    m_file = file;
    m_fileSize = size;
}

void FileStreamBase::commonSeek(int64_t offset, SeekOrigin origin) {
    requireOpen();
    // The origin goes to the host as a plain number, so unknown values are stopped first.
    if (origin != FROM_BEGINNING && origin != FROM_CURRENT && origin != FROM_END)
        throwStop(kStopSource, 347);
    if (!Host::seekFile(*m_file, offset, int(origin)))
        throw Exception::fileAccess(m_path);
}

int64_t FileStreamBase::tell() const {
    requireOpen();
    return Host::tellFile(*m_file);
}

// Input -----------------------------------------------------------------------------------------

FileInputStream::FileInputStream(const Path& path) { open(path); }

FileInputStream::FileInputStream(FileInputStream&& other) noexcept
    : FileStreamBase(std::move(other)), SeekableBinaryInputStream() {}

FileInputStream& FileInputStream::operator=(FileInputStream&& other) {
    takeOver(other);
    return *this;
}

FileInputStream::~FileInputStream() = default;

void FileInputStream::open(const Path& path) { openFile(path, READ); }

int64_t FileInputStream::tellg() const { return tell(); }

// Refuses positions beyond the size at open, even if the file has grown since. In a file of 100
// bytes at position 40, moving on by 60 is allowed and by 61 is not. A negative target passes this
// check and is left to the host's seek.
void FileInputStream::seekgImpl(int64_t offset, SeekOrigin origin) {
    requireOpen();
    int64_t base = 0;
    switch (origin) {
    case FROM_BEGINNING: base = 0; break;
    case FROM_CURRENT: base = tellg(); break;
    // The offset is added, unlike in ArrayOutputStream: with 100 bytes, -10 means position 90, and
    // a positive offset is refused.
    case FROM_END: base = m_fileSize; break;
    default: throwStop(kStopSource, 394);
    }
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target > m_fileSize) {
        debugPrint(u"Io::FileInputStream::seekg failed: desiredPosition:", target, u", mFileSize: ", m_fileSize);
        throw Exception::fileAccess(m_path);
    }
    // The computed target serves only the check; the host gets the original offset and origin.
    commonSeek(offset, origin);
}

int64_t FileInputStream::readImpl(void* buffer, int64_t count) {
    requireOpen();
    const int64_t got = Host::readFile(*m_file, buffer, count);
    if (got < 0)
        throw Exception::fileAccess(m_path); // a read error is not the end of the file
    return got;
}

bool FileInputStream::eofImpl() const {
    requireOpen();
    return Host::atEndOfFile(*m_file);
}

// Output ----------------------------------------------------------------------------------------

FileOutputStream::FileOutputStream(const Path& path, Flags<Open> flags) { open(path, flags); }

FileOutputStream::FileOutputStream(FileOutputStream&& other) noexcept
    : FileStreamBase(std::move(other)), SeekableBinaryOutputStream() {}

FileOutputStream::~FileOutputStream() = default;

void FileOutputStream::open(const Path& path, Flags<Open> flags) { openFile(path, flags.has(APPEND) ? APPEND_TO : WRITE); }

void FileOutputStream::flush() {
    requireOpen();
    if (!Host::flushFile(*m_file))
        throw Exception::fileAccess(m_path);
}

int64_t FileOutputStream::tellp() const { return tell(); }

void FileOutputStream::seekpImpl(int64_t offset, SeekOrigin origin) { commonSeek(offset, origin); }

void FileOutputStream::writeImpl(const void* data, int64_t count) {
    requireOpen();
    // The host reports only success or failure, so after the exception it is unknown how much was
    // written.
    if (!Host::writeFile(*m_file, data, count))
        throw Exception::fileAccess(m_path);
}

int64_t forwardStreamToFile(BinaryInputStream& in, const Path& path, const Function<void(int64_t)>& progress) {
    // A target that cannot be opened throws here and is left alone: it was never ours to remove.
    FileOutputStream file(path, {});
    try {
        const int64_t total = forwardStreamTo(in, file, progress);
        file.close(); // reports data that never reached the disk instead of swallowing it
        return total;
    } catch (...) {
        try {
            // If the close above was what failed, the stream already counts as closed and is not
            // closed again. An error from this second close is dropped, so that the first one is
            // what the caller sees.
            if (file.isOpen())
                file.close();
        } catch (const Exception&) {
        }
        // Removes the partial file, also when one of that name existed before the call; opening
        // had already truncated it.
        if (fileExists(path))
            removeFile(path);
        // Rethrows the error that stopped the copy, not one from the cleanup.
        throw;
    }
}

int64_t forwardStreamToFile(BinaryInputStream& in, const Path& path) {
    // The callback does nothing, so both forms share the same copying and cleanup.
    return forwardStreamToFile(in, path, Function<void(int64_t)>([](int64_t) {}));
}

} // namespace Ostrel::Io
