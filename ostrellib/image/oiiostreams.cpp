/*
 * Lets OpenImageIO read and write images through seekable streams or plain memory. In the stream
 * adapters, seek only records a position; the stream itself moves later, inside readAt or writeAt,
 * and only when its remembered place differs from the wanted offset. Sequential and positional
 * calls share those helpers under one mutex, and the sequential ones then advance m_pos by the
 * returned count. The memory proxies have no lock and build read and write on pread and pwrite.
 */
#include "ostrellib/image/oiiostreams.h"

#include "ostrellib/io/stream.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

namespace Ostrel {

namespace {

constexpr const char* kSeekPastEnd = "Cannot seek past the stream end.";

// Whatever the stream threw, as text for error().
std::string currentExceptionText() {
    // Rethrows the exception being handled, so this may be called only from inside a catch block;
    // with no active exception, the bare throw would end the program.
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown stream error";
    }
}

} // namespace

// ---- input adapter

SeekableBinaryInputStreamOiioAdapter::SeekableBinaryInputStreamOiioAdapter(Io::SeekableBinaryInputStream& stream)
    : IOProxy("", Read), m_stream(stream) {
    // Offsets are relative to this point: a stream standing at 100 of 1000 bytes gives m_size 900,
    // and proxy offset 0 is stream byte 100.
    m_base = stream.tellg();
    stream.seekgImpl(0, Io::FROM_END);
    m_size = std::max<int64_t>(0, stream.tellg() - m_base);
    // Going back to m_base makes the initial m_streamPos of 0 true, so a first read at offset 0
    // needs no seek.
    stream.seekgImpl(m_base, Io::FROM_BEGINNING);
}

bool SeekableBinaryInputStreamOiioAdapter::seek(int64_t offset) {
    // An offset equal to m_size is accepted; reads there return 0.
    if (offset < 0 || offset > m_size) {
        error(kSeekPastEnd);
        return false;
    }
    m_pos = offset;
    return true;
}

// The caller must hold m_mutex; taking it here as well would lock it twice. m_pos is left to the
// caller.
size_t SeekableBinaryInputStreamOiioAdapter::readAt(void* buffer, size_t size, int64_t offset) {
    if (offset < 0 || offset >= m_size || size == 0)
        return 0;
    // Clamps to the bytes left: with m_size 900, asking for 200 at offset 800 gives 100. The inner
    // min keeps a huge size from turning negative in the cast.
    const int64_t wanted = std::min<int64_t>(int64_t(std::min<size_t>(size, size_t(INT64_MAX))), m_size - offset);
    try {
        if (m_streamPos != offset) {
            m_stream.seekgImpl(m_base + offset, Io::FROM_BEGINNING);
            m_streamPos = offset;
        }
        int64_t got = 0;
        auto* bytes = static_cast<uint8_t*>(buffer);
        // One stream read may deliver less than asked, so this repeats until the request is filled
        // or a read gives nothing.
        while (got < wanted) {
            const int64_t n = m_stream.read(bytes + got, wanted - got);
            if (n <= 0)
                break;
            got += n;
            m_streamPos += n;
        }
        return size_t(got);
    } catch (...) {
        // the stream's position is unknown now: seek again next time
        m_streamPos = -1;
        error(currentExceptionText());
        // Bytes copied before the exception are not counted, so read leaves m_pos where it was.
        return 0;
    }
}

size_t SeekableBinaryInputStreamOiioAdapter::read(void* buffer, size_t size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const size_t got = readAt(buffer, size, m_pos);
    m_pos += int64_t(got);
    return got;
}

size_t SeekableBinaryInputStreamOiioAdapter::pread(void* buffer, size_t size, int64_t offset) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return readAt(buffer, size, offset);
}

// ---- output adapter

SeekableBinaryOutputStreamOiioAdapter::SeekableBinaryOutputStreamOiioAdapter(Io::SeekableBinaryOutputStream& stream)
    : IOProxy("", Write), m_stream(stream), m_base(stream.tellp()) {}

bool SeekableBinaryOutputStreamOiioAdapter::seek(int64_t offset) {
    if (offset < 0) {
        error(kSeekPastEnd);
        return false;
    }
    // There is no upper limit, unlike on input: the position may lie beyond m_end.
    m_pos = offset;
    return true;
}

