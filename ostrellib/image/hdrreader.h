#pragma once

// Radiance HDR: the library's own reader (every other format goes through OpenImageIO) and the
// shared-exponent pixel conversions.

#include "ostrellib/common/api.h"
#include "ostrellib/image/color.h"
#include "ostrellib/image/image.h"

#include <cstdint>

namespace Ostrel {

namespace Io {
class SeekableBinaryInputStream;
} // namespace Io

namespace HdrReader {

// Decodes an RGBE image (pixel format RGBE) from the stream's position; throws Exception.
OSTRELLIB_API Image read(Io::SeekableBinaryInputStream& stream);

// (byte + 0.5) x 2^(e - 136) per channel; exponent 0 is black. The fourth lane is 0.
OSTRELLIB_API Rgb rgbeToLinear(const uint8_t rgbe[4]);
// The shared-exponent form of a colour; a largest channel of 1e-32 or less gives four zeros.
OSTRELLIB_API void linearToRgbe(float r, float g, float b, uint8_t rgbe[4]);

} // namespace HdrReader

} // namespace Ostrel
