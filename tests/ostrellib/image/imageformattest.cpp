/*
 * Checks the table of image formats row by row, then the functions built on it: lookup by format,
 * name tables, choosing a format from a file name and the filter strings for file dialogs. The
 * expected rows are written out in full, so a change in order, extensions, feature bits or save
 * formats shows up here. The same order and bits decide the filter strings, where a feature mask
 * picks the rows and option flags add entries around them. Errors arrive as Exception, and the
 * tests compare their texts.
 */
#include "ostrellib/image/imageformat.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/io/path.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel {
namespace {

// The text is copied into the std::string before the object returned by toUtf8() is destroyed, so
// the result can outlive it.
std::string utf8(const String& text) { return text.toUtf8().get(); }

// A row's place is not its format value: png has format 1 but stands at index 10. A new format
// means extending rows, the size check and the loop bound together. In these rows a non-zero
// default save format is one of the bits in saveFormats (tiff: 2 within 11), and rows without save
// formats have 0.
TEST(ImageFormatTable, RowsInTheirFixedOrder) {
    struct Row {
        int format;
        const char* oiioName;
        const char* displayName;
        const char* extensions;
        uint32_t features;
        uint32_t saveFormats;
        int defaultSave;
    };
    const Row rows[] = {
        {0, "bmp", "Windows Bitmap", "bmp", 259, 1, 1},
        {8, "cineon", "Kodak Cineon", "cin", 1, 0, 0},
        {9, "dds", "DirectDraw Surface", "dds", 257, 0, 0},
        {3, "openexr", "OpenEXR", "exr sxr mxr fxr", 259, 12, 8},
        {4, "gif", "Graphics Interchange Format", "gif", 1, 0, 0},
        {7, "hdr", "Radiance HDR", "hdr rgbe pic", 3, 8, 8},
        {10, "ico", "Windows Icon", "ico", 257, 0, 0},
        {11, "iff", "Interchange File Format", "iff", 259, 3, 1},
        {2, "jpeg", "JPEG File Interchange Format", "jpg jpe jpeg jif jfif jfi", 3, 1, 1},
        {12, "jpeg2000", "JPEG 2000", "jp2 j2k", 259, 3, 1},
        {1, "png", "Portable Network Graphics", "png", 259, 3, 1},
        {13, "psd", "Photoshop Document", "psd psb pdd", 257, 0, 0},
        {14, "rla", "RLA File Format", "rla", 259, 11, 2},
        {15, "sgi", "SGI File Format", "sgi rgb rgba int inta bw", 259, 3, 1},
        {5, "targa", "Targa Image File Format", "tga", 259, 1, 1},
        {6, "tiff", "Tagged Image File Format", "tiff tif", 259, 11, 2},
    };
    const Stack<ImageFormatDescriptor>& table = getSupportedImageFormats();
    ASSERT_EQ(table.size, 16);
    for (int i = 0; i < 16; ++i) {
        const ImageFormatDescriptor& d = table[i];
        const Row& row = rows[i];
        EXPECT_EQ(int(d.format), row.format) << i;
        EXPECT_EQ(utf8(d.oiioName), row.oiioName);
        EXPECT_EQ(utf8(d.displayName), row.displayName);
        std::string extensions;
        // Joining with spaces lets one comparison cover the extensions, their number and their
        // order, which the dialog filters repeat.
        for (const String& e : d.extensions)
            extensions += (extensions.empty() ? "" : " ") + utf8(e);
        EXPECT_EQ(extensions, row.extensions);
        EXPECT_EQ(d.features.getValue(), row.features) << row.oiioName;
        EXPECT_EQ(d.saveFormats, row.saveFormats) << row.oiioName;
        EXPECT_EQ(int(d.defaultSaveFormat), row.defaultSave) << row.oiioName;
        // Compares addresses, so the lookup must hand out the table's own entry and not a copy. It
        // must also go by format and not by position: format 8 has to lead to row 1.
        EXPECT_EQ(&getImageFormatDescriptor(d.format), &d);
    }
}

TEST(ImageFormatTable, NameTables) {
    // Indexed by format value, unlike the table: index 2 is jpg here, while row 2 of the table is
    // dds.
    const char* names[] = {"bmp", "png", "jpg", "exr", "gif", "tga", "tiff", "hdr",
                           "cin", "dds", "ico", "iff", "jp2", "psd", "rla", "sgi"};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(utf8(Detail::valueToString(i, imageFormatNames())), names[i]);
    EXPECT_EQ(utf8(Detail::valueToString(8, imageSavePixelFormatNames())), "FLT32_LINEAR_RGB");
    EXPECT_EQ(utf8(Detail::valueToString(0, imageSavePixelFormatNames())), "DEFAULT");
    // In the table 3 occurs as a mask of the save formats 1 and 2. As a single value it has no
    // name, so the lookup answers with its error text.
    EXPECT_EQ(utf8(Detail::valueToString(3, imageSavePixelFormatNames())), "[ERROR]");
}

TEST(ImageFormatTable, OutsideTheTableIsAStop) {
    try {
        // 16 is the first value past the highest format in the table, sgi with 15.
        getImageFormatDescriptor(ImageFormat(16));
        FAIL() << "no STOP";
    } catch (const Exception& e) {
        // With position 0, rfind can match at the start only, so this is a prefix test. What
        // follows the opening bracket is left open.
        EXPECT_EQ(std::string(e.what()).rfind("STOP@c:\\ostrel\\src\\ostrellib\\image\\imageformat.cpp(", 0), 0u) << e.what();
    }
}

TEST(ImageFormatTable, FormatFromFileName) {
    struct Row {
        const char16_t* path;
        int expected;
    };
    // The part after the last dot decides, whatever its case, and a dot in a folder name does not
    // count: a.b/SCENE.Exr gives 3. A file name without a dot is itself taken as the extension, so
    // dir/png gives 1.
    const Row rows[] = {
        {u"C:/pictures/IMAGE.JPEG", 2}, {u"photo.pic", 7}, {u"x.rgba", 15}, {u"x.tif", 6}, {u"dir/png", 1},
        {u"a.b/SCENE.Exr", 3},          {u"x.j2k", 12},    {u"x.bw", 15},   {u"x.tiff", 6}, {u"x.tga", 5},
        {u"x.inta", 15},                {u"x.psb", 13},    {u"EXR", 3},
    };
    for (const Row& row : rows)
        EXPECT_EQ(int(getImageFormatFromFileName(Io::Path(String(row.path)))), row.expected) << utf8(String(row.path));
    // scene.oxr fails here although isOstrelExrFileName accepts it: the own extensions are not
    // part of the format table.
    for (const char16_t* bad : {u"C:\\work\\scene.oxr", u"x.webp", u"noextension", u"x."}) {
        const Io::Path path{String(bad)};
        try {
            getImageFormatFromFileName(path);
            FAIL() << utf8(String(bad));
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Unrecognized image file format for filename \"" + utf8(path.genericStr()) + "\"");
        }
    }
}

