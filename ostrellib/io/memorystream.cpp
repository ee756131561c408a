/*
 * Reads from and writes to a block of memory that the caller provides, through the stream
 * interface. Both classes keep a position between 0 and the block's size, which reads and writes
 * advance and seeks set through the shared seekTarget. Neither copies or frees the block, so it
 * must outlive the stream's use of it.
 */
#include "ostrellib/io/memorystream.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/common/stop.h"

#include <cstring>

namespace Ostrel::Io {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\io\\stream.cpp(";

// offset from the origin, or false when it cannot be represented
bool seekTarget(int64_t position, int64_t size, int64_t offset, SeekOrigin origin, int stopLine, int64_t& target) {
    // With size 100, FROM_END and offset -10 give 90. Only overflow is caught here; callers must
    // test the result before looking at target, and check its range themselves.
    switch (origin) {
    case FROM_BEGINNING: target = offset; return true;
    case FROM_CURRENT: return !__builtin_add_overflow(position, offset, &target);
    case FROM_END: return !__builtin_add_overflow(size, offset, &target);
    default: throwStop(kStopSource, stopLine);
    }
}

} // namespace

// A null block is accepted here and reported on first use; set can supply one before that.
MemoryInputStream::MemoryInputStream(const void* data, int64_t size)
    : m_data(static_cast<const uint8_t*>(data)), m_size(size < 0 ? 0 : size) {}

void MemoryInputStream::set(const void* data, int64_t size) {
    m_data = static_cast<const uint8_t*>(data);
    m_size = size < 0 ? 0 : size;
    m_position = 0;
    // A new block starts afresh, without the end mark of the previous one.
    m_end = false;
}

void MemoryInputStream::requireInitialised() const {
    if (m_data == nullptr)
        throw Exception(String(u"Using uninitialized MemoryInputStream"));
}

int64_t MemoryInputStream::readImpl(void* buffer, int64_t count) {
    requireInitialised();
    int64_t available = m_size - m_position;
    if (available < 0)
        available = 0;
    const int64_t taken = count < available ? count : available;
    if (taken > 0) {
        std::memcpy(buffer, m_data + m_position, size_t(taken));
        m_position += taken;
    }
    // The end is marked only when a read asks for more than is left, as in C streams. With size 10
    // and position 8, reading 2 bytes leaves the mark unset, while reading 5 returns 2 and sets
    // it.
    if (taken < count)
        m_end = true;
    return taken;
}

bool MemoryInputStream::eofImpl() const {
    requireInitialised();
    return m_end;
}

int64_t MemoryInputStream::tellg() const {
    requireInitialised();
    return m_position;
}

void MemoryInputStream::seekgImpl(int64_t offset, SeekOrigin origin) {
    requireInitialised();
    int64_t target = 0;
    // A target equal to m_size is allowed: it is the position just after the last byte. A refused
    // seek changes neither the position nor the end mark.
    if (!seekTarget(m_position, m_size, offset, origin, 764, target) || target < 0 || target > m_size)
        throw Exception(String(u"MemoryInputStream: seeking outside memory boundaries."));
    m_position = target;
    m_end = false;
}

MemoryOutputStream::MemoryOutputStream(void* data, int64_t size)
    : m_data(static_cast<uint8_t*>(data)), m_size(size < 0 ? 0 : size) {
    // Unlike the input stream, a null block is refused at construction.
    requireInitialised();
}

void MemoryOutputStream::requireInitialised() const {
    if (m_data == nullptr)
        throw Exception(String(u"Using uninitialized MemoryOutputStream"));
}

void MemoryOutputStream::writeImpl(const void* data, int64_t count) {
    requireInitialised();
    int64_t room = m_size - m_position;
    if (room < 0)
        room = 0;
    // Only what fits is stored: with 3 bytes of room, a write of 5 stores the first 3 and leaves
    // the position at m_size. The caller can learn this from tellp.
    const int64_t stored = count < room ? count : room;
    if (stored > 0) {
        std::memcpy(m_data + m_position, data, size_t(stored));
        m_position += stored;
    }
}

int64_t MemoryOutputStream::tellp() const {
    requireInitialised();
    return m_position;
}

void MemoryOutputStream::seekpImpl(int64_t offset, SeekOrigin origin) {
    requireInitialised();
    int64_t target = 0;
    if (!seekTarget(m_position, m_size, offset, origin, 815, target) || target < 0 || target > m_size)
        throw Exception(String(u"MemoryOutputStream: seeking outside memory boundaries."));
    // Seeking back lets later writes replace bytes already stored; the block itself never grows.
    m_position = target;
}

} // namespace Ostrel::Io
