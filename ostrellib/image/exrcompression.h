#pragma once

// A region of a single-channel float bitmap packed into an in-memory OpenEXR file, and back.
//
//     Expected<Stack<std::byte>, String> packed = compressBitmap(depth, Bucket(Pixel(0, 0), Pixel(64, 32)));
//     Expected<DecompressedBitmap, String> tile = decompressBitmap(*packed);
//     // tile->bitmap holds 64 x 32 floats, tile->region where they lie in depth, tile->bitmapSize its size
//
// The file has one 32-bit float channel; its data window is the region and its display window the
// whole bitmap from (0, 0). Failures are returned, never thrown.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/expected.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/image/bitmap.h"
#include "ostrellib/utility/geometry.h"

#include <cstddef>
#include <cstdint>

namespace Ostrel {

struct DecompressedBitmap {
    // The region's pixels: width and height of the region.
    BitmapImpl<float, 0> bitmap;
    // Where they lie in the source bitmap.
    Bucket region;
    // The source bitmap's width and height.
    Pixel bitmapSize;
};

// The most pixels decompressBitmap takes from a file's header (2 GiB of floats).
inline constexpr int64_t kMaxDecompressedPixels = int64_t(1) << 29;

// A region whose max is (0, 0) means the whole bitmap. The region must lie inside the bitmap and
// hold at least one pixel: "Region is not strictly inside the bitmap. Region: x0 y0 x1 y1, bitmap
// size: w h". Other failures: "Unable to compress the bitmap to EXR", "Error compressing bitmap"
// (with " -- " and OpenImageIO's message when it gave one).
OSTRELLIB_API Expected<Stack<std::byte>, String> compressBitmap(const BitmapImpl<float, 0>& bitmap, const Bucket& region);

// "Unable to decompress the bitmap from EXR" or "Error decompressing bitmap" (with " -- " and
// OpenImageIO's message when it gave one): also for files of other channel counts, windows whose
// size or position does not fit 32 bits, more than kMaxDecompressedPixels pixels, and storage that
// cannot be had.
OSTRELLIB_API Expected<DecompressedBitmap, String> decompressBitmap(ArrayView<const std::byte> bytes);

} // namespace Ostrel
