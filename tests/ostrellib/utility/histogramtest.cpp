/*
 * Checks the stored counts, cumulative list and equalising curve of Histogram, and how
 * ColorGradient blends between its stops. Small cases are compared with values written out by
 * hand. Larger ones are written to a text file, handed to a Python script, and its answers are
 * compared bit for bit. Input and answers are matched purely by order, two lines a case, so a
 * change to the line format here needs the same change in the script. The gradient test stands
 * alone and runs no other program.
 */
#include "ostrellib/utility/colorgradient.h"
#include "ostrellib/utility/histogram.h"

#include "tests/ostrellib/io/streampeers.h"
#include "tests/support/filetext.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace Ostrel {
namespace {

// The folder is cut from __FILE__, so the script is found beside this source file whatever the
// working directory is, as long as the path the compiler was given still resolves at run time.
std::string histogramTestDir() {
    const std::string file = __FILE__;
    return file.substr(0, file.find_last_of('/'));
}

// One count per bin, spread over the range from low to high. An empty vector is allowed and gives
// a histogram without bins, which the edge cases below rely on.
Histogram makeHistogram(const std::vector<uint64_t>& counts, float low = 0.0f, float high = 1.0f) {
    Array<uint64_t> bins(counts.data(), int64_t(counts.size()));
    return Histogram(std::move(bins), Range<float, 1>(low, high));
}

// Compares floats by their bits, so even a difference in the last place shows: 1.0f becomes
// 3f800000. The eight digits and the closing zero fit easily in the 16 bytes.
std::string hexBits(float value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", std::bit_cast<uint32_t>(value));
    return text;
}

std::vector<float> cumulativeOf(const Histogram& histogram) {
    const Stack<float> list = histogram.getCumulativeHistogram();
    return {list.begin(), list.end()};
}

TEST(Histogram, ConstructionTakesTheCountsOver) {
    Array<uint64_t> counts{3, 9, 0, 4};
    // Noted before the move, so that the check on bins.data can tell a takeover of the storage
    // from a copy with equal contents.
    const uint64_t* storage = counts.data;
    const Histogram histogram(std::move(counts), Range<float, 1>(-1.0f, 2.0f));
    EXPECT_EQ(counts.size, 0);
    EXPECT_EQ(histogram.bins.data, storage);
    EXPECT_EQ(histogram.largestCount, 9u);
    EXPECT_EQ(histogram.range, (Range<float, 1>(-1.0f, 2.0f)));
    EXPECT_EQ(makeHistogram({}).largestCount, 0u);
}

TEST(Histogram, CumulativeListAndEqualisingCurveEdgeCases) {
    // Each entry is the share of the counts that lies before its bin, so the list starts at 0 and
    // ends below 1: 0/4, 1/4, 2/4, 3/4.
    EXPECT_EQ(cumulativeOf(makeHistogram({1, 1, 1, 1})), (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
    EXPECT_TRUE(cumulativeOf(makeHistogram({})).empty());
    // counts that are all zero have no distribution: zeros rather than 0 / 0
    EXPECT_EQ(cumulativeOf(makeHistogram({0, 0, 0})), (std::vector<float>{0.0f, 0.0f, 0.0f}));

    EXPECT_TRUE(makeHistogram({}).computeEqualizingCurve(4).isIdentity());
    EXPECT_TRUE(makeHistogram({0, 0, 0}).computeEqualizingCurve(4).isIdentity());

    // n = 4 over (0, 1): the Part's list of points
    const Curve four = makeHistogram({1, 1, 1, 1}).computeEqualizingCurve(4);
    EXPECT_EQ(four.interpolation, CurveInterpolation::PiecewiseCubic);
    // The curve's x positions come from adding the step again and again. The expected values are
    // written as the same sums, because the exact comparison would fail on a differently rounded
    // product. A fourth step would land near 1.000004, past the range, and the end point (1, 1)
    // stands there instead.
    const float step = 0.25f + 0.000001f;
    const std::vector<Vector2> expected{{0, 0}, {step, 0.25f}, {step + step, 0.5f}, {step + step + step, 0.75f}, {1, 1}};
    EXPECT_EQ(std::vector<Vector2>(four.points.begin(), four.points.end()), expected);
    EXPECT_NEAR(four.points[1].x, 0.250001f, 1e-7f);
    EXPECT_NEAR(four.points[3].x, 0.750003f, 1e-7f);

    // n = 0 and negative n (which looped for ever): only the two end points
    for (const int n : {0, -1, -7, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(n);
        // A range other than (0, 1) shows that the end points take their x from the histogram's
        // range, while y still runs from 0 to 1.
        const Curve ends = makeHistogram({5, 1, 2}, -2.0f, 6.0f).computeEqualizingCurve(n);
        EXPECT_EQ(std::vector<Vector2>(ends.points.begin(), ends.points.end()), (std::vector<Vector2>{{-2, 0}, {6, 1}}));
    }
}

// Large random counts, where the float rounding of the prefix sums shows, against numpy.
TEST(Histogram, BitExactAgainstNumpyFloat32) {
    // The fixed seed gives the same cases on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    struct Case {
        std::vector<uint64_t> counts;
        float low, high;
        int n;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 24; ++i) {
        Case c;
        // The first 12 cases have 1 to 40 bins, the other 12 have 1 to 3000.
        const int bins = 1 + int(random() % (i < 12 ? 40 : 3000));
        // The scale runs from 1 to 2^43. Even 3000 bins of that size sum to less than 2^55, so the
        // total cannot overflow 64 bits.
        const uint64_t scale = uint64_t(1) << (random() % 44);
        for (int b = 0; b < bins; ++b)
            c.counts.push_back(random() % 5 == 0 ? 0 : random() % (scale + 1));
        c.low = -1.0f + float(random() % 100) / 50.0f;
        // The width is at least 0.25, which keeps high above low.
        c.high = c.low + 0.25f + float(random() % 100) / 10.0f;
        c.n = int(random() % 300);
        cases.push_back(std::move(c));
    }
    // A float holds 24 significant bits, so the counts 1 and 3 vanish beside 2^62 in the sums. The
    // total still fits in 64 bits.
    cases.push_back({{uint64_t(1) << 62, 1, uint64_t(1) << 61, 3}, 0.0f, 1.0f, 7});
    // Far more steps than bins, with the first two bins empty.
    cases.push_back({{0, 0, 5}, 0.0f, 1.0f, 1000});

    std::ostringstream input;
    // Nine significant digits are enough for a 32-bit float to be read back as exactly the same
    // value.
    input.precision(9);
    for (const Case& c : cases) {
        input << "cumulative";
        for (const uint64_t v : c.counts)
            input << ' ' << v;
        input << "\nequalize " << c.low << ' ' << c.high << ' ' << c.n;
        for (const uint64_t v : c.counts)
            input << ' ' << v;
        input << '\n';
    }
    const Ostrel::Test::TempFolder folder;
    Ostrel::Test::writeText(folder / "cases.txt", input.str());
    std::string output;
    // The quotes keep paths with spaces whole, and the error output is merged in so that a failing
    // script explains itself in the test's message.
    ASSERT_EQ(Ostrel::Test::runCommand("/usr/bin/python3 '" + histogramTestDir() + "/histogrampeer.py' '" +
                                           folder / "cases.txt" + "' 2>&1",
                                       &output),
              0)
        << output;
    std::istringstream lines(output);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.counts.size() << " bins, n = " << c.n);
        const Histogram histogram = makeHistogram(c.counts, c.low, c.high);
        std::string got;
        for (const float v : cumulativeOf(histogram))
            got += (got.empty() ? "" : " ") + hexBits(v);
        std::string line;
        // Takes the answer to the cumulative line; the equalize answer follows below. Both reads
        // must happen for each case, or all later cases would be compared with the wrong lines.
        std::getline(lines, line);
        EXPECT_EQ(got, line);

        got.clear();
        for (const Vector2& point : histogram.computeEqualizingCurve(c.n).points)
            got += (got.empty() ? "" : " ") + hexBits(point.x) + " " + hexBits(point.y);
        std::getline(lines, line);
        EXPECT_EQ(got, line);
    }
}

TEST(ColorGradient, SamplingCases) {
    ColorGradient none;
    ColorGradient one;
    one.addStop(Hsv(40, 0.5f, 0.25f, 1), 0.3f);
    // The hues are 320 apart, more than half a circle, so 20 counts as 380. Halfway to 340 is then
    // 360 and a quarter on is 370: results may exceed 360 and are not wrapped.
    ColorGradient wrap;
    wrap.addStop(Hsv(340, 0.0f, 1.0f, 0), 1.0f); // added out of order: kept ascending
    wrap.addStop(Hsv(20, 1.0f, 0.0f, 1), 0.0f);
    // Exactly 180 apart is not yet wrapped: halfway is 90, not 270.
    ColorGradient half;
    half.addStop(Hsv(0, 0, 0), 0.0f);
    half.addStop(Hsv(180, 1, 1), 1.0f);
    // 100 counts as 460 here, so a quarter on from 300 is 300 + 160 / 4 = 340.
    ColorGradient falling; // hue falls from lo to hi: blended from the smaller hue
    falling.addStop(Hsv(300, 0, 0), 0.0f);
    falling.addStop(Hsv(100, 1, 1), 1.0f);
    ColorGradient through; // 10 and 350: through 360, not brought back
    through.addStop(Hsv(10, 0, 0), 0.0f);
    through.addStop(Hsv(350, 0, 0), 1.0f);
    ColorGradient together; // two stops at one position, and two inner ones
    together.addStop(Hsv(10, 0, 0), 0.5f);
    together.addStop(Hsv(20, 0, 0), 0.5f);
    // At the shared position the first of the two stops wins, giving 100. Below it the blend runs
    // from 0 to 100, above it from 200 to 300, so the colour jumps there.
    ColorGradient inner;
    inner.addStop(Hsv(0, 0, 0), 0.0f);
    inner.addStop(Hsv(100, 0, 0), 0.5f);
    inner.addStop(Hsv(200, 0, 0), 0.5f);
    inner.addStop(Hsv(300, 0, 0), 1.0f);

    struct Case {
        const char* what;
        const ColorGradient* gradient;
        float position;
        Hsv expected;
    };
    const Case cases[] = {
        {"no stops", &none, 0.5f, Hsv(0, 0, 0, 0)},
        {"one stop, before it", &one, -4.0f, Hsv(40, 0.5f, 0.25f, 1)},
        {"one stop, at it", &one, 0.3f, Hsv(40, 0.5f, 0.25f, 1)},
        {"one stop, after it", &one, 9.0f, Hsv(40, 0.5f, 0.25f, 1)},
        {"20 and 340 halfway", &wrap, 0.5f, Hsv(360, 0.5f, 0.5f, 0.5f)},
        {"20 and 340 a quarter on", &wrap, 0.25f, Hsv(370, 0.75f, 0.25f, 0.75f)},
        {"0 and 180 halfway", &half, 0.5f, Hsv(90, 0.5f, 0.5f, 0)},
        {"falling hue a quarter on, through 360", &falling, 0.25f, Hsv(340, 0.25f, 0.25f, 0)},
        {"10 and 350 a quarter on", &through, 0.25f, Hsv(365, 0, 0, 0)},
        {"two at one position, at it", &together, 0.5f, Hsv(10, 0, 0)},
        {"two at one position, above it", &together, 0.6f, Hsv(20, 0, 0)},
        {"inner pair, just below", &inner, 0.25f, Hsv(50, 0, 0)},
        {"inner pair, at it", &inner, 0.5f, Hsv(100, 0, 0)},
        {"inner pair, just above", &inner, 0.75f, Hsv(250, 0, 0)},
        {"at the last stop", &inner, 1.0f, Hsv(300, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Hsv got = c.gradient->getColorAt(c.position);
        // Hues run into the hundreds, where float steps are coarser, hence the wider tolerance
        // than for the other channels.
        EXPECT_NEAR(got.h, c.expected.h, 1e-4f);
        EXPECT_NEAR(got.s, c.expected.s, 1e-6f);
        EXPECT_NEAR(got.v, c.expected.v, 1e-6f);
        EXPECT_NEAR(got.a, c.expected.a, 1e-6f);
    }
    EXPECT_EQ(wrap.stops[0].position, 0.0f);
    EXPECT_EQ(wrap.stops[1].position, 1.0f);
}

} // namespace
} // namespace Ostrel
