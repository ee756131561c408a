// The GDI stand-ins on wx objects: fonts by cell height and weight, smooth stretching of bitmaps
// and contexts, and pictures from raw data resources of this program.

#include "ostrellib/platform/gdiutils.h"
#include "tests/ostrellib/platform/drawing/drawinggui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/image.h>

using namespace Ostrel;

namespace {

// Draws with GdiUtils into off-screen 24-bit bitmaps, reads the result back as a wxImage and
// compares single pixels with expected values. Fonts are judged by the text metrics of a memory DC
// instead, and resource pictures by their colours after blending with a background. The fixture
// asks for the GUI before each test, as wx bitmaps, DCs and fonts depend on it. The drawing tests
// keep their DCs in an inner block, so that the canvas is released before it is converted.
class GdiUtilsGui : public testing::Test {
protected:
    void SetUp() override { REQUIRE_DRAWING_GUI(); }
};

struct Colour {
    int r, g, b;
    friend bool operator==(const Colour&, const Colour&) = default;
};

// GoogleTest finds this by argument-dependent lookup and prints a failed comparison as (r, g, b)
// instead of raw bytes.
void PrintTo(const Colour& c, std::ostream* out) { *out << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

Colour at(const wxImage& image, int x, int y) {
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

// A 100 x 100 target of grey with the bitmap stretched into (18, 20) to (82, 84), 64 x 64.
wxImage stretchedChecker(bool throughContext) {
    // Black at (0, 0) and (1, 1), white at the other two, so a mirrored result swaps black and
    // white and is noticed.
    wxImage checkerImage(2, 2);
    checkerImage.SetRGB(0, 0, 0, 0, 0);
    checkerImage.SetRGB(1, 0, 255, 255, 255);
    checkerImage.SetRGB(0, 1, 255, 255, 255);
    checkerImage.SetRGB(1, 1, 0, 0, 0);
    const wxBitmap checker(checkerImage, 24);
    wxBitmap canvas(100, 100, 24);
    {
        wxMemoryDC target(canvas);
        target.SetBackground(wxBrush(wxColour(128, 128, 128)));
        target.Clear();
        if (throughContext) {
            wxMemoryDC source;
            source.SelectObjectAsSource(checker);
            // Right and bottom edges are exclusive: 82 - 18 and 84 - 20 give 64, so each of the 2
            // x 2 source pixels covers 32 x 32 target pixels.
            GdiUtils::drawHdc(target, source, RECT{18, 20, 82, 84}, RECT{0, 0, 2, 2});
        } else {
            GdiUtils::drawBitmap(target, checker, RECT{18, 20, 82, 84});
        }
    }
    return canvas.ConvertToImage();
}

TEST_F(GdiUtilsGui, StretchingFillsTheRectangleAndNothingElse) {
    for (bool throughContext : {false, true}) {
        const wxImage image = stretchedChecker(throughContext);
        const Colour grey{128, 128, 128};
        // Each colour at its quadrant's centre (the filter reaches a little over a pixel's edge).
        EXPECT_LE(image.GetRed(18 + 16, 20 + 16), 10) << throughContext;
        // With quadrants 32 wide, the centres lie at offsets 16 and 48 from the corner (18, 20).
        EXPECT_GE(image.GetRed(18 + 48, 20 + 16), 245) << throughContext;
        EXPECT_GE(image.GetRed(18 + 16, 20 + 48), 245) << throughContext;
        EXPECT_LE(image.GetRed(18 + 48, 20 + 48), 10) << throughContext;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                if (x < 18 || x >= 82 || y < 20 || y >= 84) {
                    ASSERT_EQ(at(image, x, y), grey) << x << "," << y << " " << throughContext;
                }
            }
        }
        // Smooth: the boundary between quadrants holds grey levels between black and white.
        bool between = false;
        for (int x = 18; x < 82; ++x) {
            // Row 36 runs from black around x = 34 to white around x = 66. Plain pixel repetition
            // would jump from 0 to 255 there and leave no value between 20 and 235.
            const int v = image.GetRed(x, 20 + 16);
            between = between || (v > 20 && v < 235);
        }
        EXPECT_TRUE(between) << throughContext;
    }
}

TEST_F(GdiUtilsGui, OneToOneCopiesExactly) {
    // Red depends on the column alone and green on the row alone, so a shift by one pixel in
    // either direction changes the colour. The largest values are 203, 207 and 136, so none wraps
    // in a byte.
    wxImage pattern(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            pattern.SetRGB(x, y, (unsigned char)(x * 50 + 3), (unsigned char)(y * 100 + 7), (unsigned char)(x * y * 17));
    const wxBitmap bitmap(pattern, 24);
    wxBitmap canvas(20, 20, 24);
    {
        wxMemoryDC target(canvas);
        target.SetBackground(*wxWHITE_BRUSH);
        target.Clear();
        GdiUtils::drawBitmap(target, bitmap, RECT{4, 6, 9, 9});
        wxMemoryDC source;
        source.SelectObjectAsSource(bitmap);
        // Takes the lower right 3 x 2 part of the pattern, starting at (2, 1). The offset shows
        // that the source rectangle's origin is respected, not just its size.
        GdiUtils::drawHdc(target, source, RECT{10, 10, 13, 12}, RECT{2, 1, 5, 3});
    }
    const wxImage image = canvas.ConvertToImage();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(at(image, 4 + x, 6 + y), at(pattern, x, y)) << x << "," << y;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(at(image, 10 + x, 10 + y), at(pattern, 2 + x, 1 + y)) << x << "," << y;
    // x = 9 and x = 13 are the first columns right of the two copies and must still be white.
    EXPECT_EQ(at(image, 9, 6), (Colour{255, 255, 255}));
    EXPECT_EQ(at(image, 13, 10), (Colour{255, 255, 255}));
}

TEST_F(GdiUtilsGui, FontsByCellHeightAndWeight) {
    wxBitmap canvas(10, 10, 24);
    wxMemoryDC dc(canvas);
    for (int height : {12, 20, 32}) {
        for (int weight : {300, 400, 700}) {
            const auto font = GdiUtils::createFont(height, weight, String(u"Liberation Sans"));
            ASSERT_TRUE(font) << height;
            EXPECT_EQ(font->GetNumericWeight(), weight);
            dc.SetFont(*font);
            // The requested height is an upper limit with little slack: for 20, a character height
            // of 17 to 20 passes.
            EXPECT_LE(dc.GetCharHeight(), height);
            EXPECT_GE(dc.GetCharHeight(), height - 3);
        }
    }
    // Without a face the fixed-pitch family: narrow and wide letters take the same room.
    const auto fixed = GdiUtils::createFont(16, 0, String());
    ASSERT_TRUE(fixed);
    dc.SetFont(*fixed);
    EXPECT_EQ(dc.GetTextExtent("iiii").x, dc.GetTextExtent("MMMM").x);
    const auto proportional = GdiUtils::createFont(16, 0, String(u"Liberation Sans"));
    dc.SetFont(*proportional);
    EXPECT_LT(dc.GetTextExtent("iiii").x, dc.GetTextExtent("MMMM").x);
    dc.SelectObject(wxNullBitmap);
}

TEST_F(GdiUtilsGui, PicturesFromResourcesOverTheBackground) {
    const RgbBytes background{10, 20, 200};
    const auto bitmap = GdiUtils::loadBitmapFromResource(201, nullptr, background);
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->GetWidth(), 3);
    ASSERT_EQ(bitmap->GetHeight(), 1);
    const wxImage image = bitmap->ConvertToImage();
    // A difference of 1 per channel is accepted, because blending may round either way.
    const auto near = [](const Colour& a, const Colour& b) {
        return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
    };
    EXPECT_PRED2(near, at(image, 0, 0), (Colour{255, 0, 0}));     // opaque
    EXPECT_PRED2(near, at(image, 1, 0), (Colour{10, 20, 200}));   // clear
    // Worked out: red 10 * 127 / 255 = 5, green 20 * 127 / 255 = 10, blue (255 * 128 + 200 * 127)
    // / 255 = 228, each rounded.
    EXPECT_PRED2(near, at(image, 2, 0), (Colour{5, 10, 228}));    // half clear: 128 of blue over 127 of it
    const auto checker = GdiUtils::loadBitmapFromResource(202, nullptr, background);
    ASSERT_TRUE(checker);
    EXPECT_EQ(at(checker->ConvertToImage(), 1, 0), (Colour{255, 255, 255}));

    // Missing, empty, not a picture: empty results, and no message box (the test would hang on one).
    const size_t windows = wxTopLevelWindows.size();
    for (unsigned id : {200u, 203u, 204u, 999999u})
        EXPECT_FALSE(GdiUtils::loadBitmapFromResource(id, nullptr, background)) << id;
    // A message box would be a top-level window, so an unchanged count shows that none was left
    // open.
    EXPECT_EQ(wxTopLevelWindows.size(), windows);
}

TEST_F(GdiUtilsGui, OffTheMainThreadNothingIsMade) {
    // Both start as true, so only a result actually written by the worker can turn them false. The
    // join makes those writes visible here.
    bool font = true, bitmap = true;
    std::thread([&] {
        font = static_cast<bool>(GdiUtils::createFont(12, 400, String()));
        bitmap = static_cast<bool>(GdiUtils::loadBitmapFromResource(201, nullptr, RgbBytes{}));
    }).join();
    EXPECT_FALSE(font);
    EXPECT_FALSE(bitmap);
}

} // namespace
