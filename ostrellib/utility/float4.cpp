#include "ostrellib/utility/float4.h"

#include <cstdint>

// Every step is one rounded operation in the order written: this file is built with
// -ffp-contract=off (no fused multiply-adds) and never with -ffast-math, so the results are the
// same on every x86-64 processor apart from the approximate reciprocals of atan and acos.
//
// The arithmetic is the compiler's portable vector types (SSE on x86-64). Three steps are SSE
// instructions by definition: the conversion to nearest, and the approximate reciprocal and
// reciprocal square root. On x86 they are the compiler's builtins of those instructions; elsewhere
// the same results come from rounding and exact division.
//
// Clamps and the lane selections are written as "a < b ? a : b", which is the SSE minimum: the
// second operand wins when either is NaN. Clamps put the bound first, so a NaN lane passes through
// instead of becoming the bound.

namespace Ostrel {

namespace {

using Lanes = Float4::Lanes;
typedef int32_t Ints __attribute__((vector_size(16)));
typedef uint32_t Bits __attribute__((vector_size(16)));

// Constants as four-lane vectors in memory, read by the operations as memory operands. The empty
// asm hides their values from the compiler, which would otherwise load one float and spread it over
// the lanes before each use (two instructions where none is needed).
template <float V>
alignas(16) constexpr Lanes kLanes = {V, V, V, V};
template <uint32_t V>
alignas(16) constexpr Bits kBits = {V, V, V, V};

template <float V>
inline Lanes k() {
    const Lanes* lanes = &kLanes<V>;
    asm("" : "+r"(lanes));
    return *lanes;
}

template <uint32_t V>
inline Bits kb() {
    const Bits* lanes = &kBits<V>;
    asm("" : "+r"(lanes));
    return *lanes;
}

inline Bits bits(Lanes v) { return (Bits)v; }
inline Lanes floats(Bits v) { return (Lanes)v; }
inline Lanes floats(Ints v) { return (Lanes)v; }

// Comparisons give all bits set in the lanes where they hold.
inline Lanes select(Ints mask, Lanes a, Lanes b) { return floats((bits(a) & (Bits)mask) | (bits(b) & ~(Bits)mask)); }
inline Lanes minimum(Lanes a, Lanes b) { return a < b ? a : b; }
inline Lanes maximum(Lanes a, Lanes b) { return a > b ? a : b; }
inline Lanes toFloats(Ints v) { return __builtin_convertvector(v, Lanes); }

// Truncation toward zero; 0x80000000 for NaN and values out of range, as the instruction gives.
inline Ints truncateToInts(Lanes v) {
#if defined(__SSE2__)
    return (Ints)__builtin_ia32_cvttps2dq(v);
#else
    Ints n;
    for (int i = 0; i < 4; ++i)
        n[i] = v[i] > -2147483904.0f && v[i] < 2147483648.0f ? int32_t(v[i]) : INT32_MIN;
    return n;
#endif
}

// To nearest with ties to even (the control register's rounding); 0x80000000 out of range.
inline Ints nearestInts(Lanes v) {
#if defined(__SSE2__)
    return (Ints)__builtin_ia32_cvtps2dq(v);
#else
    Ints n;
    for (int i = 0; i < 4; ++i)
        n[i] = v[i] >= -2147483648.0f && v[i] < 2147483648.0f ? int32_t(__builtin_rintf(v[i])) : INT32_MIN;
    return n;
#endif
}

inline Lanes approximateReciprocal(Lanes v) {
#if defined(__SSE__)
    return __builtin_ia32_rcpps(v);
#else
    return k<1.0f>() / v;
#endif
}

inline Lanes approximateReciprocalSquareRoot(Lanes v) {
#if defined(__SSE__)
    return __builtin_ia32_rsqrtps(v);
#else
    Lanes r;
    for (int i = 0; i < 4; ++i)
        r[i] = 1.0f / __builtin_sqrtf(v[i]);
    return r;
#endif
}

// 2^n for integer lanes: n + 127 in the exponent field (integer steps wrap).
inline Lanes powerOfTwo(Ints n) { return floats(((Bits)n + kb<127>()) << 23); }

template <float Low, float High>
inline Lanes clamp(Lanes x) { return maximum(k<Low>(), minimum(k<High>(), x)); }

inline Lanes absolute(Lanes v) { return floats(bits(v) & kb<0x7fffffffu>()); }
inline Bits signBits(Lanes v) { return bits(v) & kb<0x80000000u>(); }

Lanes sinSteps(Lanes x) {
    const Ints n = nearestInts(x * k<0.31830987f>());
    Lanes r = x - toFloats(n) * k<3.1415927f>();
    r = floats(bits(r) ^ ((Bits)n << 31));
    const Lanes r2 = r * r;
    const Lanes r3 = r2 * r;
    const Lanes r5 = r3 * r2;
    Lanes p = k<2.6131813e-6f>() * r2 + k<-0.00019814896f>();
    p = p * r2 + k<0.008333182f>();
    const Lanes full = (r + r3 * k<-0.16666667f>()) + r5 * p;
    return select(absolute(r) < k<0.00044363298f>(), r, full);
}

// The arctangent series (Euler's, seven terms) with its reduction, for atan and acos.
Lanes atanSteps(Lanes x) {
    const Lanes s = floats(bits(k<1.0f>()) | signBits(x));
    const Lanes a = s * x;
    const Ints above = a > k<1.0f>();
    const Lanes t = select(above, approximateReciprocal(a), a);
    const Lanes y = approximateReciprocal(t * t + k<1.0f>()) * t;
    const Lanes z = y * t;
    // The series by pairs of coefficients (Estrin's scheme): a shorter chain of dependent steps
    // than Horner's.
    const Lanes z2 = z * z;
    const Lanes q0 = k<0.6666667f>() * z + k<1.0f>();
    const Lanes q1 = k<0.45714286f>() * z + k<0.53333336f>();
    const Lanes q2 = k<0.36940837f>() * z + k<0.4063492f>();
    const Lanes p = (k<0.34099233f>() * z2 + q2) * (z2 * z2) + (q1 * z2 + q0);
    Lanes r = select(t < k<0.00035211173f>(), t, y * p);
    r = s * r;
    return select(above, s * k<1.5707964f>() - r, r);
}

} // namespace

const Float4 sin(const Float4& x) { return sinSteps(x.value); }

const Float4 cos(const Float4& x) { return sinSteps(x.value + k<1.5707964f>()); }

std::pair<Float4, Float4> sincos(const Float4& x) {
    const Lanes a = absolute(x.value);
    const Bits j = ((Bits)truncateToInts(a * k<1.2732395f>()) + kb<1>()) & kb<~1u>();
    const Lanes y = toFloats((Ints)j);
    Lanes r = a - y * k<0.78515625f>();
    r = r - y * k<0.00024187565f>();
    r = r - y * k<3.774895e-8f>();
    const Lanes z = r * r;

    Lanes s = k<-0.00019515296f>() * z + k<0.008332161f>();
    s = s * z + k<-0.16666655f>();
    s = (s * z) * r + r;

    Lanes c = k<2.4433157e-5f>() * z + k<-0.0013887316f>();
    c = c * z + k<0.041666646f>();
    c = (c * z) * z;
    c = (c - z * k<0.5f>()) + k<1.0f>();

    const Ints sineTakesS = (j & kb<2>()) == kb<0>();
    const Lanes sine = select(sineTakesS, s, c);
    const Lanes cosine = select(sineTakesS, c, s);
    // Bit 2 of j moved to the sign bit.
    const Bits sineSign = signBits(x.value) ^ ((j & kb<4>()) << 29);
    const Bits cosineSign = (~(j - kb<2>()) & kb<4>()) << 29;
    return {Float4(floats(bits(sine) ^ sineSign)), Float4(floats(bits(cosine) ^ cosineSign))};
}

const Float4 exp(const Float4& x) {
    const Lanes v = clamp<-88.37626f, 88.37626f>(x.value);
    const Lanes f = v * k<1.442695f>() + k<0.5f>();
    const Lanes truncated = toFloats(truncateToInts(f));
    const Lanes n = truncated - floats(bits(k<1.0f>()) & (Bits)(truncated > f));
    Lanes r = v - n * k<0.6933594f>();
    r = r + n * k<0.00021219444f>();
    const Lanes r2 = r * r;
    // P(r) = q2 r^4 + q1 r^2 + q0 (Estrin's scheme, as in atan).
    const Lanes q0 = k<0.16666666f>() * r + k<0.5f>();
    const Lanes q1 = k<0.008333452f>() * r + k<0.041665796f>();
    const Lanes q2 = k<0.00019875691f>() * r + k<0.0013981999f>();
    const Lanes p = (q2 * r2 + q1) * r2 + q0;
    const Lanes result = (p * r2 + r) + k<1.0f>();
    return result * powerOfTwo(truncateToInts(n));
}

const Float4 log(const Float4& x) {
    // "Not greater than 0" is also true for NaN.
    const Ints invalid = ~(x.value > k<0.0f>());
    const Lanes v = maximum(k<1.1754944e-38f>(), x.value);
    Lanes e = toFloats((Ints)((bits(v) >> 23) - kb<127>()));
    e = e + k<1.0f>();
    const Lanes m = floats((bits(v) & kb<~0x7f800000u>()) | bits(k<0.5f>()));
    const Ints small = m < k<0.70710677f>();
    e = e - floats(bits(k<1.0f>()) & (Bits)small);
    const Lanes t = (m - k<1.0f>()) + floats(bits(m) & (Bits)small);
    const Lanes z = t * t;
    // P(t) by Estrin's scheme: pairs, pairs of pairs, then the highest coefficient times t^8.
    const Lanes z2 = z * z;
    const Lanes q0 = k<-0.24999994f>() * t + k<0.3333333f>();
    const Lanes q1 = k<-0.16668057f>() * t + k<0.20000714f>();
    const Lanes q2 = k<-0.12420141f>() * t + k<0.14249323f>();
    const Lanes q3 = k<-0.1151461f>() * t + k<0.116769984f>();
    const Lanes r0 = q1 * z + q0;
    const Lanes r1 = q3 * z + q2;
    const Lanes p = k<0.070376836f>() * (z2 * z2) + (r1 * z2 + r0);
    Lanes y = (p * t) * z;
    y = y - e * k<0.00021219444f>();
    y = y - z * k<0.5f>();
    const Lanes result = (t + y) + e * k<0.6933594f>();
    return floats(bits(result) | (Bits)invalid);
}

const Float4 atan(const Float4& x) { return atanSteps(x.value); }

const Float4 acos(const Float4& x) {
    const Lanes one = k<1.0f>();
    const Lanes t = approximateReciprocalSquareRoot(approximateReciprocal(one - x.value) * (one + x.value));
    return k<2.0f>() * atanSteps(t);
}

const Float4 exp2Approx(const Float4& x) {
    const Lanes v = clamp<-126.99999f, 129.0f>(x.value);
    const Ints n = nearestInts(v - k<0.5f>());
    const Lanes f = v - toFloats(n);
    Lanes p = k<0.07802452f>() * f + k<0.22606716f>();
    p = p * f + k<0.69583356f>();
    p = p * f + k<0.9999252f>();
    return p * powerOfTwo(n);
}

const Float4 log2Approx(const Float4& x) {
    const Bits b = bits(x.value);
    const Lanes m = floats((b & kb<0x007fffffu>()) | kb<0x3f800000u>());
    const Lanes e = toFloats((Ints)(((b >> 23) & kb<0xffu>()) - kb<127>()));
    Lanes p = k<0.05965155f>() * m - k<0.46572563f>();
    p = p * m + k<1.4811665f>();
    p = p * m - k<2.5207496f>();
    p = p * m + k<2.8882704f>();
    return p * (m - k<1.0f>()) + e;
}

const Float4 powApprox(const Float4& x, const Float4& y) { return exp2Approx(log2Approx(x).value * y.value); }

} // namespace Ostrel
