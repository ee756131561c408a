// The colour controls' arithmetic without windows: strip and plane coordinates, the gradient
// control's geometry, hit test and stop order, the custom band, the eye dropper's average and the
// dragged colour's bytes.

#include "ostrellibwx/colorcontrols.h"
#include "ostrellibwx/colorpicker.h"
#include "ostrellibwx/ostrellibwx.h"
#include "tests/support/scopedenv.h"
#include "ostrellibwx/colorpickerbutton.h"
#include "ostrellibwx/eyedropper.h"
#include "ostrellibwx/gradientcontrol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Ostrel;
using Ostrel::Wx::displayByte;
using Ostrel::Wx::displayBytes;
using Ostrel::Wx::hsvToRgb;


namespace {

// NaN compares unequal to everything, itself included, so checks on it use std::isnan or look at
// the result it leads to.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(ColorStripPosition, MapsColumnsOfAHundredPixelStripAndDegenerateLengthsToZero) {
    struct Case {
        int coordinate, length, margin;
        float position;
    };
    // The position is the coordinate over the length less the margin, clamped to 0..1: 19 / (100 -
    // 5) is 0.2, and column 95 is already 1. Lengths of 5 and 4 leave a divisor of zero or less,
    // which must give 0 and not a division; a length of 6 leaves 1, so column 1 is the end.
    const Case cases[] = {
        {19, 100, 5, 0.2f}, {0, 100, 5, 0.0f},  {95, 100, 5, 1.0f}, {99, 100, 5, 1.0f}, {400, 100, 5, 1.0f},
        {-30, 100, 5, 0.0f}, {3, 5, 5, 0.0f},   {3, 4, 5, 0.0f},    {0, 0, 5, 0.0f},    {1, 6, 5, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Wx::Detail::stripPosition(c.coordinate, c.length, c.margin), c.position)
            << c.coordinate << " of " << c.length;
    // The plane has no margin, but follows the same rules: an empty side gives 0, and coordinates
    // beyond either end are clamped.
    EXPECT_FLOAT_EQ(Wx::Detail::planeFraction(50, 0), 0.0f);
    EXPECT_FLOAT_EQ(Wx::Detail::planeFraction(-3, 10), 0.0f);
    EXPECT_FLOAT_EQ(Wx::Detail::planeFraction(30, 10), 1.0f);
}

TEST(HwbSliceImage, ColumnsAreHuesAndRowsBlacknessAndNoSideIsBelowOne) {
    const wxImage image = Wx::Detail::hwbSliceImage(36, 10);
    ASSERT_EQ(image.GetWidth(), 36);
    // With 36 columns a step is 10 degrees, and with 10 rows a step is a tenth of value: (24, 5)
    // is hue 240 at value 0.5. The divisors are the full sizes, so the last column is 350 degrees
    // and the last row is still 0.1 bright, not black.
    for (const auto& [x, y] : {std::pair{0, 0}, {12, 0}, {24, 5}, {35, 9}, {7, 3}}) {
        const RgbBytes expected = displayBytes(hsvToRgb(Hsv(360.0f * x / 36.0f, 1.0f, 1.0f - y / 10.0f)));
        EXPECT_EQ(image.GetRed(x, y), expected.r) << x << "," << y;
        EXPECT_EQ(image.GetGreen(x, y), expected.g) << x << "," << y;
        EXPECT_EQ(image.GetBlue(x, y), expected.b) << x << "," << y;
    }
    EXPECT_EQ(image.GetRed(12, 0), 0);   // hue 120: green
    EXPECT_EQ(image.GetGreen(12, 0), 255);
    // An image needs at least one pixel each way, so a zero or negative side is raised to 1.
    const wxImage empty = Wx::Detail::hwbSliceImage(0, -4);
    EXPECT_EQ(empty.GetWidth(), 1);
    EXPECT_EQ(empty.GetHeight(), 1);
}

// Pushes the stops in the order given and does not sort them, which lets the tests below hand over
// disordered and equal positions.
ColorGradient stops(std::initializer_list<std::pair<Hsv, float>> list) {
    ColorGradient g;
    for (const auto& [c, p] : list)
        g.stops.push(ColorGradient::Stop{c, p});
    return g;
}

TEST(GradientGeometry, BandMarkersAndColumnsOfARestrictedRangeClampToZeroOne) {
    // 100 pixels wide, markers of 10: band from 6, 88 wide, 25 high.
    const Wx::Detail::GradientGeometry g{10, 100, 30, 0.25f, 0.75f};
    // Six pixels are kept free on either side, half a marker and one more, so the band is 100 - 12
    // = 88 wide.
    EXPECT_EQ(g.bandLeft(), 6);
    EXPECT_EQ(g.bandWidth(), 88);
    EXPECT_EQ(g.bandHeight(), 24);
    EXPECT_EQ(g.markerY(), 24);
    // A stop below the minimum sits at the band's left end, one above the maximum at its right end.
    EXPECT_EQ(g.markerX(0.1f), 6);
    EXPECT_EQ(g.markerX(0.25f), 6);
    // Halfway through 0.25..0.75, hence half of the 88 pixels.
    EXPECT_EQ(g.markerX(0.5f), 6 + 44);
    EXPECT_EQ(g.markerX(0.9f), 6 + 88);
    // Columns map into 0.25..0.75 across the band, and beyond it clamp to 0..1, not to the range.
    EXPECT_FLOAT_EQ(g.columnPosition(6), 0.25f);
    // Columns are divided by the width less one, so the last of the 88 columns, 87, is exactly the
    // maximum. Markers use the full 88 instead and may stand one pixel past that column.
    EXPECT_FLOAT_EQ(g.columnPosition(6 + 87), 0.75f);
    // Far to the left the line through the band goes on below the range's minimum, to about -2.66
    // here, and stops at 0 rather than at 0.25.
    EXPECT_FLOAT_EQ(g.columnPosition(-500), 0.0f);
    EXPECT_FLOAT_EQ(g.columnPosition(5000), 1.0f);
}

TEST(GradientGeometry, LengthsThatAreNotPositiveMapEverythingToZero) {
    // With markers of 10 these widths leave bands of 1, 0 and -12 pixels. Since the divisor is the
    // band's width less one, even the one-pixel band has nothing to divide by.
    for (int width : {13, 12, 0}) {
        const Wx::Detail::GradientGeometry narrow{10, width, 30, 0.0f, 1.0f};
        for (int x : {-5, 0, 6, 13, 40})
            EXPECT_EQ(narrow.columnPosition(x), 0.0f) << width << " wide at " << x;
    }
    // Minimum and maximum are the same, so a marker's fraction would be a division by zero; every
    // marker goes to the left end, and every column inside the band means that single position.
    const Wx::Detail::GradientGeometry equal{10, 100, 30, 0.5f, 0.5f};
    EXPECT_EQ(equal.markerX(0.5f), equal.bandLeft());
    EXPECT_EQ(equal.markerX(0.9f), equal.bandLeft());
    EXPECT_EQ(equal.columnPosition(50), 0.5f);
    const Wx::Detail::GradientGeometry plain{10, 100, 30, 0.0f, 1.0f};
    // A position that is not a number still needs a pixel, as turning NaN into an int is undefined
    // in C++; it takes the left end.
    EXPECT_EQ(plain.markerX(kNaN), plain.bandLeft());
    const Wx::Detail::GradientGeometry wild{10, 100, 30, kNaN, 1.0f};
    EXPECT_EQ(wild.columnPosition(50), 0.0f);
}

TEST(GradientGeometry, HitTestTakesTheFirstStopWithinTheRadius) {
    const Wx::Detail::GradientGeometry g{10, 100, 30, 0.0f, 1.0f};
    const ColorGradient twins = stops({{Hsv(0, 1, 1), 0.5f}, {Hsv(0, 1, 1), 0.5f}, {Hsv(240, 1, 1), 1.0f}});
    const int cx = g.markerX(0.5f);
    EXPECT_EQ(g.hitTest(twins.stops, cx, g.markerY()).value(), 0);
    // The radius is half a marker, 5, and the rim belongs to the marker. The next line is one
    // column further out, where 16 + 16 = 32 is more than 25.
    EXPECT_EQ(g.hitTest(twins.stops, cx + 3, g.markerY() + 4).value(), 0);   // 25 = 5^2: on the rim
    EXPECT_FALSE(g.hitTest(twins.stops, cx + 4, g.markerY() + 4));
    EXPECT_EQ(g.hitTest(twins.stops, g.markerX(1.0f), g.markerY() - 2).value(), 2);
    // No stops means an empty result, not an index of 0.
    EXPECT_FALSE(g.hitTest(ColorGradient().stops, cx, g.markerY()));
}

TEST(GradientStops, SortKeepsEqualPositionsInOrderAndFindsTheDraggedStopAgain) {
    ColorGradient g = stops({{Hsv(0, 1, 1), 0.7f}, {Hsv(120, 1, 1), 0.2f}, {Hsv(0, 1, 1), 0.2f}, {Hsv(60, 1, 1), kNaN}});
    // The order afterwards is NaN, the two stops at 0.2, then 0.7. Hue 120 was pushed before hue 0
    // and has to stay ahead of it; if equal stops could swap, they would change places during a
    // drag.
    Wx::Detail::sortStops(g);
    ASSERT_EQ(g.stops.size, 4);
    EXPECT_TRUE(std::isnan(g.stops[0].position));
    EXPECT_EQ(g.stops[1].color.h, 120.0f);
    EXPECT_EQ(g.stops[2].color.h, 0.0f);
    EXPECT_EQ(g.stops[2].position, 0.2f);
    EXPECT_EQ(g.stops[3].position, 0.7f);
    EXPECT_EQ(Wx::Detail::findStop(g, ColorGradient::Stop{Hsv(0, 1, 1), 0.7f}).value(), 3);
    // The stop at NaN is found although NaN == NaN is false, so a stop with such a position can
    // still be followed after sorting.
    EXPECT_EQ(Wx::Detail::findStop(g, ColorGradient::Stop{Hsv(60, 1, 1), kNaN}).value(), 0);
    // The fourth float is not part of the match.
    EXPECT_EQ(Wx::Detail::findStop(g, ColorGradient::Stop{Hsv(0, 1, 1, 0.3f), 0.2f}).value(), 2);
    // The third float does count: a value of 0.5 against 1 is another stop, even with hue,
    // saturation and position the same.
    EXPECT_FALSE(Wx::Detail::findStop(g, ColorGradient::Stop{Hsv(0, 1, 0.5f), 0.2f}));
}

TEST(CustomGradientImage, ColumnIIsTheFunctionAtIOverWidthLessOne) {
    // Eleven columns make steps of exactly a tenth, with both ends of 0..1 drawn. Red rises, green
    // falls, and blue is never a number.
    const wxImage band = Wx::Detail::customGradientImage([](float p) { return Rgb(p, 1.0f - p, kNaN, 1.0f); }, 11, 3);
    ASSERT_EQ(band.GetWidth(), 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(band.GetRed(i, 2), displayByte(i / 10.0f)) << i;
        EXPECT_EQ(band.GetGreen(i, 0), displayByte(1.0f - i / 10.0f)) << i;
        EXPECT_EQ(band.GetBlue(i, 1), 0) << i;   // not a number draws as 0
    }
    float seen = -1.0f;
    // Width less one is zero for a single column, so it must ask for position 0 and not 0 / 0. The
    // -1 that seen starts with proves the function was called, and the height of 0 becomes 1.
    const wxImage one = Wx::Detail::customGradientImage([&](float p) { seen = p; return Rgb(1, 1, 1, 1); }, 1, 0);
    EXPECT_EQ(seen, 0.0f);
    EXPECT_EQ(one.GetHeight(), 1);
}

TEST(EyeDropperAverage, PixelsOffTheScreensDoNotDarkenIt) {
    BitmapImpl<Rgb, 0> corner(5, 5);
    // Only the bottom-right 3 x 3 lies on a display, as at the screen's top-left corner.
    for (int y = 2; y < 5; ++y)
        for (int x = 2; x < 5; ++x)
            corner(x, y) = Rgb(x == 4 ? 1.0f : 0.25f, 0.5f, float(y) / 4.0f, 1.0f);
    // The sixteen cells never written count as off the screen and must enter neither the sum nor
    // the divisor. Red is (3 + 1.5) / 9 = 0.5; divided by all 25 cells it would fall to 0.18.
    const Rgb mean = Wx::Detail::averageSamples(corner);
    EXPECT_FLOAT_EQ(mean.r, (3 * 1.0f + 6 * 0.25f) / 9.0f);
    EXPECT_FLOAT_EQ(mean.g, 0.5f);
    EXPECT_FLOAT_EQ(mean.b, (3 * 0.5f + 3 * 0.75f + 3 * 1.0f) / 9.0f);
    EXPECT_FLOAT_EQ(mean.a, 1.0f);
    // With no pixel on a display there is nothing to divide by, so the result is four zeros; its
    // alpha of 0 tells it from a sampled black. An empty bitmap gives the same.
    const Rgb nothing = Wx::Detail::averageSamples(BitmapImpl<Rgb, 0>(3, 3));
    EXPECT_EQ(nothing.r + nothing.g + nothing.b + nothing.a, 0.0f);
    EXPECT_EQ(Wx::Detail::averageSamples(BitmapImpl<Rgb, 0>()).a, 0.0f);
}

TEST(RgbPayload, SixteenLittleEndianBytesAndNothingElseIsTaken) {
    const auto bytes = Wx::Detail::rgbPayload(Rgb(1.0f, 0.5f, -2.0f, 0.25f));
    // Four bytes for each of r, g, b and a in that order. The layout is spelt out, not built from
    // floats, so a change of byte order or size fails here.
    const uint8_t expected[16] = {0, 0, 0x80, 0x3f, 0, 0, 0, 0x3f, 0, 0, 0, 0xc0, 0, 0, 0x80, 0x3e};
    EXPECT_EQ(std::memcmp(bytes.data(), expected, 16), 0);
    const Optional<Rgb> back = Wx::Detail::readRgbPayload(bytes.data(), 16);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->r, 1.0f);
    EXPECT_EQ(back->b, -2.0f);
    EXPECT_EQ(back->a, 0.25f);
    // The first sixteen bytes are a good payload, so only the extra byte can be the reason for
    // refusing it. Longer data is not cut down to fit.
    uint8_t longer[17] = {};
    std::memcpy(longer, bytes.data(), 16);
    EXPECT_FALSE(Wx::Detail::readRgbPayload(longer, 17));
    EXPECT_FALSE(Wx::Detail::readRgbPayload(bytes.data(), 15));
    EXPECT_FALSE(Wx::Detail::readRgbPayload(nullptr, 16));
    // Data dropped from elsewhere may hold any bit pattern, so a single colour lane that is not
    // finite refuses the whole payload.
    for (int lane = 0; lane < 3; ++lane)
        for (float bad : {kNaN, kInf, -kInf}) {
            Rgb c(0.1f, 0.2f, 0.3f, 1.0f);
            c[lane] = bad;
            const auto payload = Wx::Detail::rgbPayload(c);
            EXPECT_FALSE(Wx::Detail::readRgbPayload(payload.data(), 16)) << "lane " << lane;
        }
    // The fourth lane is carried along, whatever it holds.
    const auto odd = Wx::Detail::rgbPayload(Rgb(0.1f, 0.2f, 0.3f, kNaN));
    EXPECT_TRUE(Wx::Detail::readRgbPayload(odd.data(), 16));
}

} // namespace

