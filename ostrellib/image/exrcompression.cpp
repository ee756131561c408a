/*
 * Packs a region of a float bitmap into an in-memory EXR file and unpacks it again, with
 * OpenImageIO doing the coding through proxies over byte storage instead of files on disk. The
 * region travels as the data window and the bitmap's size as the display window, which is how
 * unpacking recovers both. The public functions wrap the workers compress and decompress, whose
 * own failures come back as error strings, and turn an exception thrown inside them into the same
 * kind of string.
 */
#include "ostrellib/image/exrcompression.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/image/oiiostreams.h"
#include "ostrellib/utility/functiontracer.h"

#include <OpenImageIO/imageio.h>

#include <exception>
#include <memory>
#include <string>

namespace Ostrel {

namespace {

// An empty message leaves the text bare, so the separator appears only when the library has
// something to add.
String withMessage(const char16_t* text, const std::string& message) {
    String error(text);
    if (!message.empty())
        error += String(u" -- ") + String::fromUtf8(message.c_str());
    return error;
}

String regionText(const Bucket& region) {
    return toString(region.min.x) + u" " + toString(region.min.y) + u" " + toString(region.max.x) + u" " +
           toString(region.max.y);
}

// Takes 64 bits so that callers can pass a sum or difference of two 32-bit numbers and learn
// whether it survives narrowing.
bool fitsInt32(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

Expected<DecompressedBitmap, String> decompress(ArrayView<const std::byte> bytes) {
    const char16_t* const failure = u"Error decompressing bitmap";
    // Declared before the reader, so on every return path the reader is destroyed first and does
    // not outlive the proxy it was handed.
    AutoPtr<OIIO::Filesystem::IOProxy> proxy = getOiioInputStream(bytes);
    std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::create("exr", false, nullptr, nullptr, "");
    if (!input) {
        OIIO::geterror(); // the failed creation's text is kept per thread
        return Unexpected(String(u"Unable to decompress the bitmap from EXR"));
    }
    OIIO::ImageSpec config;
    // The attribute is set from the address of a variable that holds the pointer, hence this
    // local; passing proxy.get() itself would store the proxy's first bytes as a pointer.
    void* pointer = proxy.get();
    config.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &pointer);
    OIIO::ImageSpec spec;
    if (!input->open("memory.exr", spec, config))
        return Unexpected(withMessage(failure, input->geterror()));
    if (spec.nchannels != 1)
        return Unexpected(withMessage(failure, input->geterror()));

    // The header is outside input: every size and position is checked in 64 bits before use.
    const int64_t width = spec.width;
    const int64_t height = spec.height;
    // Positions are made relative to the display window's corner: a data window at x = 110 in a
    // display window starting at 100 gives 10. A file may state either corner as negative, so the
    // difference can exceed 32 bits.
    const int64_t minX = int64_t(spec.x) - spec.full_x;
    const int64_t minY = int64_t(spec.y) - spec.full_y;
    // The far corner is checked apart from the near one: minX = 2147483000 fits, but with a width
    // of 1000 the maximum does not. The pixel limit must come before the bitmap below is
    // allocated, since its size is taken from the header.
    if (width < 0 || height < 0 || width * height > kMaxDecompressedPixels || !fitsInt32(minX) || !fitsInt32(minY) ||
        !fitsInt32(minX + width) || !fitsInt32(minY + height) || spec.full_width < 0 || spec.full_height < 0)
        return Unexpected(String(failure));

    DecompressedBitmap result;
    result.bitmap = BitmapImpl<float, 0>(int32_t(width), int32_t(height));
    // An empty window skips the read and yields an empty bitmap. Rows are written back to back,
    // width x 4 bytes apart.
    if (width * height > 0 &&
        !input->read_image(0, 0, 0, 1, OIIO::TypeDesc::FLOAT, result.bitmap.pixels.data, sizeof(float),
                           OIIO::stride_t(width) * OIIO::stride_t(sizeof(float)), OIIO::AutoStride))
        return Unexpected(withMessage(failure, input->geterror()));
    input->close();
    // The maximum is exclusive: a 64 x 32 window at (10, 20) becomes (10, 20) to (74, 52).
    result.region = Bucket(Pixel(int32_t(minX), int32_t(minY)), Pixel(int32_t(minX + width), int32_t(minY + height)));
    result.bitmapSize = Pixel(spec.full_width, spec.full_height);
    return result;
}

Expected<Stack<std::byte>, String> compress(const BitmapImpl<float, 0>& bitmap, const Bucket& regionGiven) {
    Bucket region = regionGiven;
    // Only the maximum is replaced, so a minimum of (8, 8) with a maximum of (0, 0) selects
    // everything from (8, 8) to the far corner. This has to precede the bounds check, which would
    // refuse a zero maximum as empty.
    if (region.max == Pixel::ZERO)
        region.max = Pixel(bitmap.width, bitmap.height);
    // An empty or reversed region would reach the writer with a negative size.
    if (region.min.x < 0 || region.min.y < 0 || region.max.x > bitmap.width || region.max.y > bitmap.height ||
        region.min.x >= region.max.x || region.min.y >= region.max.y)
        return Unexpected(String(u"Region is not strictly inside the bitmap. Region: ") + regionText(region) +
                          u", bitmap size: " + toString(bitmap.width) + u" " + toString(bitmap.height));

    Stack<std::byte> bytes;
    // The proxy writes into bytes, so it is declared after them and before the writer: destruction
    // runs writer, proxy, bytes.
    AutoPtr<OIIO::Filesystem::IOProxy> proxy = getOiioOutputStream(bytes);
    std::unique_ptr<OIIO::ImageOutput> output = OIIO::ImageOutput::create("exr", nullptr, "");
    if (!output) {
        OIIO::geterror();
        return Unexpected(String(u"Unable to compress the bitmap to EXR"));
    }
    OIIO::ImageSpec spec(region.max.x - region.min.x, region.max.y - region.min.y, 1, OIIO::TypeDesc::FLOAT);
    spec.x = region.min.x;
    spec.y = region.min.y;
    // With the display window at the origin, the position decompress computes equals the region's
    // minimum in the bitmap.
    spec.full_x = 0;
    spec.full_y = 0;
    spec.full_width = bitmap.width;
    spec.full_height = bitmap.height;
    spec.attribute("oiio:ColorSpace", "Linear");
    spec.attribute("oiio:Gamma", 1.0f);
    void* pointer = proxy.get();
    spec.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &pointer);
    const char16_t* const failure = u"Error compressing bitmap";
    if (!output->set_ioproxy(proxy.get()) || !output->open("memory.exr", spec, OIIO::ImageOutput::Create))
        return Unexpected(withMessage(failure, output->geterror()));
    // The writer starts at the region's first pixel but steps by the whole bitmap's row, so no
    // copy of the region is needed. For a region 64 wide in a bitmap 1920 wide, each row begins
    // 7680 bytes after the last.
    const float* first = bitmap.pixels.data + bitmap.index(region.min.x, region.min.y);
    if (!output->write_image(OIIO::TypeDesc::FLOAT, first, sizeof(float),
                             OIIO::stride_t(bitmap.width) * OIIO::stride_t(sizeof(float)), OIIO::AutoStride))
        return Unexpected(withMessage(failure, output->geterror()));
    // The file is complete only once closed (the offset table is written last).
    if (!output->close())
        return Unexpected(withMessage(failure, output->geterror()));
    debugPrint(String(u"Bitmap size before compression: ") + toString(int64_t(bitmap.width) * bitmap.height * 4));
    debugPrint(String(u"Bitmap size after compression:  ") + toString(bytes.size));
    return bytes;
}

} // namespace

Expected<Stack<std::byte>, String> compressBitmap(const BitmapImpl<float, 0>& bitmap, const Bucket& region) {
    const Detail::FunctionElapsedTime timing("Function call: ", "Ostrel::compressBitmap");
    // Errors are returned, never thrown: an exception from the codec or the output bytes too.
    try {
        return compress(bitmap, region);
    } catch (const std::exception& e) {
        return Unexpected(withMessage(u"Error compressing bitmap", e.what()));
    } catch (...) {
        return Unexpected(String(u"Error compressing bitmap"));
    }
}

Expected<DecompressedBitmap, String> decompressBitmap(ArrayView<const std::byte> bytes) {
    // Errors are returned, never thrown: an exception from the codec or a refused allocation too.
    try {
        return decompress(bytes);
    } catch (const std::exception& e) {
        return Unexpected(withMessage(u"Error decompressing bitmap", e.what()));
    } catch (...) {
        return Unexpected(String(u"Error decompressing bitmap"));
    }
}

} // namespace Ostrel
