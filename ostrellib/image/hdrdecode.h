#pragma once

// The Radiance HDR decoder behind HdrReader::read: the text header, the resolution line and the
// scanlines (the newer per-component run-length encoding, flat pixels, and the old repeat-pixel
// encoding), placed into the bottom-up RGBE block of an Image.
//
// Limits that keep a hostile header from allocating: each resolution number fits 31 bits, and the
// block holds at most kMaxHdrPixels pixels (a 32768 x 16384 panorama, 2 GiB); anything larger is
// refused with the resolution-line message before any pixel storage is taken.

#include "ostrellib/image/image.h"

#include <cstdint>

namespace Ostrel {

namespace Io {
class SeekableBinaryInputStream;
} // namespace Io

namespace Detail {

inline constexpr int64_t kMaxHdrPixels = int64_t(32768) * 16384;

Image decodeRadianceHdr(Io::SeekableBinaryInputStream& stream);

} // namespace Detail

} // namespace Ostrel
