#pragma once

// Byte streams over memory that the caller owns and keeps alive.
//
//     MemoryInputStream image(bytes.data, bytes.count);
//     uint8_t packet[1500];
//     MemoryOutputStream out(packet, sizeof packet);
//     compress(source, out);
//     send(packet, out.tellp());   // a write that does not fit stores what fits
//
// A stream made without memory is uninitialised, and every read, end test, tell, seek and write of
// it throws "Using uninitialized MemoryInputStream" (or ...MemoryOutputStream).

#include "ostrellib/common/api.h"
#include "ostrellib/io/stream.h"

#include <cstdint>

namespace Ostrel::Io {

class OSTRELLIB_API MemoryInputStream : public SeekableBinaryInputStream {
public:
    MemoryInputStream() = default;
    MemoryInputStream(const void* data, int64_t size);

    // A new range; the position goes back to 0 and the end flag is cleared.
    void set(const void* data, int64_t size);

    int64_t tellg() const override;
    // Targets from 0 to the size inclusive; any other throws
    // "MemoryInputStream: seeking outside memory boundaries.".
    void seekgImpl(int64_t offset, SeekOrigin origin) override;

protected:
    int64_t readImpl(void* buffer, int64_t count) override;
    bool eofImpl() const override;

private:
    void requireInitialised() const;

    const uint8_t* m_data = nullptr;
    int64_t m_size = 0;
    int64_t m_position = 0;
    bool m_end = false;
};

class OSTRELLIB_API MemoryOutputStream : public SeekableBinaryOutputStream {
public:
    MemoryOutputStream() = default;
    // A null data pointer throws "Using uninitialized MemoryOutputStream".
    MemoryOutputStream(void* data, int64_t size);

    // Nothing to do: the bytes are in place.
    void flush() override {}
    int64_t tellp() const override;
    // Targets from 0 to the size inclusive; any other throws
    // "MemoryOutputStream: seeking outside memory boundaries.".
    void seekpImpl(int64_t offset, SeekOrigin origin) override;

protected:
    // Stores what fits between the position and the end; the position stops at the end.
    void writeImpl(const void* data, int64_t count) override;

private:
    void requireInitialised() const;

    uint8_t* m_data = nullptr;
    int64_t m_size = 0;
    int64_t m_position = 0;
};

} // namespace Ostrel::Io
