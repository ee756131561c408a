#include "ostrellib/image/directiondistribution.h"

#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Ostrel {

namespace {

constexpr float kDegreesPerRadian = 57.295776f;
constexpr double kTwoPi = 6.283185307179586;
constexpr int32_t kResolutionCap = 1000;
// The mean cosine's grid has at least these many cells: a smooth table's own grid may be as coarse
// as its angle counts (1 x 3), too coarse for an integral over the sphere.
constexpr Pixel kMeanCosineMinimum(64, 32);

// visit(direction, upper) for every cell of the grid, row by row in z. The cell centres' sines and
// cosines around the axis come four at a time.
template <typename Visit>
void forEachGridDirection(const Pixel& resolution, Visit&& visit) {
    const int32_t horizontal = std::max(resolution.x, 1);
    const int32_t vertical = std::max(resolution.y, 1);
    Stack<float> cosines;
    Stack<float> sines;
    cosines.reserve(horizontal + 3);
    sines.reserve(horizontal + 3);
    for (int32_t i = 0; i < horizontal; i += 4) {
        float angles[4];
        for (int lane = 0; lane < 4; ++lane)
            angles[lane] = float(kTwoPi * (double(i + lane) + 0.5) / double(horizontal));
        const auto [s, c] = sincos(Float4(angles[0], angles[1], angles[2], angles[3]));
        for (int lane = 0; lane < 4; ++lane) {
            sines.push(s[lane]);
            cosines.push(c[lane]);
        }
    }
    for (int32_t j = 0; j < vertical; ++j) {
        const float z = float(1.0 - 2.0 * (double(j) + 0.5) / double(vertical));
        const float radius = std::sqrt(std::max(0.0f, 1.0f - z * z));
        for (int32_t i = 0; i < horizontal; ++i)
            visit(Dir{radius * cosines[i], radius * sines[i], z}, z > 0.0f);
    }
}

// The positive step between two horizontal angles, wrapping round the circle: raised by whole
// turns until it is above 0 (by a remainder, so a huge angle takes no longer than a small one).
double horizontalStep(double from, double to) {
    double step = to - from;
    if (!(step > 0.0)) {
        step = std::fmod(step, 360.0);
        if (!(step > 0.0))
            step += 360.0;
    }
    return step;
}

// 4 x floor(scale x gradient / mean), at most the cap (also when it is not a finite number) and at
// least 0, clamped before it becomes an integer.
int32_t proposedResolution(double scale, double gradient, double mean) {
    double proposal = 4.0 * std::floor(scale * gradient / mean);
    if (!(proposal <= double(kResolutionCap)))
        proposal = double(kResolutionCap);
    if (proposal < 0.0)
        proposal = 0.0;
    return int32_t(proposal);
}

// Keeps the steepest gradient; one that is not a number (0 / 0 at two equal angles) stays, and
// later counts as the cap.
void steeper(double& steepest, double gradient) {
    if (std::isnan(gradient) || gradient > steepest)
        steepest = gradient;
}

// Lower index, upper index and fraction of value among ascending angles.
struct Bracket {
    int32_t lower;
    int32_t upper;
    float fraction;
};

Bracket bracket(const Array<float>& angles, float value) {
    const int32_t count = angles.size;
    const int32_t firstGreater = int32_t(std::upper_bound(angles.begin(), angles.end(), value) - angles.begin());
    const int32_t lower = std::max(firstGreater - 1, 0);
    const int32_t upper = std::min(lower + 1, count - 1);
    float fraction = 0.0f;
    if (lower != upper && value > angles[0])
        fraction = (value - angles[lower]) / (angles[upper] - angles[lower]);
    return {lower, upper, fraction};
}

} // namespace

float Abstract::DirectionDistribution::getMeanCosine(const Dir& direction) const {
    double weighted = 0.0;
    double total = 0.0;
    const Pixel resolution = getTabulationResolution();
    const Pixel grid(std::max(resolution.x, kMeanCosineMinimum.x), std::max(resolution.y, kMeanCosineMinimum.y));
    forEachGridDirection(grid, [&](const Dir& cell, bool) {
        const double value = getValue(cell);
        const double cosine = double(cell.x) * direction.x + double(cell.y) * direction.y + double(cell.z) * direction.z;
        weighted += value * std::max(0.0, cosine);
        total += value;
    });
    return total > 0.0 ? float(weighted / total) : 0.0f;
}

