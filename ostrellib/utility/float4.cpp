#include "ostrellib/utility/float4.h"

#include <emmintrin.h>

// Every step is one rounded SSE operation in the order written: this file is built with
// -ffp-contract=off (no fused multiply-adds) and never with -ffast-math, so the results are the
// same on every x86-64 processor apart from the approximate reciprocals of atan and acos.
//
// Clamps take the bound as first operand of min/max: SSE answers the second operand when either is
// NaN, so a NaN lane passes through instead of becoming the bound.

namespace Ostrel {

namespace {

// Constants as four-lane vectors in memory, read by the operations as memory operands. The empty
// asm hides their values from the compiler, which would otherwise load one float and spread it over
// the lanes before each use (two instructions where none is needed).
template <float V>
alignas(16) constexpr float kLanes[4] = {V, V, V, V};
template <int V>
alignas(16) constexpr int kIntLanes[4] = {V, V, V, V};

template <float V>
inline __m128 k() {
    const float* lanes = kLanes<V>;
    asm("" : "+r"(lanes));
    return _mm_load_ps(lanes);
}

template <int V>
inline __m128i ki() {
    const int* lanes = kIntLanes<V>;
    asm("" : "+r"(lanes));
    return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
}

// Lanes of a where mask is set, else of b.
inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// 2^n for integer lanes: n + 127 in the exponent field.
inline __m128 powerOfTwo(__m128i n) { return _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(n, ki<127>()), 23)); }

template <float Low, float High>
inline __m128 clamp(__m128 x) { return _mm_max_ps(k<Low>(), _mm_min_ps(k<High>(), x)); }

__m128 sinSteps(__m128 x) {
    const __m128i n = _mm_cvtps_epi32(_mm_mul_ps(x, k<0.31830987f>()));
    __m128 r = _mm_sub_ps(x, _mm_mul_ps(_mm_cvtepi32_ps(n), k<3.1415927f>()));
    r = _mm_xor_ps(r, _mm_castsi128_ps(_mm_slli_epi32(n, 31)));
    const __m128 r2 = _mm_mul_ps(r, r);
    const __m128 r3 = _mm_mul_ps(r2, r);
    const __m128 r5 = _mm_mul_ps(r3, r2);
    __m128 p = _mm_add_ps(_mm_mul_ps(k<2.6131813e-6f>(), r2), k<-0.00019814896f>());
    p = _mm_add_ps(_mm_mul_ps(p, r2), k<0.008333182f>());
    const __m128 full = _mm_add_ps(_mm_add_ps(r, _mm_mul_ps(r3, k<-0.16666667f>())), _mm_mul_ps(r5, p));
    const __m128 absR = _mm_andnot_ps(k<-0.0f>(), r);
    return select(_mm_cmplt_ps(absR, k<0.00044363298f>()), r, full);
}

// The arctangent series of atan and acos on t; sign s (+1 or -1) and a = s x for atan.
__m128 atanSteps(__m128 x) {
    const __m128 sign = _mm_and_ps(x, k<-0.0f>());
    const __m128 s = _mm_or_ps(k<1.0f>(), sign);
    const __m128 a = _mm_mul_ps(s, x);
    const __m128 above = _mm_cmpgt_ps(a, k<1.0f>());
    const __m128 t = select(above, _mm_rcp_ps(a), a);
    const __m128 y = _mm_mul_ps(_mm_rcp_ps(_mm_add_ps(_mm_mul_ps(t, t), k<1.0f>())), t);
    const __m128 z = _mm_mul_ps(y, t);
    // The series by Estrin's scheme, as in exp.
    const __m128 z2 = _mm_mul_ps(z, z);
    const __m128 q0 = _mm_add_ps(_mm_mul_ps(k<0.6666667f>(), z), k<1.0f>());
    const __m128 q1 = _mm_add_ps(_mm_mul_ps(k<0.45714286f>(), z), k<0.53333336f>());
    const __m128 q2 = _mm_add_ps(_mm_mul_ps(k<0.36940837f>(), z), k<0.4063492f>());
    const __m128 high = _mm_add_ps(_mm_mul_ps(k<0.34099233f>(), z2), q2);
    const __m128 p = _mm_add_ps(_mm_mul_ps(high, _mm_mul_ps(z2, z2)), _mm_add_ps(_mm_mul_ps(q1, z2), q0));
    __m128 r = select(_mm_cmplt_ps(t, k<0.00035211173f>()), t, _mm_mul_ps(y, p));
    r = _mm_mul_ps(s, r);
    return select(above, _mm_sub_ps(_mm_mul_ps(s, k<1.5707964f>()), r), r);
}

} // namespace

