#pragma once

// Tone curves: a list of control points and an interpolation kind mapping one value to another, and
// the colour curve that runs each colour channel through its own curve and then through a master
// curve. Plain values; evaluation is const, reentrant and allocates nothing.
//
//     const Vector2 points[] = {{0, 0}, {0.5f, 0.8f}, {1, 1}};
//     Curve lift(points, CurveInterpolation::PiecewiseCubicChordal);
//     float y = lift(0.25f);
//
// The points are expected in ascending x (the XML import and the editors keep them so); nothing here
// sorts or clamps them, and they may lie outside 0..1. Beyond the first and last points every kind
// continues as a straight line along the end slope. The three cubic kinds differ only in the
// tangents at inner points; at the two ends the second derivative is 0.

#include "ostrellib/common/api.h"
#include "ostrellib/common/enumnames.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/staticarray.h"
#include "ostrellib/image/color.h"
#include "ostrellib/utility/geometry.h"

#include <cstdint>

namespace Ostrel {

struct XmlValidator;
class XmlReaderNode;
class XmlWriterNode;

enum class CurveInterpolation : int32_t {
    PiecewiseCubic = 0,
    PiecewiseLinear = 1,
    PiecewiseCubicUniform = 2,
    PiecewiseCubicChordal = 3,
};

enum class CurveChannel : int32_t {
    Master = 0,
    Red = 1,
    Green = 2,
    Blue = 3,
};

namespace Detail {
// "PiecewiseCubic", "PiecewiseLinear", "PiecewiseCubicUniform", "PiecewiseCubicChordal".
OSTRELLIB_API ArrayView<const ExtendedEnumValue> curveInterpolationNames();
// "Master", "Red", "Green", "Blue".
OSTRELLIB_API ArrayView<const ExtendedEnumValue> curveChannelNames();
} // namespace Detail

class OSTRELLIB_API Curve {
public:
    Stack<Vector2> points;
    CurveInterpolation interpolation = CurveInterpolation::PiecewiseCubic;

    // The identity: (0, 0), (1, 1), PiecewiseCubic.
    Curve();
    // The points in their order; fewer than two give (0, 0), (1, 1) with the interpolation kept.
    Curve(ArrayView<const Vector2> controlPoints, CurveInterpolation curveInterpolation);
    Curve(const Curve& other) = default;
    Curve(Curve&& other) noexcept : points(std::move(other.points)), interpolation(other.interpolation) {}
    Curve& operator=(const Curve& other) = default;
    Curve& operator=(Curve&& other) noexcept = default;

    // An interpolation value outside the four kinds is a STOP error. Degenerate points (two
    // neighbours of an inner point at one x) give infinities or values that are not numbers.
    float operator()(float x) const;

    // Same kind, same point count, and every pair of points within 1e-6 of each other.
    bool operator==(const Curve& other) const;
    bool isIdentity() const;
};

class OSTRELLIB_API ColorCurve {
public:
    // Indexed by CurveChannel: master, red, green, blue.
    StaticArray<Curve, 4> curves;

    // Four identity curves.
    ColorCurve() = default;
    explicit ColorCurve(StaticArray<Curve, 4>&& channelCurves);

    // (max(0, master(red(r))), max(0, master(green(g))), max(0, master(blue(b))), 0).
    Rgb operator()(const Rgb& color) const;
    bool operator==(const ColorCurve& other) const;

    // <colorCurve> with <red>, <green>, <blue> and <master>, each holding <interpolation> and one
    // <controlPoint> "x y" per point (classic-locale "%g"-like numbers).
    XmlWriterNode exportColorCurve() const;
    // Reads the first <colorCurve> child of node: false when there is none (nothing changed), true
    // when all four channels were read. Invalid content throws the validator's exception; channels
    // read before the failing one keep their new curves. Negative coordinates become 0 and the
    // points are sorted by x.
    bool importColorCurve(const XmlValidator& validator, const XmlReaderNode& node);
};

} // namespace Ostrel
