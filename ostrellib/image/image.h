#pragma once

// Image: a decoded picture, a descriptor (size, pixel format, gamma) and one block of pixel bytes,
// stored bottom-up (the first row of the block is the bottom row of the picture). Radiance HDR is
// decoded by the library's own reader, every other format through OpenImageIO.
//
//     Expected<Image, String> picture = makeImage(*pack.openForReading(u"gui/bg0.png"), ImageFormat::PNG);
//     if (picture) { const Rgb topLeft = picture->getRgba(0, picture->descriptor().height - 1); }
//
// The Optional format arguments are consumed: they are empty when the call returns.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/array.h"
#include "ostrellib/containers/expected.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/image/bitmap.h"
#include "ostrellib/image/color.h"
#include "ostrellib/image/imageformat.h"
#include "ostrellib/utility/geometry.h"

#include <cstdint>

namespace Ostrel {

namespace Io {
class Path;
class SeekableBinaryInputStream;
} // namespace Io

class OSTRELLIB_API Image {
public:
    enum PixelFormat : int32_t {
        NONE = 0,
        UINT8_RGB = 1,
        UINT8_RGBA = 2,
        FLT32_RGB = 3,
        FLT32_RGBA = 4,
        UINT8_GREY = 5,
        FLT32_GREY = 6,
        RGBE = 7, // red, green, blue mantissa bytes and a shared exponent byte
    };

    struct OSTRELLIB_API Descriptor {
        int32_t width = 0;
        int32_t height = 0;
        PixelFormat pixelFormat = NONE;
        // Stored value v means linear v^gamma.
        float gamma = 1.0f;

        // Both sides at least 1, a pixel format, and a finite gamma above 0.
        bool isValid() const;
        int pixelFormatChannelCount() const;
        int pixelFormatNumberOfBytes() const;
        // width x height x bytes per pixel, in 64 bits.
        int64_t requiredBufferSize() const;
        int64_t requiredBufferSize(const Pixel& size) const;
    };

    using Pixels = Array<uint8_t, HeapAllocator, int64_t>;

    // A value outside the table is a STOP error.
    static int getPixelFormatChannelCount(PixelFormat format);
    static int getPixelFormatNumberOfBytes(PixelFormat format);

    // Decodes from the stream's position. A FileInputStream at position 0 is decoded by its name.
    Image(Io::SeekableBinaryInputStream& stream, ImageFormat format);
    // Decodes a file; without a format, the file name picks it.
    Image(const Io::Path& path, Optional<ImageFormat>&& format);
    // Pixels the readers decoded; their count must be the descriptor's buffer size (STOP otherwise).
    Image(const Descriptor& descriptor, Pixels&& pixels);
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    const Descriptor& descriptor() const { return m_descriptor; }
    const Pixels& data() const& { return m_pixels; }
    Pixels data() && { return std::move(m_pixels); }

    // Pixel (x, y), y counted from the bottom, as linear red, green, blue with alpha in the fourth
    // lane. No range check.
    Rgb getRgba(int x, int y) const;

private:
    Descriptor m_descriptor;
    Pixels m_pixels;
};

// The constructors' result, or the message of the Exception they threw.
OSTRELLIB_API Expected<Image, String> makeImage(Io::SeekableBinaryInputStream& stream, ImageFormat format);
OSTRELLIB_API Expected<Image, String> makeImage(const Io::Path& path, Optional<ImageFormat>&& format);

// Decodes the file into column-by-column bitmaps with row 0 the top row: the colours, and the
// alpha into the second bitmap when given. Storage is kept when its element count already fits.
OSTRELLIB_API void loadImage(const Io::Path& path, BitmapImpl<Rgb, 1>& colors, BitmapImpl<float, 1>* alpha,
                             Optional<ImageFormat>&& format);

} // namespace Ostrel
