/*
 * Checks how curves are built, compared and evaluated, alone and as the four curves of a colour
 * curve. Small helpers turn literal points into curves and back, and most tests compare against
 * values worked out by hand. The random test evaluates its curves first, writes points and
 * positions to a text file, lets a Python script compute the same values and reads them back in
 * the order written. Writer, script and reader therefore depend on one shared format. The last
 * test counts allocations through a hook that has to be set after all preparation and removed
 * before the checks.
 */
#include "ostrellib/utility/curves.h"

#include "ostrellib/common/memory.h"
#include "tests/ostrellib/io/streampeers.h"
#include "tests/support/filetext.h"
#include "tests/support/ostrelmatchers.h"
#include "tests/support/tempfolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace Ostrel {
namespace {

// Finds the folder of this source file, where the Python script is kept. It needs a slash in
// __FILE__, and a relative path has to be valid from the working directory.
std::string curveTestDir() {
    const std::string file = __FILE__;
    return file.substr(0, file.find_last_of('/'));
}

// The view refers to the parameter, which is gone once the function returns, so the curve must
// hold its own copy of the points.
Curve makeCurve(std::vector<Vector2> points, CurveInterpolation kind) {
    return Curve(ArrayView<const Vector2>(points.data(), int64_t(points.size())), kind);
}

using Points = std::vector<Vector2>;
Points pointsOf(const Curve& curve) { return Points(curve.points.begin(), curve.points.end()); }

std::vector<std::string> namesOf(ArrayView<const Detail::ExtendedEnumValue> table) {
    std::vector<std::string> names;
    for (const String& name : Detail::getEnumStringValueSet(table))
        names.push_back(name.toUtf8().get());
    return names;
}

// The order matches the enumerators 0 to 3. Tests pick a kind by index modulo 4, so the list has
// to keep four entries.
constexpr CurveInterpolation kAllKinds[] = {CurveInterpolation::PiecewiseCubic, CurveInterpolation::PiecewiseLinear,
                                            CurveInterpolation::PiecewiseCubicUniform,
                                            CurveInterpolation::PiecewiseCubicChordal};

// These words are written into the file for the Python script and have to match the ones it reads.
// PiecewiseCubic comes out of the default branch.
const char* peerName(CurveInterpolation kind) {
    switch (kind) {
    case CurveInterpolation::PiecewiseLinear: return "linear";
    case CurveInterpolation::PiecewiseCubicUniform: return "uniform";
    case CurveInterpolation::PiecewiseCubicChordal: return "chordal";
    default: return "cubic";
    }
}

TEST(CurveNames, TablesInDeclarationOrder) {
    EXPECT_EQ(namesOf(Detail::curveInterpolationNames()),
              (std::vector<std::string>{"PiecewiseCubic", "PiecewiseLinear", "PiecewiseCubicUniform", "PiecewiseCubicChordal"}));
    // Each entry's value equals its place in the table, which ties the names above to the
    // enumerators.
    for (int64_t value = 0; value < 4; ++value)
        EXPECT_EQ(Detail::curveInterpolationNames().data[value].value, value);
    EXPECT_EQ(namesOf(Detail::curveChannelNames()), (std::vector<std::string>{"Master", "Red", "Green", "Blue"}));
}

TEST(Curve, ConstructionKeepsPointsAndFallsBackToIdentity) {
    const Curve identity;
    EXPECT_EQ(pointsOf(identity), (Points{{0, 0}, {1, 1}}));
    EXPECT_EQ(identity.interpolation, CurveInterpolation::PiecewiseCubic);
    EXPECT_TRUE(identity.isIdentity());

    // Fewer than two points cannot span a curve, so none or one gives (0, 0) and (1, 1). The kind
    // asked for is kept, which is why three of the four results are not the identity.
    for (const CurveInterpolation kind : kAllKinds) {
        const Curve none = makeCurve({}, kind);
        const Curve one = makeCurve({{0.3f, 0.7f}}, kind);
        EXPECT_EQ(pointsOf(none), pointsOf(identity));
        EXPECT_EQ(pointsOf(one), pointsOf(identity));
        EXPECT_EQ(one.interpolation, kind);
        // the same line with another kind is not the identity
        EXPECT_EQ(one.isIdentity(), kind == CurveInterpolation::PiecewiseCubic);
    }
    // kept as given: neither sorted nor clamped
    const Curve unsorted = makeCurve({{0.5f, -2}, {0.2f, 3}, {1.5f, 1}}, CurveInterpolation::PiecewiseLinear);
    EXPECT_EQ(pointsOf(unsorted), (Points{{0.5f, -2}, {0.2f, 3}, {1.5f, 1}}));

    Curve source = makeCurve({{0, 1}, {1, 0}}, CurveInterpolation::PiecewiseCubicUniform);
    // Taken before the move: the same address afterwards proves that the point storage was handed
    // over and not copied.
    const Vector2* storage = source.points.data;
    const Curve moved(std::move(source));
    EXPECT_EQ(moved.points.data, storage);
    EXPECT_EQ(moved.interpolation, CurveInterpolation::PiecewiseCubicUniform);
}

// The Part's edge cases: (curve, x, expected, tolerance), NaN for "not a number".
TEST(Curve, EdgeCases) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Curve chordal = makeCurve({{0, 0}, {0.5f, 0.8f}, {1, 1}}, CurveInterpolation::PiecewiseCubicChordal);
    // chordal tangent at the middle point (slopes 1.6 and 0.4, chords 0.943 and 0.539), end slopes
    // from a zero second derivative
    const double dBefore = std::hypot(0.5, 0.8), dAfter = std::hypot(0.5, 0.2);
    // Each slope is weighted by the length of the other chord, so the shorter chord counts more.
    // Here a = 0.943 / 1.482 = 0.637, and the middle slope is 0.363 * 1.6 + 0.637 * 0.4 = 0.836.
    const double a = dBefore / (dBefore + dAfter);
    const double middleSlope = (1 - a) * 1.6 + a * 0.4;
    // A zero second derivative at an end gives (3 * slope - middle slope) / 2: (4.8 - 0.836) / 2 =
    // 1.982 at the start and (1.2 - 0.836) / 2 = 0.182 at the end. Outside the points the curve
    // goes on as a straight line with these slopes, so x = 1.5 gives about 1.091.
    const double startSlope = (3 * 1.6 - middleSlope) / 2, endSlope = (3 * 0.4 - middleSlope) / 2;
    const Curve fiveCubic = makeCurve({{0, 0}, {0.2f, 0.1f}, {0.4f, 0.5f}, {0.7f, 0.6f}, {1, 1}},
                                      CurveInterpolation::PiecewiseCubic);
    // the neighbours of (0.5, 0.5) share x = 0.3
    const Curve rising = makeCurve({{0.3f, 0}, {0.5f, 0.5f}, {0.3f, 1}, {1, 1}}, CurveInterpolation::PiecewiseCubicUniform);
    // The neighbours of (0.2, 0.1) are the same point, so both differences of the tangent are zero
    // and the quotient is not a number.
    const Curve flat = makeCurve({{0, 0.5f}, {0.2f, 0.1f}, {0, 0.5f}, {1, 1}}, CurveInterpolation::PiecewiseCubicChordal);

