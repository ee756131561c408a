/*
 * Keeps a table of image formats and works from it to find the format a file name means, what a
 * format supports and what a file dialog offers. buildTable runs on the first call of
 * getSupportedImageFormats, and the lookups and the filter builder then share the result
 * read-only. The extensions oxr, oex and oexr stand outside the table, so
 * getImageFormatFromFileName throws for them and isOstrelExrFileName is the function that
 * recognises them.
 */
#include "ostrellib/image/imageformat.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/common/stop.h"
#include "ostrellib/containers/staticarray.h"
#include "ostrellib/io/path.h"

#include <set>
#include <vector>

namespace Ostrel {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\image\\imageformat.cpp(";

// Values and names alternate, and the values repeat those of ImageFormat, so a change to the enum
// has to be made here as well.
constexpr StaticArray<Detail::ExtendedEnumValue, 16> kFormatNames(
    0, u"bmp", 1, u"png", 2, u"jpg", 3, u"exr", 4, u"gif", 5, u"tga", 6, u"tiff", 7, u"hdr", 8, u"cin", 9, u"dds",
    10, u"ico", 11, u"iff", 12, u"jp2", 13, u"psd", 14, u"rla", 15, u"sgi");

constexpr StaticArray<Detail::ExtendedEnumValue, 5> kSaveFormatNames(0, u"DEFAULT", 1, u"UINT8_RGB", 2, u"UINT16_RGB",
                                                                     4, u"FLT16_LINEAR_RGB", 8,
                                                                     u"FLT32_LINEAR_RGB");

constexpr const char16_t* kOwnExrName = u"Ostrel EXR";
constexpr const char16_t* kOwnExrExtensions[] = {u"oxr", u"oex", u"oexr"};

struct Row {
    ImageFormat format;
    const char16_t* oiioName;
    const char16_t* displayName;
    // Refers to an array that lives only as long as the rows in buildTable, so a Row must not be
    // kept beyond that function.
    std::initializer_list<const char16_t*> extensions;
    uint32_t features;
    uint32_t saveFormats;
    int32_t defaultSaveFormat;
};

Stack<ImageFormatDescriptor> buildTable() {
    // The last three numbers are the feature bits, the mask of save formats and the default. For
    // OpenEXR, 259 = 1 + 2 + 256 is readable, writable and alpha, 12 = 4 + 8 allows both float
    // formats, and 8 picks FLT32_LINEAR_RGB. Rows without WRITABLE have 0 for both save values; in
    // the others the default is one bit of the mask. Extensions must be lower case, because the
    // lookup lowers only the file name.
    const Row rows[] = {
        {ImageFormat::BMP, u"bmp", u"Windows Bitmap", {u"bmp"}, 259, 1, 1},
        {ImageFormat::CIN, u"cineon", u"Kodak Cineon", {u"cin"}, 1, 0, 0},
        {ImageFormat::DDS, u"dds", u"DirectDraw Surface", {u"dds"}, 257, 0, 0},
        {ImageFormat::EXR, u"openexr", u"OpenEXR", {u"exr", u"sxr", u"mxr", u"fxr"}, 259, 12, 8},
        {ImageFormat::GIF, u"gif", u"Graphics Interchange Format", {u"gif"}, 1, 0, 0},
        {ImageFormat::HDR, u"hdr", u"Radiance HDR", {u"hdr", u"rgbe", u"pic"}, 3, 8, 8},
        {ImageFormat::ICO, u"ico", u"Windows Icon", {u"ico"}, 257, 0, 0},
        {ImageFormat::IFF, u"iff", u"Interchange File Format", {u"iff"}, 259, 3, 1},
        {ImageFormat::JPG, u"jpeg", u"JPEG File Interchange Format", {u"jpg", u"jpe", u"jpeg", u"jif", u"jfif", u"jfi"}, 3, 1, 1},
        {ImageFormat::JP2, u"jpeg2000", u"JPEG 2000", {u"jp2", u"j2k"}, 259, 3, 1},
        {ImageFormat::PNG, u"png", u"Portable Network Graphics", {u"png"}, 259, 3, 1},
        {ImageFormat::PSD, u"psd", u"Photoshop Document", {u"psd", u"psb", u"pdd"}, 257, 0, 0},
        {ImageFormat::RLA, u"rla", u"RLA File Format", {u"rla"}, 259, 11, 2},
        {ImageFormat::SGI, u"sgi", u"SGI File Format", {u"sgi", u"rgb", u"rgba", u"int", u"inta", u"bw"}, 259, 3, 1},
        {ImageFormat::TGA, u"targa", u"Targa Image File Format", {u"tga"}, 259, 1, 1},
        {ImageFormat::TIFF, u"tiff", u"Tagged Image File Format", {u"tiff", u"tif"}, 259, 11, 2},
    };
    Stack<ImageFormatDescriptor> table;
    for (const Row& row : rows) {
        Stack<String> extensions;
        for (const char16_t* extension : row.extensions)
            extensions.push(String(extension));
        table.push(ImageFormatDescriptor{row.format, String(row.oiioName), String(row.displayName),
                                         std::move(extensions), Flags<ImageFormatFeature>::fromValue(row.features),
                                         row.saveFormats, ImageSavePixelFormat(row.defaultSaveFormat)});
    }
    return table;
}

struct FilterEntry {
    String name;
    Stack<String> extensions;
};

FilterEntry ownExrEntry() {
    FilterEntry entry{String(kOwnExrName), {}};
    for (const char16_t* extension : kOwnExrExtensions)
        entry.extensions.push(String(extension));
    return entry;
}

// A bar separates label from patterns and also entry from entry: TIFF gives "Tagged Image File
// Format files (tiff, tif)|*.tiff;*.tif". No entries give an empty text.
String filterText(const std::vector<FilterEntry>& entries) {
    String text;
    for (size_t i = 0; i < entries.size(); ++i) {
        const FilterEntry& entry = entries[i];
        if (i > 0)
            text += String(u"|");
        text += entry.name + String(u" files");
        String listed;
        for (const String& extension : entry.extensions) {
            // The all-files entry gets no list in parentheses and comes out as "All files|*.*".
            if (extension == String(u"*"))
                continue;
            if (!listed.isEmpty())
                listed += String(u", ");
            listed += extension;
        }
        if (!listed.isEmpty())
            text += String(u" (") + listed + String(u")");
        text += String(u"|");
        for (int64_t k = 0; k < entry.extensions.size; ++k) {
            if (k > 0)
                text += String(u";");
            text += String(u"*.") + entry.extensions[k];
        }
    }
    return text;
}

} // namespace

ArrayView<const Detail::ExtendedEnumValue> imageFormatNames() { return kFormatNames; }
ArrayView<const Detail::ExtendedEnumValue> imageSavePixelFormatNames() { return kSaveFormatNames; }

const Stack<ImageFormatDescriptor>& getSupportedImageFormats() {
    // Initialised once, even when several threads make the first call; references to its rows stay
    // valid until static destruction at exit.
    static const Stack<ImageFormatDescriptor> table = buildTable();
    return table;
}

const ImageFormatDescriptor& getImageFormatDescriptor(ImageFormat format) {
    // A search, because the rows are not in enum order: PNG has the value 1 but is the eleventh
    // row.
    for (const ImageFormatDescriptor& row : getSupportedImageFormats())
        if (row.format == format)
            return row;
    throwStop(kStopSource, 113);
}

ImageFormat getImageFormatFromFileName(const Io::Path& path) {
    String key = Io::toLowerCaseCopy(path.extension());
    // A name without an extension is compared whole, so a file called just "PNG" counts as PNG.
    if (key.isEmpty())
        key = Io::toLowerCaseCopy(path.fileName());
    for (const ImageFormatDescriptor& row : getSupportedImageFormats())
        for (const String& extension : row.extensions)
            if (extension == key)
                return row.format;
    throw Exception(String(u"Unrecognized image file format for filename \"") + path.genericStr() + String(u"\""));
}

bool isOstrelExrFileName(const Io::Path& path) {
    const String extension = Io::toLowerCaseCopy(path.extension());
    for (const char16_t* own : kOwnExrExtensions)
        if (extension == String(own))
            return true;
    return false;
}

const String getImageFormatsFileDialogFilter(Flags<ImageFormatFeature> required,
                                             Flags<ImageFormatsFileDialogFilter> options) {
    // Later front insertions land before earlier ones, so the order of the steps sets the order in
    // the dialog: the combined entry, the own EXR entry, the table rows (OpenEXR leading if asked
    // for), then all files.
    std::vector<FilterEntry> entries;
    for (const ImageFormatDescriptor& row : getSupportedImageFormats()) {
        // Every required bit must be present: WRITABLE | ALPHA is 258, which PNG (259) passes and
        // JPG (3) fails, since 3 & 258 is 2.
        if ((row.features & required) != required)
            continue;
        FilterEntry entry{row.displayName, row.extensions};
        if (row.format == ImageFormat::EXR && options.has(EXR_FIRST))
            entries.insert(entries.begin(), std::move(entry));
        else
            entries.push_back(std::move(entry));
    }
    // Added whatever features are required, as this entry has no row to test.
    if (options.has(OWN_EXR))
        entries.insert(entries.begin(), ownExrEntry());
    if (options.has(SUPPORTED)) {
        FilterEntry supported{String(u"Supported"), {}};
        std::set<std::u16string> seen;
        // Runs after the own EXR entry is in, so its extensions are included, and before the
        // all-files entry, so "*" is not. A repeated extension keeps only its first place.
        for (const FilterEntry& entry : entries)
            for (const String& extension : entry.extensions)
                if (seen.insert(std::u16string(extension.begin(), extension.end())).second)
                    supported.extensions.push(extension);
        entries.insert(entries.begin(), std::move(supported));
    }
    if (options.has(ALL))
        entries.push_back(FilterEntry{String(u"All"), {String(u"*")}});
    return filterText(entries);
}

const String getOstrelExrFileDialogFilter() { return filterText({ownExrEntry()}); }

} // namespace Ostrel
