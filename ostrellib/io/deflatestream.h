#pragma once

// Streams that inflate from and deflate into another stream, in the zlib format (a deflate stream
// inside the zlib header and checksum). Both own the stream they read from or write to.
//
//     DeflateOutputStream out(AutoPtr<BinaryOutputStream>(new ForwardingBinaryOutputStream(buffer)));
//     out.write(payload, size);
//     const int64_t compressed = out.close();   // finishes the zlib stream
//
//     DeflateInputStream in(AutoPtr<BinaryInputStream>(new FileInputStream(path)));
//     readRequired(in, target, size);
//
// Both work in steps of 131072 bytes: the input stream reads its source 128 KiB at a time, the
// output stream compresses only when 128 KiB have gathered (or when it finishes), so small writes
// reach the target only at close.
//
// The input stream may read past the end of the compressed data. When it is destroyed, the bytes
// it read but did not use go back to its source through putBack (a seek back for a seekable
// source), so a reader of the source carries on right behind the compressed data.
//
// Corrupt or truncated compressed data throws "Error while uncompressing data". A stream made
// without a source or target throws "Using uninitialized ZipInputStream" (reading, end test) or
// "Using uninitialized ZipOutputStream" (writing, flush, close); so does the output stream after
// close.
//
// close() closes a file target itself, so that data that never reached the disk (a full disk, a
// file size limit) throws there instead of being lost quietly when the target is deleted.

#include "ostrellib/common/api.h"
#include "ostrellib/common/autoptr.h"
#include "ostrellib/common/object.h"
#include "ostrellib/io/stream.h"

#include <cstdint>

struct z_stream_s;

namespace Ostrel::Io {

class Path;

class OSTRELLIB_API DeflateInputStream : public BinaryInputStream, public Noncopyable {
public:
    static constexpr uint32_t kBufferSize = 131072;

    DeflateInputStream() = default;
    // A null source leaves the stream uninitialised.
    explicit DeflateInputStream(AutoPtr<BinaryInputStream>&& source);
    // Over the file (a missing file throws Exception::fileAccess).
    explicit DeflateInputStream(const Path& path);
    // Hands unused compressed bytes back to the source, then deletes it.
    ~DeflateInputStream() override;

protected:
    int64_t readImpl(void* buffer, int64_t count) override;
    // Set by the first read that asked for more than the compressed data holds.
    bool eofImpl() const override;

private:
    void requireInitialised() const;
    // Inflates into the empty output buffer until it is full or the compressed data ends.
    void inflateBuffer();

    AutoPtr<BinaryInputStream> m_source;
    z_stream_s* m_zlib = nullptr;
    uint8_t* m_input = nullptr;
    uint8_t* m_output = nullptr;
    uint32_t m_produced = 0;
    uint32_t m_taken = 0;
    bool m_streamEnd = false;
    bool m_end = false;
};

class OSTRELLIB_API DeflateOutputStream : public BinaryOutputStream, public Noncopyable {
public:
    static constexpr uint32_t kChunkSize = 131072;

    DeflateOutputStream() = default;
    // A null target leaves the stream uninitialised. Compresses at zlib's default level.
    explicit DeflateOutputStream(AutoPtr<BinaryOutputStream>&& target);
    // Into the file, created or truncated.
    explicit DeflateOutputStream(const Path& path);
    // Finishes the zlib stream when close was not called; errors of the target are swallowed here
    // (the target then holds an incomplete stream).
    ~DeflateOutputStream() override;

    // Flushes the target only: bytes waiting to be compressed stay where they are.
    void flush() override;
    // Compresses what is left, finishes the zlib stream, closes and deletes the target, and returns
    // the number of compressed bytes the target received. The stream is uninitialised afterwards,
    // also when this throws.
    int64_t close();

protected:
    void writeImpl(const void* data, int64_t count) override;

private:
    void requireInitialised() const;
    void compressChunk(int flushMode);
    void release() noexcept;

    AutoPtr<BinaryOutputStream> m_target;
    z_stream_s* m_zlib = nullptr;
    uint8_t* m_chunk = nullptr;
    uint8_t* m_compressed = nullptr; // the output area of each deflate call
    uint32_t m_fill = 0;
    int64_t m_total = 0;
};

} // namespace Ostrel::Io
