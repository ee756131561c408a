// Decoding a 4096 x 2048 Radiance HDR file held in memory: our reader into its RGBE block against
// OpenImageIO's own HDR reader reading the same bytes into floats through a memory proxy. Two files:
// OpenImageIO's writer's (the newer run-length encoding) and one of flat pixels. Printed at the end:
//   throughput ratio ours / OpenImageIO for each file (target: at least 1.5)

#include "bench/support/ratioreporter.h"
#include "ostrellib/image/hdrreader.h"
#include "ostrellib/io/memorystream.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Ostrel;

namespace {

constexpr int kWidth = 4096;
constexpr int kHeight = 2048;

// Both files are filled in main before the benchmarks run, and are only read after that.
std::vector<unsigned char> g_rle;
std::vector<unsigned char> g_flat;

// A sky-like picture: smooth gradients with some noise, so runs and literals both occur.
std::vector<float> picture() {
    // A fixed seed gives the same picture, and so the same files, on each run.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> rgb(size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            float* p = &rgb[(size_t(y) * kWidth + x) * 3];
            // Brightness rises down the picture from 0.2 in row 0 to just under 4.2 in the last
            // row; row 1024 has 0.2 + 4 * 0.5 = 2.2.
            const float sky = 0.2f + 4.0f * float(y) / kHeight;
            // Red is noisy in the right half of each 512-pixel band, blue in every second 64-pixel
            // stripe, green nowhere. At x = 300 red has noise (300 >= 256) and blue has none (300
            // / 64 = 4, even); at x = 100 it is the other way round (100 / 64 = 1).
            p[0] = sky * 0.6f + (x % 512 < 256 ? 0.0f : noise(random));
            p[1] = sky * 0.8f;
            p[2] = sky + (x / 64 % 2 ? noise(random) : 0.0f);
        }
    }
    return rgb;
}

// Encodes the picture into a byte vector through OpenImageIO's output proxy, so "memory.hdr" names
// no file on disk. A failure ends the process, since there would be nothing to measure.
std::vector<unsigned char> writeWithOiio(const std::vector<float>& rgb) {
    std::vector<unsigned char> bytes;
    // Declared before the writer so that it is destroyed after it; the writer holds a pointer to
    // the proxy while it is open.
    OIIO::Filesystem::IOVecOutput proxy(bytes);
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create("hdr");
    OIIO::ImageSpec spec(kWidth, kHeight, 3, OIIO::TypeDesc::FLOAT);
    void* pointer = &proxy;
    // A PTR attribute is read from the address given, so this passes the address of a variable
    // that holds the proxy's address, not the proxy's address itself.
    spec.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &pointer);
    if (!out || !out->open("memory.hdr", spec) || !out->write_image(OIIO::TypeDesc::FLOAT, rgb.data()) || !out->close()) {
        std::fprintf(stderr, "OpenImageIO could not write the file: %s\n", OIIO::geterror().c_str());
        std::exit(1);
    }
    return bytes;
}

// Writes four bytes per pixel without run lengths: 4096 * 2048 * 4 = 33,554,432 bytes after the
// header. The empty line ends the header's variables, and "-Y 2048 +X 4096" states rows from top
// to bottom and pixels from left to right, the order in which picture() fills its array.
std::vector<unsigned char> flatFile(const std::vector<float>& rgb) {
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(kHeight) + " +X " +
                               std::to_string(kWidth) + "\n";
    std::vector<unsigned char> bytes(header.begin(), header.end());
    for (size_t i = 0; i < rgb.size(); i += 3) {
        uint8_t pixel[4];
        HdrReader::linearToRgbe(rgb[i], rgb[i + 1], rgb[i + 2], pixel);
        // A row that starts with the bytes 2, 2 announces the newer run-length encoding. Raising
        // the second byte makes 2, 2, b, e into 2, 3, b, e, a change of one step in green, and
        // keeps the row flat.
        if (pixel[0] == 2 && pixel[1] == 2) // not to be taken for a run-length mark
            pixel[1] = 3;
        bytes.insert(bytes.end(), pixel, pixel + 4);
    }
    return bytes;
}

void ours(benchmark::State& state, const std::vector<unsigned char>* file) {
    for (auto _ : state) {
        // Reading uses up the stream, so each pass makes a new one over the same bytes.
        Io::MemoryInputStream stream(file->data(), int64_t(file->size()));
        const Image image = HdrReader::read(stream);
        benchmark::DoNotOptimize(image.data().data);
    }
    // Counts the bytes of the encoded file, not of the decoded pixels, so rates can be compared
    // between the two readers of one file but not between the two files.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file->size()));
}

// The float buffer is allocated once, outside the timed loop, and reused by each pass; the proxy,
// the reader and the parsing of the header are inside it.
void openImageIo(benchmark::State& state, const std::vector<unsigned char>* file) {
    std::vector<float> pixels(size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        // As in the writer, the proxy is declared first so that it outlives the reader that points
        // to it.
        OIIO::Filesystem::IOMemReader proxy(file->data(), file->size());
        std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::create("hdr");
        OIIO::ImageSpec config;
        void* pointer = &proxy;
        config.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &pointer);
        OIIO::ImageSpec spec;
        // Reads subimage 0, mip level 0, channels 0 up to but not including 3. After SkipWithError
        // the loop has to be left by hand, hence the break.
        if (!in || !in->open("memory.hdr", spec, config) ||
            !in->read_image(0, 0, 0, 3, OIIO::TypeDesc::FLOAT, pixels.data())) {
            state.SkipWithError("OpenImageIO could not read the file");
            break;
        }
        in->close();
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file->size()));
}

// Registration happens before main, when the vectors are still empty, so the captures hold their
// addresses and not their contents. The capture names give "ours/rle" and the like, which main
// uses to look up the ratios.
BENCHMARK_CAPTURE(ours, rle, &g_rle)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(openImageIo, rle, &g_rle)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(ours, flat, &g_flat)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(openImageIo, flat, &g_flat)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

// The two files must be built before RunSpecifiedBenchmarks, which reads them through the captured
// pointers.
int main(int argc, char** argv) {
    const std::vector<float> rgb = picture();
    g_rle = writeWithOiio(rgb);
    g_flat = flatFile(rgb);
    std::printf("files: run-length %zu bytes, flat %zu bytes; OpenImageIO %s\n", g_rle.size(), g_flat.size(),
                OIIO_VERSION_STRING);
    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* file : {"rle", "flat"}) {
        // time of OpenImageIO over ours: our throughput over its
        const std::optional<double> ratio =
            reporter.ratio(std::string("openImageIo/") + file, std::string("ours/") + file);
        // Without a ratio, for instance when a filter on the command line left one side out, the
        // file is reported and the other still gets its line.
        if (!ratio) {
            std::printf("%s: a side did not run\n", file);
            continue;
        }
        // Both sides decode the same file, so the ratio of times is the inverse ratio of
        // throughputs: 60 ms for OpenImageIO and 30 ms for ours print 2.00 and "ok".
        std::printf("throughput ratio %s ours / OpenImageIO: %.2f (target: at least 1.5) %s\n", file, *ratio,
                    *ratio >= 1.5 ? "ok" : "BELOW TARGET");
    }
    benchmark::Shutdown();
    return 0;
}
