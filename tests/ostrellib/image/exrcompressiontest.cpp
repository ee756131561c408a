/*
 * Tests compressBitmap, which packs a region of a float bitmap into OpenEXR bytes in memory, and
 * decompressBitmap, which turns such bytes back into pixels, a region and the full bitmap size.
 * The region travels as the data window and the full size as the display window. Results are
 * cross-checked with OpenEXR's own reader through MemoryStream, with the exrheader tool and with
 * files made by oiiotool. Failures are expected as error text inside Expected, including for
 * altered headers, truncated bytes and refused allocations.
 */
#include "ostrellib/image/exrcompression.h"

#include "ostrellib/common/memory.h"
#include "tests/ostrellib/image/imagepeers.h"
#include "tests/support/tempfolder.h"
#include "tests/support/utf8.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfInputFile.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace Ostrel {
namespace {

using Ostrel::Test::utf8;
using testing::HasSubstr;
using testing::StartsWith;

// The fixed seed makes a failure repeatable, and the scattered values make a shifted or transposed
// pixel visible in a comparison.
BitmapImpl<float, 0> randomBitmap(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    BitmapImpl<float, 0> bitmap(width, height);
    for (float& v : bitmap.pixels)
        v = value(random);
    return bitmap;
}

// The view borrows the vector's memory, so the vector has to outlive each use of the view.
ArrayView<const std::byte> viewOf(const std::vector<uint8_t>& bytes) {
    return ArrayView<const std::byte>(reinterpret_cast<const std::byte*>(bytes.data()), int64_t(bytes.size()));
}

std::vector<uint8_t> bytesOf(const Stack<std::byte>& bytes) {
    const uint8_t* first = reinterpret_cast<const uint8_t*>(bytes.data);
    return std::vector<uint8_t>(first, first + bytes.size);
}

// OpenEXR's own reading of bytes in memory, through a stream of its interface.
class MemoryStream : public Imf::IStream {
public:
    // Keeps a reference and no copy: the byte vector must live as long as the stream and the
    // Imf::InputFile that reads from it.
    explicit MemoryStream(const std::vector<uint8_t>& bytes) : Imf::IStream("memory"), m_bytes(bytes) {}
    bool read(char c[], int n) override {
        // The sign is tested first, because a negative n cast to uint64_t would become a huge
        // number.
        if (n < 0 || m_pos + uint64_t(n) > m_bytes.size())
            throw Iex::InputExc("read past the end");
        std::memcpy(c, m_bytes.data() + m_pos, size_t(n));
        m_pos += uint64_t(n);
        // The interface expects false once the last byte has been consumed; reading beyond it is
        // reported by the exception.
        return m_pos < m_bytes.size();
    }
    uint64_t tellg() override { return m_pos; }
    void seekg(uint64_t pos) override { m_pos = pos; }

private:
    const std::vector<uint8_t>& m_bytes;
    uint64_t m_pos = 0;
};

struct ExrContents {
    Imath::Box2i dataWindow;
    Imath::Box2i displayWindow;
    std::vector<std::string> channels;
    // Starts true and is cleared by the first channel of another type. With no channels it stays
    // true, so the channel count is checked separately.
    bool allFloat = true;
    Imf::Compression compression = Imf::NO_COMPRESSION;
    std::vector<float> pixels; // the data window's, row by row
};

ExrContents readWithOpenExr(const std::vector<uint8_t>& bytes) {
    MemoryStream stream(bytes);
    Imf::InputFile file(stream);
    ExrContents contents;
    const Imf::Header& header = file.header();
    contents.dataWindow = header.dataWindow();
    contents.displayWindow = header.displayWindow();
    contents.compression = header.compression();
    for (auto it = header.channels().begin(); it != header.channels().end(); ++it) {
        contents.channels.push_back(it.name());
        contents.allFloat = contents.allFloat && it.channel().type == Imf::FLOAT;
    }
    const Imath::Box2i& window = contents.dataWindow;
    // Both corners of an OpenEXR window belong to it, hence the + 1: x from 2 to 5 is four pixels.
    const int width = window.max.x - window.min.x + 1, height = window.max.y - window.min.y + 1;
    contents.pixels.resize(size_t(width) * size_t(height));
    Imf::FrameBuffer frame;
    // OpenEXR finds a pixel by its absolute coordinates, so the base pointer is moved back by the
    // window's corner. For corner (2, 3) and width 4 that is 2 + 3 * 4 = 14 floats, and pixel (2,
    // 3) then lands on element 0.
    char* origin = reinterpret_cast<char*>(contents.pixels.data() - window.min.x - int64_t(window.min.y) * width);
    // Only the first channel is read; at() throws if the file has none.
    frame.insert(contents.channels.at(0), Imf::Slice(Imf::FLOAT, origin, sizeof(float), sizeof(float) * size_t(width)));
    file.setFrameBuffer(frame);
    file.readPixels(window.min.y, window.max.y);
    return contents;
}

TEST(ExrCompression, RegionRoundTripReadByOpenExrAndExrheader) {
    const BitmapImpl<float, 0> source = randomBitmap(10, 8, 1);
    // A Bucket excludes its max corner: (2, 3) to (6, 5) is 4 x 2 pixels. The file stores the
    // inclusive corner, so the data window below ends at (5, 4), and the 10 x 8 bitmap gives a
    // display window ending at (9, 7).
    const Expected<Stack<std::byte>, String> packed = compressBitmap(source, Bucket(Pixel(2, 3), Pixel(6, 5)));
    ASSERT_TRUE(packed) << utf8(packed.error());
    const std::vector<uint8_t> bytes = bytesOf(*packed);

    const ExrContents contents = readWithOpenExr(bytes);
    EXPECT_EQ(contents.dataWindow.min, Imath::V2i(2, 3));
    EXPECT_EQ(contents.dataWindow.max, Imath::V2i(5, 4));
    EXPECT_EQ(contents.displayWindow.min, Imath::V2i(0, 0));
    EXPECT_EQ(contents.displayWindow.max, Imath::V2i(9, 7));
    EXPECT_EQ(contents.channels.size(), 1u);
    EXPECT_TRUE(contents.allFloat);
    EXPECT_EQ(contents.compression, Imf::ZIP_COMPRESSION);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(contents.pixels[size_t(y * 4 + x)], source(2 + x, 3 + y)) << x << "," << y;

    const Ostrel::Test::TempFolder folder;
    Ostrel::Test::writeFileBytes(folder / "packed.exr", bytes);
    std::string header;
    // Redirecting stderr into the captured text lets the failure message show why the tool failed.
    ASSERT_EQ(Ostrel::Test::runCommand("exrheader " + Ostrel::Test::quoted(folder / "packed.exr") + " 2>&1", &header), 0) << header;
    EXPECT_THAT(header, HasSubstr("dataWindow (type box2i): (2 3) - (5 4)"));
    EXPECT_THAT(header, HasSubstr("displayWindow (type box2i): (0 0) - (9 7)"));
    EXPECT_THAT(header, HasSubstr("Y, 32-bit floating-point"));
    EXPECT_THAT(header, HasSubstr("compression (type compression): zip"));

    const Expected<DecompressedBitmap, String> unpacked = decompressBitmap(viewOf(bytes));
    ASSERT_TRUE(unpacked) << utf8(unpacked.error());
    EXPECT_EQ(unpacked->bitmap.width, 4);
    EXPECT_EQ(unpacked->bitmap.height, 2);
    // The inclusive corner (5, 4) from the file has to come back as the exclusive (6, 5).
    EXPECT_EQ(unpacked->region, Bucket(Pixel(2, 3), Pixel(6, 5)));
    EXPECT_EQ(unpacked->bitmapSize, Pixel(10, 8));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(unpacked->bitmap(x, y), source(2 + x, 3 + y)) << x << "," << y;
}

TEST(ExrCompression, RegionCases) {
    const BitmapImpl<float, 0> source = randomBitmap(10, 8, 2);
    // max (0, 0): the whole bitmap
    const Expected<Stack<std::byte>, String> whole = compressBitmap(source, Bucket());
    ASSERT_TRUE(whole) << utf8(whole.error());
    const Expected<DecompressedBitmap, String> back = decompressBitmap(*whole);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->region, Bucket(Pixel(0, 0), Pixel(10, 8)));
    // ZIP compression is lossless, so all 10 * 8 = 80 floats must match bit for bit.
    EXPECT_EQ(0, std::memcmp(back->bitmap.pixels.data, source.pixels.data, sizeof(float) * 80));

