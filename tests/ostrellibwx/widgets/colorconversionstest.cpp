// The colour picker's conversions and lookups: HSV and HWB against python3-colormath
// (pickerpeer.py), the temperature colour against Planck's law over colormath's observer table, and
// the tables of the inverse pick, ranges, maps, averaging radii, drawn bytes and hexadecimal texts.

#include "ostrellibwx/widgets/colorconversions.h"

#include "ostrellib/common/exception.h"

#include "tests/support/command.h"
#include "tests/support/filetext.h"
#include "tests/support/ostrelmatchers.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Wx;
using Ostrel::Test::messageOf;

namespace {

// The peer's answers, one line of numbers per case line.
std::vector<std::vector<double>> askPeer(const std::string& cases) {
    // Must live until the command has finished, since the peer reads its cases from this folder.
    const Ostrel::Test::TempFolder folder;
    Ostrel::Test::writeText(folder.path() + "/cases.txt", cases);
    std::string output;
    // The script's folder is a string literal joined in at compile time. Error output is sent into
    // the same text, so a Python failure shows up in the message of the status check.
    const int status = Ostrel::Test::runCommand(
        "/usr/bin/python3 '" OSTREL_WIDGETS_TEST_DIR "/pickerpeer.py' '" + folder.path() + "/cases.txt' 2>&1", &output);
    EXPECT_EQ(status, 0) << output;
    std::vector<std::vector<double>> answers;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream numbers(line);
        std::vector<double> values;
        // Reading stops at the first thing that is no number. The callers index the rows directly:
        // five numbers for an "hsv" case, three for the other kinds.
        for (double v = 0; numbers >> v;)
            values.push_back(v);
        answers.push_back(values);
    }
    return answers;
}

// Builds the whole expected message around a line number: 152 gives a text that ends in
// "colorconversions.cpp(152)".
std::string stopOf(int line) {
    return "STOP@c:\\ostrel\\src\\ostrellibwx\\widgets\\colorconversions.cpp(" + std::to_string(line) + ")";
}

// Measures along the circle, so that hues on both sides of 0 count as near: 359 and 1 differ by
// 358, and the shorter way round is 2. The fmod takes out whole turns first.
double hueDistance(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

} // namespace

