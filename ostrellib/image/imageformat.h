#pragma once

// The sixteen image file formats the library reads and, where allowed, writes: OpenImageIO name,
// display name, extensions, features and accepted save pixel formats; lookup by file name and the
// file-dialog filter texts.
//
//     const ImageFormat format = getImageFormatFromFileName(Io::Path(u"shot.EXR"));   // EXR
//     const String filter = getImageFormatsFileDialogFilter(WRITABLE, Flags<ImageFormatsFileDialogFilter>(SUPPORTED) | ALL);

#include "ostrellib/common/api.h"
#include "ostrellib/common/enumnames.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"

#include <cstdint>

namespace Ostrel {

namespace Io {
class Path;
} // namespace Io

enum class ImageFormat : int32_t {
    BMP = 0,
    PNG = 1,
    JPG = 2,
    EXR = 3,
    GIF = 4,
    TGA = 5,
    TIFF = 6,
    HDR = 7,
    CIN = 8,
    DDS = 9,
    ICO = 10,
    IFF = 11,
    JP2 = 12,
    PSD = 13,
    RLA = 14,
    SGI = 15,
};

enum ImageFormatFeature : uint32_t {
    READABLE = 1,
    WRITABLE = 2,
    ALPHA = 256, // the format can store an alpha channel
};
OSTREL_FLAG_OPERATORS(ImageFormatFeature)

// Pixel formats of saveImage; single bits, so that a format's accepted set is a mask.
enum class ImageSavePixelFormat : int32_t {
    DEFAULT = 0, // the format's default
    UINT8_RGB = 1,
    UINT16_RGB = 2,
    FLT16_LINEAR_RGB = 4,
    FLT32_LINEAR_RGB = 8,
};

struct ImageFormatDescriptor {
    ImageFormat format;
    String oiioName;
    String displayName;
    // Lower case, without the dot; the first one picks the OpenImageIO plug-in.
    Stack<String> extensions;
    Flags<ImageFormatFeature> features;
    uint32_t saveFormats; // mask of ImageSavePixelFormat
    ImageSavePixelFormat defaultSaveFormat;
};

enum ImageFormatsFileDialogFilter : uint32_t {
    OWN_EXR = 1,   // add the product's own EXR entry
    SUPPORTED = 2, // add the combined entry of every extension listed
    ALL = 4,       // add the all-files entry
    EXR_FIRST = 8, // put OpenEXR first
};
OSTREL_FLAG_OPERATORS(ImageFormatsFileDialogFilter)

// Name tables: "bmp", "png", ... by ImageFormat; "DEFAULT", "UINT8_RGB", ... by save format.
OSTRELLIB_API ArrayView<const Detail::ExtendedEnumValue> imageFormatNames();
OSTRELLIB_API ArrayView<const Detail::ExtendedEnumValue> imageSavePixelFormatNames();

// The table, in its fixed order.
OSTRELLIB_API const Stack<ImageFormatDescriptor>& getSupportedImageFormats();
// The row of the format; a value outside the table is a STOP error.
OSTRELLIB_API const ImageFormatDescriptor& getImageFormatDescriptor(ImageFormat format);
// By the lower-cased extension (or, without one, the lower-cased file name); no match throws
// "Unrecognized image file format for filename \"<generic path>\"".
OSTRELLIB_API ImageFormat getImageFormatFromFileName(const Io::Path& path);
// The extension is one of the product's own EXR flavour (oxr, oex, oexr), in any case.
OSTRELLIB_API bool isOstrelExrFileName(const Io::Path& path);
// "Name files (a, b)|*.a;*.b|..." for the rows that have every required feature, with the optional
// entries the options ask for.
OSTRELLIB_API const String getImageFormatsFileDialogFilter(Flags<ImageFormatFeature> required,
                                                          Flags<ImageFormatsFileDialogFilter> options);
OSTRELLIB_API const String getOstrelExrFileDialogFilter();

} // namespace Ostrel
