/*
 * Puts zlib between a caller and a byte stream that the object owns. Reads are served from an
 * output buffer that is refilled by inflating blocks of the source; writes gather in a chunk that
 * is deflated to the target when full or when the stream finishes. A non-null m_zlib marks a
 * usable stream, and reading, writing, flushing, closing and the end test check it first. The
 * compressed data is complete only once Z_FINISH has run, in close or else in the destructor.
 */
#include "ostrellib/io/deflatestream.h"

#include "ostrellib/common/badalloc.h"
#include "ostrellib/common/exception.h"
#include "ostrellib/common/memory.h"
#include "ostrellib/io/filestream.h"
#include "ostrellib/io/path.h"

#include <zlib.h>

#include <cstring>
#include <new>

namespace Ostrel::Io {

namespace {

[[noreturn]] void throwInflateError() { throw Exception(String(u"Error while uncompressing data")); }

// Closes a file target explicitly, so that a failed write-out throws; a file stream's destructor
// would swallow it.
void closeTarget(AutoPtr<BinaryOutputStream>& target) {
    // Only a file stream has a close whose error must surface; other targets are just deleted.
    if (auto* file = dynamic_cast<FileOutputStream*>(target.get()); file != nullptr && file->isOpen())
        file->close();
    target.reset();
}

} // namespace

// Input -----------------------------------------------------------------------------------------

DeflateInputStream::DeflateInputStream(AutoPtr<BinaryInputStream>&& source) : m_source(std::move(source)) {
    if (!m_source)
        return;
    m_input = static_cast<uint8_t*>(ostrelMalloc(kBufferSize, 16));
    m_output = static_cast<uint8_t*>(ostrelMalloc(kBufferSize, 16));
    auto* zlib = new z_stream();
    // inflateInit reads these fields, so they are set first. Null functions select zlib's own
    // allocator.
    zlib->zalloc = Z_NULL;
    zlib->zfree = Z_NULL;
    zlib->opaque = Z_NULL;
    zlib->next_in = Z_NULL;
    zlib->avail_in = 0;
    if (inflateInit(zlib) != Z_OK) {
        delete zlib;
        ostrelFree(m_input);
        ostrelFree(m_output);
        m_input = m_output = nullptr;
        throw BadAlloc(); // the only way inflateInit fails with valid arguments
    }
    m_zlib = zlib;
}

DeflateInputStream::DeflateInputStream(const Path& path)
    : DeflateInputStream(AutoPtr<BinaryInputStream>(new FileInputStream(path))) {}

DeflateInputStream::~DeflateInputStream() {
    if (m_zlib) {
        try {
            // what zlib has not used yet lies behind the compressed data: the source's next reader wants it
            if (m_zlib->avail_in > 0)
                m_source->putBack(m_zlib->next_in, int64_t(m_zlib->avail_in));
        } catch (...) {
            // a destructor lets nothing out
        }
        inflateEnd(m_zlib);
        delete m_zlib;
        m_zlib = nullptr;
    }
    // next_in points into m_input, so the buffers must outlive the putBack above.
    ostrelFree(m_input);
    ostrelFree(m_output);
}

void DeflateInputStream::requireInitialised() const {
    if (!m_zlib)
        throw Exception(String(u"Using uninitialized ZipInputStream"));
}

void DeflateInputStream::inflateBuffer() {
    // readImpl calls this only when the previous output has been taken completely, so the buffer
    // can be refilled from its start.
    m_produced = 0;
    m_taken = 0;
    while (m_produced < kBufferSize && !m_streamEnd) {
        // The source is read only when zlib has used up its input, because the read overwrites
        // m_input.
        if (m_zlib->avail_in == 0) {
            const int64_t got = m_source->read(m_input, kBufferSize);
            m_zlib->next_in = m_input;
            m_zlib->avail_in = got > 0 ? uInt(got) : 0;
        }
        // Output continues behind what this call has already produced: after 100000 bytes, 31072
        // remain free.
        m_zlib->next_out = m_output + m_produced;
        m_zlib->avail_out = kBufferSize - m_produced;
        // a source that ran dry before the end makes this Z_BUF_ERROR
        const int result = inflate(m_zlib, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            throwInflateError();
        m_produced = kBufferSize - m_zlib->avail_out;
        // Ending the loop here leaves input behind the compressed data in avail_in, where the
        // destructor finds it.
        m_streamEnd = result == Z_STREAM_END;
    }
}

int64_t DeflateInputStream::readImpl(void* buffer, int64_t count) {
    requireInitialised();
    if (count < 1)
        return 0;
    auto* target = static_cast<uint8_t*>(buffer);
    int64_t delivered = 0;
    for (;;) {
        const int64_t available = int64_t(m_produced - m_taken);
        const int64_t wanted = count - delivered;
        // With 1000 bytes available and 3000 wanted, this round copies 1000, and after a refill
        // the next takes the other 2000.
        const int64_t n = available < wanted ? available : wanted;
        if (n > 0) {
            std::memcpy(target + delivered, m_output + m_taken, size_t(n));
            m_taken += uint32_t(n);
            delivered += n;
        }
        // Tested before the stream end, so reading exactly the last byte does not report the end;
        // the next read does.
        if (delivered == count)
            return count;
        if (m_streamEnd)
            break;
        inflateBuffer();
        // A refill can end the stream without output, for example when the data is empty or its
        // last byte exactly filled the previous buffer.
        if (m_produced == 0)
            break;
    }
    m_end = true;
    return delivered;
}

bool DeflateInputStream::eofImpl() const {
    requireInitialised();
    return m_end;
}

// Output ----------------------------------------------------------------------------------------

DeflateOutputStream::DeflateOutputStream(AutoPtr<BinaryOutputStream>&& target) : m_target(std::move(target)) {
    if (!m_target)
        return;
    // one block: the chunk, then the output area of each deflate call (kept off the stack, which
    // may be small on worker threads)
    m_chunk = static_cast<uint8_t*>(ostrelMalloc(2 * size_t(kChunkSize), 16));
    // Points into the same block, so only m_chunk is ever freed.
    m_compressed = m_chunk + kChunkSize;
    auto* zlib = new z_stream();
    zlib->zalloc = Z_NULL;
    zlib->zfree = Z_NULL;
    zlib->opaque = Z_NULL;
    if (deflateInit(zlib, Z_DEFAULT_COMPRESSION) != Z_OK) {
        delete zlib;
        ostrelFree(m_chunk);
        m_chunk = m_compressed = nullptr;
        throw BadAlloc(); // the only way deflateInit fails with valid arguments
    }
    m_zlib = zlib;
}

DeflateOutputStream::DeflateOutputStream(const Path& path)
    : DeflateOutputStream(AutoPtr<BinaryOutputStream>(new FileOutputStream(path, {}))) {}

DeflateOutputStream::~DeflateOutputStream() {
    if (m_zlib) {
        try {
            // close leaves m_zlib null, so a stream that was closed is not finished a second time.
            compressChunk(Z_FINISH);
        } catch (...) {
            // a destructor lets nothing out; the target keeps an incomplete stream
        }
    }
    release();
}

// Also runs after close has already ended zlib; the null m_zlib then skips deflateEnd. m_total is
// left alone because close reads it afterwards.
void DeflateOutputStream::release() noexcept {
    if (m_zlib) {
        deflateEnd(m_zlib);
        delete m_zlib;
        m_zlib = nullptr;
    }
    ostrelFree(m_chunk);
    m_chunk = m_compressed = nullptr;
    m_fill = 0;
    m_target.reset();
}

void DeflateOutputStream::requireInitialised() const {
    if (!m_zlib)
        throw Exception(String(u"Using uninitialized ZipOutputStream"));
}

void DeflateOutputStream::compressChunk(int flushMode) {
    m_zlib->next_in = m_chunk;
    m_zlib->avail_in = m_fill;
    // A completely filled output area means that deflate may hold more, so the loop goes on until
    // a call leaves room. Only then is all input used and the chunk free for new bytes.
    do {
        m_zlib->next_out = m_compressed;
        m_zlib->avail_out = kChunkSize;
        deflate(m_zlib, flushMode);
        const uint32_t have = kChunkSize - m_zlib->avail_out;
        if (have != 0)
            m_target->write(m_compressed, int64_t(have));
        // Counted after the write returns, so a write that throws adds nothing.
        m_total += int64_t(have);
    } while (m_zlib->avail_out == 0);
    m_fill = 0;
}

void DeflateOutputStream::writeImpl(const void* data, int64_t count) {
    requireInitialised();
    const auto* source = static_cast<const uint8_t*>(data);
    while (count > 0) {
        // With 131000 bytes gathered and 100 to write, room is 72: those 72 fill the chunk, it is
        // compressed, and the other 28 start the next one.
        const uint32_t room = kChunkSize - m_fill;
        // Compared in 64 bits before narrowing, so a count above the 32-bit range is not cut.
        const uint32_t n = count < int64_t(room) ? uint32_t(count) : room;
        std::memcpy(m_chunk + m_fill, source, n);
        m_fill += n;
        source += n;
        count -= n;
        if (m_fill == kChunkSize)
            compressChunk(Z_NO_FLUSH);
    }
}

void DeflateOutputStream::flush() {
    requireInitialised();
    m_target->flush();
}

int64_t DeflateOutputStream::close() {
    requireInitialised();
    try {
        compressChunk(Z_FINISH);
        deflateEnd(m_zlib);
        delete m_zlib;
        // Cleared before the target is closed: if that throws, release must not end zlib again.
        m_zlib = nullptr;
        closeTarget(m_target);
    } catch (...) {
        // Leaves the stream uninitialised, so the destructor does not try to finish the broken
        // output.
        release();
        throw;
    }
    release();
    const int64_t total = m_total;
    m_total = 0;
    return total;
}

} // namespace Ostrel::Io
