#pragma once

// Histogram: bin counts of some value over a range, and what the curve editors draw from them: the
// cumulative distribution behind a curve and a tone curve that equalises the histogram.
//
//     Histogram luminance(std::move(counts), Range<float, 1>(0.0f, 1.0f));
//     Stack<float> cumulative = luminance.getCumulativeHistogram();  // entry i: share of bins below i
//     Curve equalise = luminance.computeEqualizingCurve(8);

#include "ostrellib/common/api.h"
#include "ostrellib/containers/array.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/utility/curves.h"
#include "ostrellib/utility/geometry.h"

#include <cstdint>

namespace Ostrel {

class OSTRELLIB_API Histogram {
public:
    Array<uint64_t> bins;
    // The greatest bin count; 0 without bins.
    uint64_t largestCount = 0;
    Range<float, 1> range;

    Histogram() = default;
    // Takes the counts over (counts is left empty).
    Histogram(Array<uint64_t>&& counts, const Range<float, 1>& valueRange);

    // One entry per bin: the counts of the bins before it over all counts. Sums are taken in double
    // precision; each prefix sum is rounded to float and multiplied by the float 1 / float(total).
    // Counts that are all zero give zeros; no bins give an empty list.
    Stack<float> getCumulativeHistogram() const;

    // PiecewiseCubic through (min, 0), then for f = s, 2s, ... below 1 (s = 1/n + 0.000001, summed
    // in float) the point (min + (max - min) f, cumulative[k]) with k = trunc(bins x f), at most the
    // last bin, and finally (max, 1). n <= 0 gives only the two end points; no bins, or counts
    // that are all zero, give the identity curve.
    Curve computeEqualizingCurve(int n) const;
};

} // namespace Ostrel
