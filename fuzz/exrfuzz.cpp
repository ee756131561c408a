// libFuzzer target: any bytes given to decompressBitmap. It must return, never throw or crash, and
// a bitmap it returns must have the size of its region.

#include "ostrellib/image/exrcompression.h"

#include <cstddef>
#include <cstdint>

using namespace Ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Expected<DecompressedBitmap, String> result =
        decompressBitmap(ArrayView<const std::byte>(reinterpret_cast<const std::byte*>(data), int64_t(size)));
    if (result) {
        const DecompressedBitmap& d = *result;
        if (d.bitmap.width != d.region.max.x - d.region.min.x || d.bitmap.height != d.region.max.y - d.region.min.y ||
            d.bitmap.pixels.size != int64_t(d.bitmap.width) * d.bitmap.height)
            __builtin_trap();
    }
    return 0;
}
