#pragma once

// The byte-stream bases. Every input stream has a put-back buffer, so that a reader may look ahead
// and return what it did not use; seekable input streams put back by seeking. The forwarding
// streams lend a stream that the caller keeps to an owning consumer.
//
//     FileInputStream file(path);
//     uint8_t mark[3];
//     const int64_t got = file.read(mark, 3);
//     if (!isByteOrderMark(mark, got)) file.putBack(mark, got);
//
// Every stream class keeps one rule that the copying loops rely on: readImpl delivers at least
// one byte, or reports the end (eofImpl), or throws. A read error is never a silent 0.

#include "ostrellib/common/api.h"
#include "ostrellib/common/function.h"
#include "ostrellib/common/object.h"
#include "ostrellib/containers/stack.h"

#include <cstdint>

namespace Ostrel::Io {

enum SeekOrigin : int32_t {
    FROM_BEGINNING = 0,
    FROM_CURRENT = 1,
    FROM_END = 2,
};

class BinaryInputStream;
class BinaryOutputStream;
class ForwardingBinaryOutputStream;

OSTRELLIB_API int64_t forwardStreamTo(BinaryInputStream& in, BinaryOutputStream& out,
                                      const Function<void(int64_t)>& progress);

class OSTRELLIB_API BinaryInputStream : public Polymorphic {
public:
    BinaryInputStream() = default;
    BinaryInputStream(const BinaryInputStream&) = delete;
    BinaryInputStream& operator=(const BinaryInputStream&) = delete;
    ~BinaryInputStream() override;

    // Up to count bytes, put-back bytes first; 0 at the end (and for a count below 1 or no buffer).
    int64_t read(void* buffer, int64_t count);
    // False while put-back bytes wait, else the stream's own end.
    bool eof() const;
    // Returns count bytes of the last read so that the next read delivers them again. More than
    // the last read delivered throws.
    virtual void putBack(const void* data, int64_t count);

protected:
    virtual int64_t readImpl(void* buffer, int64_t count) = 0;
    virtual bool eofImpl() const = 0;

private:
    friend int64_t forwardStreamTo(BinaryInputStream& in, BinaryOutputStream& out,
                                   const Function<void(int64_t)>& progress);

    bool hasPutBackBytes() const { return m_putBack.size > 0; }

    Stack64<uint8_t> m_putBack;
    int64_t m_putBackPosition = 0;
    int64_t m_lastRead = 0;
};

class OSTRELLIB_API SeekableBinaryInputStream : public BinaryInputStream {
public:
    // A relative seek back by count; the bytes are not looked at.
    void putBack(const void* data, int64_t count) override;
    virtual int64_t tellg() const = 0;
    virtual void seekgImpl(int64_t offset, SeekOrigin origin) = 0;
};

class OSTRELLIB_API BinaryOutputStream : public Polymorphic {
public:
    BinaryOutputStream() = default;
    BinaryOutputStream(const BinaryOutputStream&) = delete;
    BinaryOutputStream& operator=(const BinaryOutputStream&) = delete;

    virtual void flush() = 0;
    // Nothing happens for a count below 1 or no data.
    void write(const void* data, int64_t count);

protected:
    virtual void writeImpl(const void* data, int64_t count) = 0;

private:
    friend int64_t forwardStreamTo(BinaryInputStream& in, BinaryOutputStream& out,
                                   const Function<void(int64_t)>& progress);
    friend class ForwardingBinaryOutputStream;
};

class OSTRELLIB_API SeekableBinaryOutputStream : public BinaryOutputStream {
public:
    virtual int64_t tellp() const = 0;
    virtual void seekpImpl(int64_t offset, SeekOrigin origin) = 0;
};

// Reads from a stream that it does not own (its put-back goes to that stream).
class OSTRELLIB_API ForwardingBinaryInputStream : public BinaryInputStream {
public:
    explicit ForwardingBinaryInputStream(BinaryInputStream& target) : m_target(target) {}
    void putBack(const void* data, int64_t count) override;

protected:
    int64_t readImpl(void* buffer, int64_t count) override;
    bool eofImpl() const override;

private:
    BinaryInputStream& m_target;
};

// Writes to a stream that it does not own.
class OSTRELLIB_API ForwardingBinaryOutputStream : public BinaryOutputStream {
public:
    explicit ForwardingBinaryOutputStream(BinaryOutputStream& target) : m_target(target) {}
    void flush() override;

protected:
    void writeImpl(const void* data, int64_t count) override;

private:
    BinaryOutputStream& m_target;
};

// Exactly count bytes, or Exception "Could not extract the required number of bytes from the input
// stream" (the bytes read stay consumed).
OSTRELLIB_API void readRequired(BinaryInputStream& stream, void* buffer, int64_t count);
OSTRELLIB_API BinaryOutputStream& flush(BinaryOutputStream& stream);

// Copies in to its end into out (not flushed), calling progress with the running total after
// each piece; returns the bytes copied.
OSTRELLIB_API int64_t forwardStreamTo(BinaryInputStream& in, BinaryOutputStream& out);

} // namespace Ostrel::Io