    struct Case {
        const char* what;
        const Curve* curve;
        float x;
        double expected;
        double tolerance;
    };
    const Curve identityCurves[] = {Curve(), makeCurve({}, CurveInterpolation::PiecewiseLinear),
                                    makeCurve({}, CurveInterpolation::PiecewiseCubicUniform),
                                    makeCurve({}, CurveInterpolation::PiecewiseCubicChordal)};
    // The identity has to return x exactly for every kind, also far outside 0..1, hence the
    // tolerance of zero.
    std::vector<Case> cases;
    for (const Curve& identity : identityCurves) {
        for (const float x : {-3.5f, -0.25f, 0.0f, 0.3f, 1.0f, 1.75f, 40.0f})
            cases.push_back({"identity", &identity, x, x, 0});
    }
    // Inner points must come out exactly, also for the cubic kind with its approximate weights: a
    // point on the curve does not depend on the tangents there.
    cases.insert(cases.end(), {
        {"chordal at its first point", &chordal, 0.0f, 0.0, 0},
        {"chordal at its inner point", &chordal, 0.5f, 0.8f, 0},
        {"chordal at its last point", &chordal, 1.0f, 1.0, 1e-6},
        {"chordal beyond the end", &chordal, 1.5f, 1.0 + 0.5 * endSlope, 1e-5},
        {"chordal before the start", &chordal, -0.5f, -0.5 * startSlope, 1e-5},
        {"inner point of five", &fiveCubic, 0.2f, 0.1f, 0},
        {"inner point of five", &fiveCubic, 0.4f, 0.5f, 0},
        {"inner point of five", &fiveCubic, 0.7f, 0.6f, 0},
        {"infinite tangent inside", &rising, 0.4f, inf, 0},
        {"zero over zero tangent", &flat, 0.1f, nan, 0},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " at " << c.x << ", kind " << int(c.curve->interpolation));
        // The NaN and infinity cases also carry a tolerance of zero, so they are sorted out before
        // the exact comparison; NaN would never compare equal. Where infinity is expected NaN
        // passes too, since arithmetic on infinities can give either.
        const float y = (*c.curve)(c.x);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(y)) << y;
        else if (std::isinf(c.expected))
            EXPECT_TRUE(std::isinf(y) || std::isnan(y)) << y;
        else if (c.tolerance == 0)
            EXPECT_EQ(y, float(c.expected));
        else
            EXPECT_NEAR(y, c.expected, c.tolerance);
    }
}