TEST(ColorConversions, HsvAndHwbAgreeWithColormath) {
    // A fixed seed, so a failing case comes back at the next run.
    std::mt19937 random(121);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float levels[] = {0.0f, 0.25f, 0.5f, 1.0f};
    // Black, white, grey and colours with two equal lanes, where the choice of the hue formula
    // matters; the two with 1e-6 lie just beside such a tie.
    std::vector<Rgb> colours = {{0, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1},
                                {1, 0, 1e-6f}, {1, 1e-6f, 0}, {0.2f, 0.8f, 0.8f}, {0.9f, 0.1f, 0.9f}};
    for (int i = 0; i < 300; ++i) {
        if (i % 3 == 0) // ties and greys from a few levels
            colours.emplace_back(levels[random() % 4], levels[random() % 4], levels[random() % 4]);
        else
            colours.emplace_back(unit(random), unit(random), unit(random));
    }
    std::vector<Hsv> hsvs;
    // The first twelve hues are 0, 30 and so on up to 330, which hits every multiple of 60, where
    // the conversion changes its sector. The rest are random.
    for (int i = 0; i < 300; ++i)
        hsvs.emplace_back(i < 12 ? float(i * 30) : 360.0f * unit(random), unit(random), unit(random));
    // Whiteness and blackness may each reach 1.2, so many sums lie above 1 and the peer also
    // checks how those are scaled down.
    std::vector<Hwb> hwbs = {{30, 0, 1}, {30, 0.6f, 0.6f}, {200, 1, 0}, {90, 0.2f, 0.99995f}};
    for (int i = 0; i < 300; ++i)
        hwbs.emplace_back(360.0f * unit(random), 1.2f * unit(random), 1.2f * unit(random));

    std::ostringstream cases;
    // Nine significant digits are enough to bring back any float exactly, so the peer computes
    // from the same numbers.
    cases.precision(9);
    // The first word picks the peer's calculation. "hsv" sends r, g, b and is answered with h, s,
    // v, whiteness and blackness; "rgb" sends h, s, v and "hwb" sends h, w, b, both answered with
    // r, g, b.
    for (const Rgb& c : colours)
        cases << "hsv " << c.r << ' ' << c.g << ' ' << c.b << '\n';
    for (const Hsv& c : hsvs)
        cases << "rgb " << c.h << ' ' << c.s << ' ' << c.v << '\n';
    for (const Hwb& c : hwbs)
        cases << "hwb " << c.h << ' ' << c.w << ' ' << c.b << '\n';
    const std::vector<std::vector<double>> answers = askPeer(cases.str());
    // Has to stop the test on a mismatch, because the loops below index the answers without a
    // further check.
    ASSERT_EQ(answers.size(), colours.size() + hsvs.size() + hwbs.size());

    // Runs on through all three loops, which therefore have to take the colours in the order in
    // which the cases were written.
    size_t at = 0;
    for (const Rgb& c : colours) {
        SCOPED_TRACE(testing::Message() << "rgb " << c.r << ' ' << c.g << ' ' << c.b);
        const std::vector<double>& want = answers[at++];
        const Hsv hsv = rgbToHsv(c);
        const Hwb hwb = hsvToHwb(hsv);
        EXPECT_LE(hueDistance(hsv.h, want[0]), 1e-3);
        EXPECT_GE(hsv.h, 0.0f);
        EXPECT_LE(hsv.h, 360.0f);
        EXPECT_NEAR(hsv.s, want[1], 1e-5);
        EXPECT_NEAR(hsv.v, want[2], 1e-5);
        EXPECT_NEAR(hwb.w, want[3], 1e-5);
        EXPECT_NEAR(hwb.b, want[4], 1e-5);
        // Compared exactly: the hue is handed on as it is, while whiteness and blackness are
        // computed.
        EXPECT_EQ(hwb.h, hsv.h);
        // and back
        const Rgb back = hsvToRgb(hsv);
        EXPECT_NEAR(back.r, c.r, 1e-5);
        EXPECT_NEAR(back.g, c.g, 1e-5);
        EXPECT_NEAR(back.b, c.b, 1e-5);
        const Rgb throughHwb = hwbToRgb(hwb);
        EXPECT_NEAR(throughHwb.r, c.r, 1e-5);
        EXPECT_NEAR(throughHwb.g, c.g, 1e-5);
        EXPECT_NEAR(throughHwb.b, c.b, 1e-5);
    }
    for (const Hsv& c : hsvs) {
        SCOPED_TRACE(testing::Message() << "hsv " << c.h << ' ' << c.s << ' ' << c.v);
        const std::vector<double>& want = answers[at++];
        const Rgb rgb = hsvToRgb(c);
        EXPECT_NEAR(rgb.r, want[0], 1e-5);
        EXPECT_NEAR(rgb.g, want[1], 1e-5);
        EXPECT_NEAR(rgb.b, want[2], 1e-5);
        // the hue is taken modulo 360 both ways round
        for (const float turn : {360.0f, -360.0f, 720.0f}) {
            // The tolerance is ten times wider here, as adding whole turns to a float hue costs it
            // some of its last digits.
            const Rgb turned = hsvToRgb(Hsv(c.h + turn, c.s, c.v));
            EXPECT_NEAR(turned.r, rgb.r, 1e-4);
            EXPECT_NEAR(turned.g, rgb.g, 1e-4);
            EXPECT_NEAR(turned.b, rgb.b, 1e-4);
        }
    }
    for (const Hwb& c : hwbs) {
        SCOPED_TRACE(testing::Message() << "hwb " << c.h << ' ' << c.w << ' ' << c.b);
        const std::vector<double>& want = answers[at++];
        const Rgb rgb = hwbToRgb(c);
        EXPECT_NEAR(rgb.r, want[0], 1e-5);
        EXPECT_NEAR(rgb.g, want[1], 1e-5);
        EXPECT_NEAR(rgb.b, want[2], 1e-5);
    }
}