    struct Case {
        Bucket region;
        const char* message;
    };
    // The bounds are those of a 10 x 8 bitmap: 11 passes its width, -1 lies left of it and 9
    // passes its height. Region 3 3 3 5 spans no columns and 3 5 6 5 no rows. The numbers in the
    // message are min x, min y, max x, max y.
    const Case cases[] = {
        {Bucket(Pixel(0, 0), Pixel(11, 8)), "Region is not strictly inside the bitmap. Region: 0 0 11 8, bitmap size: 10 8"},
        {Bucket(Pixel(-1, 0), Pixel(5, 5)), "Region is not strictly inside the bitmap. Region: -1 0 5 5, bitmap size: 10 8"},
        {Bucket(Pixel(0, 2), Pixel(10, 9)), "Region is not strictly inside the bitmap. Region: 0 2 10 9, bitmap size: 10 8"},
        // reversed and empty regions (which would reach the writer with no or a negative size)
        {Bucket(Pixel(6, 5), Pixel(2, 3)), "Region is not strictly inside the bitmap. Region: 6 5 2 3, bitmap size: 10 8"},
        {Bucket(Pixel(3, 3), Pixel(3, 5)), "Region is not strictly inside the bitmap. Region: 3 3 3 5, bitmap size: 10 8"},
        {Bucket(Pixel(3, 5), Pixel(6, 5)), "Region is not strictly inside the bitmap. Region: 3 5 6 5, bitmap size: 10 8"},
    };
    for (const Case& c : cases) {
        const Expected<Stack<std::byte>, String> refused = compressBitmap(source, c.region);
        ASSERT_FALSE(refused);
        EXPECT_EQ(utf8(refused.error()), c.message);
    }
    // an empty bitmap has no region inside it
    EXPECT_FALSE(compressBitmap(BitmapImpl<float, 0>(), Bucket()));
}

