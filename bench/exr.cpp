// compressBitmap and decompressBitmap of a 4096 x 4096 float bitmap against the same OpenImageIO
// calls made directly on memory proxies (write_image into an IOVecOutput, read_image from an
// IOMemReader) with the same spec. Printed at the end:
//   time ratio ours / direct for compression and decompression (target: at most 1.1)
//   whether both sides wrote the same bytes (apart from the capture time OpenImageIO stamps into
//   the header), and the compression ratio

#include "bench/support/ratioreporter.h"
#include "ostrellib/image/exrcompression.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Ostrel;

namespace {

// One float channel of 4096 x 4096 pixels is 67,108,864 bytes uncompressed, the size that the
// printed compression ratio is taken from.
constexpr int kSize = 4096;

BitmapImpl<float, 0> g_bitmap;
// Each decompression benchmark reads what its own side wrote: g_ours from compressBitmap, g_direct
// from compressDirect. main fills both before any benchmark runs.
Stack<std::byte> g_ours;
std::vector<unsigned char> g_direct;

// A depth-like picture: smooth, with a little noise in the low bits.
void makeBitmap() {
    g_bitmap = BitmapImpl<float, 0>(kSize, kSize);
    // The fixed seed gives the same picture on every run of a build, so compressed sizes can be
    // compared between runs.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(0.0f, 1e-3f);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            g_bitmap(x, y) = 10.0f + std::sin(float(x) * 0.01f) * std::cos(float(y) * 0.013f) + noise(random);
}

// Returns an empty vector when any step fails, which callers test for.
std::vector<unsigned char> compressDirect() {
    std::vector<unsigned char> bytes;
    // The proxy appends to bytes by reference. Being declared before out, it is destroyed after
    // it, so the writer never holds a dangling proxy.
    OIIO::Filesystem::IOVecOutput proxy(bytes);
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create("exr", nullptr, "");
    OIIO::ImageSpec spec(kSize, kSize, 1, OIIO::TypeDesc::FLOAT);
    spec.full_width = kSize;
    spec.full_height = kSize;
    spec.attribute("oiio:ColorSpace", "Linear");
    spec.attribute("oiio:Gamma", 1.0f);
    void* pointer = &proxy;
    // A PTR attribute is passed as the address of the pointer value, hence &pointer and not
    // &proxy.
    spec.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &pointer);
    // The order matters: the proxy has to be set before open, and close is part of the chain
    // because the file is complete only after it. Rows are packed, so the line stride is 4096 * 4
    // = 16384 bytes.
    if (!out || !out->set_ioproxy(&proxy) || !out->open("memory.exr", spec) ||
        !out->write_image(OIIO::TypeDesc::FLOAT, g_bitmap.pixels.data, sizeof(float), kSize * sizeof(float)) ||
        !out->close())
        bytes.clear();
    return bytes;
}

bool decompressDirect(std::vector<float>& pixels) {
    OIIO::Filesystem::IOMemReader proxy(g_direct.data(), g_direct.size());
    std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::create("exr", false, nullptr, nullptr, "");
    OIIO::ImageSpec config;
    void* pointer = &proxy;
    config.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &pointer);
    OIIO::ImageSpec spec;
    // The buffer below holds one float per pixel, so any other channel count is refused.
    if (!in || !in->open("memory.exr", spec, config) || spec.nchannels != 1)
        return false;
    pixels.resize(size_t(spec.width) * size_t(spec.height));
    // Subimage 0, mip level 0, channels from 0 up to but excluding 1. The result is kept so that
    // close also runs after a failed read.
    const bool read = in->read_image(0, 0, 0, 1, OIIO::TypeDesc::FLOAT, pixels.data(), sizeof(float),
                                     OIIO::stride_t(spec.width) * sizeof(float));
    in->close();
    return read;
}

