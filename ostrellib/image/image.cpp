/*
 * Decodes a picture from a path or stream into a descriptor and a block of bytes, and turns single
 * pixels into linear colour on request. decodePath and decodeStream choose between HdrReader and
 * OpenImageIO, and a file stream still at its start is handed on to decodePath. The constructors
 * throw, makeImage returns the message instead, and loadImage goes through getRgba to fill
 * flipped, column-ordered bitmaps. Descriptor and bytes must stay in step, since getRgba takes its
 * offsets from the descriptor alone.
 */
#include "ostrellib/image/image.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/common/stop.h"
#include "ostrellib/image/hdrreader.h"
#include "ostrellib/image/imageio.h"
#include "ostrellib/io/filestream.h"
#include "ostrellib/io/path.h"

#include <cmath>
#include <cstring>
#include <typeinfo>

namespace Ostrel {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\image\\image.cpp(";

constexpr float kByteScale = 0.003921569f; // the float nearest 1/255, multiplied rather than divided

// Empties a consumed Optional whichever way the call ends.
class ConsumeOnExit {
public:
    explicit ConsumeOnExit(Optional<ImageFormat>& format) : m_format(format) {}
    ~ConsumeOnExit() { m_format.reset(); }
    ConsumeOnExit(const ConsumeOnExit&) = delete;
    ConsumeOnExit& operator=(const ConsumeOnExit&) = delete;

private:
    Optional<ImageFormat>& m_format;
};

Image decodePath(const Io::Path& path, Optional<ImageFormat>& format) {
    // Set up before the file name lookup and the decoding, either of which can throw, so the
    // caller's Optional is emptied then too.
    ConsumeOnExit consumed(format);
    const ImageFormat chosen = format ? *format : getImageFormatFromFileName(path);
    if (chosen == ImageFormat::HDR) {
        Io::FileInputStream file(path);
        return HdrReader::read(file);
    }
    return Detail::readImageThroughOiio(path, chosen);
}

Image decodeStream(Io::SeekableBinaryInputStream& stream, ImageFormat format) {
    // typeid matches the exact class only, which also makes the static_cast valid. The file is
    // then opened again by name and this stream is not read; one already moved past 0 is decoded
    // from where it stands.
    if (typeid(stream) == typeid(Io::FileInputStream) && stream.tellg() == 0) {
        Optional<ImageFormat> given(format);
        return decodePath(static_cast<Io::FileInputStream&>(stream).fileName(), given);
    }
    if (format == ImageFormat::HDR)
        return HdrReader::read(stream);
    return Detail::readImageThroughOiio(stream, format);
}

float readFloat(const uint8_t* bytes) {
    float value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Keeps the storage when its element count already matches: the width x height it claims may not.
template <typename T>
void sizeBitmap(BitmapImpl<T, 1>& bitmap, int32_t width, int32_t height) {
    const int64_t count = int64_t(width) * height;
    // Going from 4 x 2 to 2 x 4 keeps the 8 elements, so both sides are rewritten below even when
    // nothing is allocated.
    if (bitmap.pixels.size != count)
        bitmap.pixels = Array<T, HeapAllocator, int64_t>(count);
    bitmap.width = width;
    bitmap.height = height;
}

} // namespace

int Image::getPixelFormatChannelCount(PixelFormat format) {
    switch (format) {
    case NONE: return 0;
    case UINT8_RGB: return 3;
    case UINT8_RGBA: return 4;
    case FLT32_RGB: return 3;
    case FLT32_RGBA: return 4;
    case UINT8_GREY: return 1;
    case FLT32_GREY: return 1;
    // Three channels but four bytes per pixel, so bytes divided by channels gives no channel size
    // here.
    case RGBE: return 3;
    }
    throwStop(kStopSource, 64);
}

int Image::getPixelFormatNumberOfBytes(PixelFormat format) {
    switch (format) {
    case NONE: return 0;
    case UINT8_RGB: return 3;
    case UINT8_RGBA: return 4;
    case FLT32_RGB: return 12;
    case FLT32_RGBA: return 16;
    case UINT8_GREY: return 1;
    case FLT32_GREY: return 4;
    case RGBE: return 4;
    }
    throwStop(kStopSource, 79);
}

bool Image::Descriptor::isValid() const {
    return width >= 1 && height >= 1 && pixelFormat != NONE && std::isfinite(gamma) && gamma > 0.0f;
}

int Image::Descriptor::pixelFormatChannelCount() const { return getPixelFormatChannelCount(pixelFormat); }
int Image::Descriptor::pixelFormatNumberOfBytes() const { return getPixelFormatNumberOfBytes(pixelFormat); }

int64_t Image::Descriptor::requiredBufferSize() const { return requiredBufferSize(Pixel(width, height)); }

int64_t Image::Descriptor::requiredBufferSize(const Pixel& size) const {
    // Widened before multiplying: 50000 x 50000 pixels of UINT8_RGBA take 10,000,000,000 bytes,
    // past the 32-bit range.
    return int64_t(size.x) * int64_t(size.y) * getPixelFormatNumberOfBytes(pixelFormat);
}

Image::Image(Io::SeekableBinaryInputStream& stream, ImageFormat format) : Image(decodeStream(stream, format)) {}

Image::Image(const Io::Path& path, Optional<ImageFormat>&& format) : Image(decodePath(path, format)) {}

Image::Image(const Descriptor& descriptor, Pixels&& pixels) : m_descriptor(descriptor), m_pixels(std::move(pixels)) {
    // Rows carry no padding: a 2 x 2 UINT8_RGB picture must bring exactly 12 bytes.
    if (m_pixels.size != m_descriptor.requiredBufferSize())
        throwStop(kStopSource, 117);
}

Image::Image(Image&& other) noexcept : m_descriptor(other.m_descriptor), m_pixels(std::move(other.m_pixels)) {
    // Leaves the source as 0 x 0 and NONE, so it no longer describes bytes it has handed over.
    other.m_descriptor = Descriptor();
}

Image& Image::operator=(Image&& other) noexcept {
    if (this != &other) {
        m_descriptor = other.m_descriptor;
        m_pixels = std::move(other.m_pixels);
        other.m_descriptor = Descriptor();
    }
    return *this;
}

Rgb Image::getRgba(int x, int y) const {
    const Descriptor& d = m_descriptor;
    const int bytes = getPixelFormatNumberOfBytes(d.pixelFormat);
    // In a picture 10 wide with 3 bytes per pixel, (2, 1) starts at byte (10 + 2) * 3 = 36.
    const uint8_t* p = m_pixels.data + (int64_t(d.width) * y + x) * bytes;
    Rgb c;
    switch (d.pixelFormat) {
    case UINT8_RGB: c = Rgb(p[0] * kByteScale, p[1] * kByteScale, p[2] * kByteScale, 1.0f); break;
    case UINT8_RGBA: c = Rgb(p[0] * kByteScale, p[1] * kByteScale, p[2] * kByteScale, p[3] * kByteScale); break;
    case FLT32_RGB: c = Rgb(readFloat(p), readFloat(p + 4), readFloat(p + 8), 1.0f); break;
    case FLT32_RGBA: c = Rgb(readFloat(p), readFloat(p + 4), readFloat(p + 8), readFloat(p + 12)); break;
    case UINT8_GREY: {
        const float v = p[0] * kByteScale;
        c = Rgb(v, v, v, 1.0f);
        break;
    }
    case FLT32_GREY: {
        const float v = readFloat(p);
        c = Rgb(v, v, v, 1.0f);
        break;
    }
    case RGBE:
        c = HdrReader::rgbeToLinear(p);
        c.a = 1.0f;
        break;
    default: throwStop(kStopSource, 153);
    }
    // A gamma of exactly 1 would change nothing and is skipped. Byte 128 at gamma 2.2 is about
    // 0.502 and becomes about 0.22; alpha, lane 3, stays as stored.
    if (d.gamma < 1.0f || d.gamma > 1.0f) {
        for (int lane = 0; lane < 3; ++lane) {
            const float v = c[lane];
            // pow of a negative base with a fractional exponent is NaN, so the sign is taken off
            // and put back: -0.5 at gamma 2 gives -0.25.
            c[lane] = v < 0.0f ? -std::pow(-v, d.gamma) : std::pow(v, d.gamma);
        }
    }
    return c;
}

Expected<Image, String> makeImage(Io::SeekableBinaryInputStream& stream, ImageFormat format) {
    try {
        return Image(stream, format);
    } catch (const Exception& e) {
        return Unexpected(String::fromUtf8(e.what()));
    }
}

Expected<Image, String> makeImage(const Io::Path& path, Optional<ImageFormat>&& format) {
    ConsumeOnExit consumed(format);
    try {
        return Image(path, std::move(format));
    } catch (const Exception& e) {
        return Unexpected(String::fromUtf8(e.what()));
    }
}

void loadImage(const Io::Path& path, BitmapImpl<Rgb, 1>& colors, BitmapImpl<float, 1>* alpha,
               Optional<ImageFormat>&& format) {
    // Decoded before either bitmap is touched, so a failed load throws with their old contents in
    // place.
    const Image image(path, std::move(format));
    const int32_t width = image.descriptor().width;
    const int32_t height = image.descriptor().height;
    sizeBitmap(colors, width, height);
    if (alpha)
        sizeBitmap(*alpha, width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const Rgb c = image.getRgba(x, y);
            // Columns follow one another and y is flipped, since getRgba counts from the bottom.
            // In a picture 2 wide and 3 high, the top right pixel (1, 2) goes to 1 * 3 + 0 = 3 and
            // the bottom left (0, 0) to 2.
            const int64_t index = int64_t(x) * height + (height - 1 - y);
            colors.pixels[index] = c;
            if (alpha)
                alpha->pixels[index] = c.a;
        }
    }
}

} // namespace Ostrel
