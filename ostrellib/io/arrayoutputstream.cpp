/*
 * Keeps a write position beside a growing byte array. A seek only computes and stores the
 * position, which may be negative or past the end; the next write judges it, grows the array if
 * needed and copies.
 */
#include "ostrellib/io/arraystream.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/common/stop.h"

#include <cstring>
#include <limits>

namespace Ostrel::Io {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\io\\arrayoutputstream.cpp(";

[[noreturn]] void throwOutsideArray() {
    throw Exception(String(u"ArrayOutputStream: writing outside the array's limits."));
}

} // namespace

void ArrayOutputStream::seekpImpl(int64_t offset, SeekOrigin origin) {
    int64_t position = 0;
    bool overflow = false;
    switch (origin) {
    case FROM_BEGINNING: position = offset; break;
    case FROM_CURRENT: overflow = __builtin_add_overflow(m_position, offset, &position); break;
    // The offset is subtracted here: with 10 bytes held, offset 3 gives position 7 and offset -3
    // gives 13.
    case FROM_END: overflow = __builtin_sub_overflow(int64_t(m_bytes.size), offset, &position); break;
    default: throwStop(kStopSource, 41);
    }
    if (overflow)
        throwOutsideArray();
    m_position = position;
}

ArrayView<const uint8_t> ArrayOutputStream::data() const {
    if (m_bytes.size == 0)
        return ArrayView<const uint8_t>();
    return ArrayView<const uint8_t>(m_bytes.data, m_bytes.size);
}

void ArrayOutputStream::writeImpl(const void* data, int64_t count) {
    // The end is computed in 64 bits: a 32-bit end would wrap and the copy would run past the block.
    int64_t end = 0;
    // Checked before the resize, so a refused write leaves array and position unchanged.
    if (m_position < 0 || __builtin_add_overflow(m_position, count, &end) ||
        end > int64_t(std::numeric_limits<int32_t>::max()))
        throwOutsideArray();
    // Overwriting never shrinks: 3 bytes at position 4 of 10 end at 7, and the size stays 10.
    if (end > m_bytes.size)
        m_bytes.resize(end);
    std::memcpy(m_bytes.data + m_position, data, size_t(count));
    m_position = end;
}

} // namespace Ostrel::Io