// One value above the kinds and one below them. The call sits in a lambda so that the matcher can
// run it and catch the exception. The second check spells out the full text, including the path
// and the number 53, so both are part of the expected message.
TEST(Curve, InterpolationOutsideTheKindsIsAStop) {
    Curve curve;
    curve.interpolation = CurveInterpolation(7);
    EXPECT_THAT([&] { (void)curve(0.5f); }, Ostrel::Test::ThrowsOstrelException(Ostrel::Test::IsStopError("utility\\curves", 53)));
    curve.interpolation = CurveInterpolation(-1);
    EXPECT_THAT([&] { (void)curve(0.5f); },
                Ostrel::Test::ThrowsOstrelException(testing::StrEq("STOP@c:\\ostrel\\src\\ostrellib\\utility\\curves.cpp(53)")));
}

// Floats just above 0.5 are about 6e-8 apart, so adding 1e-7 gives a different number that still
// counts as equal, while 2e-6 is too far.
TEST(Curve, EqualityWithinOneMillionth) {
    const Curve base = makeCurve({{0.25f, 0.5f}, {0.75f, 0.5f}}, CurveInterpolation::PiecewiseLinear);
    EXPECT_TRUE(base == makeCurve({{0.25f, 0.5f + 1e-7f}, {0.75f, 0.5f}}, CurveInterpolation::PiecewiseLinear));
    EXPECT_FALSE(base == makeCurve({{0.25f, 0.5f + 2e-6f}, {0.75f, 0.5f}}, CurveInterpolation::PiecewiseLinear));
    EXPECT_FALSE(base == makeCurve({{0.25f, 0.5f}, {0.75f, 0.5f}}, CurveInterpolation::PiecewiseCubic));
    // The added point lies on the same line, so the shape is the same; a different number of
    // points is enough to make the curves unequal.
    EXPECT_FALSE(base == makeCurve({{0.25f, 0.5f}, {0.5f, 0.5f}, {0.75f, 0.5f}}, CurveInterpolation::PiecewiseLinear));
}

