/*
 * Checks the Radiance HDR reader on files built in memory and on files exchanged with OpenImageIO.
 * Random scanlines go through one of three encodings, are joined to a header and given to decode,
 * and the pixels that come back are compared with the scanlines they were made from. Hand-written
 * byte strings cover the limits of the format, the exposure and gamma keys, the failure messages
 * and the memory used by a refused file. The last two tests run separate programs, which pass
 * pixels back through files in a temporary folder.
 */
#include "ostrellib/image/hdrdecode.h"
#include "ostrellib/image/hdrreader.h"

#include "ostrellib/common/memory.h"
#include "ostrellib/io/memorystream.h"
#include "tests/ostrellib/image/imagepeers.h"
#include "tests/support/ostrelmatchers.h"
#include "tests/support/tempfolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace Ostrel {
namespace {

using Ostrel::Test::ThrowsOstrelException;
using testing::StrEq;
using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Entries in lines need their own line breaks, because the one added after them makes the empty
// line that ends the header. The result ends right after the resolution line, so pixel data can be
// appended directly.
Bytes header(const std::string& resolution, const std::string& lines = "FORMAT=32-bit_rle_rgbe\n") {
    return bytesOf("#?RADIANCE\n" + lines + "\n" + resolution + "\n");
}

// Scanline encoders; a scanline is length x 4 bytes.
Bytes newRle(const Bytes& scanline) {
    const size_t n = scanline.size() / 4;
    // Two marker bytes, then the length as high and low byte: 300 pixels give 2, 2, 1, 44. A
    // length above 65535 would lose its upper bits.
    Bytes out{2, 2, uint8_t(n >> 8), uint8_t(n & 255)};
    // The four components are packed one after another, each over the whole scanline, so i
    // restarts for each and the bytes are read 4 apart.
    for (int c = 0; c < 4; ++c) {
        size_t i = 0;
        while (i < n) {
            size_t run = 1;
            // A run stops at 127 because its count byte is 128 + run and a byte ends at 255.
            // Longer stretches are split: 300 equal bytes become runs of 127, 127 and 46.
            while (i + run < n && run < 127 && scanline[4 * (i + run) + c] == scanline[4 * i + c])
                ++run;
            if (run >= 3) {
                out.push_back(uint8_t(128 + run));
                out.push_back(scanline[4 * i + c]);
                i += run;
                continue;
            }
            // literals up to the next run of three
            size_t count = 0;
            // At least one literal is taken here, since the test for three equal bytes at i has
            // just failed above, so the outer loop moves on. The count stops at 128, because
            // larger count bytes mean runs. The bytes 5, 6, 7, 7, 7 become 2, 5, 6 and then 131,
            // 7.
            while (i + count < n && count < 128) {
                const size_t at = i + count;
                if (at + 2 < n && scanline[4 * at + c] == scanline[4 * (at + 1) + c] &&
                    scanline[4 * at + c] == scanline[4 * (at + 2) + c])
                    break;
                ++count;
            }
            out.push_back(uint8_t(count));
            for (size_t k = 0; k < count; ++k)
                out.push_back(scanline[4 * (i + k) + c]);
            i += count;
        }
    }
    return out;
}

// Repeats of the previous pixel as (1, 1, 1, count digit) markers, lowest digit first.
Bytes oldRle(const Bytes& scanline) {
    // The scanline must hold no pixel that begins 1, 1, 1, since it would be read back as a repeat
    // marker.
    const size_t n = scanline.size() / 4;
    Bytes out;
    size_t i = 0;
    while (i < n) {
        out.insert(out.end(), scanline.begin() + long(4 * i), scanline.begin() + long(4 * i + 4));
        size_t repeats = 0;
        while (i + 1 + repeats < n && std::memcmp(&scanline[4 * (i + 1 + repeats)], &scanline[4 * i], 4) == 0)
            ++repeats;
        // The digits are in base 256: 260 repeats give (1, 1, 1, 4) and then (1, 1, 1, 1), for 4 +
        // 1 x 256. With no repeats nothing is written.
        for (size_t left = repeats; left > 0; left >>= 8)
            out.insert(out.end(), {1, 1, 1, uint8_t(left & 255)});
        i += 1 + repeats;
    }
    return out;
}

Image decode(const Bytes& bytes) {
    static const uint8_t nothing = 0;
    // The data pointer of an empty vector may be null, so the stream then gets the address of a
    // real byte with a length of 0.
    Io::MemoryInputStream stream(bytes.empty() ? &nothing : bytes.data(), int64_t(bytes.size()));
    return HdrReader::read(stream);
}

// Row 0 is the bottom row, and rows follow each other without padding. Column and row are not
// checked and must lie inside the image. In an image 3 wide, column 2 of row 1 starts at byte (3 x
// 1 + 2) x 4 = 20.
const uint8_t* pixelAt(const Image& image, int column, int row) {
    return image.data().data + (int64_t(image.descriptor().width) * row + column) * 4;
}

std::string pixelText(const uint8_t* p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

// Random scanlines whose pixels are never markers (first byte at least 3), with runs in them.
std::vector<Bytes> randomScanlines(std::mt19937& random, int count, int length) {
    std::vector<Bytes> scanlines(size_t(count), Bytes(size_t(length) * 4));
    for (Bytes& line : scanlines) {
        for (int i = 0; i < length; ++i) {
            // About a third of the pixels after the first copy their neighbour, which gives both
            // run-length encoders something to pack.
            if (i > 0 && random() % 3 == 0) {
                std::memcpy(&line[size_t(4 * i)], &line[size_t(4 * (i - 1))], 4);
                continue;
            }
            // The range is 3 to 252, so a pixel can start neither with 1, 1, 1 nor with 2, 2. A
            // flat scanline could otherwise be taken for an encoded one.
            line[size_t(4 * i)] = uint8_t(3 + random() % 250);
            line[size_t(4 * i + 1)] = uint8_t(random());
            line[size_t(4 * i + 2)] = uint8_t(random());
            line[size_t(4 * i + 3)] = uint8_t(120 + random() % 20);
        }
    }
    return scanlines;
}

// The values index kEncodingNames, so both lists must keep the same order.
enum Encoding { FLAT, NEW_RLE, OLD_RLE };
const char* const kEncodingNames[] = {"flat", "new RLE", "old RLE"};

Bytes encoded(const std::vector<Bytes>& scanlines, Encoding encoding) {
    Bytes out;
    for (const Bytes& line : scanlines)
        append(out, encoding == FLAT ? line : encoding == NEW_RLE ? newRle(line) : oldRle(line));
    return out;
}

// Says where scanlines go: with columnMajor each fills a column instead of a row. Rows count from
// the bottom, so flipRows goes with -Y, which starts at the top, and flipColumns goes with -X,
// which starts at the right.
struct Orientation {
    const char* format; // with %d for the scanline count then the length
    bool columnMajor;
    bool flipRows;
    bool flipColumns;
};
const Orientation kOrientations[] = {
    {"-Y %d +X %d", false, true, false}, {"-Y %d -X %d", false, true, true},  {"+Y %d +X %d", false, false, false},
    {"+Y %d -X %d", false, false, true}, {"+X %d +Y %d", true, false, false}, {"+X %d -Y %d", true, true, false},
    {"-X %d +Y %d", true, false, true},  {"-X %d -Y %d", true, true, true},
};

std::string resolutionLine(const Orientation& o, int width, int height) {
    char text[64];
    // The scanline count comes first, so the sizes swap for the forms that begin with X. For 11 x
    // 9, "+X %d -Y %d" becomes "+X 11 -Y 9": 11 scanlines of 9 pixels, each a column filled from
    // the top down.
    std::snprintf(text, sizeof text, o.format, o.columnMajor ? width : height, o.columnMajor ? height : width);
    return text;
}

// Every resolution form, flip and encoding: each scanline pixel lands where the placement rule puts
// it in the bottom-up block.
TEST(HdrReader, PlacesScanlinesByTheirResolutionLine) {
    // One generator with a fixed seed feeds the nested loops, so failures repeat; adding or moving
    // a case changes the data of those after it.
    std::mt19937 random(104);
    const int width = 11, height = 9; // both at least 8, so the new encoding applies
    for (const Orientation& o : kOrientations) {
        for (const Encoding encoding : {FLAT, NEW_RLE, OLD_RLE}) {
            const std::string resolution = resolutionLine(o, width, height);
            SCOPED_TRACE(resolution + ", " + kEncodingNames[encoding]);
            const int length = o.columnMajor ? height : width;
            const std::vector<Bytes> scanlines = randomScanlines(random, o.columnMajor ? width : height, length);
            Bytes file = header(resolution);
            append(file, encoded(scanlines, encoding));
            const Image image = decode(file);
            // pixelAt takes its row stride from the image's own width, so a wrong size has to end
            // the test before pixels are read.
            ASSERT_EQ(image.descriptor().width, width);
            ASSERT_EQ(image.descriptor().height, height);
            EXPECT_EQ(image.descriptor().pixelFormat, Image::RGBE);
            EXPECT_EQ(image.descriptor().gamma, 1.0f);
            for (size_t s = 0; s < scanlines.size(); ++s) {
                for (int i = 0; i < length; ++i) {
                    // For -X 11 +Y 9, pixel 4 of scanline 2 starts as column 2, row 4; the flip
                    // moves it to column 11 - 1 - 2 = 8 and the row stays.
                    int row = o.columnMajor ? i : int(s);
                    int column = o.columnMajor ? int(s) : i;
                    if (o.flipRows)
                        row = height - 1 - row;
                    if (o.flipColumns)
                        column = width - 1 - column;
                    ASSERT_EQ(pixelText(pixelAt(image, column, row)), pixelText(&scanlines[s][size_t(4 * i)]))
                        << "scanline " << s << " pixel " << i;
                }
            }
        }
    }
}

TEST(HdrReader, PartEdgeCases) {
    // +Y 2 +X 3: the first scanline in row 0, the bottom; -Y 2 -X 3: in the top row, mirrored
    Bytes pixels;
    for (uint8_t i = 0; i < 6; ++i)
        append(pixels, {uint8_t(10 * (i + 1)), 0, 0, 136});
    Bytes up = header("+Y 2 +X 3");
    append(up, pixels);
    EXPECT_EQ(pixelText(pixelAt(decode(up), 0, 0)), "10,0,0,136");
    Bytes down = header("-Y 2 -X 3");
    append(down, pixels);
    const Image mirrored = decode(down);
    // The first scanline, 10, 20, 30, fills the top row from right to left and the second does the
    // same below it, which leaves 60 at the bottom left.
    EXPECT_EQ(pixelText(pixelAt(mirrored, 2, 1)), "10,0,0,136");
    EXPECT_EQ(pixelText(pixelAt(mirrored, 0, 1)), "30,0,0,136");
    EXPECT_EQ(pixelText(pixelAt(mirrored, 0, 0)), "60,0,0,136");

    // "#?RGBE" as the first line, and the decode of (128, 64, 32, 129)
    Bytes rgbe = bytesOf("#?RGBE\n\n-Y 1 +X 1\n");
    append(rgbe, {128, 64, 32, 129});
    const Rgb c = decode(rgbe).getRgba(0, 0);
    // Half is added to each byte before scaling by 2^(129 - 136): 128.5 / 128 = 1.00390625, and
    // likewise 64.5 / 128 and 32.5 / 128. These are exact in a float, so no tolerance is needed.
    EXPECT_EQ(c.r, 1.00390625f);
    EXPECT_EQ(c.g, 0.50390625f);
    EXPECT_EQ(c.b, 0.25390625f);

    // old encoding: (1, 1, 1, 3) repeats three times, a (1, 1, 1, 1) straight after 256 more
    Bytes old = header("-Y 1 +X 261");
    // One stored pixel, 3 repeats and 1 x 256 more make 260 equal pixels, and the last pixel fills
    // place 261.
    append(old, {9, 8, 7, 130, 1, 1, 1, 3, 1, 1, 1, 1, 5, 5, 5, 5});
    const Image repeated = decode(old);
    for (int x = 0; x < 260; ++x)
        ASSERT_EQ(pixelText(pixelAt(repeated, x, 0)), "9,8,7,130") << x;
    EXPECT_EQ(pixelText(pixelAt(repeated, 260, 0)), "5,5,5,5");

    // the bytes after the image stay in the stream
    Bytes trailing = header("-Y 1 +X 1");
    append(trailing, {50, 60, 70, 128, 42});
    Io::MemoryInputStream stream(trailing.data(), int64_t(trailing.size()));
    (void)HdrReader::read(stream);
    // The pixel takes 4 bytes, so only the 42 is left. A reader that fetched ahead and did not
    // step back would lose whatever follows the image.
    EXPECT_EQ(stream.tellg(), int64_t(trailing.size()) - 1);
}

TEST(HdrReader, HeaderKeysExposureAndGamma) {
    Bytes pixels;
    append(pixels, {128, 64, 32, 130, 200, 100, 0, 120, 0, 0, 0, 0});
    // The given lines replace the default ones, so a case has a FORMAT line only if it writes one.
    auto withHeader = [&pixels](const std::string& lines) {
        Bytes file = header("-Y 1 +X 3", lines);
        append(file, pixels);
        return decode(file);
    };
    // two exposures 2 and 4 divide by 8, then encoded again
    const Image exposed = withHeader("EXPOSURE=2\nFORMAT=32-bit_rle_rgbe\n  EXPOSURE = 4  \n# comment = 7\nSOFTWARE=x\n");
    for (int x = 0; x < 3; ++x) {
        // The expected bytes come from the reader's own conversions, which keeps the rounding the
        // same; the fixed text after the loop ties the result to known numbers.
        const Rgb decoded = HdrReader::rgbeToLinear(&pixels[size_t(4 * x)]) * (1.0f / 8.0f);
        uint8_t expected[4];
        HdrReader::linearToRgbe(decoded.r, decoded.g, decoded.b, expected);
        EXPECT_EQ(pixelText(pixelAt(exposed, x, 0)), pixelText(expected)) << x;
    }
    // Dividing by 8 = 2^3 lowers the exponent byte from 130 to 127 and leaves the three colour
    // bytes alone.
    EXPECT_EQ(pixelText(pixelAt(exposed, 0, 0)), "128,64,32,127");
    // zero, negative and unreadable exposures leave the pixels as stored
    for (const char* lines : {"EXPOSURE=0\n", "EXPOSURE=-2\n", "EXPOSURE=bright\n", "EXPOSURE=1\n"}) {
        SCOPED_TRACE(lines);
        const Image image = withHeader(lines);
        EXPECT_EQ(0, std::memcmp(image.data().data, pixels.data(), pixels.size()));
    }
    // a gamma of 2.2 goes to the descriptor and getRgba applies it
    const Image gamma = withHeader("GAMMA=2.2\n");
    EXPECT_FLOAT_EQ(gamma.descriptor().gamma, 2.2f);
    // The linear red is 128.5 x 2^-6 = 2.0078125, which getRgba raises to the power 2.2.
    EXPECT_NEAR(gamma.getRgba(0, 0).r, std::pow(HdrReader::rgbeToLinear(pixels.data()).r, 2.2f), 1e-5f);
    // a gamma that is no finite positive number is ignored: the image stays valid
    for (const char* lines : {"GAMMA=0\n", "GAMMA=-1\n", "GAMMA=nan\n", "GAMMA=1e60\n", "GAMMA=steep\n", "GAMMA=\n"}) {
        SCOPED_TRACE(lines);
        const Image image = withHeader(lines);
        // 1e60 is a number but too large for a float, so it is refused like the others and the
        // gamma stays at 1.
        EXPECT_EQ(image.descriptor().gamma, 1.0f);
        EXPECT_TRUE(image.descriptor().isValid());
    }
}

TEST(HdrReader, Failures) {
    const std::string resolution = "Not a Radiance HDR file. Invalid header line that specifies the image resolution.";
    const std::string corrupted = "Not a Radiance HDR file. Corrupted data.";
    const std::string shortRead = "Could not load object from the stream.";
    auto withData = [](const std::string& res, const Bytes& data) {
        Bytes file = header(res);
        append(file, data);
        return file;
    };
    Bytes longFlat(10 * 4, 9);
    struct Case {
        const char* what;
        Bytes file;
        std::string message;
    };
    // Several cases miss a limit by one. 16385 x 32768 is one row above the cap, a scanline of 10
    // gets a run of 11, or 8 literals and 3 more, and a scanline of 4 gets one pixel and 4
    // repeats. The fifth marker in a row fails although its digit is 0, as its place value would
    // be 256^4 = 2^32. In the last case the digits 0 and 2 ask for 512 repeats in a scanline of
    // 300.
    const Case cases[] = {
        {"empty", {}, "'#?RADIANCE'/'#?RGBE' missing in the header"},
        {"lower case magic", bytesOf("#?rgbe\n\n-Y 1 +X 1\n"), "'#?RADIANCE'/'#?RGBE' missing in the header"},
        {"other magic", bytesOf("#?RADIANCEX\n\n-Y 1 +X 1\n"), "'#?RADIANCE'/'#?RGBE' missing in the header"},
        {"other format", bytesOf("#?RADIANCE\nFORMAT = 32-bit_rle_xyze \n\n-Y 1 +X 1\n"),
         "Unsupported Radiance HDR file format: 32-bit_rle_xyze"},
        {"no resolution line", bytesOf("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n"), "Not a Radiance HDR file. Invalid header."},
        {"header without its end", bytesOf("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n"),
         "Not a Radiance HDR file. Eof reached while parsing the header."},
        {"empty resolution line", bytesOf("#?RADIANCE\n\n\n"), "Not a Radiance HDR file. Invalid header."},
        {"half a resolution", header("-Y 2"), resolution},
        {"zero", header("-Y 0 +X 3"), resolution},
        {"leading zero", header("-Y 02 +X 3"), resolution},
        {"two blanks", header("-Y 2  +X 3"), resolution},
        {"trailing blank", header("-Y 2 +X 3 "), resolution},
        {"comma for a sign", header(",Y 2 +X 3"), resolution},
        {"comma for an axis", header("-Y 2 +, 3"), resolution},
        {"two Y axes", header("-Y 2 -Y 3"), resolution},
        {"two X axes", header("+X 2 +X 3"), resolution},
        {"beyond 31 bits", header("-Y 2147483648 +X 1"), resolution},
        {"far beyond 31 bits", header("-Y 1 +X 99999999999999999999999"), resolution},
        {"above the block cap", header("-Y 16385 +X 32768"), resolution},
        {"no pixels", header("-Y 2 +X 3"), shortRead},
        {"flat data cut short", withData("-Y 2 +X 3", Bytes(21, 9)), shortRead},
        {"new encoding of another width", withData("-Y 1 +X 10", {2, 2, 0, 9}), corrupted},
        {"flat pixel starting 2, 2", withData("-Y 1 +X 3", {2, 2, 5, 7, 9, 9, 9, 9, 9, 9, 9, 9}), corrupted},
        {"run past the scanline", withData("-Y 1 +X 10", {2, 2, 0, 10, 128 + 11, 5}), corrupted},
        {"literals past the scanline", withData("-Y 1 +X 10", {2, 2, 0, 10, 8, 1, 2, 3, 4, 5, 6, 7, 8, 3, 1, 2, 3}), corrupted},
        {"new encoding cut short", withData("-Y 1 +X 10", {2, 2, 0, 10, 128 + 10, 5, 128 + 10}), shortRead},
        {"repeat with nothing before it", withData("-Y 1 +X 4", {1, 1, 1, 2, 9, 9, 9, 9}), corrupted},
        {"repeat past the scanline", withData("-Y 1 +X 4", {9, 9, 9, 9, 1, 1, 1, 4}), corrupted},
        {"fifth repeat marker in a row",
         withData("-Y 1 +X 4", {9, 9, 9, 9, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0}), corrupted},
        {"high repeat digits past the scanline", withData("-Y 1 +X 300", {9, 9, 9, 9, 1, 1, 1, 0, 1, 1, 1, 2}), corrupted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THAT([&] { (void)decode(c.file); }, ThrowsOstrelException(StrEq(c.message)));
    }
    // the cap's own size is accepted (the pixels are then missing)
    EXPECT_EQ(Detail::kMaxHdrPixels, int64_t(32768) * 16384);
}

// A refused resolution allocates nothing for pixels.
TEST(HdrReader, HugeResolutionsAreRefusedBeforeAllocating) {
    // The numbers themselves fit in 31 bits; it is their product that is too large. The first
    // product is about 4.6 x 10^18, so it has to be formed in 64 bits.
    for (const char* line : {"-Y 2147483647 +X 2147483647", "+X 1000000 -Y 1000000"}) {
        SCOPED_TRACE(line);
        // The peak is reset so that earlier tests do not count, and the level before the read is
        // subtracted. The limit of one mebibyte leaves room for the stream, the strings and the
        // exception.
        resetPeakAllocatedMemory();
        const int64_t before = getAllocatedMemory();
        EXPECT_THAT([&] { (void)decode(header(line)); },
                    ThrowsOstrelException(StrEq("Not a Radiance HDR file. Invalid header line that specifies the image resolution.")));
        EXPECT_LT(getPeakAllocatedMemory() - before, 1 << 20);
    }
}

// What OpenImageIO's own HDR reader makes of a file: upright float RGB, top row first.
struct OiioPicture {
    int width = 0;
    int height = 0;
    int orientation = 0;
    std::vector<float> rgb;
};

OiioPicture oiioRead(const std::string& file, const std::string& folder) {
    OiioPicture picture;
    std::string output;
    const std::string raw = folder + "/oiio.raw";
    // The check is not fatal because an ASSERT cannot stand in a function that returns a value. A
    // picture left with zero sizes is caught by expectSamePixels.
    EXPECT_EQ(Ostrel::Test::runPeer("hdrpeer.py", "read " + Ostrel::Test::quoted(file) + " " + Ostrel::Test::quoted(raw), &output), 0)
        << output;
    std::istringstream(output) >> picture.width >> picture.height >> picture.orientation;
    const std::vector<uint8_t> bytes = Ostrel::Test::fileBytes(raw);
    picture.rgb.resize(bytes.size() / 4);
    std::memcpy(picture.rgb.data(), bytes.data(), picture.rgb.size() * 4);
    return picture;
}

// Each of our pixels, byte x 2^(e - 136) (OpenImageIO's decoding, without the half), equals
// OpenImageIO's float exactly; its top row is our last.
void expectSamePixels(const Image& image, const OiioPicture& picture) {
    // The sizes come first since the loops index both pictures without a range check. An ASSERT
    // leaves only this function, so the calling test goes on.
    ASSERT_EQ(picture.width, image.descriptor().width);
    ASSERT_EQ(picture.height, image.descriptor().height);
    ASSERT_EQ(picture.rgb.size(), size_t(picture.width) * picture.height * 3);
    // The loops stop after five mismatches, so a shifted image does not flood the output. The
    // limit is tested per pixel, so 4 and then three channels can make 7.
    int mismatches = 0;
    for (int y = 0; y < picture.height && mismatches < 5; ++y) {
        for (int x = 0; x < picture.width && mismatches < 5; ++x) {
            const uint8_t* p = pixelAt(image, x, image.descriptor().height - 1 - y);
            for (int c = 0; c < 3; ++c) {
                // For (128, 64, 32, 129) red is 128 x 2^-7 = 1.0, where getRgba gives 1.00390625.
                // The bytes are therefore decoded here.
                const float ours = p[3] == 0 ? 0.0f : std::ldexp(float(p[c]), int(p[3]) - 136);
                const float theirs = picture.rgb[(size_t(y) * picture.width + x) * 3 + c];
                if (ours != theirs) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << ours << " against " << theirs;
                    ++mismatches;
                }
            }
        }
    }
}

TEST(HdrReader, AgreesWithOpenImageIOOnItsFiles) {
    const Ostrel::Test::TempFolder folder;
    struct Case {
        const char* what;
        int width, height;
        bool throughOiiotool;
    };
    // The widths lie on both sides of the range that is run-length encoded, 8 to 32767: 96 and 64
    // inside, 5 below and 32800 above.
    const Case cases[] = {
        {"run-length encoded", 96, 20, false},
        {"oiiotool noise, run-length encoded", 64, 16, true},
        {"flat below 8 wide", 5, 7, false},
        {"oiiotool flat above 32767 wide", 32800, 2, true},
    };
    int seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = folder / "written.hdr";
        std::string output;
        const std::string size = std::to_string(c.width) + " " + std::to_string(c.height);
        if (c.throughOiiotool)
            ASSERT_EQ(Ostrel::Test::runCommand("oiiotool --pattern noise:type=uniform:min=0:max=50:seed=" + std::to_string(seed) + " " +
                                                   std::to_string(c.width) + "x" + std::to_string(c.height) + " 3 -o " +
                                                   Ostrel::Test::quoted(file) + " 2>&1",
                                               &output),
                      0)
                << output;
        else
            ASSERT_EQ(Ostrel::Test::runPeer("hdrpeer.py", "write " + Ostrel::Test::quoted(file) + " " + size + " " + std::to_string(seed), &output), 0)
                << output;
        ++seed;
        const std::vector<uint8_t> bytes = Ostrel::Test::fileBytes(file);
        // the first scanline starts right after the resolution line
        const std::string text(bytes.begin(), bytes.end());
        // The offset skips 3 bytes for "+X ", the digits and 1 for the line break, which is 6
        // bytes for a width of 96.
        const size_t data = text.find("+X " + std::to_string(c.width) + "\n") + 4 + std::to_string(c.width).size();
        ASSERT_LT(data + 1, bytes.size());
        // A scanline starting 2, 2 is run-length encoded. Without this check a case could pass
        // although the file never used the encoding it is there for.
        const bool runLength = bytes[data] == 2 && bytes[data + 1] == 2;
        EXPECT_EQ(runLength, c.width >= 8 && c.width <= 32767) << "the writer's choice of encoding";
        const Image image = decode(bytes);
        expectSamePixels(image, oiioRead(file, folder.path()));
    }
}

// Our own files in every orientation on which OpenImageIO's "Orientation" agrees with the placement
// rule (it reports +X +Y and -X -Y the other way round: those are checked by construction above),
// flat and run-length encoded (it reads the old encoding as flat pixels).
TEST(HdrReader, AgreesWithOpenImageIOOnOurFiles) {
    const Ostrel::Test::TempFolder folder;
    std::mt19937 random(7);
    for (const Orientation& o : kOrientations) {
        // Equal flips mean +X +Y and -X -Y, so six of the eight forms remain, each in two
        // encodings.
        if (o.columnMajor && o.flipRows == o.flipColumns)
            continue;
        for (const Encoding encoding : {FLAT, NEW_RLE}) {
            // Either size can be the scanline length, so both are at least 8 for the new encoding.
            const int width = 23, height = 12;
            const std::string resolution = resolutionLine(o, width, height);
            SCOPED_TRACE(resolution + ", " + kEncodingNames[encoding]);
            Bytes file = header(resolution);
            append(file, encoded(randomScanlines(random, o.columnMajor ? width : height, o.columnMajor ? height : width), encoding));
            Ostrel::Test::writeFileBytes(folder / "ours.hdr", file);
            expectSamePixels(decode(file), oiioRead(folder / "ours.hdr", folder.path()));
        }
    }
}

} // namespace
} // namespace Ostrel