TEST(ImageFormatTable, OwnExrFileNames) {
    for (const char16_t* yes : {u"scene.oxr", u"SCENE.OEXR", u"a/b.Oex"})
        EXPECT_TRUE(isOstrelExrFileName(Io::Path(String(yes)))) << utf8(String(yes));
    // A bare oxr is refused, while the bare EXR above does name a format. The last extension has
    // to match as a whole, which rules out scene.oxr.png and x.oexrx.
    for (const char16_t* no : {u"scene.exr", u"oxr", u"scene.oxr.png", u"x.oexrx"})
        EXPECT_FALSE(isOstrelExrFileName(Io::Path(String(no)))) << utf8(String(no));
    EXPECT_EQ(utf8(getOstrelExrFileDialogFilter()), "Ostrel EXR files (oxr, oex, oexr)|*.oxr;*.oex;*.oexr");
}

std::string filter(Flags<ImageFormatFeature> required, Flags<ImageFormatsFileDialogFilter> options) {
    return utf8(getImageFormatsFileDialogFilter(required, options));
}
// Raw bits make it possible to ask for 0x10000, which lies above the features value of every row
// in the table.
std::string filter(uint32_t required, uint32_t options) {
    return filter(Flags<ImageFormatFeature>::fromValue(required), Flags<ImageFormatsFileDialogFilter>::fromValue(options));
}
std::string filter(ImageFormatFeature required, Flags<ImageFormatsFileDialogFilter> options) {
    return filter(Flags<ImageFormatFeature>(required), options);
}