const Float4 sin(const Float4& x) { return sinSteps(x.value); }

const Float4 cos(const Float4& x) { return sinSteps(_mm_add_ps(x.value, k<1.5707964f>())); }

std::pair<Float4, Float4> sincos(const Float4& x) {
    const __m128 a = _mm_andnot_ps(k<-0.0f>(), x.value);
    const __m128i j = _mm_and_si128(_mm_add_epi32(_mm_cvttps_epi32(_mm_mul_ps(a, k<1.2732395f>())), ki<1>()), ki<~1>());
    const __m128 y = _mm_cvtepi32_ps(j);
    __m128 r = _mm_sub_ps(a, _mm_mul_ps(y, k<0.78515625f>()));
    r = _mm_sub_ps(r, _mm_mul_ps(y, k<0.00024187565f>()));
    r = _mm_sub_ps(r, _mm_mul_ps(y, k<3.774895e-8f>()));
    const __m128 z = _mm_mul_ps(r, r);

    __m128 s = _mm_add_ps(_mm_mul_ps(k<-0.00019515296f>(), z), k<0.008332161f>());
    s = _mm_add_ps(_mm_mul_ps(s, z), k<-0.16666655f>());
    s = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(s, z), r), r);

    __m128 c = _mm_add_ps(_mm_mul_ps(k<2.4433157e-5f>(), z), k<-0.0013887316f>());
    c = _mm_add_ps(_mm_mul_ps(c, z), k<0.041666646f>());
    c = _mm_mul_ps(_mm_mul_ps(c, z), z);
    c = _mm_add_ps(_mm_sub_ps(c, _mm_mul_ps(z, k<0.5f>())), k<1.0f>());

    const __m128 sineTakesS = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(j, ki<2>()), _mm_setzero_si128()));
    const __m128 sine = select(sineTakesS, s, c);
    const __m128 cosine = select(sineTakesS, c, s);
    // Bit 2 of j moved to the sign bit.
    const __m128 sineSign = _mm_xor_ps(_mm_and_ps(x.value, k<-0.0f>()), _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(j, ki<4>()), 29)));
    const __m128 cosineSign =
        _mm_castsi128_ps(_mm_slli_epi32(_mm_andnot_si128(_mm_sub_epi32(j, ki<2>()), ki<4>()), 29));
    return {Float4(_mm_xor_ps(sine, sineSign)), Float4(_mm_xor_ps(cosine, cosineSign))};
}

const Float4 exp(const Float4& x) {
    const __m128 v = clamp<-88.37626f, 88.37626f>(x.value);
    const __m128 f = _mm_add_ps(_mm_mul_ps(v, k<1.442695f>()), k<0.5f>());
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(f));
    const __m128 n = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, f), k<1.0f>()));
    __m128 r = _mm_sub_ps(v, _mm_mul_ps(n, k<0.6933594f>()));
    r = _mm_add_ps(r, _mm_mul_ps(n, k<0.00021219444f>()));
    const __m128 r2 = _mm_mul_ps(r, r);
    // P(r) by pairs of coefficients (Estrin's scheme): half the dependent steps of Horner's.
    const __m128 q0 = _mm_add_ps(_mm_mul_ps(k<0.16666666f>(), r), k<0.5f>());
    const __m128 q1 = _mm_add_ps(_mm_mul_ps(k<0.008333452f>(), r), k<0.041665796f>());
    const __m128 q2 = _mm_add_ps(_mm_mul_ps(k<0.00019875691f>(), r), k<0.0013981999f>());
    const __m128 p = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(q2, r2), q1), r2), q0);
    const __m128 result = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p, r2), r), k<1.0f>());
    return _mm_mul_ps(result, powerOfTwo(_mm_cvttps_epi32(n)));
}