TEST(ColorConversions, NamedColoursTiesAndTheFourthLane) {
    struct Case {
        Rgb rgb;
        Hsv hsv;
        Hwb hwb;
    };
    // For magenta red's formula gives (0 - 1) / 1 * 60 = -60, and a full turn is added to make
    // 300. In the last row the largest lane is 0.5 and the smallest 0.25, so the saturation is
    // 0.25 / 0.5 = 0.5, the whiteness 0.25 and the blackness 1 - 0.5 = 0.5.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}},
        {{1, 1, 1}, {0, 0, 1}, {0, 1, 0}},
        {{1, 0.5f, 0}, {30, 1, 1}, {30, 0, 0}},
        {{1, 1, 0}, {60, 1, 1}, {60, 0, 0}},    // red and green tie: red's formula
        {{0, 1, 1}, {180, 1, 1}, {180, 0, 0}},  // green and blue: green's
        {{1, 0, 1}, {300, 1, 1}, {300, 0, 0}},  // red and blue: red's, wrapped
        {{0.5f, 0.25f, 0.5f}, {300, 0.5f, 0.5f}, {300, 0.25f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rgb.r << ' ' << c.rgb.g << ' ' << c.rgb.b);
        EXPECT_EQ(rgbToHsv(c.rgb), c.hsv);
        EXPECT_EQ(hsvToHwb(c.hsv), c.hwb);
    }
    // The fourth lane takes no part in the conversion and must come through unchanged, in both
    // directions.
    EXPECT_EQ(rgbToHsv(Rgb(0.2f, 0.4f, 0.6f, 0.75f)).a, 0.75f);
    EXPECT_EQ(hsvToRgb(Hsv(10, 0.5f, 0.5f, 0.25f)).a, 0.25f);

    // whiteness and blackness above 1 in sum are scaled; a value near 0 has saturation 1
    EXPECT_EQ(hwbToHsv(Hwb(40, 0.6f, 0.6f)), Hsv(40, 0, 0.5f));
    EXPECT_EQ(hwbToHsv(Hwb(40, 0.0f, 0.99995f)).s, 1.0f);
    // Here the value is 0, so the usual 1 - whiteness / value would divide by zero; the saturation
    // has to be 1 nevertheless.
    EXPECT_EQ(hwbToHsv(Hwb(40, 0.0f, 1.0f)), Hsv(40, 1, 0));
    // The regular case: the value is 1 - 0.25 = 0.75 and the saturation 1 - 0.5 / 0.75, a third.
    EXPECT_EQ(hwbToHsv(Hwb(40, 0.5f, 0.25f)), Hsv(40, 1.0f - 0.5f / 0.75f, 0.75f));
}

