// Reading images through OpenImageIO: every readable format from fixtures that oiiotool and
// ImageMagick make at test time, compared with OpenImageIO's own read (python3-openimageio), from a
// path, from memory, from a data-pack entry and from a file stream that stands after other bytes.

#include "ostrellib/common/exception.h"
#include "ostrellib/image/image.h"
#include "ostrellib/image/imageio.h"
#include "ostrellib/io/filestream.h"
#include "ostrellib/io/memorystream.h"
#include "ostrellib/io/packfilevfs.h"
#include "ostrellib/io/path.h"

#include "tests/ostrellib/image/imagepeers.h"
#include "tests/support/packtool.h"
#include "tests/support/tempfolder.h"

#include <OpenImageIO/imageio.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

namespace Ostrel {
namespace {

using Test::fileBytes;
using Test::quoted;
using Test::runCommand;
using Test::runPeer;
using Test::TempFolder;

Io::Path P(const std::string& text) { return Io::Path(String::fromUtf8(text.c_str())); }
// Copies the text before the object returned by toUtf8() is destroyed.
std::string utf8(const String& text) { return text.toUtf8().get(); }

// These must match the size that fixtures.py gives its pictures, because expectPattern computes
// offsets from them. A row of 13 RGB pixels takes 39 bytes, which is no multiple of 4, so row
// padding left in by a reader would show.
constexpr int kWidth = 13;
constexpr int kHeight = 7;

// The fixtures, made once for all tests of this file.
class Fixtures {
public:
    // The local static is built on the first call, and C++ guarantees that this happens once even
    // if several threads arrive together. Later calls reuse the same folder and result.
    static Fixtures& get() {
        static Fixtures fixtures;
        return fixtures;
    }
    std::string operator/(const std::string& name) const { return m_folder / name; }
    const std::string& folder() const { return m_folder.path(); }
    bool ready() const { return m_ready; }
    const std::string& log() const { return m_log; }

private:
    // The body runs after all members are initialised, so m_log can already take the script's
    // output and the default of m_ready cannot overwrite the result. A non-zero exit code leaves
    // ready() false, with the output kept for the failure message.
    Fixtures() { m_ready = runPeer("fixtures.py", quoted(m_folder.path()), &m_log) == 0; }
    TempFolder m_folder;
    bool m_ready = false;
    std::string m_log;
};

// This is a macro because ASSERT_TRUE returns from the function it stands in. Inside a helper it
// would leave only the helper, and the test would go on without fixtures.
#define REQUIRE_FIXTURES() ASSERT_TRUE(Fixtures::get().ready()) << Fixtures::get().log()

struct PeerRead {
    int width = 0, height = 0, channels = 0;
    bool floatData = false;
    std::vector<uint8_t> bytes; // top row first
};

// The script writes the raw pixels to a file and prints width, height, channels and data kind.
// runPeer mixes the error output into the same text, so these four words must come first. EXPECT
// is used because ASSERT cannot return from a function with a result; after a failed run the sizes
// stay 0 and expectSameAsPeer reports the mismatch.
PeerRead peerRead(const std::string& file) {
    TempFolder folder;
    const std::string raw = folder / "read.raw";
    std::string output;
    PeerRead read;
    EXPECT_EQ(runPeer("oiioread.py", quoted(file) + " " + quoted(raw), &output), 0) << output;
    std::istringstream words(output);
    std::string kind;
    words >> read.width >> read.height >> read.channels >> kind;
    read.floatData = kind == "float";
    // The bytes must be loaded here, before folder goes out of scope at the end of the function.
    read.bytes = fileBytes(raw);
    return read;
}

// The image's block equals the peer's read with the rows in the opposite order.
void expectSameAsPeer(const Image& image, const PeerRead& peer, const std::string& what) {
    const Image::Descriptor& d = image.descriptor();
    ASSERT_EQ(d.width, peer.width) << what;
    ASSERT_EQ(d.height, peer.height) << what;
    ASSERT_EQ(d.pixelFormatChannelCount(), peer.channels) << what;
    // Rows are taken as tightly packed, and the 64-bit product avoids an int overflow for large
    // images.
    const int64_t row = int64_t(d.width) * d.pixelFormatNumberOfBytes();
    // This has to come before the loop, since memcmp would otherwise read past a shorter peer
    // buffer. It also catches a different sample type: 13 x 7 RGB is 273 bytes with 8-bit samples
    // but 1092 with floats.
    ASSERT_EQ(int64_t(peer.bytes.size()), row * d.height) << what;
    for (int y = 0; y < d.height; ++y) {
        // The image keeps its bottom row first. With a height of 7, file row 0 is compared with
        // stored row 6 and file row 6 with stored row 0.
        const uint8_t* ours = image.data().data + int64_t(d.height - 1 - y) * row;
        // Comparing bytes means that float samples must agree bit for bit, without a tolerance.
        ASSERT_EQ(std::memcmp(ours, peer.bytes.data() + y * row, size_t(row)), 0) << what << ": file row " << y;
    }
}

struct Readable {
    // Serves as the fixture's file name and also as the entry name in the pack.
    const char* file;
    ImageFormat format;
    bool lossless; // the bytes equal the pattern
};

// pattern.exr is marked false because it arrives as FLT32_RGB, while expectPattern accepts 8-bit
// formats only. The index in this array also selects the reference bytes in
// EightThreadsDecodeAtOnce.
const Readable kReadable[] = {
    {"pattern.bmp", ImageFormat::BMP, true},   {"pattern.cin", ImageFormat::CIN, false},
    {"pattern.dds", ImageFormat::DDS, true},   {"pattern.exr", ImageFormat::EXR, false},
    {"pattern.gif", ImageFormat::GIF, true},   {"pattern.ico", ImageFormat::ICO, true},
    {"pattern.iff", ImageFormat::IFF, true},   {"pattern.jpg", ImageFormat::JPG, false},
    {"pattern.jp2", ImageFormat::JP2, false},  {"pattern.png", ImageFormat::PNG, true},
    {"pattern.psd", ImageFormat::PSD, true},   {"pattern.rla", ImageFormat::RLA, true},
    {"pattern.sgi", ImageFormat::SGI, true},   {"pattern.tga", ImageFormat::TGA, true},
    {"pattern.tif", ImageFormat::TIFF, true},
};

// Compares red, green and blue with the raw pattern, which has 3 bytes per pixel and its top row
// first; alpha is skipped. For x = 2, y = 1 the pattern offset is (13 + 2) * 3 = 45. The image
// offset is (5 * 13 + 2) * 3 = 201 for RGB, or 268 with 4 bytes per pixel.
void expectPattern(const Image& image, const std::vector<uint8_t>& pattern, const std::string& what) {
    const Image::Descriptor& d = image.descriptor();
    ASSERT_TRUE(d.pixelFormat == Image::UINT8_RGB || d.pixelFormat == Image::UINT8_RGBA) << what;
    const int bytes = d.pixelFormatNumberOfBytes();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(image.data()[(int64_t(kHeight - 1 - y) * kWidth + x) * bytes + c],
                          pattern[size_t((y * kWidth + x) * 3 + c)])
                    << what << " at " << x << "," << y << " channel " << c;
}

TEST(ImageReading, EveryReadableFormatFromEverySource) {
    REQUIRE_FIXTURES();
    const Fixtures& fx = Fixtures::get();
    const std::vector<uint8_t> pattern = fileBytes(fx / "pattern.rgb");
    TempFolder work;
    const std::string packed = work / "images.pack";
    ASSERT_EQ(Ostrel::Test::packFolder(packed, fx.folder(), "--store-ext none"), 0);
    PackFileVfs pack(P(packed));
    for (const Readable& row : kReadable) {
        SCOPED_TRACE(row.file);
        const std::string file = fx / row.file;
        // One peer read serves as the reference for all five sources below, so they are also
        // compared with each other.
        const PeerRead peer = peerRead(file);

        // The empty option leaves the choice of format to the file name. The streams below are
        // given row.format instead.
        const Image byPath(P(file), {});
        expectSameAsPeer(byPath, peer, "by path");
        EXPECT_TRUE(byPath.descriptor().isValid());
        if (row.lossless)
            expectPattern(byPath, pattern, "lossless");

        const std::vector<uint8_t> bytes = fileBytes(file);
        Io::MemoryInputStream memory(bytes.data(), int64_t(bytes.size()));
        expectSameAsPeer(Image(memory, row.format), peer, "from memory");

        AutoPtr<Io::SeekableBinaryInputStream> entry = pack.openForReading(P(row.file));
        expectSameAsPeer(Image(*entry, row.format), peer, "from the pack");

        // a file stream that stands after other bytes: positions count from where it stood
        const std::string prefixed = work / (std::string("prefixed-") + row.file);
        std::vector<uint8_t> withPrefix = {'j', 'u', 'n', 'k', '!'};
        withPrefix.insert(withPrefix.end(), bytes.begin(), bytes.end());
        Ostrel::Test::writeFileBytes(prefixed, withPrefix);
        Io::FileInputStream stream(P(prefixed));
        uint8_t skipped[5];
        // The stream now stands at 5, and that has to count as the start of the image. A block
        // that the file places at offset 10 must be fetched from stream position 15.
        ASSERT_EQ(stream.read(skipped, 5), 5);
        expectSameAsPeer(Image(stream, row.format), peer, "from a file stream after other bytes");

        // a file stream at its start is decoded by its name
        Io::FileInputStream atStart(P(file));
        expectSameAsPeer(Image(atStart, row.format), peer, "from a file stream at 0");
        // Decoding by name must leave the caller's stream where it was.
        EXPECT_EQ(atStart.tellg(), 0);
    }
}

TEST(ImageReading, ScratchCopiesAreRemoved) {
    REQUIRE_FIXTURES();
    // TEMP and TMP are pointed at a new, empty folder, so a scratch copy left behind can be found
    // by looking into that folder alone.
    Ostrel::Test::ScopedPrefix prefix;
    const std::string tempFolder = prefix.path() + "/temp";
    std::filesystem::create_directories(tempFolder);
    Ostrel::Test::ScopedEnv temp("TEMP", tempFolder);
    Ostrel::Test::ScopedEnv tmp("TMP", tempFolder);
    for (const char* name : {"pattern.cin", "pattern.ico", "pattern.rla", "pattern.sgi"}) {
        const std::vector<uint8_t> bytes = fileBytes(Fixtures::get() / name);
        Io::MemoryInputStream memory(bytes.data(), int64_t(bytes.size()));
        EXPECT_TRUE(makeImage(memory, getImageFormatFromFileName(P(name)))) << name;
        // Twenty bytes are too few for these formats, so decoding fails after the copy was made.
        // The copy has to go on this path as well as after a success.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 20);
        Io::MemoryInputStream damaged(cut.data(), int64_t(cut.size()));
        EXPECT_FALSE(makeImage(damaged, getImageFormatFromFileName(P(name)))) << name;
    }
    // the plug-ins without stream support decoded private copies, which are gone
    EXPECT_TRUE(std::filesystem::is_empty(tempFolder));
}

TEST(ImageReading, ChannelMapAndGamma) {
    REQUIRE_FIXTURES();
    const Fixtures& fx = Fixtures::get();
    struct Row {
        const char* file;
        Image::PixelFormat format;
        float gamma;
    };
    // The pixel format alone does not settle the gamma: rgb16.tif and float.tif both arrive as
    // FLT32_RGB, the first with 2.2 and the second with 1.0. Grey with alpha is widened to RGBA,
    // while plain grey stays a single channel.
    const Row rows[] = {
        {"pattern.png", Image::UINT8_RGB, 2.2f},   {"rgba.png", Image::UINT8_RGBA, 2.2f},
        {"rgba.tif", Image::UINT8_RGBA, 2.2f},     {"rgba.exr", Image::FLT32_RGBA, 1.0f},
        {"photometric.tif", Image::UINT8_RGBA, 2.2f}, {"grey.png", Image::UINT8_GREY, 2.2f},
        {"greyalpha.png", Image::UINT8_RGBA, 2.2f}, {"rgb16.tif", Image::FLT32_RGB, 2.2f},
        {"rec709.png", Image::UINT8_RGB, 2.0f},    {"float.tif", Image::FLT32_RGB, 1.0f},
        {"pattern.exr", Image::FLT32_RGB, 1.0f},
    };
    const std::vector<uint8_t> pattern = fileBytes(fx / "pattern.rgb");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const Image image(P(fx / row.file), {});
        const Image::Descriptor& d = image.descriptor();
        EXPECT_EQ(d.pixelFormat, row.format);
        EXPECT_FLOAT_EQ(d.gamma, row.gamma);
        EXPECT_EQ(d.width, kWidth);
        EXPECT_EQ(d.height, kHeight);
    }
    // alpha kept: the fixtures' alpha is x * 20
    for (const char* file : {"rgba.png", "rgba.tif", "rgba.exr", "photometric.tif", "greyalpha.png"}) {
        const Image image(P(fx / file), {});
        // Alpha depends on x alone, so one row is enough. The last column, x = 12, gives 240 /
        // 255, about 0.94, and at this width the modulo does not change a value.
        for (int x = 0; x < kWidth; ++x)
            EXPECT_NEAR(image.getRgba(x, 2).a, float(x * 20 % 256) / 255.0f, 1e-6) << file << " x " << x;
    }
    // grey plus alpha: the grey in red, green and blue
    const Image greyAlpha(P(fx / "greyalpha.png"), {});
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = greyAlpha.data().data + (int64_t(kHeight - 1 - y) * kWidth + x) * 4;
            // The + 1 picks the pattern's green sample, which is the value the grey fixture is
            // expected to hold.
            const uint8_t grey = pattern[size_t((y * kWidth + x) * 3 + 1)];
            ASSERT_EQ(p[0], grey);
            ASSERT_EQ(p[1], grey);
            ASSERT_EQ(p[2], grey);
            ASSERT_EQ(p[3], uint8_t(x * 20 % 256));
        }
    }
    // 16 bits arrive as floats
    const Image sixteen(P(fx / "rgb16.tif"), {});
    float top;
    // Reads the red sample of x = 3 in the top file row, which is the last stored row. A pixel
    // takes 3 floats, or 12 bytes, so the offset is 6 * 13 * 12 + 36 = 972. memcpy avoids reading
    // a float through a byte pointer.
    std::memcpy(&top, sixteen.data().data + int64_t(kHeight - 1) * kWidth * 12 + 3 * 12, 4);
    EXPECT_NEAR(top, pattern[3 * 3] / 255.0f, 1e-6);

    try {
        Image(P(fx / "xyz.exr"), {});
        FAIL() << "X, Y, Z read";
    } catch (const Exception& e) {
        // A refused channel layout has its own text, without the "Error reading image" prefix.
        // DamagedFilesGiveErrors accepts both forms for that reason.
        EXPECT_STREQ(e.what(), "Unsupported channel format: X (half), Y (half), Z (half)");
    }
}

