#pragma once

// Byte streams over arrays: ArrayInputStream reads an array it owns (the data pack hands out
// inflated entries this way); ArrayOutputStream collects what is written in a growing array.
//
//     ArrayOutputStream out;
//     writeHeader(out);
//     ArrayView<const uint8_t> bytes = out.data();

#include "ostrellib/common/api.h"
#include "ostrellib/common/memory.h"
#include "ostrellib/containers/array.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/io/memorystream.h"

#include <cstdint>
#include <utility>

namespace Ostrel::Io {

// A MemoryInputStream over an array that it owns. Over an empty array it stays uninitialised.
template <typename Allocator = HeapAllocator, typename SizeType = int64_t>
class ArrayInputStream : public MemoryInputStream {
public:
    using Bytes = Array<uint8_t, Allocator, SizeType>;

    explicit ArrayInputStream(Bytes&& bytes) : m_bytes(std::move(bytes)) {
        if (!m_bytes.isEmpty())
            set(m_bytes.data, int64_t(m_bytes.size));
    }

private:
    Bytes m_bytes;
};

// Writes into a growing array of at most 2147483647 bytes. Seeking is not bounded: a position past
// the end makes the next write grow the array (the gap reads as zeros). A write that would end
// beyond the array's limit, or start before its beginning, throws instead of writing.
class OSTRELLIB_API ArrayOutputStream : public SeekableBinaryOutputStream {
public:
    ArrayOutputStream() = default;

    void flush() override {}
    int64_t tellp() const override { return m_position; }
    // From the end (origin 2) counts back: the position becomes size - offset.
    void seekpImpl(int64_t offset, SeekOrigin origin) override;

    // The bytes written (a null pointer and size 0 while empty).
    ArrayView<const uint8_t> data() const;

protected:
    void writeImpl(const void* data, int64_t count) override;

private:
    Stack<uint8_t> m_bytes;
    int64_t m_position = 0;
};

} // namespace Ostrel::Io