DirectionDistributionImpl::DirectionDistributionImpl(ArrayView<const float> verticalAngles,
                                                     ArrayView<const float> horizontalAngles,
                                                     ArrayView<const float> values, int32_t horizontalCount,
                                                     int32_t verticalCount)
    : m_verticalAngles(verticalAngles.data, verticalAngles.count),
      m_horizontalAngles(horizontalAngles.data, horizontalAngles.count), m_values(values.data, values.count),
      m_horizontalCount(horizontalCount), m_verticalCount(verticalCount) {
    const int64_t cells = int64_t(horizontalCount) * verticalCount;
    double sum = 0.0;
    for (const float v : m_values)
        sum += v;
    m_meanValue = float(sum / double(cells));

    double horizontalGradient = 0.0;
    double verticalGradient = 0.0;
    for (int32_t h = 0; h < horizontalCount; ++h) {
        const int32_t next = h + 1 < horizontalCount ? h + 1 : 0;
        const double step = horizontalStep(m_horizontalAngles[h], m_horizontalAngles[next]);
        for (int32_t v = 0; v + 1 < verticalCount; ++v) {
            steeper(horizontalGradient, std::abs(double(value(next, v)) - value(h, v)) / step);
            steeper(verticalGradient, std::abs(double(value(h, v + 1)) - value(h, v)) /
                                          (double(m_verticalAngles[v + 1]) - m_verticalAngles[v]));
        }
    }
    const int32_t proposedHorizontal = proposedResolution(360.0, horizontalGradient, m_meanValue);
    const int32_t proposedVertical = proposedResolution(180.0, verticalGradient, m_meanValue);
    m_resolution = Pixel(std::max(proposedHorizontal, horizontalCount), std::max(proposedVertical, verticalCount));
    debugPrint(u"IES proposed res:", proposedHorizontal, proposedVertical, u", final res:", m_resolution.x,
               m_resolution.y);

    double sumX = 0.0, sumY = 0.0, sumZ = 0.0;
    double upper = 0.0, lower = 0.0;
    forEachGridDirection(m_resolution, [&](const Dir& cell, bool up) {
        const double v = getValue(cell);
        sumX += v * cell.x;
        sumY += v * cell.y;
        sumZ += v * cell.z;
        (up ? upper : lower) += v;
    });
    if (m_resolution.x == 1)
        sumX = sumY = 0.0;
    if (std::abs(sumX) < 0.0001 && std::abs(sumY) < 0.0001 && std::abs(sumZ) < 0.0001) {
        m_meanDirection = Float4(0.0f, 0.0f, -1.0f, 0.0f);
    } else {
        const double length = std::sqrt(sumX * sumX + sumY * sumY + sumZ * sumZ);
        m_meanDirection = Float4(float(sumX / length), float(sumY / length), float(sumZ / length), 0.0f);
    }
    const double total = upper + lower;
    const float share = total > 0.0 ? float(std::max(upper, lower) / total) : 0.0f;
    m_secondDirection = Float4(0.0f, 0.0f, upper > lower ? 1.0f : -1.0f, share);
}

float DirectionDistributionImpl::getValue(const Dir& direction) const {
    const float theta = (std::numbers::pi_v<float> - std::acos(direction.z)) * kDegreesPerRadian;
    float phi = std::atan2(direction.y, direction.x);
    if (phi < 0.0f)
        phi += 2.0f * std::numbers::pi_v<float>;
    phi *= kDegreesPerRadian;

    if (theta > 90.0f && !(m_verticalAngles[m_verticalCount - 1] > 90.0f))
        return 0.0f;

    const float first = m_horizontalAngles[0];
    const float span = m_horizontalAngles[m_horizontalCount - 1] - first;
    if (span > 0.0f) {
        const float period = 2.0f * span;
        const float u = (phi - first) - period * std::floor((phi - first) / period);
        phi = u <= span ? first + u : first + period - u;
    }

    const Bracket h = bracket(m_horizontalAngles, phi);
    const Bracket v = bracket(m_verticalAngles, theta);
    const float fh = h.fraction;
    const float fv = v.fraction;
    return (1.0f - fh) * ((1.0f - fv) * value(h.lower, v.lower) + fv * value(h.lower, v.upper)) +
           fh * ((1.0f - fv) * value(h.upper, v.lower) + fv * value(h.upper, v.upper));
}

} // namespace Ostrel
