// saveImage: every writable format with each save pixel format it accepts, checked by
// python3-openimageio (channels, data type, pixels within the format's quantisation), by idiff
// against oiiotool's own conversion of the pattern, and by our reader; the refusals and failed
// writes.

#include "ostrellib/common/exception.h"
#include "ostrellib/image/image.h"
#include "ostrellib/image/imageio.h"
#include "ostrellib/io/path.h"

#include "tests/ostrellib/image/imagepeers.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace Ostrel {
namespace {

using Ostrel::Test::quoted;
using Ostrel::Test::runCommand;
using Ostrel::Test::runPeer;
using Ostrel::Test::TempFolder;

Io::Path P(const std::string& text) { return Io::Path(String::fromUtf8(text.c_str())); }
// The copy into std::string is made within the return statement, while the temporary from toUtf8()
// still exists.
std::string utf8(const String& text) { return text.toUtf8().get(); }

// Debian's JPEG 2000 writer leaves a broken 77-byte file when a side is below 32 pixels.
constexpr int kWidth = 37;
// The two sides differ, so swapped rows and columns cannot go unnoticed.
constexpr int kHeight = 33;

// The pattern as gamma-2.2 colours in 0..1 (row 0 the top row), with an alpha ramp.
BitmapImpl<Rgb, 0> pattern() {
    // Red depends only on x, green only on y and blue on both, so a flipped or transposed picture
    // shows up as wrong values. Each channel is a whole number over 255, which 8-bit files can
    // hold without loss. The products wrap at 256: at x = 14 red is 266 % 256 = 10, so 10 / 255.
    // Alpha wraps as well, at x = 13, and is 0 in column 0.
    BitmapImpl<Rgb, 0> bitmap(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            bitmap(x, y) = Rgb(float((x * 19) % 256) / 255.0f, float((y * 37) % 256) / 255.0f,
                               float(((x + y) * 11 + 3) % 256) / 255.0f, float(x * 20 % 256) / 255.0f);
    return bitmap;
}

// What the Python peer read from a file. pixels is interleaved, top row first, so channel k of (x,
// y) is at (y * width + x) * channels + k.
struct Written {
    int channels = 0;
    std::string type;
    std::vector<float> pixels;
};

// The script prints the channel count and the data type, and writes the pixels as raw 32-bit
// floats to the second path. A failing script is only recorded here, as a function with a return
// value cannot use ASSERT; callers that index pixels must check its size first.
Written inspect(const std::string& file) {
    TempFolder folder;
    std::string output;
    Written written;
    EXPECT_EQ(runPeer("oiiospec.py", quoted(file) + " " + quoted(folder / "p.raw"), &output), 0) << output;
    std::istringstream words(output);
    words >> written.channels >> written.type;
    const std::vector<uint8_t> raw = Ostrel::Test::fileBytes(folder / "p.raw");
    written.pixels.resize(raw.size() / 4);
    std::memcpy(written.pixels.data(), raw.data(), raw.size());
    return written;
}

// type serves twice: it is compared with what the peer reports, and it is passed to oiiotool as
// the data type of the reference file. For JPEG, tolerance limits the mean error of the whole file
// instead of each value.
struct Case {
    ImageFormat format;
    const char* extension;
    ImageSavePixelFormat pixelFormat;
    const char* type;   // what the file then holds
    int channels;       // with alpha asked for
    float tolerance;    // of the stored values
};

TEST(SaveImage, EveryWritableFormatAndPixelFormat) {
    using F = ImageSavePixelFormat;
    // 0.5 / 255 is half an 8-bit step, so those files must hold the nearest value. For HDR the
    // three channels share one exponent; with colours up to 1 a step is at most 1/128, and 1/64
    // allows two of them.
    const Case cases[] = {
        {ImageFormat::BMP, "bmp", F::DEFAULT, "uint8", 4, 0.5f / 255},
        {ImageFormat::BMP, "bmp", F::UINT8_RGB, "uint8", 4, 0.5f / 255},
        {ImageFormat::EXR, "exr", F::DEFAULT, "float", 4, 1e-6f},
        {ImageFormat::EXR, "exr", F::FLT16_LINEAR_RGB, "half", 4, 2e-3f},
        {ImageFormat::EXR, "exr", F::FLT32_LINEAR_RGB, "float", 4, 1e-6f},
        {ImageFormat::HDR, "hdr", F::DEFAULT, "float", 3, 1.0f / 64},
        {ImageFormat::HDR, "hdr", F::FLT32_LINEAR_RGB, "float", 3, 1.0f / 64},
        {ImageFormat::IFF, "iff", F::DEFAULT, "uint8", 4, 0.5f / 255},
        {ImageFormat::IFF, "iff", F::UINT8_RGB, "uint8", 4, 0.5f / 255},
        {ImageFormat::IFF, "iff", F::UINT16_RGB, "uint16", 4, 1e-4f},
        {ImageFormat::JPG, "jpg", F::DEFAULT, "uint8", 3, 0.1f},
        {ImageFormat::JPG, "jpg", F::UINT8_RGB, "uint8", 3, 0.1f},
        {ImageFormat::JP2, "jp2", F::DEFAULT, "uint8", 4, 0.5f / 255},
        {ImageFormat::JP2, "jp2", F::UINT8_RGB, "uint8", 4, 0.5f / 255},
        {ImageFormat::JP2, "jp2", F::UINT16_RGB, "uint16", 4, 1e-4f},
        {ImageFormat::PNG, "png", F::DEFAULT, "uint8", 4, 0.5f / 255},
        {ImageFormat::PNG, "png", F::UINT8_RGB, "uint8", 4, 0.5f / 255},
        {ImageFormat::PNG, "png", F::UINT16_RGB, "uint16", 4, 1e-4f},
        {ImageFormat::RLA, "rla", F::DEFAULT, "uint16", 4, 1e-4f},
        {ImageFormat::RLA, "rla", F::UINT8_RGB, "uint8", 4, 0.5f / 255},
        {ImageFormat::RLA, "rla", F::UINT16_RGB, "uint16", 4, 1e-4f},
        {ImageFormat::RLA, "rla", F::FLT32_LINEAR_RGB, "float", 4, 1e-6f},
        {ImageFormat::SGI, "sgi", F::DEFAULT, "uint8", 4, 0.5f / 255},
        {ImageFormat::SGI, "sgi", F::UINT8_RGB, "uint8", 4, 0.5f / 255},
        {ImageFormat::SGI, "sgi", F::UINT16_RGB, "uint16", 4, 1e-4f},
        {ImageFormat::TGA, "tga", F::DEFAULT, "uint8", 4, 0.5f / 255},
        {ImageFormat::TGA, "tga", F::UINT8_RGB, "uint8", 4, 0.5f / 255},
        {ImageFormat::TIFF, "tif", F::DEFAULT, "uint16", 4, 1e-4f},
        {ImageFormat::TIFF, "tif", F::UINT8_RGB, "uint8", 4, 0.5f / 255},
        {ImageFormat::TIFF, "tif", F::UINT16_RGB, "uint16", 4, 1e-4f},
        {ImageFormat::TIFF, "tif", F::FLT32_LINEAR_RGB, "float", 4, 1e-6f},
    };
    // every writable row with every save format of its mask and 0 appears above
    int expected = 0;
    // One row for DEFAULT plus one for each bit in the mask: a format with two save formats needs
    // three rows. Adding a writable format or a mask bit makes the count below fail until its rows
    // are added to the table.
    for (const ImageFormatDescriptor& d : getSupportedImageFormats())
        if (d.features.has(WRITABLE))
            expected += 1 + std::popcount(d.saveFormats);
    EXPECT_EQ(int(std::size(cases)), expected);

    TempFolder folder;
    const BitmapImpl<Rgb, 0> colours = pattern();
    const std::string source = folder / "pattern.png";
    {
        // The second argument makes the iterator offer alpha. A fourth channel needs this as well
        // as the alpha flag in the settings.
        BitmapImplIterator<Rgb, 0> pixels(colours, true);
        // With no format given, the file extension decides. This 8-bit PNG holds the pattern
        // exactly and is the source from which oiiotool makes each reference.
        saveImage(P(source), pixels, false, {}, ImageSaveSettings{ImageSavePixelFormat::DEFAULT, true});
    }
    for (const Case& c : cases) {
        // The extension alone would not do: several rows share one, and their files would
        // overwrite each other.
        const std::string name = std::string(c.extension) + "-" + std::to_string(int(c.pixelFormat));
        SCOPED_TRACE(name);
        const bool floatFile = std::string(c.type) == "half" || std::string(c.type) == "float";
        for (const bool linear : {false, true}) {
            // gamma-encoded colours, or the same colours made linear first
            BitmapImpl<Rgb, 0> input = colours;
            // Alpha is left out of the power, as it is linear in both forms. input is a copy, so
            // colours stays the yardstick for both passes.
            if (linear)
                for (Rgb& p : input.pixels)
                    p = Rgb(std::pow(p.r, 2.2f), std::pow(p.g, 2.2f), std::pow(p.b, 2.2f), p.a);
            const std::string file = folder / (name + (linear ? "-linear." : ".") + c.extension);
            BitmapImplIterator<Rgb, 0> pixels(input, true);
            // A named variable, so that it can be looked at after the call: saveImage must leave
            // the optional it was given empty.
            Optional<ImageFormat> format(c.format);
            saveImage(P(file), pixels, linear, std::move(format), ImageSaveSettings{c.pixelFormat, true});
            EXPECT_FALSE(format.hasValue());

            const Written written = inspect(file);
            EXPECT_EQ(written.channels, c.channels);
            EXPECT_EQ(written.type, c.type);
            // ASSERT, because the loops below index up to this size; with four channels it is 37 *
            // 33 * 4 = 4884 floats.
            ASSERT_EQ(written.pixels.size(), size_t(kWidth * kHeight * c.channels));
            // JPEG loses detail: its mean error counts
            const bool lossy = c.format == ImageFormat::JPG;
            double errorSum = 0.0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const Rgb v = colours(x, y);
                    for (int k = 0; k < c.channels; ++k) {
                        // floats hold linear values, integers the 2.2 encoding; alpha as given
                        float want = v[k];
                        // For example, red at x = 1 is 19 / 255 = 0.0745. An integer file holds
                        // that value, a float file 0.0745^2.2, about 0.0033.
                        if (floatFile && k < 3)
                            want = std::pow(want, 2.2f);
                        // Float errors grow with the value, so the tolerance scales above 1.
                        // Linear input to an integer file goes through 2.2 and back before it is
                        // rounded, which is allowed one more 8-bit step: 1.5 / 255 in all for an
                        // 8-bit file.
                        const float tolerance = c.tolerance * (floatFile && k < 3 ? std::max(1.0f, want) : 1.0f) +
                                                (linear && !floatFile ? 1.0f / 255 : 0.0f);
                        const float got = written.pixels[size_t((y * kWidth + x) * c.channels + k)];
                        errorSum += std::abs(got - want);
                        if (!lossy) {
                            ASSERT_NEAR(got, want, tolerance) << x << "," << y << " channel " << k
                                                              << (linear ? " from linear" : "");
                        }
                    }
                }
            }
            // Single pixels may be far off after JPEG compression, so only the average over all
            // pixels and channels is held to the limit.
            if (lossy) {
                EXPECT_LT(errorSum / double(written.pixels.size()), c.tolerance) << "mean error";
            }
        }
        // our reader finds the gamma that was written (Radiance HDR has its own reader)
        if (c.format != ImageFormat::HDR) {
            // This name belongs to the file saved in the first pass, from gamma-encoded colours.
            // Float files must still come back with gamma 1, since saving turned the colours
            // linear.
            const Image back(P(folder / (name + "." + c.extension)), {});
            EXPECT_FLOAT_EQ(back.descriptor().gamma, floatFile ? 1.0f : 2.2f);
        }
        // idiff accepts it against oiiotool's conversion of the same pattern
        const std::string reference = folder / (name + "-reference." + c.extension);
        // Without the UnassociatedAlpha hint oiiotool would multiply colours by alpha on reading,
        // and column 0, with alpha 0, would turn black. --powc makes the colours linear for float
        // files and leaves alpha alone with its exponent of 1.
        ASSERT_EQ(runCommand("oiiotool -iconfig oiio:UnassociatedAlpha 1 " + quoted(source) +
                             (c.channels == 3 ? " --ch R,G,B" : "") + (floatFile ? " --powc 2.2,2.2,2.2,1" : "") +
                             " -d " + c.type + " -o " + quoted(reference) + " 2>&1"),
                  0);
        std::string output;
        const int status = runCommand("idiff -q -a -fail " + std::string(c.format == ImageFormat::JPG ? "0.5" : "0.01") +
                                          " " + quoted(folder / (name + "." + c.extension)) + " " + quoted(reference) + " 2>&1",
                                      &output);
        // idiff returns 0 for a match and 1 for differences that only reach its warning level;
        // higher codes mean the fail threshold was passed or the files could not be compared.
        EXPECT_TRUE(status == 0 || status == 1) << "idiff " << status << ": " << output;
    }
}

