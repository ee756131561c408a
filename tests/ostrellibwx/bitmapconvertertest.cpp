/*
 * Checks the conversions between the library's images and wxWidgets bitmaps, in both directions,
 * channel by channel. Expected values come from small hand-made pixels and tables, or from a
 * Python helper that reads the same file on its own and leaves raw bytes in a temporary folder.
 * Tests that build a wxBitmap start with REQUIRE_GUI because such bitmaps need a running toolkit;
 * those that stop at wxImage or plain bytes do without it.
 */
#include "ostrellibwx/bitmapconverter.h"

#include "ostrellib/io/path.h"
#include "tests/support/command.h"
#include "tests/support/guisession.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using namespace Ostrel;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

TEST(ToRgbBitmap, InvalidOpaqueAlphaAndUnsupportedDepths) {
    REQUIRE_GUI();
    // An invalid wxBitmap is not treated as an error: the result holds a bitmap of 0 x 0, unlike
    // the unsupported depths further down, which give an error text.
    Expected<BitmapImpl<Rgb, 0>, String> invalid = Wx::toRgbBitmap(wxBitmap());
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->width, 0);
    EXPECT_EQ(invalid->height, 0);

    wxImage opaque(3, 2);
    opaque.SetRGB(0, 0, 255, 0, 0);
    opaque.SetRGB(2, 1, 10, 20, 30);
    const wxBitmap rgb(opaque, 24);
    ASSERT_EQ(rgb.GetDepth(), 24);
    Expected<BitmapImpl<Rgb, 0>, String> fromRgb = Wx::toRgbBitmap(rgb);
    ASSERT_TRUE(fromRgb);
    ASSERT_EQ(fromRgb->size(), Pixel(3, 2));
    EXPECT_EQ((*fromRgb)(0, 0), Rgb(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ((*fromRgb)(2, 1), Rgb(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1.0f)); // top row first: y 1 is the second row
    // A 24-bit source carries no alpha, so the conversion has to fill in 1 for every pixel, also
    // for those the test never coloured.
    for (const Rgb& pixel : fromRgb->pixels)
        EXPECT_EQ(pixel.a, 1.0f);

    // straight alpha: the colour of a half-clear pixel is not multiplied by its alpha
    wxImage clear(2, 1);
    clear.SetAlpha();
    clear.SetRGB(0, 0, 200, 100, 50);
    clear.SetAlpha(0, 0, 128);
    clear.SetRGB(1, 0, 0, 0, 255);
    clear.SetAlpha(1, 0, 255);
    const wxBitmap rgba(clear, 32);
    ASSERT_EQ(rgba.GetDepth(), 32);
    Expected<BitmapImpl<Rgb, 0>, String> fromRgba = Wx::toRgbBitmap(rgba);
    ASSERT_TRUE(fromRgba);
    const Rgb half = (*fromRgba)(0, 0);
    // One byte step of slack leaves room for storage that multiplies colour by alpha: 200 at alpha
    // 128 would be kept as 100 and come back as about 199. Alpha itself has no such loss and is
    // compared exactly.
    EXPECT_NEAR(half.r * 255, 200, 1.0);
    EXPECT_NEAR(half.g * 255, 100, 1.0);
    EXPECT_NEAR(half.b * 255, 50, 1.0);
    EXPECT_EQ(half.a, 128 / 255.0f);
    EXPECT_EQ((*fromRgba)(1, 0), Rgb(0.0f, 0.0f, 1.0f, 1.0f));

    for (int depth : {1, 8}) {
        wxBitmap other(4, 4, depth);
        // A platform may refuse a depth or deliver another one than was asked for; such a bitmap
        // would not test the refusal, so it is passed over.
        if (!other.IsOk() || other.GetDepth() != depth)
            continue;
        Expected<BitmapImpl<Rgb, 0>, String> refused = Wx::toRgbBitmap(other);
        ASSERT_FALSE(refused) << depth;
        EXPECT_EQ(refused.error(), u"Bitmap has unsupported bit depth.");
    }
    // Since the loop may skip depths, this makes sure that a 1-bit bitmap can really be had, and
    // so that at least one refusal was checked.
    wxBitmap mono(4, 4, 1);
    ASSERT_EQ(mono.GetDepth(), 1);
}

TEST(ToWxBitmap, RoundsColoursToEvenTruncatesAlphaAndMapsNaNToZero) {
    REQUIRE_GUI();
    // A source with no pixels, whether both sides are zero or only the width, gives an invalid
    // wxBitmap with or without alpha.
    EXPECT_FALSE(Wx::toWxBitmap(BitmapImpl<Rgb, 0>(), true).IsOk());
    EXPECT_FALSE(Wx::toWxBitmap(BitmapImpl<Rgb, 0>(0, 5), false).IsOk());

    struct Case {
        float in;
        int colour;
        int alpha;
    };
    // The same input has two expected bytes because colour is rounded and alpha is cut off: 0.999
    // x 255 = 254.745 becomes 255 as a colour and 254 as an alpha. Values outside 0 to 1 are
    // clamped for both.
    const Case cases[] = {
        {0.5f, 128, 127},          // 127.5: ties to even; alpha truncated
        {1.0f, 255, 255},
        {0.0f, 0, 0},
        {-0.25f, 0, 0},
        {1.75f, 255, 255},
        {kNaN, 0, 0},
        {std::numeric_limits<float>::infinity(), 255, 255},
        {0.999f, 255, 254},
        {2.0f / 255.0f, 2, 2},
        {0.2f, 51, 51},
    };
    // One column for each case and two rows: row 0 carries the value in red and alpha, row 1 in
    // green and blue under full alpha, so together they try it in all four channels.
    BitmapImpl<Rgb, 0> source(int32_t(std::size(cases)), 2);
    for (int32_t x = 0; x < source.width; ++x) {
        source(x, 0) = Rgb(cases[x].in, 0.0f, 1.0f, cases[x].in);
        source(x, 1) = Rgb(0.0f, cases[x].in, cases[x].in, 1.0f);
    }
    // Without alpha the varying alpha of row 0 must be dropped and leave the colours alone, so red
    // is checked there even where the source alpha is 0.
    const wxBitmap opaque = Wx::toWxBitmap(source, false);
    ASSERT_TRUE(opaque.IsOk());
    EXPECT_EQ(opaque.GetDepth(), 24);
    EXPECT_EQ(opaque.GetSize(), wxSize(source.width, 2));
    const wxImage opaqueImage = opaque.ConvertToImage();
    EXPECT_FALSE(opaqueImage.HasAlpha());
    for (int32_t x = 0; x < source.width; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(opaqueImage.GetRed(x, 0), cases[x].colour);
        EXPECT_EQ(opaqueImage.GetBlue(x, 0), 255);
        EXPECT_EQ(opaqueImage.GetGreen(x, 1), cases[x].colour);
        EXPECT_EQ(opaqueImage.GetBlue(x, 1), cases[x].colour);
    }

    const wxBitmap withAlpha = Wx::toWxBitmap(source, true);
    ASSERT_TRUE(withAlpha.IsOk());
    EXPECT_EQ(withAlpha.GetDepth(), 32);
    EXPECT_TRUE(withAlpha.HasAlpha());
    const wxImage alphaImage = withAlpha.ConvertToImage();
    ASSERT_TRUE(alphaImage.HasAlpha());
    for (int32_t x = 0; x < source.width; ++x) {
        // Colour is not compared in this row: storage that multiplies by alpha could not give a
        // colour back from alpha 0.
        EXPECT_EQ(alphaImage.GetAlpha(x, 0), cases[x].alpha) << x;
        EXPECT_EQ(alphaImage.GetAlpha(x, 1), 255) << x;
        EXPECT_EQ(alphaImage.GetGreen(x, 1), cases[x].colour) << x; // opaque row: colours exact
    }
}

TEST(UnitToByte, ClampsRoundsToEvenAndTakesNaNAsZero) {
    // The ties tell rounding to even from rounding half up: 0.5 / 255 scales to 0.5 and goes to 0,
    // where half up would give 1, while 1.5 goes to 2. The huge and infinite values need the clamp
    // before the conversion to an integer, which is undefined for a float out of range.
    const std::pair<float, int> cases[] = {
        {kNaN, 0}, {-kNaN, 0}, {-1.0f, 0}, {0.0f, 0}, {0.5f, 128}, {0.5f / 255.0f, 0}, {1.5f / 255.0f, 2},
        {1.0f, 255}, {1e30f, 255}, {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Detail::unitToByte(in), out) << in;
}

namespace {

// Raw pixels as the helper script wrote them: channels interleaved, rows from the top with no
// padding, which is how the comparison below indexes them.
struct Reference {
    int channels = 0;
    std::vector<unsigned char> bytes;
};

// The script answers in two ways: it prints the channel count, and it writes the encoded bytes to
// a file in the folder. Each call writes the same file name again, so the bytes are read into
// memory before returning.
Reference referenceOf(const std::string& path, float gamma, const Ostrel::Test::TempFolder& folder) {
    Reference reference;
    const std::string out = folder / "reference.raw";
    const std::string printed = Ostrel::Test::commandOutput("/usr/bin/python3 " OSTREL_IMAGEPEER " reference '" + path + "' " +
                                                    std::to_string(gamma) + " '" + out + "'");
    reference.channels = std::atoi(printed.c_str());
    std::ifstream in(out, std::ios::binary | std::ios::ate);
    // The stream was opened at its end, so tellg gives the file size. It gives -1 when the file
    // could not be opened, and the clamp to 0 keeps that from turning into an enormous size_t.
    reference.bytes.resize(size_t(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(reference.bytes.data()), std::streamsize(reference.bytes.size()));
    return reference;
}

} // namespace

TEST(OstrelImageToWxImage, EveryByteMatchesTheEncodedReadOfOpenImageIO) {
    Ostrel::Test::TempFolder folder;
    // The sample images are made afresh by the script; without them there is nothing to load, so a
    // failing exit status ends the test here.
    ASSERT_EQ(Ostrel::Test::runCommand("/usr/bin/python3 " OSTREL_IMAGEPEER " write '" + folder.path() + "'"), 0);
    struct Case {
        const char* file;
        Image::PixelFormat format;
        int tolerance;
    };
    // The 8-bit files must come through byte for byte. The 16-bit and floating-point files load as
    // 32-bit float and have to be encoded to bytes, where two implementations may round
    // differently, so one step is allowed.
    const Case cases[] = {
        {"rgba8.png", Image::UINT8_RGBA, 0},
        {"rgb8.png", Image::UINT8_RGB, 0},
        {"rgb16.tif", Image::FLT32_RGB, 1},
        {"rgbaf.exr", Image::FLT32_RGBA, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder / c.file;
        Expected<Image, String> image = makeImage(Io::Path(String::fromUtf8(path.c_str())), {});
        ASSERT_TRUE(image) << image.error();
        const Image::Descriptor& d = image->descriptor();
        ASSERT_EQ(d.pixelFormat, c.format);
        // The gamma found in the loaded image is handed to the script, so both sides encode with
        // the same one.
        const Reference reference = referenceOf(path, d.gamma, folder);
        ASSERT_EQ(int64_t(reference.bytes.size()), int64_t(d.width) * d.height * reference.channels);

        const wxImage converted = BitmapConverter::ostrelImageToWxImage(*image);
        ASSERT_EQ(converted.GetSize(), wxSize(d.width, d.height));
        ASSERT_EQ(converted.HasAlpha(), reference.channels == 4);
        int worst = 0;
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x) {
                // For example, with width 4 and 3 channels the pixel at (1, 2) starts at (2 x 4 +
                // 1) x 3 = 27. The cast makes the product size_t from the start.
                const unsigned char* expected = &reference.bytes[(size_t(y) * d.width + x) * reference.channels];
                // The fourth entry is mere filler for an image without alpha; the lane loop stops
                // at the reference's channel count, which was asserted to be 4 exactly when there
                // is alpha.
                const int got[4] = {converted.GetRed(x, y), converted.GetGreen(x, y), converted.GetBlue(x, y),
                                    converted.HasAlpha() ? converted.GetAlpha(x, y) : 0};
                for (int lane = 0; lane < reference.channels; ++lane) {
                    const int difference = std::abs(got[lane] - int(expected[lane]));
                    worst = std::max(worst, difference);
                    ASSERT_LE(difference, c.tolerance) << x << "," << y << " lane " << lane;
                }
            }
        if (c.tolerance == 0) {
            EXPECT_EQ(worst, 0);
        }
    }
}

TEST(OstrelImageToWxImage, FlipsRowsAndEncodesAlphaByTheGamma) {
    // 1 x 2, 8-bit RGBA, gamma 2.2: the bottom row (first in memory) becomes the second
    Image::Pixels pixels(8);
    const uint8_t bytes[8] = {255, 0, 0, 128, 0, 0, 255, 255};
    for (int i = 0; i < 8; ++i)
        pixels[i] = bytes[i];
    const Image image(Image::Descriptor{1, 2, Image::UINT8_RGBA, 2.2f}, std::move(pixels));
    const wxImage converted = BitmapConverter::ostrelImageToWxImage(image);
    ASSERT_EQ(converted.GetSize(), wxSize(1, 2));
    EXPECT_EQ(Ostrel::Test::pixelText(converted, 0, 0), "0,0,255");
    // Full alpha stays 255 under any power. The half-clear pixel checked below does change: 128 /
    // 255 to the power 1 / 2.2 is about 0.731, which makes 186.
    EXPECT_EQ(converted.GetAlpha(0, 0), 255);
    EXPECT_EQ(Ostrel::Test::pixelText(converted, 0, 1), "255,0,0");
    // alpha 128 / 255 through the 1 / 2.2 power
    EXPECT_EQ(converted.GetAlpha(0, 1), int(std::nearbyint(std::pow(128 * 0.003921569, 1 / 2.2) * 255)));
}
