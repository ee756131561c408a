// Converting 4096 x 4096 RGBA images for display (BitmapConverter::ostrelImageToWxImage) against
// OpenImageIO doing the same work on the same pixels with one thread: ImageBufAlgo::pow by 1/gamma
// (unless gamma is 1), flip, and get_pixels as 8-bit. Float EXR-like pixels (gamma 1, values
// outside 0..1) and 8-bit PNG-like pixels (gamma 2.2). Printed at the end: our time / OpenImageIO's
// (targets: float at most 1.5x; 8-bit at most 0.33x, as a byte lane depends on its byte alone).

#include "bench/support/ratioreporter.h"
#include "ostrellib/image/image.h"
#include "ostrellibwx/bitmapconverter.h"

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include <wx/image.h>
#include <wx/init.h>

using namespace Ostrel;

namespace {

constexpr int kSize = 4096;

struct Case {
    const char* name;
    Image::PixelFormat format;
    float gamma;
    OIIO::TypeDesc type;
};

const Case kCases[] = {
    {"exr_float", Image::FLT32_RGBA, 1.0f, OIIO::TypeDesc::FLOAT},
    {"png_8bit", Image::UINT8_RGBA, 2.2f, OIIO::TypeDesc::UINT8},
};

// The same pixels for both sides: ours bottom-up in an Image, OpenImageIO's top-down in a buffer.
struct Pictures {
    std::vector<Image> images;
    std::vector<OIIO::ImageBuf> buffers;
};
Pictures* g_pictures = nullptr;

void makePictures() {
    g_pictures = new Pictures;
    std::mt19937 random(11);
    for (const Case& c : kCases) {
        const Image::Descriptor descriptor{kSize, kSize, c.format, c.gamma};
        Image::Pixels pixels(descriptor.requiredBufferSize());
        const int64_t rowBytes = int64_t(kSize) * descriptor.pixelFormatNumberOfBytes();
        if (c.format == Image::FLT32_RGBA) {
            std::uniform_real_distribution<float> value(-0.25f, 1.5f);
            for (int64_t i = 0; i < pixels.size / 4; ++i) {
                const float v = value(random);
                std::memcpy(pixels.data + 4 * i, &v, 4);
            }
        } else {
            for (int64_t i = 0; i < pixels.size; ++i)
                pixels[i] = uint8_t(random());
        }
        OIIO::ImageBuf buffer(OIIO::ImageSpec(kSize, kSize, 4, c.type));
        for (int y = 0; y < kSize; ++y)
            buffer.set_pixels(OIIO::ROI(0, kSize, y, y + 1), c.type, pixels.data + (kSize - 1 - y) * rowBytes);
        g_pictures->images.emplace_back(descriptor, std::move(pixels));
        g_pictures->buffers.push_back(std::move(buffer));
    }
}

void BM_convert_ours(benchmark::State& state, const Case* c) {
    const Image& image = g_pictures->images[size_t(c - kCases)];
    for (auto _ : state) {
        const wxImage converted = BitmapConverter::ostrelImageToWxImage(image);
        benchmark::DoNotOptimize(converted.GetData());
    }
}

void BM_convert_oiio(benchmark::State& state, const Case* c) {
    const OIIO::ImageBuf& source = g_pictures->buffers[size_t(c - kCases)];
    std::vector<unsigned char> rgba(size_t(kSize) * kSize * 4);
    for (auto _ : state) {
        OIIO::ImageBuf encoded = c->gamma == 1.0f ? source : OIIO::ImageBufAlgo::pow(source, 1.0f / c->gamma, {}, 1);
        OIIO::ImageBuf flipped = OIIO::ImageBufAlgo::flip(encoded, {}, 1);
        flipped.get_pixels(flipped.roi(), OIIO::TypeDesc::UINT8, rgba.data());
        benchmark::DoNotOptimize(rgba.data());
    }
}

} // namespace

int main(int argc, char** argv) {
    OIIO::attribute("threads", 1);
    wxInitializer wx;
    makePictures();
    for (const Case& c : kCases) {
        benchmark::RegisterBenchmark((std::string("convert_") + c.name + "/ostrel").c_str(), BM_convert_ours, &c)
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("convert_") + c.name + "/oiio").c_str(), BM_convert_oiio, &c)
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("ostrelImageToWxImage time against OpenImageIO's pow, flip and get_pixels (targets: float "
                         "at most 1.5x, 8-bit at most 0.33x):",
                         "/oiio", "/ostrel", 28);
    delete g_pictures;
    return 0;
}
