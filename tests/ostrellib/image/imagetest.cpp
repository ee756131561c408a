/*
 * Exercises the reading side of the image code: the pixel format tables, descriptor checks, pixel
 * access with gamma, move semantics, the RGBE codec, and loading into bitmaps. The plain tests
 * build small images in memory through imageOf and bytesOf, so each expected colour can be worked
 * out by hand. The LoadImage tests instead send raw bytes through an external script that writes a
 * real PNG, then decode that file with loadImage. Exact comparisons are used where the same float
 * operation gives both sides, and tolerances where a power or another rounding comes between.
 */
#include "ostrellib/image/image.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/image/hdrreader.h"
#include "ostrellib/io/memorystream.h"
#include "ostrellib/io/path.h"

#include "tests/ostrellib/image/imagepeers.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace Ostrel {
namespace {

Io::Path P(const std::string& text) { return Io::Path(String::fromUtf8(text.c_str())); }

// The byte count goes in as it is, with no check here, so a test can also hand the Image
// constructor a block that is too short for its descriptor. With the default gamma of 1, getRgba
// gives back the stored values unbent.
Image imageOf(Image::PixelFormat format, int width, int height, const std::vector<uint8_t>& bytes, float gamma = 1.0f) {
    Image::Pixels pixels(bytes.data(), int64_t(bytes.size()));
    return Image(Image::Descriptor{width, height, format, gamma}, std::move(pixels));
}

// Copies the values in the machine's own byte order, which is how the FLT32 formats are read back.
// The element type must be spelled out, as in bytesOf<float>, or whole-number literals would be
// packed as ints.
template <typename T>
std::vector<uint8_t> bytesOf(std::initializer_list<T> values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

TEST(Image, PixelFormatTable) {
    // Both tables are indexed by the numeric value of the enum, so reordering PixelFormat breaks
    // them. Bytes are per pixel, not per channel: the last entry packs 3 channels into 4 bytes.
    const int channels[] = {0, 3, 4, 3, 4, 1, 1, 3};
    const int bytes[] = {0, 3, 4, 12, 16, 1, 4, 4};
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(Image::getPixelFormatChannelCount(Image::PixelFormat(f)), channels[f]) << f;
        EXPECT_EQ(Image::getPixelFormatNumberOfBytes(Image::PixelFormat(f)), bytes[f]) << f;
    }
    // The two values just outside the table, one at each end.
    for (int bad : {-1, 8}) {
        try {
            Image::getPixelFormatNumberOfBytes(Image::PixelFormat(bad));
            FAIL() << bad;
        } catch (const Exception& e) {
            // rfind with position 0 can match only at the start, so this is a prefix test. The
            // prefix stops at the opening parenthesis, which leaves the rest of the message free
            // to change.
            EXPECT_EQ(std::string(e.what()).rfind("STOP@c:\\ostrel\\src\\ostrellib\\image\\image.cpp(", 0), 0u) << e.what();
        }
        EXPECT_THROW(Image::getPixelFormatChannelCount(Image::PixelFormat(bad)), Exception);
    }
}

TEST(Image, DescriptorValidityAndSizes) {
    struct Row {
        Image::Descriptor d;
        bool valid;
    };
    // NaN fails every ordered comparison, so a check written as "gamma <= 0 is bad" would let it
    // through; infinity passes a plain "greater than 0" check. Both need rows of their own.
    // Likewise -3 x -3 has a positive product, so each side has to be tested by itself.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Row rows[] = {
        {{1, 1, Image::UINT8_RGB, 1.0f}, true},  {{4, 3, Image::RGBE, 2.2f}, true},
        {{1, 1, Image::UINT8_RGB, 0.0f}, false}, {{1, 1, Image::UINT8_RGB, nan}, false},
        {{1, 1, Image::UINT8_RGB, inf}, false},  {{1, 1, Image::UINT8_RGB, -1.0f}, false},
        {{0, 1, Image::UINT8_RGB, 1.0f}, false}, {{1, 0, Image::UINT8_RGB, 1.0f}, false},
        {{1, 1, Image::NONE, 1.0f}, false},      {{-3, -3, Image::FLT32_GREY, 1.0f}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.d.isValid(), row.valid) << row.d.width << "x" << row.d.height << " " << row.d.pixelFormat << " " << row.d.gamma;
    EXPECT_EQ(Image::Descriptor().gamma, 1.0f);
    // 64-bit sizes: 16k x 16k RGBA floats are 4 GiB
    const Image::Descriptor big{16384, 16384, Image::FLT32_RGBA, 1.0f};
    // 2^14 * 2^14 * 2^4 is 2^32, one more than 32 unsigned bits can hold. The cast on the first
    // factor makes the whole expected product 64-bit.
    EXPECT_EQ(big.requiredBufferSize(), int64_t(16384) * 16384 * 16);
    // This overload takes the size from its argument and only the format from the descriptor: 2^16
    // * 2^16 * 2^4 = 2^36.
    EXPECT_EQ(big.requiredBufferSize(Pixel(65536, 65536)), int64_t(65536) * 65536 * 16);
    EXPECT_EQ(big.pixelFormatChannelCount(), 4);
    EXPECT_EQ(big.pixelFormatNumberOfBytes(), 16);
}

TEST(Image, GetRgbaByFormat) {
    // The expected values repeat the multiplication by this constant, which is what allows exact
    // comparison; dividing by 255 could differ in the last bit. For RGBE the expected value is
    // (mantissa + 0.5) * 2^(exponent - 136): 128 with exponent 129 gives 128.5 / 128 = 1.00390625.
    // An exponent of 0 means black whatever the mantissas are.
    const float s = 0.003921569f;
    struct Row {
        const char* name;
        Image image;
        Rgb expected;
    };
    Row rows[] = {
        {"UINT8_RGB", imageOf(Image::UINT8_RGB, 1, 1, {255, 128, 0}), Rgb(255 * s, 128 * s, 0, 1)},
        {"UINT8_RGBA", imageOf(Image::UINT8_RGBA, 1, 1, {1, 2, 3, 51}), Rgb(1 * s, 2 * s, 3 * s, 51 * s)},
        {"FLT32_RGB", imageOf(Image::FLT32_RGB, 1, 1, bytesOf<float>({0.5f, -2.0f, 7.0f})), Rgb(0.5f, -2.0f, 7.0f, 1)},
        {"FLT32_RGBA", imageOf(Image::FLT32_RGBA, 1, 1, bytesOf<float>({1, 2, 3, 0.25f})), Rgb(1, 2, 3, 0.25f)},
        {"UINT8_GREY", imageOf(Image::UINT8_GREY, 1, 1, {255}), Rgb(1, 1, 1, 1)},
        {"FLT32_GREY", imageOf(Image::FLT32_GREY, 1, 1, bytesOf<float>({0.125f})), Rgb(0.125f, 0.125f, 0.125f, 1)},
        {"RGBE", imageOf(Image::RGBE, 1, 1, {128, 64, 32, 129}), Rgb(1.00390625f, 0.50390625f, 0.25390625f, 1)},
        {"RGBE black", imageOf(Image::RGBE, 1, 1, {200, 7, 9, 0}), Rgb(0, 0, 0, 1)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.image.getRgba(0, 0), row.expected) << row.name;
    // a grey byte of 255 is exactly 1 (multiplied by the float nearest 1/255)
    EXPECT_EQ(255 * s, 1.0f);

    // pixel (x, y) starts at (width * y + x) * bytes, y from the bottom
    const Image twoByTwo = imageOf(Image::UINT8_GREY, 2, 2, {0, 51, 102, 255});
    // With width 2, (1, 0) is byte 2 * 0 + 1 = 1, which is 51, and (0, 1) is byte 2 * 1 + 0 = 2,
    // which is 102.
    EXPECT_EQ(twoByTwo.getRgba(1, 0).r, 51 * s);
    EXPECT_EQ(twoByTwo.getRgba(0, 1).r, 102 * s);
}

TEST(Image, GammaKeepsTheSignAndLeavesAlpha) {
    const Image image = imageOf(Image::FLT32_RGBA, 1, 1, bytesOf<float>({-0.5f, 0.5f, 2.0f, 0.5f}), 2.2f);
    const Rgb c = image.getRgba(0, 0);
    // std::pow of a negative base with exponent 2.2 is NaN, so the power has to be taken of the
    // magnitude and the sign put back: -0.5 becomes about -0.218.
    EXPECT_FLOAT_EQ(c.r, -std::pow(0.5f, 2.2f));
    EXPECT_FLOAT_EQ(c.g, std::pow(0.5f, 2.2f));
    EXPECT_FLOAT_EQ(c.b, std::pow(2.0f, 2.2f));
    EXPECT_EQ(c.a, 0.5f);
    const Image bytes = imageOf(Image::UINT8_RGB, 1, 1, {128, 0, 255}, 2.2f);
    EXPECT_EQ(bytes.getRgba(0, 0).a, 1.0f);
    // The byte is scaled to 0..1 first and raised to the gamma afterwards; the other order would
    // give a different value.
    EXPECT_FLOAT_EQ(bytes.getRgba(0, 0).r, std::pow(128 * 0.003921569f, 2.2f));
}

TEST(Image, MovesLeaveTheSourceEmpty) {
    Image image = imageOf(Image::UINT8_RGB, 2, 1, {1, 2, 3, 4, 5, 6});
    const uint8_t* block = image.data().data;
    Image moved(std::move(image));
    // The same address shows that the storage changed hands instead of being copied. The
    // moved-from image is read on purpose below: it must be empty and its descriptor invalid, so
    // that the two never disagree.
    EXPECT_EQ(moved.data().data, block);
    EXPECT_EQ(image.data().data, nullptr);
    EXPECT_EQ(image.data().size, 0);
    EXPECT_FALSE(image.descriptor().isValid());
    // Called on an rvalue, data() gives the block away, still at its first address and with its 2
    // * 1 * 3 = 6 bytes.
    Image::Pixels taken = std::move(moved).data();
    EXPECT_EQ(taken.data, block);
    EXPECT_EQ(taken.size, 6);
    // pixels that do not match the descriptor are a broken invariant
    EXPECT_THROW(imageOf(Image::UINT8_RGB, 2, 2, {1, 2, 3}), Exception);
}

TEST(Image, RgbeConversions) {
    const uint8_t sample[4] = {128, 64, 32, 129};
    const Rgb decoded = HdrReader::rgbeToLinear(sample);
    // Alpha is 0 here, while getRgba reports 1 for the same four bytes.
    EXPECT_EQ(decoded, Rgb(1.00390625f, 0.50390625f, 0.25390625f, 0));
    uint8_t encoded[4] = {};
    HdrReader::linearToRgbe(decoded.r, decoded.g, decoded.b, encoded);
    EXPECT_EQ(std::vector<uint8_t>(encoded, encoded + 4), std::vector<uint8_t>(sample, sample + 4));
    // encoded still holds the nonzero sample bytes, so four zeros prove that every byte is
    // written, the exponent included. The negative blue must not count as the largest channel.
    HdrReader::linearToRgbe(1e-33f, 0.0f, -5.0f, encoded);
    EXPECT_EQ(std::vector<uint8_t>(encoded, encoded + 4), std::vector<uint8_t>(4, 0));
    HdrReader::linearToRgbe(-1.0f, 3.0f, 0.0f, encoded);
    EXPECT_EQ(encoded[0], 0);
    EXPECT_EQ(encoded[2], 0);
    // 3.0 is 192 / 64, so the shared exponent is 130 and one mantissa step is 1/64. Decoding 192
    // gives 192.5 / 64, about 3.008, well inside the tolerance.
    EXPECT_NEAR(HdrReader::rgbeToLinear(encoded).g, 3.0f, 3.0f / 128);
    // infinity saturates at the largest value the form holds, NaN counts as 0
    HdrReader::linearToRgbe(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1.0f,
                            encoded);
    EXPECT_EQ(std::vector<uint8_t>(encoded, encoded + 4), (std::vector<uint8_t>{254, 0, 0, 255}));
}

class LoadImage : public ::testing::Test {
protected:
    // A PNG written by oiiotool from the given rows (top row first) of RGBA bytes.
    Io::Path png(const std::string& name, int width, int height, const std::vector<uint8_t>& rgba) {
        const std::string raw = m_folder / (name + ".raw");
        Ostrel::Test::writeFileBytes(raw, rgba);
        const std::string file = m_folder / (name + ".png");
        std::string output;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to
        // return a path. The script's output is printed when it fails.
        EXPECT_EQ(Ostrel::Test::runPeer("rawtopng.py", Ostrel::Test::quoted(raw) + " " + std::to_string(width) + " " +
                                                   std::to_string(height) + " " + Ostrel::Test::quoted(file),
                                &output),
                  0)
            << output;
        return P(file);
    }
    Ostrel::Test::TempFolder m_folder;
};

TEST_F(LoadImage, FillsColumnsWithTheTopRowFirst) {
    const float s = 0.003921569f;
    auto at = [](const BitmapImpl<Rgb, 1>& b, int64_t i) { return b.pixels[i]; };
    // 2 x 1: A left, B right
    BitmapImpl<Rgb, 1> colours;
    BitmapImpl<float, 1> alpha;
    // Alpha is compared exactly below since it is only scaled, while colours also pass through the
    // 2.2 power.
    loadImage(png("wide", 2, 1, {255, 0, 0, 255, 0, 255, 0, 51}), colours, &alpha, {});
    ASSERT_EQ(colours.pixels.size, 2);
    EXPECT_EQ(colours.width, 2);
    EXPECT_EQ(colours.height, 1);
    EXPECT_NEAR(at(colours, 0).r, 1.0f, 1e-6);
    EXPECT_NEAR(at(colours, 1).g, 1.0f, 1e-6);
    EXPECT_EQ(alpha.pixels[0], 1.0f);
    EXPECT_EQ(alpha.pixels[1], 51 * s);
    // 1 x 2: top T, bottom B
    BitmapImpl<Rgb, 1> tall;
    loadImage(png("tall", 1, 2, {0, 0, 255, 255, 255, 255, 255, 255}), tall, nullptr, {});
    ASSERT_EQ(tall.pixels.size, 2);
    EXPECT_NEAR(at(tall, 0).b, 1.0f, 1e-6);
    EXPECT_NEAR(at(tall, 0).r, 0.0f, 1e-6);
    EXPECT_NEAR(at(tall, 1).r, 1.0f, 1e-6);
    // a 3 x 2 picture: index x * height + (height - 1 - y) with y from the bottom
    std::vector<uint8_t> six;
    for (int i = 0; i < 6; ++i)
        six.insert(six.end(), {uint8_t(i * 40), 0, 0, 255});
    // With a side of 1, row order and column order give the same indices, so only this grid tells
    // them apart. Picture 4 (x = 1, second row) has red 160 and must land at 1 * 2 + 1 = 3, as
    // (160 / 255)^2.2, about 0.359.
    BitmapImpl<Rgb, 1> grid;
    loadImage(png("grid", 3, 2, six), grid, nullptr, {});
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 3; ++x)
            EXPECT_NEAR(grid.pixels[int64_t(x) * 2 + row].r, std::pow((row * 3 + x) * 40 * s, 2.2f), 1e-5)
                << x << "," << row;
}

TEST_F(LoadImage, ReusesStorageOnlyWhenTheCountFits) {
    const Io::Path file = png("four", 2, 2, std::vector<uint8_t>(16, 255));
    // the same count: the storage stays
    BitmapImpl<Rgb, 1> same(4, 1);
    const Rgb* block = same.pixels.data;
    loadImage(file, same, nullptr, {});
    EXPECT_EQ(same.pixels.data, block);
    EXPECT_EQ(same.width, 2);
    EXPECT_EQ(same.height, 2);
    // sides that claim 2 x 2 over an array of one element: reallocated, never overrun
    BitmapImpl<Rgb, 1> mismatched(1, 1);
    mismatched.width = 2;
    mismatched.height = 2;
    BitmapImpl<float, 1> alpha(1, 1);
    alpha.width = 2;
    alpha.height = 2;
    loadImage(file, mismatched, &alpha, {});
    EXPECT_EQ(mismatched.pixels.size, 4);
    EXPECT_EQ(alpha.pixels.size, 4);
    for (int64_t i = 0; i < 4; ++i)
        EXPECT_EQ(alpha.pixels[i], 1.0f);
}

TEST(Image, MakeImageReportsAndThrowsNothing) {
    // The bytes lack the PNG signature, so decoding must fail. The failure has to come back inside
    // the Expected, as an exception leaving makeImage would fail the test.
    std::vector<uint8_t> junk(64, 0x5a);
    Io::MemoryInputStream stream(junk.data(), int64_t(junk.size()));
    const Expected<Image, String> result = makeImage(stream, ImageFormat::PNG);
    ASSERT_FALSE(result);
    EXPECT_EQ(std::string(result.error().toUtf8().get()).rfind("Error reading image", 0), 0u);
}

} // namespace
} // namespace Ostrel
