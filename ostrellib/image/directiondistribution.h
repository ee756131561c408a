#pragma once

// Direction distributions: how strongly something (a light fixture) emits in each direction, and
// the tabulated form that IES photometric files give, with symmetry folding and bilinear
// interpolation between the table's angles.
//
//     const IesLight light = IesParser::parseIesLight(text);
//     float candela = light.distribution->getValue(Dir{0, 0, -1});   // straight down
//
// Angles of the table: the vertical angle is measured from straight down (the -z axis, 0 degrees)
// to straight up (180), the horizontal angle around the z axis from +x towards +y.
//
// The tabulation grid (resolution h x v): h cells of equal angle around the z axis sampled at their
// centres, phi_i = 360 (i + 0.5) / h degrees, and v cells of equal height in z,
// z_j = 1 - 2 (j + 0.5) / v, so every cell covers the same solid angle.

#include "ostrellib/common/api.h"
#include "ostrellib/common/object.h"
#include "ostrellib/containers/array.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/utility/float4.h"
#include "ostrellib/utility/geometry.h"

#include <cstdint>

namespace Ostrel {

// A direction, of unit length.
struct Dir {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

namespace Abstract {

class OSTRELLIB_API DirectionDistribution : public Polymorphic, public Noncopyable {
public:
    virtual float getValue(const Dir& direction) const = 0;
    // The grid that tabulates the distribution well: x horizontal cells, y vertical cells.
    virtual Pixel getTabulationResolution() const = 0;
    virtual float getMeanValue() const = 0;
    // The value-weighted mean of the grid's directions, of unit length ((0, 0, -1) when it is
    // nearly zero); the fourth lane is 0.
    virtual Float4 getMeanEmissionDirection() const = 0;
    // The hemisphere that emits more over the grid: (0, 0, 1) when the cells with z > 0 sum to
    // more than those with z <= 0, else (0, 0, -1); the fourth lane is that hemisphere's share of
    // the total (0 when the total is not positive).
    virtual Float4 getSecondDirection() const = 0;

    // The value-weighted mean over the tabulation grid, refined to at least 64 x 32 cells, of
    // max(0, cosine of the angle between the cell's direction and direction):
    // sum value(w) max(0, w . d) / sum value(w); 0 when the sum of values is not positive. An even
    // emitter gives 1/4.
    float getMeanCosine(const Dir& direction) const;
};

} // namespace Abstract

class OSTRELLIB_API DirectionDistributionImpl : public Abstract::DirectionDistribution {
public:
    // Copies the angle lists (degrees, ascending) and the values (value(h, v) at h x V + v, with
    // values.count == H x V; both counts at least 1), then computes the mean, the tabulation
    // resolution, the mean emission direction and the second direction.
    DirectionDistributionImpl(ArrayView<const float> verticalAngles, ArrayView<const float> horizontalAngles,
                              ArrayView<const float> values, int32_t horizontalCount, int32_t verticalCount);

    // Folded onto the table by its horizontal symmetry, 0 above the horizon for a table of the lower
    // hemisphere only, bilinear between the angles, the first or last row beyond them.
    float getValue(const Dir& direction) const override;
    Pixel getTabulationResolution() const override { return m_resolution; }
    float getMeanValue() const override { return m_meanValue; }
    Float4 getMeanEmissionDirection() const override { return m_meanDirection; }
    Float4 getSecondDirection() const override { return m_secondDirection; }

    float value(int32_t h, int32_t v) const { return m_values[int64_t(h) * m_verticalCount + v]; }

private:
    Array<float> m_verticalAngles;
    Array<float> m_horizontalAngles;
    Array<float> m_values;
    int32_t m_horizontalCount = 0;
    int32_t m_verticalCount = 0;
    float m_meanValue = 0.0f;
    Float4 m_meanDirection;
    Float4 m_secondDirection;
    Pixel m_resolution;
};

} // namespace Ostrel
