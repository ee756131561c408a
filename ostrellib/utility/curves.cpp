/*
 * Evaluates curves given by control points. A call finds the segment around x by bisection, turns
 * x into a parameter t that is 0 at the segment's start and 1 at its end, and evaluates a straight
 * line or a cubic there. The cubic's coefficients come from a matrix chosen by the segment's
 * position and from tangents estimated from neighbouring points. Nothing is cached between calls,
 * so points and interpolation may be changed directly and the next call uses them. The colour
 * curve feeds the result of each colour channel's curve into the master curve.
 */
#include "ostrellib/utility/curves.h"

#include "ostrellib/common/stop.h"

#include <cmath>
#include <limits>


namespace Ostrel {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\utility\\curves.cpp(";

// Load order: the two name tables, then the segment matrices (middle, first, last), then the table
// that holds them.
constinit const StaticArray<Detail::ExtendedEnumValue, 4> kInterpolationNames(
    0, u"PiecewiseCubic", 1, u"PiecewiseLinear", 2, u"PiecewiseCubicUniform", 3, u"PiecewiseCubicChordal");
constinit const StaticArray<Detail::ExtendedEnumValue, 4> kChannelNames(0, u"Master", 1, u"Red", 2, u"Green", 3,
                                                                        u"Blue");

// Row k gives the coefficient of t^k from (y_lo, y_hi, m_lo, m_hi), the tangents in units of t.
struct SegmentMatrix {
    float rows[4][4];
};

// Cubic Hermite.
constinit const SegmentMatrix kMiddleSegment{{{1, 0, 0, 0}, {0, 0, 1, 0}, {-3, 3, -2, -1}, {2, -2, 1, 1}}};
// Second derivative 0 at the start; m_lo is not used.
constinit const SegmentMatrix kFirstSegment{{{1, 0, 0, 0}, {-1.5f, 1.5f, 0, -0.5f}, {0, 0, 0, 0}, {0.5f, -0.5f, 0, 0.5f}}};
// Second derivative 0 at the end; m_hi is not used.
constinit const SegmentMatrix kLastSegment{{{1, 0, 0, 0}, {0, 0, 1, 0}, {-1.5f, 1.5f, -1.5f, 0}, {0.5f, -0.5f, 0.5f, 0}}};

enum SegmentKind { FIRST_SEGMENT = 0, MIDDLE_SEGMENT = 1, LAST_SEGMENT = 2 };
// Indexed by SegmentKind, so the order must match that enum.
constinit const SegmentMatrix* const kSegmentMatrices[3] = {&kFirstSegment, &kMiddleSegment, &kLastSegment};

struct Coefficients {
    float c[4];
};

// Multiplies the matrix by (yLo, yHi, mLo, mHi). For a first segment with yLo 0, yHi 1 and mHi 1
// the result is {0, 1, 0, 0}, the straight line y = t.
Coefficients coefficients(SegmentKind kind, float yLo, float yHi, float mLo, float mHi) {
    const SegmentMatrix& matrix = *kSegmentMatrices[kind];
    const float v[4] = {yLo, yHi, mLo, mHi};
    Coefficients result{};
    for (int k = 0; k < 4; ++k)
        result.c[k] = matrix.rows[k][0] * v[0] + matrix.rows[k][1] * v[1] + matrix.rows[k][2] * v[2] + matrix.rows[k][3] * v[3];
    return result;
}

float polynomial(const Coefficients& p, float t) {
    const float t2 = t * t;
    return p.c[0] * 1.0f + p.c[1] * t + p.c[2] * t2 + p.c[3] * (t2 * t);
}

// The square root of d through the processor's reciprocal-square-root estimate (about 12 bits),
// which is what the kind was tuned with; 0 stays 0. Elsewhere than on x86 the exact operations.
#if defined(__SSE__)
typedef float Lanes __attribute__((vector_size(16)));
#endif

float fastSquareRoot(float d) {
#if defined(__SSE__)
    // The estimate for 0 is infinity, and 0 times infinity is not a number, so coinciding points
    // need this exit.
    if (d == 0.0f)
        return 0.0f;
    return d * __builtin_ia32_rsqrtss(Lanes{d, 0.0f, 0.0f, 0.0f})[0];
#else
    return std::sqrt(d);
#endif
}

float fastReciprocal(float d) {
#if defined(__SSE__)
    return __builtin_ia32_rcpss(Lanes{d, 0.0f, 0.0f, 0.0f})[0];
#else
    return 1.0f / d;
#endif
}

float chordLength(const Vector2& a, const Vector2& b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The tangent at inner point i in units of the parameter of a segment of width w.
float tangent(const Vector2* p, int64_t i, float w, CurveInterpolation kind) {
    const Vector2& before = p[i - 1];
    const Vector2& at = p[i];
    const Vector2& after = p[i + 1];
    // With ascending points all three share one x here, so w is 0 as well and the formulas below
    // would divide 0 by 0. The sign of the rise is kept as an infinity instead.
    if (before.x == after.x) {
        const float rise = after.y - before.y;
        constexpr float infinity = std::numeric_limits<float>::infinity();
        return rise > 0.0f ? infinity : rise < 0.0f ? -infinity : std::numeric_limits<float>::quiet_NaN();
    }
    // The slope between the two neighbours; the point itself has no influence. The factor w turns
    // dy/dx into dy/dt: for (0, 0), (0.5, 0.8), (1, 1) and w = 0.5 the tangent is 0.5.
    if (kind == CurveInterpolation::PiecewiseCubicUniform)
        return w * (after.y - before.y) / (after.x - before.x);
    const float slopeBefore = (at.y - before.y) / (at.x - before.x);
    const float slopeAfter = (after.y - at.y) / (after.x - at.x);
    const float dBefore = chordLength(before, at);
    const float dAfter = chordLength(at, after);
    // The weight of slopeAfter. It grows with the distance to the point before, so the slope
    // towards the nearer neighbour counts more. For distances 1 and 4 the chordal kind gives 1 / 5
    // = 0.2, and PiecewiseCubic, which uses square roots, about 1 / 3.
    float a = 0.0f;
    if (kind == CurveInterpolation::PiecewiseCubicChordal) {
        a = dBefore / (dBefore + dAfter);
    } else {
        const float rootBefore = fastSquareRoot(dBefore);
        a = rootBefore * fastReciprocal(rootBefore + fastSquareRoot(dAfter));
    }
    return w * ((1.0f - a) * slopeBefore + a * slopeAfter);
}

} // namespace

namespace Detail {
ArrayView<const ExtendedEnumValue> curveInterpolationNames() { return kInterpolationNames; }
ArrayView<const ExtendedEnumValue> curveChannelNames() { return kChannelNames; }
} // namespace Detail

Curve::Curve() : points{Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f)} {}

Curve::Curve(ArrayView<const Vector2> controlPoints, CurveInterpolation curveInterpolation)
    : interpolation(curveInterpolation) {
    // Evaluation reads both ends of a segment without checking the count, so a curve needs at
    // least two points.
    if (controlPoints.count < 2)
        points = {Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f)};
    else
        points.assign(controlPoints.data, controlPoints.data + controlPoints.count, controlPoints.count);
}