TEST(SaveImage, RefusalsWithTheirTexts) {
    TempFolder folder;
    const BitmapImpl<Rgb, 0> colours = pattern();
    BitmapImplIterator<Rgb, 0> pixels(colours, true);
    struct Row {
        const char* file;
        ImageSavePixelFormat pixelFormat;
        const char* message;
    };
    // The messages carry the format's own name, not the extension: exr gives 'openexr' and tga
    // gives 'targa'. The value 3 has no name of its own and prints as [ERROR]. The last row has no
    // fixed text because its message contains the path of the temporary folder.
    const Row rows[] = {
        {"x.png", ImageSavePixelFormat::FLT32_LINEAR_RGB,
         "Saving to image format 'png' with pixel format FLT32_LINEAR_RGB is not supported"},
        {"x.gif", ImageSavePixelFormat::DEFAULT, "Saving to image format 'gif' is not supported"},
        {"x.exr", ImageSavePixelFormat::UINT8_RGB, "Saving to image format 'openexr' with pixel format UINT8_RGB is not supported"},
        {"x.tga", ImageSavePixelFormat(3), "Saving to image format 'targa' with pixel format [ERROR] is not supported"},
        {"x.oxr", ImageSavePixelFormat::DEFAULT, nullptr},
    };
    for (const Row& row : rows) {
        const Io::Path path = P(folder / row.file);
        try {
            saveImage(path, pixels, false, {}, ImageSaveSettings{row.pixelFormat, true});
            FAIL() << row.file;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()),
                      row.message ? row.message : "Unrecognized image file format for filename \"" + utf8(path.genericStr()) + "\"");
        }
        // A refusal has to come before the target is opened, or an empty file would be left
        // behind.
        EXPECT_FALSE(std::filesystem::exists(folder / row.file)) << row.file;
    }
    // jpg has no alpha: three channels even when alpha is asked for
    saveImage(P(folder / "alpha.jpg"), pixels, false, {}, ImageSaveSettings{ImageSavePixelFormat::DEFAULT, true});
    EXPECT_EQ(inspect(folder / "alpha.jpg").channels, 3);
    // no alpha without the setting, nor from a bitmap without alpha
    saveImage(P(folder / "plain.png"), pixels, false, {}, ImageSaveSettings{});
    EXPECT_EQ(inspect(folder / "plain.png").channels, 3);
    // Without the second argument the iterator offers no alpha, and the setting alone does not add
    // a channel.
    BitmapImplIterator<Rgb, 0> opaque(colours);
    saveImage(P(folder / "opaque.png"), opaque, false, {}, ImageSaveSettings{ImageSavePixelFormat::DEFAULT, true});
    EXPECT_EQ(inspect(folder / "opaque.png").channels, 3);
}

