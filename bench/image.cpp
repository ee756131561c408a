// Loading and saving 4096 x 4096 images through Image and saveImage against the same OpenImageIO
// calls made directly (the peer: OpenImageIO itself, the library both sides run). Loads by path and
// from memory: EXR half and float RGBA, 8-bit PNG RGBA, 16-bit TIFF RGB; saves of colours already in
// the file's encoding (no gamma conversion). Printed at the end: our time / the direct calls' time
// (target: at most 1.1).

#include "bench/support/ratioreporter.h"
#include "ostrellib/image/image.h"
#include "ostrellib/image/imageio.h"
#include "ostrellib/io/memorystream.h"
#include "ostrellib/io/path.h"
#include "tests/support/tempfolder.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Ostrel;

namespace {

constexpr int kSize = 4096;

// One row describes a file format for both sides: how the input is written, how it is loaded and
// how it is saved, so the two do the same work.
struct Case {
    const char* name;
    const char* file;
    ImageFormat format;
    int channels;
    OIIO::TypeDesc stored;
    ImageSavePixelFormat saveFormat;
    bool linear; // the colours' encoding that the file stores
};

// A row's position is also its index in g_bytes. The array is static, so the benchmarks can keep
// pointers to its rows.
const Case kCases[] = {
    {"exr_half", "half.exr", ImageFormat::EXR, 4, OIIO::TypeDesc::HALF, ImageSavePixelFormat::FLT16_LINEAR_RGB, true},
    {"exr_float", "float.exr", ImageFormat::EXR, 4, OIIO::TypeDesc::FLOAT, ImageSavePixelFormat::FLT32_LINEAR_RGB, true},
    {"png_8bit", "rgba.png", ImageFormat::PNG, 4, OIIO::TypeDesc::UINT8, ImageSavePixelFormat::UINT8_RGB, false},
    {"tiff_16bit", "rgb16.tif", ImageFormat::TIFF, 3, OIIO::TypeDesc::UINT16, ImageSavePixelFormat::UINT16_RGB, false},
};

// These two point to locals of main, which stay alive while the benchmarks run.
Ostrel::Test::TempFolder* g_folder = nullptr;
BitmapImpl<Rgb, 0>* g_colours = nullptr;
std::vector<std::vector<uint8_t>> g_bytes;

std::string pathOf(const Case& c) { return *g_folder / c.file; }

OIIO::ImageSpec specOf(const Case& c) {
    OIIO::ImageSpec spec(kSize, kSize, c.channels, c.stored);
    // States that the colours are not multiplied by alpha, so OpenImageIO takes them as they are.
    // The direct loader sets the same attribute.
    spec.attribute("oiio:UnassociatedAlpha", 1);
    return spec;
}

// The same scanline-free write as the direct peer below, to make the inputs.
bool writeDirect(const Case& c, const std::string& file) {
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(file);
    if (!out || !out->open(file, specOf(c)))
        return false;
    // The strides step by a whole Rgb, so a three-channel file takes the first three floats of
    // each colour and passes over the rest.
    const bool ok = out->write_image(OIIO::TypeDesc::FLOAT, g_colours->pixels.data, sizeof(Rgb),
                                     OIIO::stride_t(sizeof(Rgb)) * kSize);
    // close() stands first so that it is called even when the write failed; the result is true
    // only if both succeeded.
    return out->close() && ok;
}

// Loads one image per pass, from the bytes kept in g_bytes or from the file. Opening, decoding and
// the release of the image are all inside the timed loop.
void BM_load_ours(benchmark::State& state, const Case* c, bool memory) {
    for (auto _ : state) {
        if (memory) {
            const std::vector<uint8_t>& bytes = g_bytes[size_t(c - kCases)];
            Io::MemoryInputStream stream(bytes.data(), int64_t(bytes.size()));
            // The stream has no file name to tell the format by, so the row's format is passed
            // along.
            const Image image(stream, c->format);
            benchmark::DoNotOptimize(image.data().data);
        } else {
            const Image image(Io::Path(String::fromUtf8(pathOf(*c).c_str())), {});
            benchmark::DoNotOptimize(image.data().data);
        }
    }
}

void BM_load_direct(benchmark::State& state, const Case* c, bool memory) {
    for (auto _ : state) {
        const std::vector<uint8_t>& bytes = g_bytes[size_t(c - kCases)];
        // Made in both modes but handed to OpenImageIO only for loads from memory. It is declared
        // before the input so that it outlives it.
        OIIO::Filesystem::IOMemReader reader(bytes.data(), bytes.size());
        OIIO::ImageSpec config;
        config.attribute("oiio:UnassociatedAlpha", 1);
        if (memory) {
            void* proxy = &reader;
            config.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &proxy);
        }
        // For a load from memory the name only serves to choose the reader by its extension, as in
        // "half.exr"; the bytes come from the proxy.
        std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(memory ? std::string(c->file) : pathOf(*c), &config);
        if (!in) {
            state.SkipWithError("open failed");
            break;
        }
        const OIIO::ImageSpec& spec = in->spec();
        // 8-bit files stay 8-bit and everything else is widened to float. The PNG needs 4096 *
        // 4096 * 4 * 1 = 67,108,864 bytes, the half EXR four times that, and the TIFF 4096 * 4096
        // * 3 * 4 = 201,326,592.
        const OIIO::TypeDesc type = spec.format == OIIO::TypeDesc::UINT8 ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::FLOAT;
        // Allocated and zeroed in each pass, so the buffer's cost is part of the direct side's
        // time.
        std::vector<uint8_t> pixels(size_t(spec.width) * spec.height * spec.nchannels * type.size());
        in->read_image(0, 0, 0, spec.nchannels, type, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_save_ours(benchmark::State& state, const Case* c) {
    // The "ours-" prefix here, and "direct-" on the other side, keep the saves from overwriting
    // the files that the load benchmarks read.
    const Io::Path target(String::fromUtf8((*g_folder / (std::string("ours-") + c->file)).c_str()));
    for (auto _ : state) {
        // Each save gets a new iterator over the shared colours. Whether alpha is written follows
        // from the channel count and is told to both the iterator and the settings, which have to
        // agree.
        BitmapImplIterator<Rgb, 0> pixels(*g_colours, c->channels == 4);
        saveImage(target, pixels, c->linear, Optional<ImageFormat>(c->format), ImageSaveSettings{c->saveFormat, c->channels == 4});
    }
}

// Uses the same function that made the inputs, so the encoding settings of the two are identical.
void BM_save_direct(benchmark::State& state, const Case* c) {
    const std::string target = *g_folder / (std::string("direct-") + c->file);
    for (auto _ : state)
        if (!writeDirect(*c, target))
            state.SkipWithError("write failed");
}

} // namespace

int main(int argc, char** argv) {
    Ostrel::Test::TempFolder folder;
    g_folder = &folder;
    BitmapImpl<Rgb, 0> colours(kSize, kSize);
    // Mixes smooth ramps with a fast-changing pattern, and gives alpha values of its own. At x =
    // 300, y = 5 red is 300 / 4096, green 5 / 4096, blue ((300 ^ 5) & 255) / 255 = 41 / 255 and
    // alpha (300 & 255) / 255 = 44 / 255.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            colours(x, y) = Rgb(float(x) / kSize, float(y) / kSize, float((x ^ y) & 255) / 255.0f, float(x & 255) / 255.0f);
    g_colours = &colours;
    // Writes each input and reads it back whole before anything is timed. The bytes are appended
    // in the order of kCases, which the lookup by c - kCases depends on.
    for (const Case& c : kCases) {
        if (!writeDirect(c, pathOf(c))) {
            std::fprintf(stderr, "cannot write %s\n", c.file);
            return 1;
        }
        std::ifstream in(pathOf(c), std::ios::binary);
        g_bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (const Case& c : kCases) {
        const std::string name = c.name;
        // c refers to an element of the static array, so &c stays valid after this loop. The
        // iteration counts are fixed: five per load and three per save.
        benchmark::RegisterBenchmark(("load_path_" + name + "/ostrel").c_str(), BM_load_ours, &c, false)->Iterations(5)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("load_path_" + name + "/oiio").c_str(), BM_load_direct, &c, false)->Iterations(5)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("load_memory_" + name + "/ostrel").c_str(), BM_load_ours, &c, true)->Iterations(5)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("load_memory_" + name + "/oiio").c_str(), BM_load_direct, &c, true)->Iterations(5)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("save_" + name + "/ostrel").c_str(), BM_save_ours, &c)->Iterations(3)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("save_" + name + "/oiio").c_str(), BM_save_direct, &c)->Iterations(3)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    std::printf("OpenImageIO %s\n", OIIO_VERSION_STRING);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The two suffixes are the endings of the names registered above; renaming a side means
    // changing both places.
    reporter.printRatios("Image and saveImage time against the same OpenImageIO calls made directly (target: at most 1.1x):",
                         "/oiio", "/ostrel", 28);
    return 0;
}
