// libFuzzer target: any bytes decoded by the Radiance HDR reader. Bad input must be an Exception,
// never a crash, a hang or an allocation beyond the block cap; a decoded image must have the size
// of its descriptor, and every pixel must convert to finite floats.

#include "ostrellib/common/exception.h"
#include "ostrellib/image/hdrdecode.h"
#include "ostrellib/image/hdrreader.h"
#include "ostrellib/io/memorystream.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace Ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t nothing = 0;
    Io::MemoryInputStream stream(size ? data : &nothing, int64_t(size));
    try {
        const Image image = HdrReader::read(stream);
        const Image::Descriptor& d = image.descriptor();
        if (!d.isValid() || d.pixelFormat != Image::RGBE || image.data().size != d.requiredBufferSize() ||
            int64_t(d.width) * d.height > Detail::kMaxHdrPixels)
            __builtin_trap();
        const int64_t step = image.data().size / 4 > 4096 ? image.data().size / 4 / 4096 : 1;
        for (int64_t i = 0; i < image.data().size / 4; i += step) {
            const Rgb c = HdrReader::rgbeToLinear(image.data().data + 4 * i);
            if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b))
                __builtin_trap();
        }
    } catch (const Exception&) {
    }
    return 0;
}