namespace {

// Counts its deletions.
class CountingAccessor : public Ostrel::Wx::ColorPicker::IGlobalStateAccessor {
public:
    // Keeps only the pointer, so the counter has to live until the last accessor is gone; in the
    // test below that happens in LibWx::shutdown.
    explicit CountingAccessor(int* deletions) : m_deletions(deletions) {}
    ~CountingAccessor() override { ++*m_deletions; }
    void saveSpace(Ostrel::Wx::ColorPickerSpace) override {}
    Ostrel::Wx::ColorPickerSpace getSpace() override { return Ostrel::Wx::ColorPickerSpace::Linear; }
    void saveRange(Ostrel::Wx::ColorPickerRange) override {}
    Ostrel::Wx::ColorPickerRange getRange() override { return Ostrel::Wx::ColorPickerRange::Percent; }

private:
    int* m_deletions;
};

TEST(ColorPickerStateAccessor, StartupInstallsTheDefaultAndTheLastShutdownDeletesTheOneInUse) {
    using Ostrel::Wx::ColorPicker;
    // Startup is run with no display to connect to, so the accessor must be installed without one.
    Ostrel::Test::ScopedEnv noDisplay("DISPLAY", nullptr);
    // Holds only while the library is not running in this process; an accessor left behind by an
    // earlier test would fail here.
    ASSERT_EQ(ColorPicker::getGlobalStateAccessor(), nullptr);
    ASSERT_TRUE(LibWx::startup(LibWx::ApplicationType(2)));
    auto* installed = dynamic_cast<Ostrel::Wx::DefaultGlobalStateAccessor*>(ColorPicker::getGlobalStateAccessor());
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->getSpace(), Ostrel::Wx::ColorPickerSpace::Srgb);
    EXPECT_EQ(installed->getRange(), Ostrel::Wx::ColorPickerRange::Byte);
    installed->saveRange(Ostrel::Wx::ColorPickerRange::Unit);
    EXPECT_EQ(installed->getRange(), Ostrel::Wx::ColorPickerRange::Unit);

    int deletions = 0;
    // This call deletes the default accessor, so installed must not be used any more. The next
    // call deletes the first counting one, hence one deletion.
    ColorPicker::setGlobalStateAccessor(AutoPtr<ColorPicker::IGlobalStateAccessor>(new CountingAccessor(&deletions)));
    ColorPicker::setGlobalStateAccessor(AutoPtr<ColorPicker::IGlobalStateAccessor>(new CountingAccessor(&deletions)));
    EXPECT_EQ(deletions, 1);
    // Balances the single startup above. It deletes the second accessor and clears the global
    // pointer, so nobody can reach the deleted object afterwards.
    LibWx::shutdown();
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(ColorPicker::getGlobalStateAccessor(), nullptr);
}

} // namespace