TEST(ExrCompression, DecompressesOiiotoolFilesWithTheirWindows) {
    const Ostrel::Test::TempFolder folder;
    struct Case {
        const char* arguments;
        Bucket region;
        Pixel size;
    };
    // The expected region is relative to the display window's corner: an origin of 4, 6 in a full
    // window starting at 1, 2 gives (3, 4), and adding 5 x 3 pixels gives (8, 7).
    const Case cases[] = {
        {"6x4 1 --origin +3+2 --fullsize 20x10+0+0", Bucket(Pixel(3, 2), Pixel(9, 6)), Pixel(20, 10)},
        {"5x3 1 --origin +4+6 --fullsize 16x12+1+2", Bucket(Pixel(3, 4), Pixel(8, 7)), Pixel(16, 12)},
        {"7x5 1", Bucket(Pixel(0, 0), Pixel(7, 5)), Pixel(7, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string file = folder / "one.exr";
        std::string output;
        ASSERT_EQ(Ostrel::Test::runCommand(std::string("oiiotool --pattern noise:type=uniform:min=0:max=1 ") + c.arguments +
                                               " -d float -o " + Ostrel::Test::quoted(file) + " 2>&1",
                                           &output),
                  0)
            << output;
        const std::vector<uint8_t> bytes = Ostrel::Test::fileBytes(file);
        const Expected<DecompressedBitmap, String> unpacked = decompressBitmap(viewOf(bytes));
        ASSERT_TRUE(unpacked) << utf8(unpacked.error());
        EXPECT_EQ(unpacked->region, c.region);
        EXPECT_EQ(unpacked->bitmapSize, c.size);
        EXPECT_EQ(unpacked->bitmap.size(), Pixel(c.region.max.x - c.region.min.x, c.region.max.y - c.region.min.y));
        // the same floats as OpenEXR reads
        const ExrContents contents = readWithOpenExr(bytes);
        // This has to stop the test on a mismatch, because memcmp takes its length from contents
        // and would run past a smaller bitmap.
        ASSERT_EQ(contents.pixels.size(), size_t(unpacked->bitmap.pixels.size));
        EXPECT_EQ(0, std::memcmp(contents.pixels.data(), unpacked->bitmap.pixels.data, contents.pixels.size() * 4));
    }
    // three channels are not a float bitmap
    const std::string rgb = folder / "rgb.exr";
    ASSERT_EQ(Ostrel::Test::runCommand("oiiotool --pattern constant:color=1,0.5,0.25 4x4 3 -d float -o " + Ostrel::Test::quoted(rgb)), 0);
    // The temporary vector lives until the end of this statement, long enough for decompressBitmap
    // to read through the view.
    const Expected<DecompressedBitmap, String> three = decompressBitmap(viewOf(Ostrel::Test::fileBytes(rgb)));
    ASSERT_FALSE(three);
    EXPECT_THAT(utf8(three.error()), StartsWith("Error decompressing bitmap"));
}

// The box2i attribute name, its type, its size and then four 32-bit integers.
void patchBox(std::vector<uint8_t>& bytes, const std::string& name, const int32_t box[4]) {
    // The zero bytes that end the name and the type are part of the key. They are added as
    // one-character strings because a plain literal would be cut at its first zero.
    const std::string key = name + std::string(1, '\0') + "box2i" + std::string(1, '\0');
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << name;
    // Skips the key and the 4-byte attribute size, then overwrites xMin, yMin, xMax and yMax. The
    // file stores them little-endian, so the plain copy relies on a host of the same byte order.
    std::memcpy(&bytes[at + key.size() + 4], box, 16);
}

std::atomic<bool> g_refuseLarge{false};
// The limit is 1 MiB, so small allocations still succeed while the flag is set.
bool refuseLargeBlocks(size_t blockSize) { return g_refuseLarge && blockSize > (1 << 20); }

// Crafted headers come back as errors, never as exceptions or crashes.
TEST(ExrCompression, CraftedFilesGiveTheErrorText) {
    const Expected<Stack<std::byte>, String> packed = compressBitmap(randomBitmap(16, 16, 3), Bucket());
    ASSERT_TRUE(packed);
    const std::vector<uint8_t> good = bytesOf(*packed);
    struct Case {
        const char* what;
        const char* attribute;
        int32_t box[4];
    };
    // The first window is 2147483647 + 2147483647 + 1 = 4294967295 pixels wide, more than a signed
    // 32-bit integer holds. The second claims 1048577 pixels a side although the file has data for
    // 16 x 16.
    const Case cases[] = {
        {"width beyond 32 bits", "dataWindow", {-2147483647, 0, 2147483647, 15}},
        {"a huge window", "dataWindow", {0, 0, 1 << 20, 1 << 20}},
        {"offset from the display window beyond 32 bits", "displayWindow", {2147483647, 0, 2147483647, 15}},
        {"reversed display window", "displayWindow", {15, 15, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case patches a fresh copy, so one altered window can't affect the next case.
        std::vector<uint8_t> bytes = good;
        patchBox(bytes, c.attribute, c.box);
        Expected<DecompressedBitmap, String> result = Unexpected(String());
        EXPECT_NO_THROW(result = decompressBitmap(viewOf(bytes)));
        if (result)
            ADD_FAILURE() << "decompressed a " << result->bitmap.width << " x " << result->bitmap.height << " bitmap";
        else
            EXPECT_THAT(utf8(result.error()), StartsWith("Error decompressing bitmap"));
    }
    // truncated and garbage bytes
    for (const size_t keep : {size_t(0), size_t(3), good.size() / 2, good.size() - 1}) {
        // The lengths cover no bytes at all, less than the 4-byte magic number, a cut halfway and
        // a single missing byte at the end.
        const std::vector<uint8_t> cut(good.begin(), good.begin() + long(keep));
        Expected<DecompressedBitmap, String> result = Unexpected(String());
        EXPECT_NO_THROW(result = decompressBitmap(viewOf(cut)));
        EXPECT_FALSE(result) << keep;
    }

    // storage that cannot be had
    const Expected<Stack<std::byte>, String> large = compressBitmap(randomBitmap(1024, 512, 4), Bucket());
    // Packing is finished before the hook goes in, so the refusal hits decompression alone. Its
    // pixels need 1024 * 512 * 4 bytes = 2 MiB, above the limit of the hook.
    ASSERT_TRUE(large);
    Detail::setSystemAllocationHook(refuseLargeBlocks);
    g_refuseLarge = true;
    Expected<DecompressedBitmap, String> refused = Unexpected(String());
    EXPECT_NO_THROW(refused = decompressBitmap(*large));
    // The flag and the hook are reset before the next ASSERT, which would leave the test early on
    // failure and keep large allocations refused for later tests.
    g_refuseLarge = false;
    Detail::setSystemAllocationHook(nullptr);
    ASSERT_FALSE(refused);
    EXPECT_THAT(utf8(refused.error()), StartsWith("Error decompressing bitmap"));
    // The same bytes decompress once memory is available again, which ties the earlier error to
    // the refused storage.
    EXPECT_TRUE(decompressBitmap(*large));
}

} // namespace
} // namespace Ostrel
