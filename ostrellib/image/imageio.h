#pragma once

// Writing images through OpenImageIO, and the reading entry points that Image's constructors use.
//
//     BitmapImplIterator<Rgb, 0> pixels(render, true);
//     saveImage(Io::Path(u"C:/out/beauty.exr"), pixels, true, {}, ImageSaveSettings{ImageSavePixelFormat::FLT16_LINEAR_RGB, true});
//
// Files are read and written through the library's own file streams, so the file layer's rules
// hold (no pipe is opened, a read-only file is refused, a full disk is reported); the plug-ins that
// take no stream get the host path after the same checks.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/image/bitmap.h"
#include "ostrellib/image/image.h"
#include "ostrellib/image/imageformat.h"

namespace Ostrel {

namespace Io {
class Path;
class SeekableBinaryInputStream;
} // namespace Io

struct ImageSaveSettings {
    ImageSavePixelFormat pixelFormat = ImageSavePixelFormat::DEFAULT;
    bool alpha = false; // an alpha channel is wanted
};

// Writes the picture (y = 0 the top row of the file). linear says whether its colours are linear
// or gamma 2.2 encoded; they are converted to what the file's pixel type stores. Throws Exception.
OSTRELLIB_API void saveImage(const Io::Path& path, Abstract::BitmapIterator& bitmap, bool linear,
                             Optional<ImageFormat>&& format, const ImageSaveSettings& settings);

namespace Detail {
// Decoding through OpenImageIO (every format but Radiance HDR): from the stream's position, or a file.
Image readImageThroughOiio(Io::SeekableBinaryInputStream& stream, ImageFormat format);
Image readImageThroughOiio(const Io::Path& path, ImageFormat format);
} // namespace Detail

} // namespace Ostrel