// The option passed with std::move must be empty afterwards. That is a rule of these functions and
// not of moving in general: a std::optional that was moved from still counts as holding a value.
TEST(ImageReading, FormatOptionIsConsumed) {
    REQUIRE_FIXTURES();
    Optional<ImageFormat> format(ImageFormat::PNG);
    const Image image(P(Fixtures::get() / "pattern.png"), std::move(format));
    EXPECT_FALSE(format.hasValue());
    // The file does not exist, so this covers the failing path: the option is emptied even though
    // no image is read.
    Optional<ImageFormat> wrong(ImageFormat::TGA);
    EXPECT_FALSE(makeImage(P(Fixtures::get() / "missing.png"), std::move(wrong)));
    EXPECT_FALSE(wrong.hasValue());
    BitmapImpl<Rgb, 1> colours;
    Optional<ImageFormat> given(ImageFormat::PNG);
    loadImage(P(Fixtures::get() / "pattern.png"), colours, nullptr, std::move(given));
    EXPECT_FALSE(given.hasValue());
}

TEST(ImageReading, PathsAndFailedOpens) {
    REQUIRE_FIXTURES();
    Ostrel::Test::ScopedPrefix prefix;
    const std::string folder = prefix.driveC() + "/Pictures";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(Fixtures::get() / "pattern.png", folder + "/Shot.PNG");
    std::filesystem::copy_file(Fixtures::get() / "pattern.sgi", folder + "/Shot.SGI");
    // The file on disk is Shot.PNG in Pictures, so both the folder and the name must be found
    // regardless of case.
    EXPECT_TRUE(makeImage(P("c:/PICTURES/shot.png"), {})) << "drive form in another case";
    EXPECT_TRUE(makeImage(P("C:\\pictures\\SHOT.sgi"), {})) << "a plug-in that takes only names";

    TempFolder temp;
    const std::string pipe = temp / "x.png";
    // Opening a pipe for reading normally waits for a writer. makeImage has to report an ordinary
    // error for it and must not hang.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // holding both ends open, so that nothing could wait on the pipe even if it were opened
    const int holder = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    for (const char* name : {"x.png", "x.sgi"}) {
        const std::string target = temp / name;
        // x.png was already created above, and a second mkfifo on the same path would fail, so
        // only x.sgi is made here.
        if (std::string(name) == "x.sgi") {
            ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
        }
        const int other = ::open(target.c_str(), O_RDWR | O_NONBLOCK);
        const Expected<Image, String> piped = makeImage(P(target), {});
        ASSERT_FALSE(piped) << name;
        EXPECT_EQ(utf8(piped.error()).rfind("Error reading image '" + utf8(P(target).nativeStr()) + "' -- ", 0), 0u)
            << utf8(piped.error());
        ::close(other);
    }
    ::close(holder);

    const Io::Path missing = P(temp / "missing.tif");
    const Expected<Image, String> absent = makeImage(missing, {});
    ASSERT_FALSE(absent);
    EXPECT_EQ(utf8(absent.error()).rfind("Error reading image '" + utf8(missing.nativeStr()) + "' -- ", 0), 0u)
        << utf8(absent.error());
    // The message must be longer than its prefix, which means that a reason follows the two
    // dashes.
    EXPECT_GT(utf8(absent.error()).size(), ("Error reading image '" + utf8(missing.nativeStr()) + "' -- ").size());

    // No file x.webp was created, yet the message is about the name: the format is settled before
    // anything is opened.
    const Expected<Image, String> unknown = makeImage(P(temp / "x.webp"), {});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(utf8(unknown.error()), "Unrecognized image file format for filename \"" + temp.path() + "/x.webp\"");

    // not an image of the given format
    const std::string text = temp / "text.png";
    Ostrel::Test::writeFileBytes(text, std::vector<uint8_t>(100, 'a'));
    const Expected<Image, String> notPng = makeImage(P(text), {});
    ASSERT_FALSE(notPng);
    EXPECT_EQ(utf8(notPng.error()).rfind("Error reading image '" + utf8(P(text).nativeStr()) + "'", 0), 0u);
    const std::vector<uint8_t> bytes(100, 'a');
    Io::MemoryInputStream memory(bytes.data(), 100);
    const Expected<Image, String> notTiff = makeImage(memory, ImageFormat::TIFF);
    ASSERT_FALSE(notTiff);
    // A memory stream has no path, so the text goes straight from "image" to the dashes.
    EXPECT_EQ(utf8(notTiff.error()).rfind("Error reading image -- ", 0), 0u) << utf8(notTiff.error());
}

