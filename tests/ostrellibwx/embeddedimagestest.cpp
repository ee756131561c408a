/*
 * Checks the images built into the library, first as raw bytes and then as decoded pixels. The
 * bytes go to a temporary folder, where ImageMagick's identify names format, size and colour type
 * independently of wxWidgets. The spinner and combo arrows are then loaded as wxImage and compared
 * with character drawings, one character per pixel, through a palette. The last test sets the
 * product icon on a real frame and asks the X server which icon it holds. The byte test needs no
 * GUI session, the other two do.
 */
#include "ostrellibwx/embeddedimages.h"

#include "ostrellibwx/guiutils.h"
#include "tests/support/command.h"
#include "tests/support/guisession.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <wx/frame.h>

using namespace Ostrel;
using Wx::Detail::EmbeddedImage;

namespace {

// The stream is a temporary, so it is flushed and closed at the end of its statement; the file is
// complete before identify reads it. The folder must outlive the returned path's use.
std::string written(EmbeddedImage image, const Ostrel::Test::TempFolder& folder, const std::string& name) {
    const ArrayView<const uint8_t> data = Wx::Detail::embeddedImageData(image);
    const std::string path = folder / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data), std::streamsize(data.count));
    return path;
}

} // namespace

TEST(EmbeddedImages, EachIsTheFormatSizeAndTypeImageMagickReads) {
    Ostrel::Test::TempFolder folder;
    struct Case {
        EmbeddedImage image;
        const char* identified; // format, width, height; for PNGs the colour type (2 RGB, 3 palette, 6 RGBA)
    };
    const Case cases[] = {
        {EmbeddedImage::PRODUCT_ICON, "PNG 64 64 6"},
        {EmbeddedImage::ERROR_ICON, "PNG 32 32 3"},
        {EmbeddedImage::WARNING_ICON, "PNG 32 32 3"},
        {EmbeddedImage::INFORMATION_ICON, "PNG 32 32 3"},
        {EmbeddedImage::QUESTION_ICON, "PNG 32 32 3"},
        {EmbeddedImage::COMBO_ARROW, "PNG 15 20 2"},
        {EmbeddedImage::COMBO_ARROW_HIGHLIGHTED, "PNG 15 20 2"},
        {EmbeddedImage::DROPPER, "PNG 20 20 6"},
        {EmbeddedImage::DROPPER_HIGHLIGHTED, "PNG 20 20 6"},
        {EmbeddedImage::SPINNER_UP, "BMP3 11 9"},
        {EmbeddedImage::SPINNER_UP_HOVER, "BMP3 11 9"},
        {EmbeddedImage::SPINNER_UP_PRESSED, "BMP3 11 9"},
        {EmbeddedImage::SPINNER_DOWN, "BMP3 11 9"},
        {EmbeddedImage::SPINNER_DOWN_HOVER, "BMP3 11 9"},
        {EmbeddedImage::SPINNER_DOWN_PRESSED, "BMP3 11 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.image));
        // The name has no extension, so identify has to tell the format from the content.
        const std::string path = written(c.image, folder, "image" + std::to_string(int(c.image)));
        // The expected text also picks the query: only PNGs are asked for the colour type, so a
        // BMP row ends after its height.
        const bool png = std::string(c.identified).rfind("PNG", 0) == 0;
        const std::string format = png ? "%m %w %h %[png:IHDR.color-type-orig]" : "%m %w %h";
        // Error output is merged in, so a missing tool or a broken image shows up in the failure
        // message.
        EXPECT_EQ(Ostrel::Test::commandOutput("identify -format '" + format + "' '" + path + "' 2>&1"), c.identified);
        if (!png) {
            // 24 bits per pixel in the header
            const ArrayView<const uint8_t> data = Wx::Detail::embeddedImageData(c.image);
            ASSERT_GT(data.count, 30);
            // The two bytes are a little endian number, low byte first: 24 and 0 give 24 | 0 << 8
            // = 24. The count was asserted first so that both indexes exist.
            EXPECT_EQ(data.data[28] | data.data[29] << 8, 24);
        }
    }
    // A value outside the enumerators gives an empty view.
    EXPECT_EQ(Wx::Detail::embeddedImageData(EmbeddedImage(99)).count, 0);
}

namespace {

// The image against rows of one character per pixel and the colour of each character.
void expectPixels(EmbeddedImage which, const std::vector<std::string>& rows,
                  const std::vector<std::pair<char, std::string>>& palette) {
    const wxImage image = Wx::Detail::loadEmbeddedImage(which);
    // A failed ASSERT leaves only this helper; the calling test goes on with its next image.
    ASSERT_TRUE(image.IsOk());
    // The first row sets the expected width, so the rows must not be empty and must all be equally
    // long.
    ASSERT_EQ(image.GetSize(), wxSize(int(rows[0].size()), int(rows.size())));
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            // Stays empty for a character missing from the palette, which then matches no pixel
            // and fails the check.
            std::string expected;
            for (const auto& [key, colour] : palette)
                if (key == rows[size_t(y)][size_t(x)])
                    expected = colour;
            ASSERT_EQ(Ostrel::Test::pixelText(image, x, y), expected) << int(which) << " at " << x << "," << y;
        }
}

} // namespace