TEST(SaveImage, AlphaIsClampedAndColoursKeepTheirSign) {
    TempFolder folder;
    BitmapImpl<Rgb, 0> bitmap(2, 1);
    // Alpha outside 0..1 is clamped, 1.5 to 1 and -0.5 to 0, while colours keep their range in a
    // float file: 2.0 becomes 2^2.2, about 4.59, and -0.25 becomes about -0.047.
    bitmap(0, 0) = Rgb(-0.25f, 0.5f, 2.0f, 1.5f);
    bitmap(1, 0) = Rgb(0.0f, 1.0f, 0.5f, -0.5f);
    BitmapImplIterator<Rgb, 0> pixels(bitmap, true);
    saveImage(P(folder / "x.exr"), pixels, false, {}, ImageSaveSettings{ImageSavePixelFormat::FLT32_LINEAR_RGB, true});
    const Written written = inspect(folder / "x.exr");
    ASSERT_EQ(written.pixels.size(), 8u);
    EXPECT_FLOAT_EQ(written.pixels[0], -std::pow(0.25f, 2.2f));
    EXPECT_FLOAT_EQ(written.pixels[2], std::pow(2.0f, 2.2f));
    EXPECT_EQ(written.pixels[3], 1.0f);
    // Four channels per pixel put the alphas at indices 3 and 7.
    EXPECT_EQ(written.pixels[7], 0.0f);
}