TEST(ImageFormatTable, FileDialogFilters) {
    const std::string bmp = "Windows Bitmap files (bmp)|*.bmp";
    const std::string exr = "OpenEXR files (exr, sxr, mxr, fxr)|*.exr;*.sxr;*.mxr;*.fxr";
    const std::string own = "Ostrel EXR files (oxr, oex, oexr)|*.oxr;*.oex;*.oexr";
    const std::string all =
        "Windows Bitmap files (bmp)|*.bmp|Kodak Cineon files (cin)|*.cin|DirectDraw Surface files (dds)|*.dds|" + exr +
        "|Graphics Interchange Format files (gif)|*.gif|Radiance HDR files (hdr, rgbe, pic)|*.hdr;*.rgbe;*.pic|"
        "Windows Icon files (ico)|*.ico|Interchange File Format files (iff)|*.iff|"
        "JPEG File Interchange Format files (jpg, jpe, jpeg, jif, jfif, jfi)|*.jpg;*.jpe;*.jpeg;*.jif;*.jfif;*.jfi|"
        "JPEG 2000 files (jp2, j2k)|*.jp2;*.j2k|Portable Network Graphics files (png)|*.png|"
        "Photoshop Document files (psd, psb, pdd)|*.psd;*.psb;*.pdd|RLA File Format files (rla)|*.rla|"
        "SGI File Format files (sgi, rgb, rgba, int, inta, bw)|*.sgi;*.rgb;*.rgba;*.int;*.inta;*.bw|"
        "Targa Image File Format files (tga)|*.tga|Tagged Image File Format files (tiff, tif)|*.tiff;*.tif";
    EXPECT_EQ(filter(READABLE, 0), all);

    // EXR_FIRST moves OpenEXR ahead of bmp, and the own entry stands before both. Only the start
    // of the string is compared, up to the end of the bmp entry.
    const std::string first = filter(READABLE, OWN_EXR | EXR_FIRST);
    EXPECT_EQ(first.substr(0, own.size() + 1 + exr.size() + 1 + bmp.size()), own + "|" + exr + "|" + bmp);

    // SUPPORTED puts a combined entry in front and ALL puts one at the end. Between them stand the
    // rows with save formats, still in table order.
    const std::string writable = filter(WRITABLE, SUPPORTED | ALL);
    EXPECT_EQ(writable,
              "Supported files (bmp, exr, sxr, mxr, fxr, hdr, rgbe, pic, iff, jpg, jpe, jpeg, jif, jfif, jfi, jp2, j2k, "
              "png, rla, sgi, rgb, rgba, int, inta, bw, tga, tiff, tif)|*.bmp;*.exr;*.sxr;*.mxr;*.fxr;*.hdr;*.rgbe;*.pic;"
              "*.iff;*.jpg;*.jpe;*.jpeg;*.jif;*.jfif;*.jfi;*.jp2;*.j2k;*.png;*.rla;*.sgi;*.rgb;*.rgba;*.int;*.inta;*.bw;"
              "*.tga;*.tiff;*.tif|" +
                  bmp + "|" + exr +
                  "|Radiance HDR files (hdr, rgbe, pic)|*.hdr;*.rgbe;*.pic|Interchange File Format files (iff)|*.iff|"
                  "JPEG File Interchange Format files (jpg, jpe, jpeg, jif, jfif, jfi)|*.jpg;*.jpe;*.jpeg;*.jif;*.jfif;*.jfi|"
                  "JPEG 2000 files (jp2, j2k)|*.jp2;*.j2k|Portable Network Graphics files (png)|*.png|"
                  "RLA File Format files (rla)|*.rla|SGI File Format files (sgi, rgb, rgba, int, inta, bw)|"
                  "*.sgi;*.rgb;*.rgba;*.int;*.inta;*.bw|Targa Image File Format files (tga)|*.tga|"
                  "Tagged Image File Format files (tiff, tif)|*.tiff;*.tif|All files|*.*");
    // The semicolon aims the search at joined patterns such as the combined entry, since a pattern
    // with one extension ends at a bar.
    for (const char* absent : {"cin", "dds", "gif", "ico", "psd"})
        EXPECT_EQ(writable.find(std::string("*.") + absent + ";"), std::string::npos) << absent;

    // an extension two entries share appears once in Supported, at its first place
    const std::string withOwn = filter(READABLE | WRITABLE | ALPHA, OWN_EXR | SUPPORTED);
    EXPECT_EQ(withOwn.substr(0, withOwn.find('|')),
              "Supported files (oxr, oex, oexr, bmp, exr, sxr, mxr, fxr, iff, jp2, j2k, png, rla, sgi, rgb, rgba, int, "
              "inta, bw, tga, tiff, tif)");

    // nothing satisfies: only the optional entries
    EXPECT_EQ(filter(0x10000u, 0u), "");
    EXPECT_EQ(filter(0x10000u, uint32_t(ALL)), "All files|*.*");
    // With no matching row the combined entry stays, but without brackets and with an empty
    // pattern, hence the two bars in a row.
    EXPECT_EQ(filter(0x10000u, (SUPPORTED | ALL).getValue()), "Supported files||All files|*.*");
}

} // namespace
} // namespace Ostrel