// Every readable fixture cut short or with bytes flipped fails with the reading text (or, for a
// flip that the format cannot notice, still decodes); none crashes.
TEST(ImageReading, DamagedFilesGiveErrors) {
    REQUIRE_FIXTURES();
    // flipped header bytes ask for blocks of gigabytes, which the library's limit refuses
    int oldLimit = 0;
    // The limit is a global setting of the library, so its old value is kept for the tests that
    // run later.
    ASSERT_TRUE(OIIO::getattribute("limits:imagesize_MB", oldLimit));
    OIIO::attribute("limits:imagesize_MB", 64);
    // The destructor puts the limit back even when an ASSERT leaves the test early.
    struct Restore {
        int value;
        ~Restore() { OIIO::attribute("limits:imagesize_MB", value); }
    } restore{oldLimit};
    for (const Readable& row : kReadable) {
        SCOPED_TRACE(row.file);
        const std::vector<uint8_t> bytes = fileBytes(Fixtures::get() / row.file);
        // Each of these lengths must give an error, the empty input included. A third of the file
        // often keeps the header intact, so the failure can also come while pixels are being read.
        for (const size_t length : {size_t(0), size_t(1), size_t(10), size_t(30), bytes.size() / 3}) {
            Io::MemoryInputStream cut(bytes.data(), int64_t(length));
            const Expected<Image, String> result = makeImage(cut, row.format);
            ASSERT_FALSE(result) << "cut at " << length;
            EXPECT_EQ(utf8(result.error()).rfind("Error reading image", 0), 0u) << length << ": " << utf8(result.error());
        }
        // Debian's IFF plug-in writes past its buffer on damaged run-length data (an overflow in
        // its RLE decoder that no check before it can see), so only cut IFF files are tried.
        if (row.format == ImageFormat::IFF)
            continue;
        // The fixed start value makes every run flip the same bits, so a failing trial can be
        // repeated.
        uint32_t state = 12345;
        for (int trial = 0; trial < 40; ++trial) {
            std::vector<uint8_t> flipped = bytes;
            for (int k = 0; k < 4; ++k) {
                state = state * 1103515245u + 12345u;
                // Bits 4 to 6 of the state choose the bit and the bits from 8 upwards choose the
                // byte. The first state is 3554416254, which flips bit 7 of byte 13884438 modulo
                // the file size. Unsigned arithmetic lets the multiplication wrap without
                // undefined behaviour.
                flipped[(state >> 8) % flipped.size()] ^= uint8_t(1u << ((state >> 4) % 8));
            }
            Io::MemoryInputStream damaged(flipped.data(), int64_t(flipped.size()));
            const Expected<Image, String> result = makeImage(damaged, row.format);
            // Either outcome is allowed after a flip, but an image that does come back must have a
            // valid descriptor.
            if (result) {
                EXPECT_TRUE(result->descriptor().isValid());
            } else {
                EXPECT_TRUE(utf8(result.error()).rfind("Error reading image", 0) == 0 ||
                            utf8(result.error()).rfind("Unsupported channel format: ", 0) == 0)
                    << utf8(result.error());
            }
        }
    }
}

