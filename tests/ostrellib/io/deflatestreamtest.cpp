/*
 * Checks the zlib-format streams in both directions, against Python's zlib and against each other.
 * Payloads are compressed through DeflateOutputStream into a file or a recorder, then expanded by
 * Python or by DeflateInputStream and compared with the original. Sizes around the 131072-byte
 * chunk, tiny pieces and slow sources exercise the buffering, while other tests fix the rules for
 * flush, close, the end flag, damaged input and bytes that follow the compressed data. Forwarding
 * wrappers let a stream own its target or source formally while the real object stays with the
 * test and can be inspected afterwards.
 */
#include "ostrellib/io/deflatestream.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/io/filestream.h"
#include "ostrellib/io/memorystream.h"
#include "tests/ostrellib/io/streampeers.h"
#include "tests/support/ostrelmatchers.h"
#include "tests/support/tempfolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h> // only for ZLIB_VERSION, the version these streams were built against

#include <string>
#include <vector>

namespace {

using namespace Ostrel;
using namespace Ostrel::Io;
using namespace Ostrel::Test;
using Ostrel::Test::ThrowsOstrelException;
using testing::StrEq;

constexpr size_t kMiB = 1 << 20;

// Compresses through our stream in writes of `piece` bytes; returns what close reported.
int64_t deflateInto(AutoPtr<BinaryOutputStream>&& target, const Bytes& data, size_t piece) {
    DeflateOutputStream out(std::move(target));
    // The last piece is shortened to what is left: 1000 bytes in pieces of 7 end with one of 6.
    // Empty data causes no write at all, so close alone has to produce the stream.
    for (size_t at = 0; at < data.size(); at += piece)
        out.write(data.data() + at, int64_t(std::min(piece, data.size() - at)));
    return out.close();
}

Bytes deflated(const Bytes& data) {
    // The recorder sits outside the compressing stream, which owns only the wrapper, so the bytes
    // are still there after that stream is destroyed.
    RecordingOutputStream recorder;
    deflateInto(AutoPtr<BinaryOutputStream>(new ForwardingBinaryOutputStream(recorder)), data, 65536);
    return recorder.bytes;
}

// Reads the stream to its end in reads of `piece` bytes.
Bytes inflateAll(DeflateInputStream& in, size_t piece) {
    Bytes out;
    std::vector<uint8_t> buffer(piece);
    for (;;) {
        // A read may return fewer bytes than asked for, and only a count of zero ends the loop.
        // The piece must therefore be larger than zero.
        const int64_t got = in.read(buffer.data(), int64_t(piece));
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
        if (got == 0)
            break;
    }
    EXPECT_TRUE(in.eof());
    return out;
}

Bytes inflated(const Bytes& compressed) {
    DeflateInputStream in(AutoPtr<BinaryInputStream>(new MemoryInputStream(compressed.data(), int64_t(compressed.size()))));
    return inflateAll(in, 100000);
}

// Each argument is "op:input:output[:level:mode]"; op inflate checks that the input is exactly one
// zlib stream, op deflate compresses whole (mode whole) or in pieces with sync and full flushes.
const char* const kZlibPeer = R"PY(
import sys, zlib
for job in sys.argv[1:]:
    op, src, dst, *rest = job.split(':')
    data = open(src, 'rb').read()
    if op == 'inflate':
        d = zlib.decompressobj()
        out = d.decompress(data)
        if not d.eof or d.unused_data:
            sys.exit('not exactly one zlib stream: ' + src)
    else:
        level, mode = int(rest[0]), rest[1]
        if mode == 'whole':
            out = zlib.compress(data, level)
        else:
            c = zlib.compressobj(level)
            parts = []
            for i in range(0, len(data), 1000):
                parts.append(c.compress(data[i:i + 1000]))
                if i % 10000 == 0:
                    parts.append(c.flush(zlib.Z_FULL_FLUSH if i % 30000 == 0 else zlib.Z_SYNC_FLUSH))
            parts.append(c.flush())
            out = b''.join(parts)
    open(dst, 'wb').write(out)
print(zlib.ZLIB_RUNTIME_VERSION)
)PY";

// One case for either direction. The level, mode and source chunk matter only when Python
// compresses; -1 selects zlib's default level.
struct SizeRow {
    const char* name;
    size_t size;
    size_t piece; // bytes per write or per read
    int level = -1;
    const char* mode = "whole";
    // SIZE_MAX doubles as the marker for opening the file by its path instead of going through a
    // chunked source.
    size_t sourceChunk = SIZE_MAX; // bytes the compressed source hands out per read
};

