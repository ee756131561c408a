/*
 * Checks the proxies through which OpenImageIO reads and writes this library's byte arrays,
 * growing stacks and seekable streams. The tests share one contract: positions run from zero to
 * the size inclusive, a refused seek leaves the position alone and sets an error text, and the
 * positioned calls pread and pwrite do not move it. The adapters wrap a stream the caller keeps,
 * and BrokenOutput stands in for a target that runs full.
 */
#include "ostrellib/image/oiiostreams.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/io/memorystream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Ostrel {
namespace {

TEST(OiioStreams, MemoryInputSeeksWithinItsBytes) {
    const std::vector<std::byte> bytes = {std::byte(1), std::byte(2), std::byte(3), std::byte(4), std::byte(5)};
    AutoPtr<OIIO::Filesystem::IOProxy> in = getOiioInputStream(ArrayView<const std::byte>(bytes.data(), 5));
    EXPECT_EQ(in->size(), 5u);
    uint8_t buffer[8] = {};
    EXPECT_EQ(in->read(buffer, 3), 3u);
    EXPECT_EQ(buffer[2], 3);
    EXPECT_EQ(in->tell(), 3);
    EXPECT_EQ(in->read(buffer, 8), 2u); // up to the end
    EXPECT_EQ(in->read(buffer, 8), 0u);
    EXPECT_TRUE(in->seek(5)); // exactly the size
    EXPECT_TRUE(in->error().empty());
    EXPECT_FALSE(in->seek(6));
    EXPECT_EQ(in->error(), "Cannot seek past the stream end.");
    EXPECT_EQ(in->tell(), 5);
    // a negative position would make the next read copy from before the bytes
    EXPECT_FALSE(in->seek(-1));
    EXPECT_EQ(in->tell(), 5);
    EXPECT_EQ(in->pread(buffer, 2, 1), 2u);
    EXPECT_EQ(buffer[0], 2);
    // A negative offset yields zero bytes instead of an error result.
    EXPECT_EQ(in->pread(buffer, 2, -3), 0u);
    EXPECT_EQ(in->tell(), 5);
}

TEST(OiioStreams, MemoryOutputGrowsItsStack) {
    Stack<std::byte> target;
    AutoPtr<OIIO::Filesystem::IOProxy> out = getOiioOutputStream(target);
    EXPECT_EQ(out->write("abc", 3), 3u);
    EXPECT_EQ(target.size, 3);
    EXPECT_TRUE(out->seek(1));
    // Writing four bytes from position 1 replaces b and c and appends two more, so the size
    // becomes 1 + 4 = 5.
    EXPECT_EQ(out->write("XYZW", 4), 4u); // overwrites and grows
    EXPECT_EQ(target.size, 5);
    EXPECT_EQ(std::memcmp(target.data, "aXYZW", 5), 0);
    EXPECT_TRUE(out->seek(5));
    EXPECT_FALSE(out->seek(6));
    EXPECT_EQ(out->error(), "Cannot seek past the stream end.");
    EXPECT_FALSE(out->seek(-1));
    EXPECT_EQ(out->pwrite("q", 1, 0), 1u);
    EXPECT_EQ(out->tell(), 5);
    EXPECT_EQ(char(target[0]), 'q');
    EXPECT_EQ(out->size(), 5u);
}

TEST(OiioStreams, InputAdapterCountsFromWhereTheStreamStood) {
    const char text[] = "skip|payload";
    Io::MemoryInputStream stream(text, 12);
    uint8_t skipped[5];
    ASSERT_EQ(stream.read(skipped, 5), 5);
    // Five of the twelve bytes are already consumed, so the adapter's position 0 is the stream's
    // position 5 and its size is 12 - 5 = 7.
    SeekableBinaryInputStreamOiioAdapter adapter(stream);
    EXPECT_EQ(adapter.size(), 7u);
    EXPECT_EQ(adapter.tell(), 0);
    char buffer[16] = {};
    EXPECT_EQ(adapter.read(buffer, 16), 7u);
    EXPECT_STREQ(buffer, "payload");
    EXPECT_EQ(adapter.pread(buffer, 3, 4), 3u);
    EXPECT_EQ(std::string(buffer, 3), "oad");
    EXPECT_TRUE(adapter.seek(7));
    EXPECT_FALSE(adapter.seek(8));
    EXPECT_FALSE(adapter.seek(-1));
}

// A stream whose every operation after the first bytes throws.
class BrokenOutput : public Io::SeekableBinaryOutputStream {
public:
    int64_t tellp() const override { return m_position; }
    void seekpImpl(int64_t offset, Io::SeekOrigin) override { m_position = offset; }
    void flush() override {}

protected:
    void writeImpl(const void*, int64_t count) override {
        // The first write reaches 2 and fits. Five more would reach 7, so it throws and leaves the
        // position unchanged.
        if (m_position + count > 4)
            throw Exception(String(u"disk full"));
        m_position += count;
    }

private:
    int64_t m_position = 0;
};

TEST(OiioStreams, OutputAdapterRemembersAFailure) {
    BrokenOutput stream;
    SeekableBinaryOutputStreamOiioAdapter adapter(stream);
    EXPECT_EQ(adapter.write("ab", 2), 2u);
    EXPECT_FALSE(adapter.failed());
    // reported as written (a short count crashes some plug-ins), and remembered
    EXPECT_EQ(adapter.write("cdefg", 5), 5u);
    EXPECT_TRUE(adapter.failed());
    EXPECT_EQ(adapter.error(), "disk full");
    // Later writes are reported in full too, and they do not clear the remembered failure.
    EXPECT_EQ(adapter.pwrite("x", 1, 100), 1u);
    EXPECT_TRUE(adapter.failed());
}

} // namespace
} // namespace Ostrel
