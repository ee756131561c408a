/*
 * Turns bin counts into a running share per bin and samples it at even steps to build a tone
 * curve. The greatest count is found once, at construction, and later tells whether there is
 * anything to equalise, so it has to stay in step with the bins.
 */
#include "ostrellib/utility/histogram.h"

#include <algorithm>
#include <utility>

namespace Ostrel {

Histogram::Histogram(Array<uint64_t>&& counts, const Range<float, 1>& valueRange)
    : bins(std::move(counts)), range(valueRange) {
    for (const uint64_t count : bins)
        largestCount = std::max(largestCount, count);
}

Stack<float> Histogram::getCumulativeHistogram() const {
    Stack<float> cumulative;
    cumulative.reserve(bins.size);
    double total = 0.0;
    for (const uint64_t count : bins)
        total += double(count);
    // All zeros would divide by zero; they have no distribution to speak of.
    const float inverse = total > 0.0 ? 1.0f / float(total) : 0.0f;
    double sum = 0.0;
    for (const uint64_t count : bins) {
        // Pushed before the bin's own count is added: counts 1, 3, 4 give 0, 0.125, 0.5.
        cumulative.push(float(sum) * inverse);
        sum += double(count);
    }
    return cumulative;
}

Curve Histogram::computeEqualizingCurve(int n) const {
    if (bins.size == 0 || largestCount == 0)
        return Curve();
    const Stack<float> cumulative = getCumulativeHistogram();
    Stack<Vector2> points;
    points.push(Vector2(range.min, 0.0f));
    if (n > 0) {
        // The small excess carries the n-th step past 1 despite rounding: n = 4 gives points near
        // 0.25, 0.5 and 0.75, then stops.
        const float step = 1.0f / float(n) + 0.000001f;
        const int32_t lastBin = bins.size - 1;
        for (float f = step; f < 1.0f; f += step) {
            // bins x f can round up to the bin count itself.
            const int32_t k = std::min(int32_t(float(bins.size) * f), lastBin);
            points.push(Vector2(range.min + (range.max - range.min) * f, cumulative[k]));
        }
    }
    points.push(Vector2(range.max, 1.0f));
    return Curve(points, CurveInterpolation::PiecewiseCubic);
}

} // namespace Ostrel
