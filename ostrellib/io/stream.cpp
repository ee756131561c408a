/*
 * Implements the shared half of the byte streams: argument checks, the put-back buffer and the
 * copying loop, around the virtual readImpl, eofImpl and writeImpl. A read drains put-back bytes
 * before it touches the source, and remembers how much it delivered, which limits the next
 * putBack. Seekable and forwarding streams override putBack, so their own buffer stays empty.
 */
#include "ostrellib/io/stream.h"

#include "ostrellib/common/exception.h"

#include <cstring>

namespace Ostrel::Io {

BinaryInputStream::~BinaryInputStream() = default;

int64_t BinaryInputStream::read(void* buffer, int64_t count) {
    if (count < 1 || buffer == nullptr) {
        // A refused read also counts as the last read, so nothing can be put back after it.
        m_lastRead = 0;
        return 0;
    }
    int64_t delivered = 0;
    if (m_putBack.size > 0) {
        const int64_t unread = m_putBack.size - m_putBackPosition;
        delivered = unread < count ? unread : count;
        std::memcpy(buffer, m_putBack.data + m_putBackPosition, size_t(delivered));
        m_putBackPosition += delivered;
        if (m_putBackPosition >= m_putBack.size) {
            m_putBack = Stack64<uint8_t>(); // drained: the storage goes
            m_putBackPosition = 0;
        }
    }
    // One call may span both sources: with 2 bytes put back and a count of 3, 2 come from the
    // buffer and 1 from readImpl.
    if (delivered < count)
        delivered += readImpl(static_cast<uint8_t*>(buffer) + delivered, count - delivered);
    m_lastRead = delivered;
    return delivered;
}

bool BinaryInputStream::eof() const { return m_putBack.size > 0 ? false : eofImpl(); }

void BinaryInputStream::putBack(const void* data, int64_t count) {
    if (data == nullptr || count < 1)
        return;
    // also refuses a second put-back that would move before the buffer's first byte
    if (count > m_lastRead || (m_putBack.size > 0 && count > m_putBackPosition))
        throw Exception(String(u"Io::BinaryInputStream::putBack() - putting back more than acquired during the last read."));
    if (m_putBack.size > 0) {
        // The data argument is ignored here; the buffer's original bytes are delivered again.
        m_putBackPosition -= count; // the bytes just read from the buffer are still in it
        return;
    }
    m_putBack.resize(count);
    std::memcpy(m_putBack.data, data, size_t(count));
    m_putBackPosition = 0;
}

void SeekableBinaryInputStream::putBack(const void* data, int64_t count) {
    if (data == nullptr || count < 1)
        return;
    // Works without the base class's check against the last read, so the caller must not return
    // more than it read.
    seekgImpl(-count, FROM_CURRENT);
}

void BinaryOutputStream::write(const void* data, int64_t count) {
    if (data == nullptr || count < 1)
        return;
    writeImpl(data, count);
}

// Goes to the target, whose own last read had the same size because readImpl passes each request
// on.
void ForwardingBinaryInputStream::putBack(const void* data, int64_t count) { m_target.putBack(data, count); }

int64_t ForwardingBinaryInputStream::readImpl(void* buffer, int64_t count) { return m_target.read(buffer, count); }

bool ForwardingBinaryInputStream::eofImpl() const { return m_target.eof(); }

void ForwardingBinaryOutputStream::flush() { m_target.flush(); }

void ForwardingBinaryOutputStream::writeImpl(const void* data, int64_t count) {
    // Checked again because forwardStreamTo and other forwarders call writeImpl directly, past the
    // checks in write.
    if (count > 0 && data != nullptr)
        m_target.writeImpl(data, count);
}

void readRequired(BinaryInputStream& stream, void* buffer, int64_t count) {
    // A single read must deliver everything. A count of 0 succeeds, a negative count throws.
    if (stream.read(buffer, count) != count)
        throw Exception(String(u"Could not extract the required number of bytes from the input stream"));
}

BinaryOutputStream& flush(BinaryOutputStream& stream) {
    stream.flush();
    return stream;
}

int64_t forwardStreamTo(BinaryInputStream& in, BinaryOutputStream& out, const Function<void(int64_t)>& progress) {
    int64_t total = 0;
    uint8_t buffer[65536];
    for (;;) {
        const int64_t got = in.read(buffer, int64_t(sizeof buffer));
        if (got > 0) {
            out.writeImpl(buffer, got);
            total += got;
            progress(total);
        }
        // Put-back bytes may outlast one 64 KB piece, and eofImpl knows only the source, so the
        // end is not tested until they are gone.
        if (in.hasPutBackBytes())
            continue;
        if (in.eofImpl())
            break;
    }
    return total;
}

int64_t forwardStreamTo(BinaryInputStream& in, BinaryOutputStream& out) {
    return forwardStreamTo(in, out, Function<void(int64_t)>([](int64_t) {}));
}

} // namespace Ostrel::Io