TEST(DeflateStream, PythonInflatesWhatWeDeflate) {
    // The sizes lie just below, on and just above 131072, with pieces that do not divide them
    // evenly, so a chunk fills up in the middle of a write as well as exactly at its end.
    const SizeRow rows[] = {
        {"empty", 0, 1},
        {"one byte", 1, 1},
        {"byte by byte", 1000, 1},
        {"one short of a chunk", 131071, 7},
        {"exactly a chunk", 131072, 131072},
        {"a chunk and one", 131073, 4096},
        {"several chunks", 300000, 3},
        {"one big write", 5 * kMiB, 5 * kMiB},
        {"64 MiB", 64 * kMiB, kMiB + 3},
    };
    TempFolder folder;
    // All jobs are collected into one command line, so Python starts once for the whole table.
    std::string jobs;
    std::vector<Bytes> payloads;
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        // The reference is good only for this round, since the next emplace_back may move the
        // vector's elements. The row index varies the payload, so mixed-up files would show.
        const Bytes& data = payloads.emplace_back(mixedPayload(rows[i].size, uint32_t(i)));
        const std::string file = folder / ("ours" + std::to_string(i) + ".z");
        // The file stream is a temporary that is gone at the end of this statement, so the size
        // read below is that of the finished file.
        const int64_t total = deflateInto(AutoPtr<BinaryOutputStream>(new FileOutputStream(hostPath(file), {})), data,
                                          rows[i].piece);
        EXPECT_EQ(total, int64_t(readBytes(file).size())) << "close reports the compressed size";
        // The leading space separates the jobs, and colons separate the parts of one job, so the
        // folder's path must not contain either.
        jobs += " inflate:" + file + ":" + file + ".out";
    }
    std::string output;
    // Without Python's output files the comparisons below would mean nothing, so a failure stops
    // the test here.
    ASSERT_EQ(runPython(folder.path(), kZlibPeer, jobs, &output), 0) << output;
    RecordProperty("zlib_ours", ZLIB_VERSION);
    RecordProperty("zlib_python", output);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const Bytes back = readBytes(folder / ("ours" + std::to_string(i) + ".z.out"));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes; only the first
        // difference is shown.
        EXPECT_TRUE(back == payloads[i]) << firstDifference(back, payloads[i]);
    }
}

TEST(DeflateStream, WeInflateWhatPythonDeflates) {
    // Level 0 yields stored blocks, and the flushed pieces put sync and full flush points into the
    // stream. With a source of 5-byte reads, a block header or the checksum can arrive split over
    // several reads.
    const SizeRow rows[] = {
        {"empty", 0, 1},
        {"one byte", 1, 1},
        {"stored blocks, byte by byte", 1000, 1, 0},
        {"best level in flushed pieces", 131073, 7, 9, "pieces"},
        {"fast level in flushed pieces, source of 5-byte reads", 300000, 4096, 1, "pieces", 5},
        {"one read of everything", 3 * kMiB, 3 * kMiB},
        {"64 MiB", 64 * kMiB, kMiB + 3},
    };
    TempFolder folder;
    std::string jobs;
    std::vector<Bytes> payloads;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const std::string file = folder / ("data" + std::to_string(i));
        writeBytes(file, payloads.emplace_back(mixedPayload(rows[i].size, uint32_t(100 + i))));
        // The first row becomes deflate:data0:data0.z:-1:whole, with the folder's path before both
        // names.
        jobs += " deflate:" + file + ":" + file + ".z:" + std::to_string(rows[i].level) + ":" + rows[i].mode;
    }
    std::string output;
    ASSERT_EQ(runPython(folder.path(), kZlibPeer, jobs, &output), 0) << output;
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const Bytes& data = payloads[i];
        const std::string file = folder / ("data" + std::to_string(i) + ".z");
        Bytes back;
        if (rows[i].sourceChunk != SIZE_MAX) {
            DeflateInputStream in(AutoPtr<BinaryInputStream>(new PlainInputStream(readBytes(file), rows[i].sourceChunk)));
            back = inflateAll(in, rows[i].piece);
        } else {
            DeflateInputStream in(hostPath(file));
            back = inflateAll(in, rows[i].piece);
        }
        EXPECT_TRUE(back == data) << firstDifference(back, data);
    }
}