// Expects m_mutex to be held, as readAt does.
size_t SeekableBinaryOutputStreamOiioAdapter::writeAt(const void* data, size_t size, int64_t offset) {
    if (size == 0)
        return 0;
    try {
        if (m_streamPos != offset) {
            m_stream.seekpImpl(m_base + offset, Io::FROM_BEGINNING);
            m_streamPos = offset;
        }
        m_stream.write(data, int64_t(size));
        m_streamPos += int64_t(size);
        // Rewriting earlier bytes must not shrink the size: after 500 bytes, patching 8 at offset
        // 4 leaves m_end at 500.
        m_end = std::max(m_end, m_streamPos);
        return size;
    } catch (...) {
        // Remembered, and the count reported as written: the TIFF plug-in crashes in its error
        // path when a write falls short (saveImage asks failed() after every row and the close).
        m_streamPos = -1;
        // Keeps the first failure's message; later ones often only follow from it.
        if (!m_failed)
            error(currentExceptionText());
        m_failed = true;
        // Advances the end as if the bytes had arrived, so size() agrees with the count returned.
        m_end = std::max(m_end, offset + int64_t(size));
        return size;
    }
}

size_t SeekableBinaryOutputStreamOiioAdapter::write(const void* data, size_t size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const size_t written = writeAt(data, size, m_pos);
    m_pos += int64_t(written);
    return written;
}

size_t SeekableBinaryOutputStreamOiioAdapter::pwrite(const void* data, size_t size, int64_t offset) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return writeAt(data, size, offset);
}

// ---- memory

namespace {

class MyInputStream : public OIIO::Filesystem::IOProxy {
public:
    explicit MyInputStream(ArrayView<const std::byte> bytes) : IOProxy("", Read), m_bytes(bytes) {}

    const char* proxytype() const override { return "ostrelmemoryinput"; }
    bool seek(int64_t offset) override {
        if (offset < 0 || offset > m_bytes.count) {
            error(kSeekPastEnd);
            return false;
        }
        m_pos = offset;
        return true;
    }
    size_t read(void* buffer, size_t size) override {
        const size_t got = pread(buffer, size, m_pos);
        m_pos += int64_t(got);
        return got;
    }
    size_t pread(void* buffer, size_t size, int64_t offset) override {
        if (offset < 0 || offset >= m_bytes.count)
            return 0;
        // The check above keeps the difference positive, so the unsigned comparison holds.
        const size_t count = size_t(std::min<uint64_t>(size, uint64_t(m_bytes.count - offset)));
        std::memcpy(buffer, m_bytes.data + offset, count);
        return count;
    }
    size_t size() const override { return size_t(m_bytes.count); }

private:
    ArrayView<const std::byte> m_bytes;
};

class MyOutputStream : public OIIO::Filesystem::IOProxy {
public:
    explicit MyOutputStream(Stack<std::byte>& target) : IOProxy("", Write), m_target(target) {}

    const char* proxytype() const override { return "ostrelmemoryoutput"; }
    bool seek(int64_t offset) override {
        if (offset < 0 || offset > m_target.size) {
            error(kSeekPastEnd);
            return false;
        }
        m_pos = offset;
        return true;
    }
    size_t write(const void* data, size_t size) override {
        const size_t written = pwrite(data, size, m_pos);
        m_pos += int64_t(written);
        return written;
    }
    size_t pwrite(const void* data, size_t size, int64_t offset) override {
        if (size == 0 || offset < 0)
            return 0;
        const int64_t needed = offset + int64_t(size);
        // The memory target is limited to 2147483647 bytes, counted to the end of this write and
        // not just its length.
        if (size > size_t(std::numeric_limits<int32_t>::max()) || needed > std::numeric_limits<int32_t>::max()) {
            error("The image does not fit into memory.");
            return 0;
        }
        try {
            // Grows only when the write ends past the current size, so patching a header keeps the
            // data behind it.
            if (needed > m_target.size)
                m_target.resize(needed);
        } catch (...) {
            error(currentExceptionText());
            return 0;
        }
        // Reads the data pointer after the resize, which may have moved the storage.
        std::memcpy(m_target.data + offset, data, size);
        return size;
    }
    size_t size() const override { return size_t(m_target.size); }

private:
    Stack<std::byte>& m_target;
};

} // namespace

AutoPtr<OIIO::Filesystem::IOProxy> getOiioInputStream(ArrayView<const std::byte> bytes) {
    return AutoPtr<OIIO::Filesystem::IOProxy>(new MyInputStream(bytes));
}

// The proxy keeps a reference to target, so target must outlive it.
AutoPtr<OIIO::Filesystem::IOProxy> getOiioOutputStream(Stack<std::byte>& target) {
    return AutoPtr<OIIO::Filesystem::IOProxy>(new MyOutputStream(target));
}

} // namespace Ostrel