TEST(ColorConversions, PickInverse) {
    struct Case {
        Rgb sample;
        Rgb inverse;
    };
    // Each expected lane is the sample's smallest lane divided by that lane: for 0.5, 0.25, 1 this
    // gives 0.5, 1, 0.25. A lane of 0 gives 1, so black turns white, and so does any grey.
    const Case cases[] = {
        {{0.5f, 0.25f, 1.0f}, {0.5f, 1.0f, 0.25f}},
        {{0.0f, 0.3f, 0.2f}, {1.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 0.7f}, {1.0f, 1.0f, 0.0f}},
        {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},
        {{0.8f, 0.8f, 0.8f}, {1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        const Rgb got = pickInverse(c.sample);
        // Rebuilt from three lanes, so the fourth lane of the result is left out of the
        // comparison.
        EXPECT_EQ(Rgb(got.r, got.g, got.b), c.inverse) << c.sample.r << ' ' << c.sample.g << ' ' << c.sample.b;
    }
}

TEST(ColorConversions, TemperatureColourFollowsPlanck) {
    EXPECT_EQ(temperatureColor(6500.0f), Rgb(1, 1, 1, 1));
    // At the cold end blue is expected at exactly 0 and red at exactly 1, the two limits of a
    // lane.
    const Rgb coldest = temperatureColor(1700.0f);
    EXPECT_EQ(coldest.b, 0.0f);
    EXPECT_EQ(coldest.r, 1.0f);

    std::vector<float> temperatures;
    std::ostringstream cases;
    // 50 steps of 266 span the 13300 K of the range. All these whole numbers are exact in a float,
    // so the loop does reach 15000 itself.
    for (float t = 1700.0f; t <= 15000.0f; t += 266.0f) {
        temperatures.push_back(t);
        cases << "temperature " << t << '\n';
    }
    const std::vector<std::vector<double>> answers = askPeer(cases.str());
    ASSERT_EQ(answers.size(), temperatures.size());
    for (size_t i = 0; i < temperatures.size(); ++i) {
        const Rgb c = temperatureColor(temperatures[i]);
        for (int lane = 0; lane < 3; ++lane) {
            EXPECT_GE(c[lane], 0.0f);
            EXPECT_LE(c[lane], 1.0f);
            // The peer answers in linear light, so the colour is raised to the power 2.2 before
            // the comparison.
            EXPECT_NEAR(std::pow(double(c[lane]), 2.2), answers[i][size_t(lane)], 2e-3)
                << temperatures[i] << " K, lane " << lane;
        }
    }

    // the strip: p stands for 1700 + 13300 p^2
    EXPECT_EQ(temperatureOfPosition(0.0f), 1700.0f);
    EXPECT_EQ(temperatureOfPosition(1.0f), 15000.0f);
    // Halfway through the temperatures, (8350 - 1700) / 13300 = 0.5, lies at the square root of
    // 0.5 on the strip.
    EXPECT_NEAR(positionOfTemperature(8350.0f), 0.7071, 1e-4);
    EXPECT_NEAR(temperatureOfPosition(positionOfTemperature(8350.0f)), 8350.0f, 0.01f);
    EXPECT_EQ(positionOfTemperature(1000.0f), 0.0f);
    // The strip's map alone: position to fraction squares, fraction to position takes the root. A
    // negative fraction has to give 0 and not the NaN of its root.
    EXPECT_EQ(temperaturePositionMap(0.5f, PositionValueMap::FractionOfPosition), 0.25f);
    EXPECT_EQ(temperaturePositionMap(0.25f, PositionValueMap::PositionOfFraction), 0.5f);
    EXPECT_EQ(temperaturePositionMap(-0.25f, PositionValueMap::PositionOfFraction), 0.0f);
}

TEST(ColorConversions, RangesAndSpaces) {
    struct Shown {
        ColorPickerRange range;
        ColorPickerSpace space;
        double number; // red 0.5 on a spinner of the range, before the spinner's rounding
    };
    // Linear means 0.5 to the power 2.2, about 0.21764, times the maximum of the range: 55.498 of
    // 255 or 21.764 of 100. The Srgb rows only scale, so 0.5 becomes 127.5 or 50.
    const Shown cases[] = {
        {ColorPickerRange::Byte, ColorPickerSpace::Linear, 55.498},
        {ColorPickerRange::Unit, ColorPickerSpace::Linear, 0.21764},
        {ColorPickerRange::Percent, ColorPickerSpace::Linear, 21.764},
        {ColorPickerRange::Byte, ColorPickerSpace::Srgb, 127.5},
        {ColorPickerRange::Unit, ColorPickerSpace::Srgb, 0.5},
        {ColorPickerRange::Percent, ColorPickerSpace::Srgb, 50.0},
    };
    for (const Shown& c : cases) {
        const ColorRangeFormat format = colorRangeFormat(c.range);
        const float fraction = spacePositionMap(c.space, 0.5f, PositionValueMap::FractionOfPosition);
        // The tolerance grows with the range: 0.255 for bytes, 0.001 for the unit range.
        EXPECT_NEAR(format.maximum * fraction, c.number, 1e-3 * format.maximum);
        EXPECT_NEAR(spacePositionMap(c.space, fraction, PositionValueMap::PositionOfFraction), 0.5f, 1e-6);
    }
    // Clamped to 0, since a negative number to a fractional power would be NaN.
    EXPECT_EQ(spacePositionMap(ColorPickerSpace::Linear, -0.5f, PositionValueMap::FractionOfPosition), 0.0f);

    const ColorRangeFormat byte = colorRangeFormat(ColorPickerRange::Byte);
    const ColorRangeFormat unit = colorRangeFormat(ColorPickerRange::Unit);
    const ColorRangeFormat percent = colorRangeFormat(ColorPickerRange::Percent);
    EXPECT_EQ((std::vector<double>{double(byte.maximum), double(byte.decimals), byte.step}), (std::vector<double>{255, 0, 1}));
    // The step is a float widened to double, so the expected value is written 0.001f; a plain
    // 0.001 would differ in its last digits and fail.
    EXPECT_EQ((std::vector<double>{double(unit.maximum), double(unit.decimals), unit.step}), (std::vector<double>{1, 3, 0.001f}));
    EXPECT_EQ((std::vector<double>{double(percent.maximum), double(percent.decimals), percent.step}),
              (std::vector<double>{100, 1, 0.1f}));

    // Values outside the enumerations must end in an exception, not in some default. The number
    // names the place, so each of the four checks also tells which switch or test refused the
    // value.
    EXPECT_EQ(messageOf([] { (void)colorRangeFormat(ColorPickerRange(3)); }), stopOf(152));
    EXPECT_EQ(messageOf([] { (void)spacePositionMap(ColorPickerSpace(2), 0.5f, PositionValueMap::FractionOfPosition); }),
              stopOf(128));
    EXPECT_EQ(messageOf([] { (void)spacePositionMap(ColorPickerSpace::Srgb, 0.5f, PositionValueMap(2)); }), stopOf(121));
    EXPECT_EQ(messageOf([] { (void)temperaturePositionMap(0.5f, PositionValueMap(-1)); }), stopOf(139));

    EXPECT_EQ(Detail::valueToString(0, Detail::colorPickerRangeNames()), u"Byte");
    EXPECT_EQ(Detail::valueToString(1, Detail::colorPickerRangeNames()), u"Unit");
    EXPECT_EQ(Detail::valueToString(2, Detail::colorPickerRangeNames()), u"Percent");
    EXPECT_EQ(Detail::valueToString(0, Detail::colorPickerSpaceNames()), u"Linear");
    EXPECT_EQ(Detail::valueToString(1, Detail::colorPickerSpaceNames()), u"sRGB");
}

TEST(ColorConversions, EyeDropperAveragingRadius) {
    const ArrayView<const EyeDropperAveraging> table = eyeDropperAveragingTable();
    ASSERT_EQ(table.count, 5);
    const char16_t* names[] = {u"Point Sample", u"3 by 3 Average", u"5 by 5 Average", u"11 by 11 Average",
                               u"31 by 31 Average"};
    const int radii[] = {0, 1, 2, 5, 15};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(table[i].radius, radii[i]);
        // Both sides are wrapped in String so that the characters are compared and not the two
        // pointers.
        EXPECT_EQ(String(table[i].name), String(names[i]));
    }
    // Takes the largest radius of the table that is not above the one asked for: 4 gives 2, and 14
    // still gives 5. Negative radii give the first entry, and radii beyond 15 the last.
    const std::pair<int, int> picks[] = {{-7, 0}, {0, 0}, {1, 1}, {3, 2}, {4, 2}, {5, 5}, {14, 5}, {15, 15}, {40, 15}};
    for (const auto& [asked, radius] : picks)
        EXPECT_EQ(table[eyeDropperAveragingIndex(asked)].radius, radius) << asked;
}

TEST(ColorConversions, DrawnBytesAndHexadecimalText) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Scaled by 255 and rounded to the nearest byte: 0.5 is 127.5 and gives 128, 0.998 is 254.49
    // and gives 254. NaN and the infinities need care before the cast, because converting them to
    // an integer is undefined in C++.
    const std::pair<float, int> lanes[] = {{0.0f, 0},      {0.5f, 128},     {1.0f / 255, 1}, {0.998f, 254},
                                           {1.0f, 255},    {1.5f, 255},     {-0.2f, 0},      {nan, 0},
                                           {infinity, 255}, {-infinity, 0}, {0.501960814f, 128}};
    for (const auto& [lane, byte] : lanes)
        EXPECT_EQ(int(displayByte(lane)), byte) << lane;
    EXPECT_EQ(displayBytes(Rgb(nan, 0.5f, 2.0f)), (RgbBytes{0, 128, 255}));

    EXPECT_EQ(hexColorText(Rgb(1.0f, 0.5f, 0.0f)), u"FF8000");
    // Every lane keeps two digits, so 10 is written "0A" with its leading zero.
    EXPECT_EQ(hexColorText(Rgb(nan, 10.0f / 255, 0.0f)), u"000A00");

    const Rgb orange(1.0f, 128.0f / 255, 0.0f, 1.0f);
    const Rgb black(0.0f, 0.0f, 0.0f, 1.0f);
    // Blanks in front are skipped, reading stops at the first character that is no hexadecimal
    // digit, and the lowest 24 bits count, so "1FF8000" is orange as well. A "#" ends the reading
    // before any digit, which leaves black. The nine digits of "123456789" do not fit into 32 bits
    // and give white rather than their last six digits. The fourth lane is 1 in each case.
    const std::pair<const char16_t*, Rgb> texts[] = {
        {u"ff8000", orange},  {u" FF8000", orange}, {u"FF8000zz", orange}, {u"1FF8000", orange},
        {u"#FF8000", black},  {u"", black},         {u"zz", black},        {u"123456789", Rgb(1, 1, 1, 1)},
        {u"0a0B0c", Rgb(10.0f / 255, 11.0f / 255, 12.0f / 255, 1.0f)},
    };
    for (const auto& [text, colour] : texts)
        EXPECT_EQ(parseHexColor(String(text)), colour) << String(text);
    EXPECT_NEAR(orange.g, 0.50196f, 1e-5);
}