TEST(DeflateStream, EmptyStreamIsValidAndEndsAtTheFirstRead) {
    RecordingOutputStream recorder;
    DeflateOutputStream out(AutoPtr<BinaryOutputStream>(new ForwardingBinaryOutputStream(recorder)));
    const int64_t total = out.close();
    // Even without any data a zlib stream has its header, a final block and a checksum.
    EXPECT_GT(total, 0);
    EXPECT_EQ(total, int64_t(recorder.bytes.size()));

    DeflateInputStream in(
        AutoPtr<BinaryInputStream>(new MemoryInputStream(recorder.bytes.data(), int64_t(recorder.bytes.size()))));
    // Nothing has been read yet, so the stream does not report its end although it holds no data.
    EXPECT_FALSE(in.eof());
    uint8_t buffer[16];
    EXPECT_EQ(in.read(buffer, 16), 0);
    EXPECT_TRUE(in.eof());
}

TEST(DeflateStream, OutputReachesTheTargetOnlyInWholeChunks) {
    const Bytes data = mixedPayload(300000, 7);
    RecordingOutputStream recorder;
    DeflateOutputStream out(AutoPtr<BinaryOutputStream>(new ForwardingBinaryOutputStream(recorder)));

    out.write(data.data(), 10);
    // A flush is passed on, but the ten bytes stay pending. A receiver cannot decode up to this
    // point just because flush was called.
    out.flush();
    EXPECT_EQ(recorder.flushes, 1) << "flush goes to the target";
    EXPECT_TRUE(recorder.bytes.empty()) << "flush compresses nothing";

    // 10 + 131061 makes 131071 pending bytes, one fewer than a full chunk.
    out.write(data.data() + 10, 131071 - 10);
    EXPECT_TRUE(recorder.bytes.empty()) << "one byte short of a chunk";
    // The remaining 168929 bytes cross more than one chunk border in a single write, and close
    // compresses what is left over.
    out.write(data.data() + 131071, int64_t(data.size() - 131071));
    const int64_t total = out.close();
    EXPECT_EQ(total, int64_t(recorder.bytes.size()));
    EXPECT_TRUE(inflated(recorder.bytes) == data);
}

TEST(DeflateStream, ExactLengthReadLeavesTheEndFlagClear) {
    const Bytes data = mixedPayload(200000, 3);
    const Bytes compressed = deflated(data);
    DeflateInputStream in(AutoPtr<BinaryInputStream>(new MemoryInputStream(compressed.data(), int64_t(compressed.size()))));
    Bytes back(data.size());
    // The request is filled completely, so no read has come up empty yet. Callers must not take a
    // clear end flag as a sign that more data follows; the next read returns 0 and sets it.
    EXPECT_EQ(in.read(back.data(), int64_t(back.size())), int64_t(data.size()));
    EXPECT_FALSE(in.eof());
    EXPECT_TRUE(back == data);
    uint8_t more[4];
    EXPECT_EQ(in.read(more, 4), 0);
    EXPECT_TRUE(in.eof());
}