// The bytes with the value of the "capDate" attribute blanked: the second it was written in.
std::vector<unsigned char> withoutCaptureDate(const unsigned char* data, size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    // The explicit length 15 (7 + 1 + 6 + 1) keeps the embedded zero bytes; without it the string
    // would end after "capDate".
    const std::string key("capDate\0string\0", 15);
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find(key);
    // The four length bytes must lie inside the buffer. With the key at 100, the length is at 115
    // to 118 and the value starts at 119.
    if (at != std::string::npos && at + key.size() + 4 <= bytes.size()) {
        uint32_t length = 0;
        std::memcpy(&length, &bytes[at + key.size()], 4);
        const size_t value = at + key.size() + 4;
        // Stops at the end of the buffer if the stored length runs past it. Only the value is
        // zeroed, so values of different lengths still compare as different.
        for (size_t i = value; i < value + length && i < bytes.size(); ++i)
            bytes[i] = 0;
    }
    return bytes;
}

void BM_compress_ours(benchmark::State& state) {
    for (auto _ : state) {
        Expected<Stack<std::byte>, String> packed = compressBitmap(g_bitmap, Bucket());
        if (!packed) {
            state.SkipWithError("compressBitmap failed");
            // Leaves before packed is dereferenced, since it holds an error here.
            break;
        }
        // Keeps the compiler from discarding the result. The result is destroyed inside the loop,
        // so that is timed on both sides.
        benchmark::DoNotOptimize(packed->data);
    }
}

void BM_compress_direct(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<unsigned char> bytes = compressDirect();
        if (bytes.empty()) {
            state.SkipWithError("OpenImageIO failed");
            break;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_decompress_ours(benchmark::State& state) {
    for (auto _ : state) {
        Expected<DecompressedBitmap, String> unpacked = decompressBitmap(g_ours);
        if (!unpacked) {
            state.SkipWithError("decompressBitmap failed");
            break;
        }
        benchmark::DoNotOptimize(unpacked->bitmap.pixels.data);
    }
}

void BM_decompress_direct(benchmark::State& state) {
    for (auto _ : state) {
        // Declared inside the loop so that each iteration pays for allocating its output.
        std::vector<float> pixels;
        if (!decompressDirect(pixels)) {
            state.SkipWithError("OpenImageIO failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}

// main rebuilds these function names from their parts to look up the ratios, so a rename has to be
// made there too.
BENCHMARK(BM_compress_ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_compress_direct)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_decompress_ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_decompress_direct)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    makeBitmap();
    Expected<Stack<std::byte>, String> packed = compressBitmap(g_bitmap, Bucket());
    g_direct = compressDirect();
    // Checked before packed is dereferenced and before the size is used as a divisor.
    if (!packed || g_direct.empty()) {
        std::fprintf(stderr, "a side could not compress the bitmap\n");
        return 1;
    }
    g_ours = std::move(*packed);
    const bool same = withoutCaptureDate(reinterpret_cast<const unsigned char*>(g_ours.data), size_t(g_ours.size)) ==
                      withoutCaptureDate(g_direct.data(), g_direct.size());
    // A difference is only reported; the benchmarks still run.
    std::printf("OpenImageIO %s; compressed %d bytes (ratio %.2f); the two files are %s\n", OIIO_VERSION_STRING, g_ours.size,
                double(kSize) * kSize * 4 / g_ours.size, same ? "identical but for the capture time" : "DIFFERENT");
    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* operation : {"compress", "decompress"}) {
        // Ours over direct, so 1.05 means 5% slower and prints ok, while 1.2 prints ABOVE TARGET.
        // The exit code stays 0 either way.
        const std::optional<double> ratio =
            reporter.ratio(std::string("BM_") + operation + "_ours", std::string("BM_") + operation + "_direct");
        if (!ratio) {
            std::printf("%s: a side did not run\n", operation);
            continue;
        }
        std::printf("time ratio %s ours / direct OpenImageIO: %.3f (target: at most 1.1) %s\n", operation, *ratio,
                    *ratio <= 1.1 ? "ok" : "ABOVE TARGET");
    }
    benchmark::Shutdown();
    return 0;
}