// A stream whose reads throw after a number of bytes.
class FailingStream : public Io::SeekableBinaryInputStream {
public:
    // failAt is a position in the stream and not a count of calls, so seeking back and reading the
    // early bytes again still works.
    FailingStream(std::vector<uint8_t> bytes, int64_t failAt) : m_bytes(std::move(bytes)), m_failAt(failAt) {}
    int64_t tellg() const override { return m_position; }
    void seekgImpl(int64_t offset, Io::SeekOrigin origin) override {
        // An offset from the end is added to the size, so -4 on 100 bytes gives 96. The position
        // is not clamped.
        m_position = origin == Io::FROM_END ? int64_t(m_bytes.size()) + offset
                                            : origin == Io::FROM_CURRENT ? m_position + offset : offset;
    }

protected:
    int64_t readImpl(void* buffer, int64_t count) override {
        // Throws before copying anything if the requested range passes the limit. With failAt 40
        // and position 32, a request for 16 bytes throws although 8 are left before the limit.
        if (m_position + count > m_failAt)
            throw Exception(String(u"entry cut short"));
        const int64_t n = std::min<int64_t>(count, int64_t(m_bytes.size()) - m_position);
        std::memcpy(buffer, m_bytes.data() + m_position, size_t(n));
        m_position += n;
        return n;
    }
    // True as soon as the position reaches the end, whereas a standard stream reports it only
    // after a read has tried to go further.
    bool eofImpl() const override { return m_position >= int64_t(m_bytes.size()); }

private:
    std::vector<uint8_t> m_bytes;
    int64_t m_failAt;
    int64_t m_position = 0;
};

