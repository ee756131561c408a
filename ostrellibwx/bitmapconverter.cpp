#include "ostrellibwx/bitmapconverter.h"

#include <algorithm>
#include <cstring>

namespace Ostrel::Wx {

Expected<BitmapImpl<Rgb, 0>, String> toRgbBitmap(const wxBitmap& bitmap) {
    if (!bitmap.IsOk())
        return BitmapImpl<Rgb, 0>();
    const int depth = bitmap.GetDepth();
    if (depth != 24 && depth != 32)
        return Unexpected(String(u"Bitmap has unsupported bit depth."));
    // Through an image, whose alpha is straight whatever the bitmap stores.
    const wxImage image = bitmap.ConvertToImage();
    BitmapImpl<Rgb, 0> result(image.GetWidth(), image.GetHeight());
    const unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    for (int64_t index = 0; index < result.pixels.size; ++index)
        result.pixels[index] = Rgb(rgb[3 * index] / 255.0f, rgb[3 * index + 1] / 255.0f, rgb[3 * index + 2] / 255.0f,
                                   alpha != nullptr ? alpha[index] / 255.0f : 1.0f);
    return result;
}

wxBitmap toWxBitmap(const BitmapImpl<Rgb, 0>& bitmap, bool withAlpha) {
    if (bitmap.width <= 0 || bitmap.height <= 0 || int64_t(bitmap.width) * bitmap.height <= 0 || bitmap.isEmpty())
        return wxBitmap();
    wxImage image(bitmap.width, bitmap.height, false);
    if (withAlpha)
        image.SetAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = withAlpha ? image.GetAlpha() : nullptr;
    for (int64_t index = 0; index < bitmap.pixels.size; ++index) {
        const Rgb& pixel = bitmap.pixels[index];
        rgb[3 * index] = Detail::unitToByte(pixel.r);
        rgb[3 * index + 1] = Detail::unitToByte(pixel.g);
        rgb[3 * index + 2] = Detail::unitToByte(pixel.b);
        if (alpha != nullptr) {
            // Truncated, not rounded; NaN counts as 0.
            const float scaled = pixel.a * 255.0f;
            alpha[index] = scaled > 0.0f ? uint8_t(std::min(scaled, 255.0f)) : 0;
        }
    }
    return wxBitmap(image, withAlpha ? 32 : 24);
}

} // namespace Ostrel::Wx

namespace Ostrel::BitmapConverter {

namespace {

constexpr float kByteScale = 0.003921569f; // as Image::getRgba scales a byte

// Clamped to 0..1 (NaN 0), raised to the power, as a byte.
uint8_t encode(float value, float power, bool raise) {
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return Detail::unitToByte(raise ? std::pow(value, power) : value);
}

float readFloat(const uint8_t* bytes) {
    float value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

wxImage ostrelImageToWxImage(const Image& image) {
    const Image::Descriptor& d = image.descriptor();
    const bool withAlpha = d.pixelFormat == Image::UINT8_RGBA || d.pixelFormat == Image::FLT32_RGBA;
    if (d.width <= 0 || d.height <= 0)
        return wxImage();
    wxImage result(d.width, d.height, true);
    if (withAlpha)
        result.SetAlpha();
    unsigned char* rgb = result.GetData();
    unsigned char* alpha = withAlpha ? result.GetAlpha() : nullptr;
    const float gamma = d.gamma;
    const float power = 1.0f / gamma;
    const bool raise = power < 1.0f || power > 1.0f;
    const bool decode = gamma < 1.0f || gamma > 1.0f;
    const int64_t width = d.width;
    const uint8_t* pixels = image.data().data;

    if (d.pixelFormat == Image::UINT8_RGB || d.pixelFormat == Image::UINT8_RGBA) {
        // A byte lane depends on its byte alone: tables for the colour lanes (decoded by the gamma
        // with getRgba, then encoded) and for alpha (only encoded).
        uint8_t colourTable[256];
        uint8_t alphaTable[256];
        for (int byte = 0; byte < 256; ++byte) {
            const float value = float(byte) * kByteScale;
            colourTable[byte] = encode(decode ? std::pow(value, gamma) : value, power, raise);
            alphaTable[byte] = encode(value, power, raise);
        }
        const int channels = withAlpha ? 4 : 3;
        for (int64_t y = 0; y < d.height; ++y) {
            const uint8_t* in = pixels + (d.height - 1 - y) * width * channels;
            unsigned char* out = rgb + y * width * 3;
            unsigned char* outAlpha = alpha != nullptr ? alpha + y * width : nullptr;
            for (int64_t x = 0; x < width; ++x, in += channels) {
                out[3 * x] = colourTable[in[0]];
                out[3 * x + 1] = colourTable[in[1]];
                out[3 * x + 2] = colourTable[in[2]];
                if (outAlpha != nullptr)
                    outAlpha[x] = alphaTable[in[3]];
            }
        }
        return result;
    }

    if (d.pixelFormat == Image::FLT32_RGB || d.pixelFormat == Image::FLT32_RGBA) {
        const int channels = withAlpha ? 4 : 3;
        for (int64_t y = 0; y < d.height; ++y) {
            const uint8_t* in = pixels + (d.height - 1 - y) * width * channels * 4;
            unsigned char* out = rgb + y * width * 3;
            unsigned char* outAlpha = alpha != nullptr ? alpha + y * width : nullptr;
            for (int64_t x = 0; x < width; ++x, in += channels * 4) {
                for (int lane = 0; lane < 3; ++lane) {
                    float value = readFloat(in + 4 * lane);
                    // As getRgba decodes: by the gamma, keeping the sign (a negative lane clamps to
                    // 0 either way).
                    if (decode && value > 0.0f)
                        value = std::pow(value, gamma);
                    out[3 * x + lane] = encode(value, power, raise);
                }
                if (outAlpha != nullptr)
                    outAlpha[x] = encode(readFloat(in + 12), power, raise);
            }
        }
        return result;
    }

    // Grey and shared-exponent formats: pixel by pixel through getRgba.
    for (int32_t y = 0; y < d.height; ++y) {
        unsigned char* out = rgb + int64_t(d.height - 1 - y) * width * 3;
        for (int32_t x = 0; x < d.width; ++x) {
            const Rgb colour = image.getRgba(x, y);
            out[3 * x] = encode(colour.r, power, raise);
            out[3 * x + 1] = encode(colour.g, power, raise);
            out[3 * x + 2] = encode(colour.b, power, raise);
        }
    }
    return result;
}

wxBitmap ostrelImageToWxBitmap(const Image& image) { return wxBitmap(ostrelImageToWxImage(image)); }

} // namespace Ostrel::BitmapConverter