// The compressed data is followed by other bytes in one source; after the deflate stream is gone,
// the source continues right behind the compressed data. Sockets cannot seek, so both kinds.
TEST(DeflateStream, DestructionPutsUnusedInputBackToTheSource) {
    const Bytes trailer = bytesOf("TRAILER-bytes-after-the-block");
    struct Row {
        const char* name;
        size_t payload;
        bool seekable;
    };
    const Row rows[] = {
        {"small block, seekable source", 1000, true},
        {"small block, plain source", 1000, false},
        {"block over several input buffers, seekable", 600000, true},
        {"block over several input buffers, plain", 600000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes data = mixedPayload(row.payload, 11);
        Bytes joined = deflated(data);
        // The length before the trailer is added is where the source has to stand later, checksum
        // included.
        const size_t blockSize = joined.size();
        joined.insert(joined.end(), trailer.begin(), trailer.end());

        MemoryInputStream memory(joined.data(), int64_t(joined.size()));
        PlainInputStream plain(joined);
        // Both sources hold the same bytes and one is used per row. The cast gives the two
        // branches a common type, so the reference binds to the object itself.
        BinaryInputStream& source = row.seekable ? static_cast<BinaryInputStream&>(memory) : plain;
        {
            DeflateInputStream in(AutoPtr<BinaryInputStream>(new ForwardingBinaryInputStream(source)));
            Bytes back(data.size());
            // Exactly the payload is read, so the stream has not yet reported its end when it is
            // destroyed. Its destructor still has to leave the source behind the checksum and give
            // back whatever was buffered beyond it.
            readRequired(in, back.data(), int64_t(back.size()));
            EXPECT_TRUE(back == data);
        }
        if (row.seekable) {
            EXPECT_EQ(memory.tellg(), int64_t(blockSize));
        }
        // Eight spare bytes make surplus data visible: the 29 bytes of the trailer must come back
        // and nothing more.
        Bytes rest(trailer.size() + 8);
        const int64_t got = source.read(rest.data(), int64_t(rest.size()));
        rest.resize(size_t(got));
        EXPECT_TRUE(rest == trailer) << firstDifference(rest, trailer);
    }
}

TEST(DeflateStream, DamagedOrTruncatedInputThrows) {
    const Bytes data = mixedPayload(2000000, 5);
    const Bytes good = deflated(data);
    // With more than two buffers of compressed data, the cut at one half lies beyond the first
    // buffer, so the error has to be found after a refill.
    ASSERT_GT(good.size(), 2u * DeflateInputStream::kBufferSize) << "damage beyond the first input buffer";
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + long(n)); };
    auto flipped = [&](size_t at) {
        Bytes bad = good;
        // Exclusive-or with a non-zero value changes the byte whatever it was, so the damage
        // cannot turn out to be none.
        bad[at] ^= 0x55;
        return bad;
    };
    struct Row {
        const char* name;
        Bytes input;
    };
    const Row rows[] = {
        {"no bytes at all", Bytes()},
        {"header only", cut(2)},
        {"cut in the middle", cut(good.size() / 2)},
        {"checksum missing", cut(good.size() - 4)},
        {"last checksum byte missing", cut(good.size() - 1)},
        {"not a zlib header", flipped(0)},
        {"damaged data", flipped(good.size() / 3)},
        {"wrong checksum", flipped(good.size() - 1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THAT(
            [&] {
                DeflateInputStream in(AutoPtr<BinaryInputStream>(new PlainInputStream(row.input)));
                Bytes back(data.size() + 1);
                // The loop must run to the end, because a wrong or missing checksum shows up only
                // after all the data has been produced. Each read overwrites the start of the
                // buffer.
                while (in.read(back.data(), 65536) > 0) {
                }
            },
            ThrowsOstrelException(StrEq("Error while uncompressing data")));
    }
}

TEST(DeflateStream, UninitialisedStreamsThrow) {
    // These texts name other classes than the ones under test, and they are compared exactly.
    const char* const input = "Using uninitialized ZipInputStream";
    const char* const output = "Using uninitialized ZipOutputStream";
    uint8_t byte = 0;
    EXPECT_THAT([&] { DeflateInputStream().read(&byte, 1); }, ThrowsOstrelException(StrEq(input)));
    EXPECT_THAT([&] { (void)DeflateInputStream().eof(); }, ThrowsOstrelException(StrEq(input)));
    // Construction and first use share one lambda, so a null source may be refused at either
    // point.
    EXPECT_THAT([&] { DeflateInputStream(AutoPtr<BinaryInputStream>()).read(&byte, 1); },
                ThrowsOstrelException(StrEq(input)));
    EXPECT_THAT([&] { DeflateOutputStream().write(&byte, 1); }, ThrowsOstrelException(StrEq(output)));
    EXPECT_THAT([&] { DeflateOutputStream().flush(); }, ThrowsOstrelException(StrEq(output)));
    EXPECT_THAT([&] { DeflateOutputStream(AutoPtr<BinaryOutputStream>()).close(); },
                ThrowsOstrelException(StrEq(output)));

    RecordingOutputStream recorder;
    DeflateOutputStream out(AutoPtr<BinaryOutputStream>(new ForwardingBinaryOutputStream(recorder)));
    out.write(&byte, 1);
    out.close();
    // A closed stream counts as uninitialised: neither a second close nor a write is ignored, both
    // throw.
    EXPECT_THAT([&] { out.close(); }, ThrowsOstrelException(StrEq(output)));
    EXPECT_THAT([&] { out.write(&byte, 1); }, ThrowsOstrelException(StrEq(output)));
}

TEST(DeflateStream, DestroyedWithoutCloseStillLeavesACompleteStream) {
    const Bytes data = mixedPayload(150000, 9);
    RecordingOutputStream recorder;
    {
        // Leaving the block destroys the stream without close, and the destructor has to compress
        // the pending bytes and write the end of the stream. The total that close would return is
        // lost this way.
        DeflateOutputStream out(AutoPtr<BinaryOutputStream>(new ForwardingBinaryOutputStream(recorder)));
        out.write(data.data(), int64_t(data.size()));
    }
    EXPECT_TRUE(inflated(recorder.bytes) == data);
}

TEST(DeflateStream, MissingFileThrowsFileAccess) {
    TempFolder folder;
    // No read is needed: constructing the stream opens the file and throws.
    EXPECT_THAT([&] { DeflateInputStream in(hostPath(folder / "missing.z")); },
                ThrowsOstrelException(testing::HasSubstr("Cannot open/read/write file '")));
}

} // namespace