TEST(ColorCurve, ChannelThenMasterClampedBelow) {
    const ColorCurve identity;
    // Values below 0 become 0, values above 1 pass, and alpha comes out as 0 whatever went in.
    EXPECT_EQ(identity(Rgb(0.2f, -0.5f, 3.0f, 0.9f)), Rgb(0.2f, 0.0f, 3.0f, 0.0f));

    // red doubles, blue is inverted, master adds 0.1: the channel curve comes first
    StaticArray<Curve, 4> curves;
    // Red 0.25 is doubled to 0.5 and then raised to 0.6; with the master first it would be (0.25 +
    // 0.1) * 2 = 0.7. Green has no curve set, so the default identity applies and 0.5 becomes 0.6.
    curves[int(CurveChannel::Master)] = makeCurve({{0, 0.1f}, {1, 1.1f}}, CurveInterpolation::PiecewiseLinear);
    curves[int(CurveChannel::Red)] = makeCurve({{0, 0}, {1, 2}}, CurveInterpolation::PiecewiseLinear);
    curves[int(CurveChannel::Blue)] = makeCurve({{0, 1}, {1, 0}}, CurveInterpolation::PiecewiseLinear);
    const ColorCurve graded(std::move(curves));
    const Rgb out = graded(Rgb(0.25f, 0.5f, 2.0f, 1.0f));
    EXPECT_FLOAT_EQ(out.r, 0.6f);
    EXPECT_FLOAT_EQ(out.g, 0.6f);
    EXPECT_EQ(out.b, 0.0f); // 1 - 2 + 0.1 clamps
    EXPECT_EQ(out.a, 0.0f);
    EXPECT_FALSE(graded == identity);
    EXPECT_TRUE(identity == ColorCurve());
}

// Random sorted point sets (some outside 0..1) against scipy's Hermite splines with the same
// slopes, numpy's interpolation for the linear kind.
TEST(Curve, MatchesScipyOverRandomPointSets) {
    // The fixed seed gives the same sets on every run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 random(20261231);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    struct Evaluated {
        Curve curve;
        std::vector<float> xs;
        std::vector<float> ys;
    };
    std::vector<Evaluated> cases;
    std::ostringstream input;
    // Nine significant digits bring any float back unchanged, so the script works with the same
    // points and positions as the C++ code.
    input.precision(9);
    for (int i = 0; i < 160; ++i) {
        const CurveInterpolation kind = kAllKinds[i % 4];
        // Between 2 and 16 points. With 160 sets and four kinds in turn, each kind gets 40.
        const int n = 2 + int(random() % 15);
        // x spacing at least 0.02 so slopes stay moderate; range up to -0.5 .. 1.5
        std::vector<Vector2> points;
        float x = -0.5f * unit(random);
        for (int p = 0; p < n; ++p) {
            points.emplace_back(x, -0.5f + 2.0f * unit(random));
            x += 0.02f + 2.0f * unit(random) / float(n);
        }
        Evaluated c{makeCurve(points, kind), {}, {}};
        // Positions run from -1 to 2, past both ends of the points, so the straight continuation
        // is compared too.
        for (int q = 0; q < 40; ++q)
            c.xs.push_back(-1.0f + 3.0f * unit(random));
        for (const Vector2& point : points)
            c.xs.push_back(point.x); // at the points themselves
        for (const float q : c.xs)
            c.ys.push_back(c.curve(q));
        // One line per set: kind, point count, x and y of the points, position count, positions
        // and, for the cubic kind, the relative error of the weights. The script has to read the
        // fields in this order.
        input << peerName(kind) << ' ' << n;
        for (const Vector2& point : points)
            input << ' ' << point.x << ' ' << point.y;
        input << ' ' << c.xs.size();
        for (const float q : c.xs)
            input << ' ' << q;
        // the fast square roots and reciprocal give each chord weight a relative error below 2^-9
        if (kind == CurveInterpolation::PiecewiseCubic)
            input << ' ' << 1.0 / 512;
        input << '\n';
        cases.push_back(std::move(c));
    }
    // Has to live until the command has run, because the script reads its input from this folder.
    const Ostrel::Test::TempFolder folder;
    const std::string file = folder.path() + "/cases.txt";
    Ostrel::Test::writeText(file, input.str());
    std::string output;
    // Error output is merged into the captured text, so a Python failure shows up in the message.
    // Without a good exit code there is nothing to compare, hence the stop.
    ASSERT_EQ(Ostrel::Test::runCommand("/usr/bin/python3 '" + curveTestDir() + "/curvepeer.py' '" + file + "' 2>&1", &output), 0)
        << output;

    std::istringstream lines(output);
    // Reads a number of values, not a text line; line breaks are just white space to the stream.
    // Values that could not be read stay 0, so the caller has to check the stream.
    auto readLine = [&lines](size_t count) {
        std::vector<double> values(count);
        for (double& v : values)
            lines >> v;
        return values;
    };
    for (const Evaluated& c : cases) {
        SCOPED_TRACE(testing::Message() << peerName(c.curve.interpolation) << " with " << c.curve.points.size << " points");
        const std::vector<double> reference = readLine(c.xs.size());
        // The cubic kind has a second row with the allowed spread at each position. It follows the
        // reference values in the same stream, so the two reads must stay in this order.
        const std::vector<double> spread = c.curve.interpolation == CurveInterpolation::PiecewiseCubic
                                               ? readLine(c.xs.size())
                                               : std::vector<double>(c.xs.size(), 0.0);
        ASSERT_FALSE(lines.fail());
        for (size_t q = 0; q < c.xs.size(); ++q) {
            // The base tolerance is relative for large values and absolute below 1: a reference of
            // 3 allows 3e-5, one of 0.2 still 1e-5.
            const double tolerance = 1e-5 * std::max(1.0, std::abs(reference[q])) + spread[q];
            EXPECT_NEAR(c.ys[q], reference[q], tolerance) << "at x = " << c.xs[q];
        }
    }
}