TEST(SaveImage, FailedWritesAreNotReportedAsSaved) {
    TempFolder folder;
    BitmapImpl<Rgb, 0> big(600, 400);
    // The fixed seed gives the same noise on every run. Noise barely compresses, so the encoded
    // data stays far larger than 512 bytes and the write has to reach the target. Red and green
    // use the upper bits, as the low bits of such a generator repeat quickly.
    uint32_t state = 1;
    for (Rgb& p : big.pixels) {
        state = state * 1103515245u + 12345u;
        p = Rgb(float(state >> 24) / 255.0f, float((state >> 16) & 255) / 255.0f, 0.5f, 1.0f);
    }
    BitmapImplIterator<Rgb, 0> pixels(big);
    // The format is passed explicitly because targets such as /dev/full have no extension to tell
    // it. ADD_FAILURE lets the remaining targets run after one has failed. Only the start of the
    // message is compared, as the cause that follows depends on the target.
    auto expectWriteError = [&](const Io::Path& path, const ImageFormat format) {
        try {
            saveImage(path, pixels, false, Optional<ImageFormat>(format), ImageSaveSettings{});
            ADD_FAILURE() << utf8(path.genericStr()) << " reported as saved";
        } catch (const Exception& e) {
            const std::string prefix = "Error writing image '" + utf8(path.nativeStr()) + "'";
            EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
        }
    };
    // a full disk
    for (const ImageFormat format : {ImageFormat::PNG, ImageFormat::TIFF, ImageFormat::EXR, ImageFormat::SGI,
                                     ImageFormat::RLA, ImageFormat::IFF, ImageFormat::TGA})
        expectWriteError(P("/dev/full"), format);

    // a read-only target, also for root
    const std::string readOnly = folder / "locked.png";
    // Known contents, to show afterwards that the file was neither truncated nor replaced.
    // Permission bits do not stop root from opening a file for writing, so under root the refusal
    // cannot come from the open call alone.
    Ostrel::Test::writeFileBytes(readOnly, {1, 2, 3});
    ::chmod(readOnly.c_str(), 0444);
    for (const ImageFormat format : {ImageFormat::PNG, ImageFormat::RLA})
        expectWriteError(P(readOnly), format);
    EXPECT_EQ(Ostrel::Test::fileBytes(readOnly), std::vector<uint8_t>({1, 2, 3}));

    // a folder and a missing parent
    expectWriteError(P(folder.path()), ImageFormat::PNG);
    // Saving does not create missing parent folders; it reports the error.
    expectWriteError(P(folder / "missing/x.png"), ImageFormat::PNG);

    // over a file size limit: this binary again, in a shell that ignores SIGXFSZ (writes fail with
    // EFBIG) and limits files to 512 bytes; a fresh process, as the library's threads do not
    // survive a fork
    char self[4096] = {};
    // readlink adds no terminator. The zero-filled buffer and the byte held back by sizeof self -
    // 1 supply it.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    for (const char* extension : {"png", "tif", "exr", "tga", "sgi", "iff"}) {
        const std::string file = folder / (std::string("limited.") + extension);
        std::string output;
        // An ignored signal stays ignored across exec, so an oversized write returns an error
        // instead of killing the process. exec also makes the exit status that of the test binary.
        // The filter must match the disabled test's name exactly, so rename the two together.
        const int status = runCommand("trap '' XFSZ; ulimit -f 1; OSTREL_IMAGE_LIMITED_FILE=" + quoted(file) + " exec " +
                                          quoted(self) +
                                          " --gtest_also_run_disabled_tests --gtest_filter=SaveImage.DISABLED_SaveUnderASizeLimit 2>&1",
                                      &output);
        EXPECT_EQ(status, 0) << extension << ":\n" << output;
    }
}

// Run by the test above in a process whose files may not grow past 512 bytes.
TEST(SaveImage, DISABLED_SaveUnderASizeLimit) {
    // Set only by the parent test; when disabled tests are run by hand without it, this stops
    // before anything is saved.
    const char* file = std::getenv("OSTREL_IMAGE_LIMITED_FILE");
    ASSERT_NE(file, nullptr);
    BitmapImpl<Rgb, 0> big(600, 400);
    uint32_t state = 1;
    for (Rgb& p : big.pixels) {
        state = state * 1103515245u + 12345u;
        p = Rgb(float(state >> 24) / 255.0f, float((state >> 16) & 255) / 255.0f, 0.5f, 1.0f);
    }
    BitmapImplIterator<Rgb, 0> pixels(big);
    try {
        // No format is passed, so the extension in the variable selects the writer. A failure here
        // turns into a nonzero exit status, which is how the parent learns of it.
        saveImage(P(file), pixels, false, {}, ImageSaveSettings{});
        FAIL() << "reported as saved";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Error writing image '" + utf8(P(file).nativeStr()) + "'", 0), 0u) << e.what();
    }
}

} // namespace
} // namespace Ostrel
