// libFuzzer target: bytes decoded from memory as one of the formats that OpenImageIO reads from a
// stream (the first byte picks it). Damaged images must give an error text, never a crash, and a
// decoded one must be consistent with its descriptor. Left out: IFF, whose Debian plug-in writes
// past its buffer on damaged run-length data, PSD, whose plug-in allocates gigabytes in its open
// from a length in the file, DDS, whose plug-in does not return from reading a damaged 168-byte
// file (fuzz/known has the three inputs), and the formats read through a scratch file (the same
// plug-ins' parsers, with a file in between).

#include "ostrellib/common/exception.h"
#include "ostrellib/image/image.h"
#include "ostrellib/io/memorystream.h"

#include <OpenImageIO/imageio.h>

#include <cstddef>
#include <cstdint>

using namespace Ostrel;

namespace {

// DDS keeps its place, so that the seeds' first bytes still pick their formats, but is skipped.
constexpr ImageFormat kFormats[] = {ImageFormat::BMP, ImageFormat::DDS, ImageFormat::EXR, ImageFormat::GIF,
                                    ImageFormat::JPG, ImageFormat::JP2, ImageFormat::PNG, ImageFormat::TGA,
                                    ImageFormat::TIFF};

} // namespace

// Debian's PNG plug-in fetches an error text in libpng's read callback for a short read, and
// libpng's longjmp skips the string's destructor: a leak no caller can avoid. The full unwind on
// allocation lets the suppression see the plug-in's frame.
extern "C" const char* __lsan_default_suppressions() { return "leak:PNGInput::PngReadCallback\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // headers that ask for gigabytes are refused by the library's limit, not by the fuzzer's
    OIIO::attribute("limits:imagesize_MB", 64);
    OIIO::attribute("threads", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const ImageFormat format = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
    if (format == ImageFormat::DDS)
        return 0;
    Io::MemoryInputStream stream(data + 1, int64_t(size - 1));
    const Expected<Image, String> image = makeImage(stream, format);
    if (image) {
        const Image::Descriptor& d = image->descriptor();
        if (!d.isValid() || image->data().size != d.requiredBufferSize())
            __builtin_trap();
        (void)image->getRgba(d.width - 1, d.height - 1);
    } else if (image.error().isEmpty()) {
        __builtin_trap();
    }
    return 0;
}