TEST(EmbeddedImages, ArrowsPixelForPixel) {
    REQUIRE_GUI();
    const std::vector<std::string> up = {
        "FFFFFFFFFFF", "F.........F", "F.........F", "F....T....F", "F...TTT...F",
        "F..TTTTT..F", "F.........F", "F.........F", "SSSSSSSSSSS",
    };
    // Row 4 is the same in both arrows, so swapping the tip and the base in rows 3 and 5 turns the
    // triangle over; only the bottom corners differ besides.
    std::vector<std::string> down = up;
    down[3] = "F..TTTTT..F";
    down[5] = "F....T....F";
    down[8] = "ESSSSSSSSSE";
    const std::pair<char, std::string> frame{'F', "54,54,54"}, shade{'S', "85,85,85"}, end{'E', "70,70,70"};
    const std::string grey = "68,68,68", light = "200,200,200", blue = "0,114,188", pressed = "0,73,122";
    // Each shape is checked in three states. Hover recolours only the triangle, pressed also the
    // ground around it, while frame and shade stay the same.
    for (const auto& [rows, normal, hover, press] :
         {std::tuple{up, EmbeddedImage::SPINNER_UP, EmbeddedImage::SPINNER_UP_HOVER, EmbeddedImage::SPINNER_UP_PRESSED},
          std::tuple{down, EmbeddedImage::SPINNER_DOWN, EmbeddedImage::SPINNER_DOWN_HOVER, EmbeddedImage::SPINNER_DOWN_PRESSED}}) {
        expectPixels(normal, rows, {frame, shade, end, {'.', grey}, {'T', light}});
        expectPixels(hover, rows, {frame, shade, end, {'.', grey}, {'T', blue}});
        expectPixels(press, rows, {frame, shade, end, {'.', pressed}, {'T', blue}});
    }

    // Twenty equal rows of 15 pixels, then four are replaced by an arrow 7, 5, 3 and 1 pixels
    // wide, centred on column 8.
    std::vector<std::string> combo(20, "BB.............");
    combo[9] = "BB...TTTTTTT...";
    combo[10] = "BB....TTTTT....";
    combo[11] = "BB.....TTT.....";
    combo[12] = "BB......T......";
    expectPixels(EmbeddedImage::COMBO_ARROW, combo, {{'B', "37,37,37"}, {'.', grey}, {'T', light}});
    expectPixels(EmbeddedImage::COMBO_ARROW_HIGHLIGHTED, combo, {{'B', blue}, {'.', grey}, {'T', "142,142,142"}});
}

TEST(EmbeddedImages, TheProductIconIsTheWindowIconTheXServerHolds) {
    REQUIRE_GUI();
    // The title is how xprop finds the window below, so no other window may carry it.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "iconframe", wxPoint(10, 10), wxSize(120, 80));
    Wx::setOstrelIcon(frame);
    frame->Show();
    ASSERT_TRUE(Ostrel::Test::waitFor([&] { return frame->IsShownOnScreen(); }));
    ASSERT_EQ(frame->GetIcons().GetIconCount(), 1u);
    EXPECT_EQ(frame->GetIcons().GetIconByIndex(0).GetSize(), wxSize(64, 64));
    // _NET_WM_ICON holds width, height and the pixels: the first two cardinals are 64, 64
    const std::string icon = Ostrel::Test::commandOutput("xprop -display " + Ostrel::Test::GuiSession::display() +
                                                         " -name iconframe -notype 32c _NET_WM_ICON | cut -c1-40");
    // The property goes on with 64 times 64 pixel values, so the output is cut and only its
    // beginning compared.
    EXPECT_EQ(icon.rfind("_NET_WM_ICON = 64, 64, ", 0), 0u) << icon;
    frame->Destroy();
    // Lets the deferred deletion of the frame happen inside this test.
    Ostrel::LibWx::processAllPendingEvents();
}
