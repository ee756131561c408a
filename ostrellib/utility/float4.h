#pragma once

// Four-lane float math: elementary functions on Float4, four single-precision floats in one SSE
// register, each lane computed on its own by range reduction and a short polynomial, without
// branches.
//
//     const auto [s, c] = sincos(Float4(0.1f, 0.2f, 0.3f, 0.4f));
//     const Float4 g = powApprox(base, Float4(2.2f));
//
// They trade accuracy for speed. Absolute errors of sin and cos grow with |x| (about 1.5e-7 per
// unit), as their reduction subtracts n times a float pi; sincos reduces more carefully. exp and
// log are within a few ulp for normal results; atan and acos use the processor's approximate
// reciprocals without refinement and a seven-term series (atan(1) is about 0.783). The Approx
// functions are within about 1e-4. The results depend on the thread's SSE control register: with
// denormals flushed (Utils::threadSetupFloats) they differ where a step meets a denormal.

#include "ostrellib/common/api.h"

#include <cstring>
#include <utility>

namespace Ostrel {

struct alignas(16) Float4 {
    // The compiler's four-float vector: one SSE register on x86-64 (the same type as __m128).
    typedef float Lanes __attribute__((vector_size(16)));

    Lanes value;

    Float4() : value(Lanes{0, 0, 0, 0}) {}
    Float4(Lanes v) : value(v) {}
    explicit Float4(float all) : value(Lanes{all, all, all, all}) {}
    Float4(float lane0, float lane1, float lane2, float lane3) : value(Lanes{lane0, lane1, lane2, lane3}) {}

    operator Lanes() const { return value; }

    float operator[](int lane) const {
        float lanes[4];
        std::memcpy(lanes, &value, sizeof lanes);
        return lanes[lane];
    }
};

static_assert(sizeof(Float4) == 16 && alignof(Float4) == 16, "a Float4 is one SSE register");

OSTRELLIB_API const Float4 sin(const Float4& x);
OSTRELLIB_API const Float4 cos(const Float4& x);
// (sine, cosine), reduced by octants with a three-part pi/4.
OSTRELLIB_API std::pair<Float4, Float4> sincos(const Float4& x);
// x clamped to [-88.37626, 88.37626]; a NaN lane stays NaN.
OSTRELLIB_API const Float4 exp(const Float4& x);
// Lanes with x not greater than 0 (and NaN lanes) have all bits set.
OSTRELLIB_API const Float4 log(const Float4& x);
OSTRELLIB_API const Float4 atan(const Float4& x);
OSTRELLIB_API const Float4 acos(const Float4& x);
// 2^x with x clamped to [-126.99999, 129]: 129 gives infinity.
OSTRELLIB_API const Float4 exp2Approx(const Float4& x);
// No special handling of zero, negatives, infinities or NaN: the exponent and mantissa bits are
// used as they stand.
OSTRELLIB_API const Float4 log2Approx(const Float4& x);
// exp2Approx(log2Approx(x) * y).
OSTRELLIB_API const Float4 powApprox(const Float4& x, const Float4& y);

} // namespace Ostrel
