// TextAlign, and the font renderer on a wx memory context checked against PIL drawing the same
// font file (fc-match's answer for "Arial") at whole-pixel sizes.

#include "ostrellib/platform/fontrenderer.h"
#include "tests/ostrellib/platform/drawing/drawinggui.h"
#include "tests/support/command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <cstring>
#include <thread>
#include <algorithm>
#include <vector>

using namespace Ostrel;

namespace {

// For each axis 0 shifts by the whole size, 1 by half and 2 not at all. Half is the floor: 5 gives
// -2, and -7 halves to -4, which gives an offset of 4.
TEST(TextAlign, OffsetsAndFlips) {
    EXPECT_EQ((TextAlign{0, 1}).getOffset(Pixel(10, 5)), Pixel(-10, -2));
    const struct {
        TextAlign align;
        Pixel size;
        Pixel offset;
    } cases[] = {
        {{0, 0}, {7, 3}, {-7, -3}}, {{1, 1}, {7, 3}, {-3, -1}},   {{2, 2}, {7, 3}, {0, 0}},
        {{1, 1}, {-7, -3}, {4, 2}}, // halves round toward minus infinity
        {{1, 0}, {0, 0}, {0, 0}},   {{5, -1}, {7, 3}, {0, 0}}, // other values place like 2
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.align.getOffset(c.size), c.offset) << c.align.horizontal << "," << c.align.vertical;

    TextAlign align{0, 1};
    // A flip swaps 0 and 2 along one axis and leaves 1 in place, which is why the vertical flip
    // below changes nothing.
    align.flip(TextAlign::HORIZONTAL);
    EXPECT_EQ(align, (TextAlign{2, 1}));
    EXPECT_EQ(align.getOffset(Pixel(10, 5)), Pixel(0, -2));
    align.flip(TextAlign::VERTICAL);
    EXPECT_EQ(align, (TextAlign{2, 1}));
    TextAlign corner{0, 2};
    corner.flip(TextAlign::VERTICAL);
    EXPECT_EQ(corner, (TextAlign{0, 0}));
    // A direction that is neither of the two leaves the alignment as it was.
    corner.flip(TextAlign::Direction(7));
    EXPECT_EQ(corner, (TextAlign{0, 0}));
}

// Not tied to the GUI fixture, so constructing a renderer and reading its state back has to work
// without a screen as well.
TEST(FontRenderer, KeepsItsStateForTheCaller) {
    const FontRenderer plain;
    EXPECT_EQ(plain.getAlignment(), (TextAlign{2, 2}));
    EXPECT_EQ(plain.getTextColor(), Rgb(1, 1, 1, 1));
    EXPECT_EQ(plain.getBackgroundColor(), Rgb(0, 0, 0, 0));
    FontRenderer renderer(14, FontWeight::BOLD, Rgb(0.1f, 0.2f, 0.3f, 0.4f), Rgb(0.5f, 0.6f, 0.7f, 0.8f));
    EXPECT_EQ(renderer.getTextColor(), Rgb(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(renderer.getBackgroundColor(), Rgb(0.5f, 0.6f, 0.7f, 0.8f));
    // The second argument replaces the colour's own alpha: 0 becomes 0.25 here, and 1 becomes 0.75
    // below.
    renderer.setTextColor(Rgb(1, 0, 0, 0), 0.25f);
    renderer.setBackgroundColor(Rgb(0, 1, 0, 1), 0.75f);
    EXPECT_EQ(renderer.getTextColor(), Rgb(1, 0, 0, 0.25f));
    EXPECT_EQ(renderer.getBackgroundColor(), Rgb(0, 1, 0, 0.75f));
}

// left and top are the first inked column and row, right and bottom one past the last. coverage
// adds up the ink, with 1 for a full pixel. advance is filled from PIL's output alone and stays 0
// for our own bitmaps.
struct InkBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    double coverage = 0;
    double advance = 0;
};

// Two digits a byte, so that & or a quote in a text does not reach the shell as such: "&" travels
// as 26. The unsigned char keeps bytes above 127 from being sign-extended into more digits.
std::string hexOf(const std::string& text) {
    std::string hex;
    char byte[3];
    for (unsigned char c : text) {
        std::snprintf(byte, sizeof byte, "%02x", c);
        hex += byte;
    }
    return hex;
}

// One run of the script measures all texts, and its output has six numbers for each in the order
// given.
std::vector<InkBox> pilBoxes(const std::string& fontFile, int pixels, const std::vector<std::string>& texts) {
    std::string command = "/usr/bin/python3 " OSTREL_DRAWING_TEST_DIR "/pilglyphs.py '" + fontFile + "' " + std::to_string(pixels);
    for (const std::string& text : texts)
        command += " " + hexOf(text);
    std::istringstream out(Test::commandOutput(command));
    std::vector<InkBox> boxes;
    InkBox box;
    // Ends at the first incomplete record, so a script that fails yields fewer boxes than texts;
    // callers that index the result depend on the count.
    while (out >> box.left >> box.top >> box.right >> box.bottom >> box.coverage >> box.advance)
        boxes.push_back(box);
    return boxes;
}

// The ink box of a rendered text with its rows put top-down again.
InkBox ourBox(const BitmapImpl<float, 0>& bitmap) {
    // Starts inside out, with left and top at the far edge and right and bottom at -1, so the
    // first inked pixel sets all four sides. A bitmap without ink keeps these values.
    InkBox box{bitmap.width, bitmap.height, -1, -1, 0, 0};
    for (int32_t row = 0; row < bitmap.height; ++row) {
        // Row 0 of a rendered text is its bottom line: with a height of 10, row 0 becomes y = 9.
        const int32_t y = bitmap.height - 1 - row;
        for (int32_t x = 0; x < bitmap.width; ++x) {
            const float v = bitmap(x, row);
            // Paper is 1 and full ink 0, so a value of 0.25 adds 0.75 to the coverage.
            if (v < 1.0f) {
                box.coverage += 1.0 - v;
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
    }
    return box;
}

std::string fontFile(const char* pattern) {
    // fc-match answers with its closest font even when none has the name, so a result does not
    // prove that the font is installed. The format adds no line end, and the output can serve as a
    // path.
    std::string file = Test::commandOutput(std::string("fc-match -f '%{file}' '") + pattern + "'");
    return file;
}

class FontRendererGui : public testing::Test {
protected:
    void SetUp() override { REQUIRE_DRAWING_GUI(); }
};

// Pairs a renderer setting with the PIL setting that should give the same glyphs. Points become
// pixels by 96 / 72: 12 points are 16 pixels, 18 points are 24.
struct Sample {
    int size;           // the renderer's size: 0 for the 12-pixel em, else points
    FontWeight weight;
    const char* face;   // fc-match pattern of PIL's font file
    int pixels;         // PIL's em in pixels (points at 96 per inch)
};

// Split into single chars below, so it must stay ASCII. Letters such as g, j and y reach below the
// baseline, which moves their ink box when the rows are turned over.
constexpr const char* kGlyphs = "AHWgjQ@%&8ky";

// The glyphs whose ink box differs from PIL's by more than a pixel on a side, or whose coverage
// differs by more than 15 per cent (a pixel for the smallest): cairo hints as fontconfig says
// (slightly), PIL with FreeType's native hinting, which moves up to a tenth of a small glyph's ink.
// A wrong face, weight or size, or rows read the wrong way round, fail on several glyphs. flipped
// reads our rows as they come, top row last.
int mismatches(const Sample& ours, const Sample& theirs, bool flipped = false) {
    // ours sets up the renderer and theirs picks PIL's font file and size, so a caller can pass
    // two that differ on purpose.
    FontRenderer renderer;
    renderer.setFont(ours.size, ours.weight, FontAntialiasing::DEFAULT);
    std::vector<std::string> texts;
    for (const char* c = kGlyphs; *c; ++c)
        texts.emplace_back(1, *c);
    const std::vector<InkBox> pil = pilBoxes(fontFile(theirs.face), theirs.pixels, texts);
    EXPECT_EQ(pil.size(), texts.size());
    int wrong = 0;
    // Bounded by both lists: the expectation above records a short answer from PIL but does not
    // stop the function.
    for (size_t i = 0; i < texts.size() && i < pil.size(); ++i) {
        BitmapImpl<float, 0> bitmap = renderer.renderFont(String::fromUtf8(texts[i].c_str()), Pixel(0, 0));
        if (flipped) {
            // ourBox() turns the rows over once itself, so turning them here beforehand leaves the
            // glyph upside down for the comparison.
            BitmapImpl<float, 0> reversed(bitmap.width, bitmap.height);
            for (int32_t y = 0; y < bitmap.height; ++y)
                for (int32_t x = 0; x < bitmap.width; ++x)
                    reversed(x, bitmap.height - 1 - y) = bitmap(x, y);
            bitmap = std::move(reversed);
        }
        const InkBox box = ourBox(bitmap);
        const bool boxAgrees = std::abs(box.left - pil[i].left) <= 1 && std::abs(box.top - pil[i].top) <= 1 &&
                               std::abs(box.right - pil[i].right) <= 1 && std::abs(box.bottom - pil[i].bottom) <= 1;
        // A coverage of 40 may differ by 6; one of 4 would get 0.6 and is allowed 1 instead.
        const bool coverageAgrees = std::fabs(box.coverage - pil[i].coverage) <= std::max(1.0, 0.15 * pil[i].coverage);
        if (!boxAgrees || !coverageAgrees) {
            ++wrong;
            std::printf("  %s: ours %d %d %d %d %.2f, PIL %d %d %d %d %.2f\n", texts[i].c_str(), box.left, box.top,
                        box.right, box.bottom, box.coverage, pil[i].left, pil[i].top, pil[i].right, pil[i].bottom,
                        pil[i].coverage);
        }
    }
    return wrong;
}

TEST_F(FontRendererGui, GlyphsAgreeWithPilOnTheSameFontFile) {
    // Checked first, since a different answer for Arial would mean another font file than the one
    // this comparison is meant for.
    ASSERT_NE(fontFile("Arial").find("LiberationSans-Regular"), std::string::npos) << fontFile("Arial");
    const Sample samples[] = {{0, FontWeight::NORMAL, "Arial", 12},
                              {12, FontWeight::NORMAL, "Arial", 16},
                              {18, FontWeight::NORMAL, "Arial", 24},
                              {12, FontWeight::BOLD, "Arial:bold", 16},
                              {18, FontWeight::BOLD, "Arial:bold", 24}};
    for (const Sample& sample : samples)
        EXPECT_EQ(mismatches(sample, sample), 0) << sample.size << " " << int(sample.weight);
}

// Checks the comparison itself: each call changes one thing, and at least 3 of the 12 glyphs must
// then disagree. Without this, tolerances that are too wide would let the test above pass
// unnoticed.
TEST_F(FontRendererGui, TheComparisonTellsAWrongFaceWeightSizeOrFlip) {
    const Sample regular{18, FontWeight::NORMAL, "Arial", 24};
    EXPECT_GE(mismatches(regular, {18, FontWeight::NORMAL, "DejaVu Serif", 24}), 3);
    EXPECT_GE(mismatches(regular, {18, FontWeight::BOLD, "Arial:bold", 24}), 3);
    EXPECT_GE(mismatches(regular, {18, FontWeight::NORMAL, "Arial", 22}), 3);
    EXPECT_GE(mismatches(regular, regular, true), 3);
}

TEST_F(FontRendererGui, ExtentIsThePilAdvanceOfTheWord) {
    // Pango rounds each glyph's advance to whole pixels; PIL sums them unrounded.
    for (const Sample& sample : {Sample{0, FontWeight::NORMAL, "Arial", 12}, Sample{18, FontWeight::NORMAL, "Arial", 24},
                                 Sample{12, FontWeight::BOLD, "Arial:bold", 16}}) {
        FontRenderer renderer;
        renderer.setFont(sample.size, sample.weight, FontAntialiasing::DEFAULT);
        for (const char* word : {"Hello", "Wavy", "minimum"}) {
            const double advance = pilBoxes(fontFile(sample.face), sample.pixels, {word})[0].advance;
            const Pixel extent = renderer.getTextExtent(String::fromUtf8(word));
            // Rounding shifts a glyph by at most half a pixel, and one more pixel is allowed for
            // the whole: 3.5 for the five letters of "Hello", 4.5 for "minimum".
            EXPECT_NEAR(extent.x, advance, 0.5 * double(std::strlen(word)) + 1.0) << word << " at " << sample.pixels;
            EXPECT_GT(extent.y, sample.pixels) << word; // a line is taller than its em
        }
    }
}

TEST_F(FontRendererGui, MarginsSurroundTheTextWithWhite) {
    FontRenderer renderer;
    const Pixel extent = renderer.getTextExtent(L"Margin");
    ASSERT_GT(extent.x, 0);
    const BitmapImpl<float, 0> plain = renderer.renderFont(L"Margin", Pixel(0, 0));
    const BitmapImpl<float, 0> framed = renderer.renderFont(L"Margin", Pixel(2, 3));
    ASSERT_EQ(plain.size(), extent);
    // The margin counts on both sides: 2 adds 4 to the width, 3 adds 6 to the height.
    ASSERT_EQ(framed.size(), Pixel(extent.x + 4, extent.y + 6));
    for (int32_t y = 0; y < framed.height; ++y)
        for (int32_t x = 0; x < framed.width; ++x) {
            // Outside the margin the framed text has to be the plain one moved by (2, 3), so a
            // margin may not change how the glyphs are drawn.
            const bool border = x < 2 || x >= framed.width - 2 || y < 3 || y >= framed.height - 3;
            if (border)
                ASSERT_EQ(framed(x, y), 1.0f) << x << "," << y;
            else
                ASSERT_NEAR(framed(x, y), plain(x - 2, y - 3), 1e-6f) << x << "," << y;
        }
}

TEST_F(FontRendererGui, WeightsAndAntialiasing) {
    FontRenderer renderer;
    const auto coverage = [](const BitmapImpl<float, 0>& bitmap) { return ourBox(bitmap).coverage; };
    renderer.setFont(14, FontWeight::NORMAL, FontAntialiasing::DEFAULT);
    const BitmapImpl<float, 0> normal = renderer.renderFont(L"Weight", Pixel(1, 1));
    // This weight has to give the very pixels of NORMAL. The sizes are compared first, so that one
    // index serves both bitmaps.
    renderer.setFont(14, FontWeight(3), FontAntialiasing::DEFAULT);
    const BitmapImpl<float, 0> other = renderer.renderFont(L"Weight", Pixel(1, 1));
    ASSERT_EQ(other.size(), normal.size());
    for (int64_t k = 0; k < normal.pixels.size; ++k)
        ASSERT_EQ(other.pixels[k], normal.pixels[k]) << k;
    renderer.setFont(14, FontWeight::BOLD, FontAntialiasing::DEFAULT);
    EXPECT_GT(coverage(renderer.renderFont(L"Weight", Pixel(1, 1))), 1.2 * coverage(normal));
    renderer.setFont(14, FontWeight::LIGHT, FontAntialiasing::DEFAULT);
    EXPECT_FALSE(renderer.renderFont(L"Weight", Pixel(1, 1)).isEmpty());

    // Counts the pixels that are neither full ink nor paper, which smoothing leaves at the edges
    // of glyphs.
    const auto inBetween = [](const BitmapImpl<float, 0>& bitmap) {
        int count = 0;
        for (int64_t k = 0; k < bitmap.pixels.size; ++k)
            count += bitmap.pixels[k] != 0.0f && bitmap.pixels[k] != 1.0f;
        return count;
    };
    EXPECT_GT(inBetween(normal), 10);
    for (FontWeight weight : {FontWeight::NORMAL, FontWeight::BOLD}) {
        renderer.setFont(14, weight, FontAntialiasing::NONE);
        const BitmapImpl<float, 0> sharp = renderer.renderFont(L"Weight", Pixel(1, 1));
        EXPECT_EQ(inBetween(sharp), 0);
        // A blank bitmap has no grey pixels either and would pass the check before this one, so a
        // fair amount of ink is required too.
        EXPECT_GT(coverage(sharp), 0.5 * coverage(normal));
    }
}

TEST_F(FontRendererGui, NoPixelsGiveTheEmptyBitmap) {
    FontRenderer renderer;
    EXPECT_EQ(renderer.getTextExtent(L"").x, 0);
    const int lineHeight = renderer.getTextExtent(L"").y;
    // The bitmap's size is the extent plus twice the margin. Margins of -100 make one side
    // negative, and 1 << 30 doubled is 2147483648, one more than a 32-bit int holds; both have to
    // end in the empty bitmap.
    const struct {
        const wchar_t* text;
        Pixel margin;
    } cases[] = {{L"", {0, 0}},        {L"", {0, 5}},        {L"", {3, 0}}, {L"", {3, -lineHeight}},
                 {L"abc", {-100, 1}},  {L"abc", {1, -100}},  {L"abc", {1 << 30, 1 << 30}}};
    for (const auto& c : cases) {
        const BitmapImpl<float, 0> bitmap = renderer.renderFont(c.text, c.margin);
        EXPECT_TRUE(bitmap.isEmpty()) << c.margin.x << "," << c.margin.y;
        EXPECT_EQ(bitmap.size(), Pixel(0, 0));
    }
    // An empty text with margins on both sides is white.
    const BitmapImpl<float, 0> white = renderer.renderFont(L"", Pixel(2, 1));
    // The text itself is 0 wide, so the width is the two margins of 2.
    ASSERT_EQ(white.width, 4);
    for (int64_t k = 0; k < white.pixels.size; ++k)
        EXPECT_EQ(white.pixels[k], 1.0f);
}

TEST_F(FontRendererGui, OffTheMainThreadNothingIsDrawn) {
    // Both start with values the checks below reject, so they pass only if the worker's calls set
    // them.
    Pixel extent(-1, -1);
    bool empty = false;
    // The renderer is created, used and destroyed on the worker thread, so construction there has
    // to work as well.
    std::thread([&] {
        FontRenderer renderer;
        extent = renderer.getTextExtent(L"worker");
        empty = renderer.renderFont(L"worker", Pixel(1, 1)).isEmpty();
    }).join();
    EXPECT_EQ(extent, Pixel(0, 0));
    EXPECT_TRUE(empty);
}

} // namespace