float Curve::operator()(float x) const {
    // Checked up front because the code below treats every kind other than PiecewiseLinear as a
    // cubic.
    switch (interpolation) {
    case CurveInterpolation::PiecewiseCubic:
    case CurveInterpolation::PiecewiseLinear:
    case CurveInterpolation::PiecewiseCubicUniform:
    case CurveInterpolation::PiecewiseCubicChordal:
        break;
    default:
        throwStop(kStopSource, 53);
    }
    const Vector2* p = points.data;
    const int64_t n = points.size;

    // Ends with hi == lo + 1. Only inner points are compared, so an x outside the points lands in
    // the first or last segment with t below 0 or above 1. An x equal to an inner point belongs to
    // the segment starting there.
    int64_t lo = 0;
    int64_t hi = n - 1;
    while (hi - lo > 1) {
        const int64_t mid = (lo + hi) / 2;
        if (x >= p[mid].x)
            lo = mid;
        else
            hi = mid;
    }
    const float w = p[hi].x - p[lo].x;
    const float t = (x - p[lo].x) / w;

    // Two points have no inner point to take a tangent from. As t is not clamped, this line also
    // covers x beyond the ends.
    if (interpolation == CurveInterpolation::PiecewiseLinear || n == 2)
        return (1.0f - t) * p[lo].y + t * p[hi].y;

    // Both ends are inner points, so tangent() can read a neighbour on either side of each.
    if (lo >= 1 && hi <= n - 2) {
        const float mLo = tangent(p, lo, w, interpolation);
        const float mHi = tangent(p, hi, w, interpolation);
        return polynomial(coefficients(MIDDLE_SEGMENT, p[lo].y, p[hi].y, mLo, mHi), t);
    }
    if (lo >= 1) {
        const Coefficients c = coefficients(LAST_SEGMENT, p[lo].y, p[hi].y, tangent(p, lo, w, interpolation), 0.0f);
        // Continues from the last point with the cubic's derivative at t = 1, so the slope does
        // not jump there.
        if (t > 1.0f)
            return p[hi].y + (t - 1.0f) * (c.c[1] + 2.0f * c.c[2] + 3.0f * c.c[3]);
        return polynomial(c, t);
    }
    const Coefficients c = coefficients(FIRST_SEGMENT, p[lo].y, p[hi].y, 0.0f, tangent(p, hi, w, interpolation));
    if (t >= 0.0f)
        return polynomial(c, t);
    // The derivative at t = 0 is c[1]. For (0, 0), (0.5, 0.8), (1, 1) and PiecewiseCubicUniform it
    // is 1.2 - 0.25 = 0.95, so x = -0.1 gives t = -0.2 and y = -0.19.
    return p[lo].y + t * c.c[1];
}

bool Curve::operator==(const Curve& other) const {
    if (interpolation != other.interpolation || points.size != other.points.size)
        return false;
    for (int64_t i = 0; i < points.size; ++i) {
        // The tolerance applies to the distance between the points, not to each coordinate, so
        // equality is not transitive.
        if (chordLength(points[i], other.points[i]) > 1e-6f)
            return false;
    }
    return true;
}

// The kind counts too: a PiecewiseLinear curve through (0, 0) and (1, 1) is not reported as
// identity.
bool Curve::isIdentity() const { return *this == Curve(); }

ColorCurve::ColorCurve(StaticArray<Curve, 4>&& channelCurves) {
    for (int i = 0; i < 4; ++i)
        curves[i] = std::move(channelCurves[i]);
}

Rgb ColorCurve::operator()(const Rgb& color) const {
    const Curve& master = curves[int(CurveChannel::Master)];
    // Only the final value is clamped; a negative channel result reaches the master curve as it
    // is. There is no upper bound, and a NaN becomes 0 because std::max keeps its first argument.
    return Rgb(std::max(0.0f, master(curves[int(CurveChannel::Red)](color.r))),
               std::max(0.0f, master(curves[int(CurveChannel::Green)](color.g))),
               std::max(0.0f, master(curves[int(CurveChannel::Blue)](color.b))), 0.0f);
}

bool ColorCurve::operator==(const ColorCurve& other) const {
    for (int i = 0; i < 4; ++i) {
        if (!(curves[i] == other.curves[i]))
            return false;
    }
    return true;
}

} // namespace Ostrel
