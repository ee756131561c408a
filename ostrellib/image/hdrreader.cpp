/*
 * Hands stream reading to the Radiance decoder and converts pixels between linear floats and
 * shared-exponent bytes; the decoder calls both conversions in turn to divide out an exposure.
 */
#include "ostrellib/image/hdrreader.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/image/hdrdecode.h"

#include <algorithm>
#include <cmath>

namespace Ostrel::HdrReader {

Image read(Io::SeekableBinaryInputStream& stream) { return Detail::decodeRadianceHdr(stream); }

Rgb rgbeToLinear(const uint8_t rgbe[4]) {
    if (rgbe[3] == 0)
        return Rgb(0.0f, 0.0f, 0.0f, 0.0f);
    const float f = std::ldexp(1.0f, int(rgbe[3]) - 136);
    return Rgb((float(rgbe[0]) + 0.5f) * f, (float(rgbe[1]) + 0.5f) * f, (float(rgbe[2]) + 0.5f) * f, 0.0f);
}

void linearToRgbe(float r, float g, float b, uint8_t rgbe[4]) {
    // Beyond the largest value the form holds (an exposure can scale a pixel up to infinity) a
    // channel saturates; a NaN counts as 0.
    const auto representable = [](float x) { return x > 0.0f ? std::min(x, std::ldexp(255.0f, 119)) : 0.0f; };
    r = representable(r);
    g = representable(g);
    b = representable(b);
    const float v = std::max(r, std::max(g, b));
    // With the cap above, this floor keeps the biased exponent within a byte, from 22 to 255.
    if (!(v > 1e-32f)) {
        rgbe[0] = rgbe[1] = rgbe[2] = rgbe[3] = 0;
        return;
    }
    int exponent = 0;
    const float mantissa = std::frexp(v, &exponent);
    // Since mantissa / v is 2^-exponent, the largest channel lands in 127 to 255. For (1, 0.5, 0)
    // the bytes are 127, 63, 0, 129, and red reads back as 127.5 / 128.
    const float scale = mantissa * 255.9999f / v;
    rgbe[0] = r > 0.0f ? uint8_t(std::trunc(r * scale)) : 0;
    rgbe[1] = g > 0.0f ? uint8_t(std::trunc(g * scale)) : 0;
    rgbe[2] = b > 0.0f ? uint8_t(std::trunc(b * scale)) : 0;
    rgbe[3] = uint8_t(exponent + 128);
}

} // namespace Ostrel::HdrReader