TEST(ImageReading, StreamErrorsReachTheMessage) {
    REQUIRE_FIXTURES();
    for (const Readable& row : kReadable) {
        if (row.format == ImageFormat::CIN || row.format == ImageFormat::ICO || row.format == ImageFormat::RLA ||
            row.format == ImageFormat::SGI)
            continue; // copied to a file first: the copy fails instead
        const std::vector<uint8_t> bytes = fileBytes(Fixtures::get() / row.file);
        // Half the size lets the header through for a typical file and still stops the decoder
        // before it has all the data.
        FailingStream stream(bytes, int64_t(bytes.size()) / 2);
        const Expected<Image, String> result = makeImage(stream, row.format);
        ASSERT_FALSE(result) << row.file;
        EXPECT_EQ(utf8(result.error()).rfind("Error reading image", 0), 0u) << row.file << ": " << utf8(result.error());
        // The exception is thrown inside a read that the image library asked for, so its text has
        // to be carried through the library into the final message.
        EXPECT_NE(utf8(result.error()).find("entry cut short"), std::string::npos) << row.file << ": " << utf8(result.error());
    }
    const std::vector<uint8_t> bytes = fileBytes(Fixtures::get() / "pattern.sgi");
    // Here the stream fails while it is being copied to a file, before the plug-in runs. The
    // stream's own text must still reach the caller.
    FailingStream stream(bytes, 40);
    const Expected<Image, String> copied = makeImage(stream, ImageFormat::SGI);
    ASSERT_FALSE(copied);
    EXPECT_NE(utf8(copied.error()).find("entry cut short"), std::string::npos) << utf8(copied.error());
}