// Global because the hook is a plain function and cannot carry a counter of its own.
std::atomic<int> g_systemAllocations{0};
bool countAllocation(size_t) {
    ++g_systemAllocations;
    return false;
}

TEST(Curve, EvaluationAllocatesNothing) {
    std::vector<Vector2> points;
    for (int i = 0; i < 16; ++i)
        points.emplace_back(float(i) / 15.0f, std::sin(float(i)));
    std::vector<Curve> curves;
    for (const CurveInterpolation kind : kAllKinds)
        curves.push_back(makeCurve(points, kind));
    const ColorCurve colors;

    // Curves and points exist by now, so their memory is part of the starting value. The counter
    // is cleared before the hook is set, and the loop holds no test macro that could allocate or
    // leave early.
    const int64_t inUse = getAllocatedMemory();
    g_systemAllocations = 0;
    Detail::setSystemAllocationHook(countAllocation);
    float sum = 0.0f;
    for (int i = 0; i < 1000000; ++i) {
        // Runs from -0.15 to about 1.15, so positions before the first point and after the last
        // are covered as well. The colour curve is evaluated on every sixteenth step, 62500 times.
        const float x = float(i) * 1.3e-6f - 0.15f;
        sum += curves[size_t(i % 4)](x);
        if (i % 16 == 0)
            sum += colors(Rgb(x, x, x, 0)).r;
    }
    // Removed before the checks, so that their own allocations are not counted and later tests run
    // without the hook.
    Detail::setSystemAllocationHook(nullptr);
    EXPECT_EQ(g_systemAllocations.load(), 0);
    EXPECT_EQ(getAllocatedMemory(), inUse);
    // Using the sum keeps the evaluations from being dropped as unused work.
    EXPECT_TRUE(std::isfinite(sum));
}

} // namespace
} // namespace Ostrel