const Float4 log(const Float4& x) {
    // "Not greater than 0" is also true for NaN.
    const __m128 invalid = _mm_cmpngt_ps(x.value, _mm_setzero_ps());
    const __m128 v = _mm_max_ps(k<1.1754944e-38f>(), x.value);
    const __m128i bits = _mm_castps_si128(v);
    __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(bits, 23), ki<127>()));
    e = _mm_add_ps(e, k<1.0f>());
    const __m128 m = _mm_or_ps(_mm_and_ps(v, _mm_castsi128_ps(ki<~0x7f800000>())), k<0.5f>());
    const __m128 small = _mm_cmplt_ps(m, k<0.70710677f>());
    e = _mm_sub_ps(e, _mm_and_ps(small, k<1.0f>()));
    const __m128 t = _mm_add_ps(_mm_sub_ps(m, k<1.0f>()), _mm_and_ps(small, m));
    const __m128 z = _mm_mul_ps(t, t);
    // P(t) by Estrin's scheme, as in exp.
    const __m128 z2 = _mm_mul_ps(z, z);
    const __m128 q0 = _mm_add_ps(_mm_mul_ps(k<-0.24999994f>(), t), k<0.3333333f>());
    const __m128 q1 = _mm_add_ps(_mm_mul_ps(k<-0.16668057f>(), t), k<0.20000714f>());
    const __m128 q2 = _mm_add_ps(_mm_mul_ps(k<-0.12420141f>(), t), k<0.14249323f>());
    const __m128 q3 = _mm_add_ps(_mm_mul_ps(k<-0.1151461f>(), t), k<0.116769984f>());
    const __m128 r0 = _mm_add_ps(_mm_mul_ps(q1, z), q0);
    const __m128 r1 = _mm_add_ps(_mm_mul_ps(q3, z), q2);
    const __m128 p = _mm_add_ps(_mm_mul_ps(k<0.070376836f>(), _mm_mul_ps(z2, z2)), _mm_add_ps(_mm_mul_ps(r1, z2), r0));
    __m128 y = _mm_mul_ps(_mm_mul_ps(p, t), z);
    y = _mm_sub_ps(y, _mm_mul_ps(e, k<0.00021219444f>()));
    y = _mm_sub_ps(y, _mm_mul_ps(z, k<0.5f>()));
    const __m128 result = _mm_add_ps(_mm_add_ps(t, y), _mm_mul_ps(e, k<0.6933594f>()));
    return _mm_or_ps(result, invalid);
}

const Float4 atan(const Float4& x) { return atanSteps(x.value); }

const Float4 acos(const Float4& x) {
    const __m128 one = k<1.0f>();
    const __m128 t = _mm_rsqrt_ps(_mm_mul_ps(_mm_rcp_ps(_mm_sub_ps(one, x.value)), _mm_add_ps(one, x.value)));
    return _mm_mul_ps(k<2.0f>(), atanSteps(t));
}

const Float4 exp2Approx(const Float4& x) {
    const __m128 v = clamp<-126.99999f, 129.0f>(x.value);
    const __m128i n = _mm_cvtps_epi32(_mm_sub_ps(v, k<0.5f>()));
    const __m128 f = _mm_sub_ps(v, _mm_cvtepi32_ps(n));
    __m128 p = _mm_add_ps(_mm_mul_ps(k<0.07802452f>(), f), k<0.22606716f>());
    p = _mm_add_ps(_mm_mul_ps(p, f), k<0.69583356f>());
    p = _mm_add_ps(_mm_mul_ps(p, f), k<0.9999252f>());
    return _mm_mul_ps(p, powerOfTwo(n));
}

const Float4 log2Approx(const Float4& x) {
    const __m128i bits = _mm_castps_si128(x.value);
    const __m128 m = _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(bits, ki<0x007fffff>()), ki<0x3f800000>()));
    const __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(bits, 23), ki<0xff>()), ki<127>()));
    __m128 p = _mm_sub_ps(_mm_mul_ps(k<0.05965155f>(), m), k<0.46572563f>());
    p = _mm_add_ps(_mm_mul_ps(p, m), k<1.4811665f>());
    p = _mm_sub_ps(_mm_mul_ps(p, m), k<2.5207496f>());
    p = _mm_add_ps(_mm_mul_ps(p, m), k<2.8882704f>());
    return _mm_add_ps(_mm_mul_ps(p, _mm_sub_ps(m, k<1.0f>())), e);
}

const Float4 powApprox(const Float4& x, const Float4& y) {
    return exp2Approx(_mm_mul_ps(log2Approx(x).value, y.value));
}

} // namespace Ostrel