TEST(ImageReading, BlocksBeyondTheLibraryLimitAreRefusedBeforeAllocating) {
    REQUIRE_FIXTURES();
    // a 2000 x 1000 RGBA float image needs 30.5 MB; with a limit of 16 MB it is refused
    TempFolder temp;
    const std::string big = temp / "big.exr";
    ASSERT_EQ(runCommand("oiiotool --create 2000x1000 4 -d float -o " + quoted(big)), 0);
    int old = 0;
    ASSERT_TRUE(OIIO::getattribute("limits:imagesize_MB", old));
    OIIO::attribute("limits:imagesize_MB", 16);
    const Expected<Image, String> refused = makeImage(P(big), {});
    // Restored before the first ASSERT on the result, so a failure there cannot leave the low
    // limit in place.
    OIIO::attribute("limits:imagesize_MB", old);
    ASSERT_FALSE(refused);
    EXPECT_EQ(utf8(refused.error()).rfind("Error reading image", 0), 0u) << utf8(refused.error());
    // Naming the limit shows that the size was the cause. The second read below, under the old
    // limit, shows that the file itself is good.
    EXPECT_NE(utf8(refused.error()).find("limits:imagesize_MB"), std::string::npos) << utf8(refused.error());
    EXPECT_TRUE(makeImage(P(big), {}));

    // a header that claims 100000 x 100000 pixels in a few bytes
    std::vector<uint8_t> bmp(54, 0);
    // Copies the value in the machine's byte order, which fits the BMP header on a little-endian
    // machine.
    auto put32 = [&bmp](size_t at, uint32_t v) { std::memcpy(&bmp[at], &v, 4); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, 100000);
    // With 32 bits per pixel the claimed block would be 100000 * 100000 * 4 = 40,000,000,000
    // bytes, more than 32-bit arithmetic can hold. The 54 bytes are header only, with no pixel
    // data behind them.
    put32(22, 100000);
    bmp[26] = 1;
    bmp[28] = 32;
    Io::MemoryInputStream header(bmp.data(), int64_t(bmp.size()));
    const Expected<Image, String> huge = makeImage(header, ImageFormat::BMP);
    ASSERT_FALSE(huge);
    EXPECT_EQ(utf8(huge.error()).rfind("Error reading image", 0), 0u) << utf8(huge.error());
}

TEST(ImageReading, EightThreadsDecodeAtOnce) {
    REQUIRE_FIXTURES();
    // Our eight threads and nobody else's: OpenImageIO's own worker pool (uninstrumented, so
    // ThreadSanitizer cannot see its locks) stays out of this test.
    int oldThreads = 0;
    OIIO::getattribute("threads", oldThreads);
    OIIO::attribute("threads", 1);
    // Puts the library's thread count back on every way out of the test.
    struct Restore {
        int value;
        ~Restore() { OIIO::attribute("threads", value); }
    } restore{oldThreads};
    // Holds one entry per row of kReadable in the same order, decoded before any thread starts.
    std::vector<std::vector<uint8_t>> expected;
    for (const Readable& row : kReadable)
        expected.push_back([&] {
            const Image image(P(Fixtures::get() / row.file), {});
            return std::vector<uint8_t>(image.data().begin(), image.data().end());
        }());
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run. The other
        // names are captured by reference, which holds because all threads are joined before those
        // variables go away.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (size_t i = 0; i < std::size(kReadable); ++i) {
                    // Each thread starts at a different row, so different plug-ins tend to run at
                    // the same time: thread 3 begins with pattern.exr. Over three rounds each
                    // thread still covers every row three times.
                    const Readable& row = kReadable[(i + size_t(t)) % std::size(kReadable)];
                    const size_t index = size_t(&row - kReadable);
                    const std::vector<uint8_t> bytes = fileBytes(Fixtures::get() / row.file);
                    Io::MemoryInputStream memory(bytes.data(), int64_t(bytes.size()));
                    // Odd threads decode from memory and even ones from the path, so both routes
                    // run side by side.
                    const Expected<Image, String> image =
                        t % 2 ? makeImage(memory, row.format) : makeImage(P(Fixtures::get() / row.file), {});
                    // The test for failure comes first, so the image is not accessed when there is
                    // none. A failed read counts as a mismatch.
                    if (!image || std::vector<uint8_t>(image->data().begin(), image->data().end()) != expected[index])
                        ++mismatches;
                }
            }
        });
    }
    // Joining has to come before the counter is read and before the captured variables and the
    // thread setting are torn down.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
} // namespace Ostrel
