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
//
// Each function reads its constants from one table of four-lane vectors through a base register
// that an empty asm hides from the compiler: the operations then take them as memory operands,
// where the compiler would otherwise load each as one float and spread it over the lanes before
// every use (two instructions where none is needed).

namespace Ostrel {

namespace {

using Lanes = Float4::Lanes;
typedef int32_t Ints __attribute__((vector_size(16)));
typedef uint32_t Bits __attribute__((vector_size(16)));

constexpr Lanes all(float v) { return Lanes{v, v, v, v}; }
constexpr Bits allBits(uint32_t v) { return Bits{v, v, v, v}; }

template <typename Table>
inline const Table& opaque(const Table& table) {
    const Table* base = &table;
    asm("" : "+r"(base));
    return *base;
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
    return all(1.0f) / v;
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

// 2^n for integer lanes: n + 127 (bias) in the exponent field (integer steps wrap).
inline Lanes powerOfTwo(Ints n, Bits bias) { return floats(((Bits)n + bias) << 23); }

struct SinConstants {
    Lanes inversePi = all(0.31830987f);
    Lanes pi = all(3.1415927f);
    Lanes c9 = all(2.6131813e-6f);
    Lanes c7 = all(-0.00019814896f);
    Lanes c5 = all(0.008333182f);
    Lanes c3 = all(-0.16666667f);
    Lanes small = all(0.00044363298f); // below it the result is r
    Lanes halfPi = all(1.5707964f);    // cos(x) = sin(x + halfPi)
    Bits magnitude = allBits(0x7fffffffu);
};
alignas(16) constexpr SinConstants kSin{};

Lanes sinSteps(Lanes x, const SinConstants& k) {
    const Ints n = nearestInts(x * k.inversePi);
    Lanes r = x - toFloats(n) * k.pi;
    r = floats(bits(r) ^ ((Bits)n << 31));
    const Lanes r2 = r * r;
    const Lanes r3 = r2 * r;
    const Lanes r5 = r3 * r2;
    Lanes p = k.c9 * r2 + k.c7;
    p = p * r2 + k.c5;
    const Lanes full = (r + r3 * k.c3) + r5 * p;
    return select(floats(bits(r) & k.magnitude) < k.small, r, full);
}

struct AtanConstants {
    Lanes one = all(1.0f);
    Lanes two = all(2.0f); // acos is twice the series
    // Euler's series, seven terms, from the lowest power.
    Lanes e1 = all(0.6666667f);
    Lanes e2 = all(0.53333336f);
    Lanes e3 = all(0.45714286f);
    Lanes e4 = all(0.4063492f);
    Lanes e5 = all(0.36940837f);
    Lanes e6 = all(0.34099233f);
    Lanes small = all(0.00035211173f); // below it the result is t
    Lanes halfPi = all(1.5707964f);
    Bits sign = allBits(0x80000000u);
};
alignas(16) constexpr AtanConstants kAtan{};

// The arctangent series with its reduction, for atan and acos.
Lanes atanSteps(Lanes x, const AtanConstants& k) {
    const Lanes s = floats(bits(k.one) | (bits(x) & k.sign));
    const Lanes a = s * x;
    const Ints above = a > k.one;
    const Lanes t = select(above, approximateReciprocal(a), a);
    const Lanes y = approximateReciprocal(t * t + k.one) * t;
    const Lanes z = y * t;
    // The series by pairs of coefficients (Estrin's scheme): a shorter chain of dependent steps
    // than Horner's.
    const Lanes z2 = z * z;
    const Lanes q0 = k.e1 * z + k.one;
    const Lanes q1 = k.e3 * z + k.e2;
    const Lanes q2 = k.e5 * z + k.e4;
    const Lanes p = (k.e6 * z2 + q2) * (z2 * z2) + (q1 * z2 + q0);
    Lanes r = select(t < k.small, t, y * p);
    r = s * r;
    return select(above, s * k.halfPi - r, r);
}

struct SincosConstants {
    Lanes fourOverPi = all(1.2732395f);
    // pi/4 in three parts
    Lanes dp1 = all(0.78515625f);
    Lanes dp2 = all(0.00024187565f);
    Lanes dp3 = all(3.774895e-8f);
    Lanes s0 = all(-0.00019515296f);
    Lanes s1 = all(0.008332161f);
    Lanes s2 = all(-0.16666655f);
    Lanes c0 = all(2.4433157e-5f);
    Lanes c1 = all(-0.0013887316f);
    Lanes c2 = all(0.041666646f);
    Lanes half = all(0.5f);
    Lanes one = all(1.0f);
    Bits magnitude = allBits(0x7fffffffu);
    Bits sign = allBits(0x80000000u);
    Bits intOne = allBits(1);
    Bits notOne = allBits(~1u);
    Bits intTwo = allBits(2);
    Bits intFour = allBits(4);
    Bits zero = allBits(0);
};
alignas(16) constexpr SincosConstants kSincos{};

struct ExpConstants {
    Lanes high = all(88.37626f);
    Lanes low = all(-88.37626f);
    Lanes log2e = all(1.442695f);
    Lanes half = all(0.5f);
    Lanes ln2High = all(0.6933594f);
    Lanes ln2Low = all(0.00021219444f);
    Lanes p0 = all(0.00019875691f);
    Lanes p1 = all(0.0013981999f);
    Lanes p2 = all(0.008333452f);
    Lanes p3 = all(0.041665796f);
    Lanes p4 = all(0.16666666f);
    Lanes p5 = all(0.5f);
    Lanes one = all(1.0f);
    Bits bias = allBits(127);
};
alignas(16) constexpr ExpConstants kExp{};

struct LogConstants {
    Lanes zero = all(0.0f);
    Lanes smallestNormal = all(1.1754944e-38f);
    Lanes one = all(1.0f);
    Lanes half = all(0.5f);
    Lanes sqrtHalf = all(0.70710677f);
    Lanes p0 = all(0.070376836f);
    Lanes p1 = all(-0.1151461f);
    Lanes p2 = all(0.116769984f);
    Lanes p3 = all(-0.12420141f);
    Lanes p4 = all(0.14249323f);
    Lanes p5 = all(-0.16668057f);
    Lanes p6 = all(0.20000714f);
    Lanes p7 = all(-0.24999994f);
    Lanes p8 = all(0.3333333f);
    Lanes ln2Low = all(0.00021219444f);
    Lanes ln2High = all(0.6933594f);
    Bits bias = allBits(127);
    Bits notExponent = allBits(~0x7f800000u);
};
alignas(16) constexpr LogConstants kLog{};

struct Exp2Constants {
    Lanes high = all(129.0f);
    Lanes low = all(-126.99999f);
    Lanes half = all(0.5f);
    Lanes p0 = all(0.07802452f);
    Lanes p1 = all(0.22606716f);
    Lanes p2 = all(0.69583356f);
    Lanes p3 = all(0.9999252f);
    Bits bias = allBits(127);
};
alignas(16) constexpr Exp2Constants kExp2{};

struct Log2Constants {
    Lanes p0 = all(0.05965155f);
    Lanes p1 = all(0.46572563f);
    Lanes p2 = all(1.4811665f);
    Lanes p3 = all(2.5207496f);
    Lanes p4 = all(2.8882704f);
    Lanes one = all(1.0f);
    Bits mantissa = allBits(0x007fffffu);
    Bits exponentZero = allBits(0x3f800000u);
    Bits exponentField = allBits(0xffu);
    Bits bias = allBits(127);
};
alignas(16) constexpr Log2Constants kLog2{};

Lanes exp2Steps(Lanes x, const Exp2Constants& k) {
    const Lanes v = maximum(k.low, minimum(k.high, x));
    const Ints n = nearestInts(v - k.half);
    const Lanes f = v - toFloats(n);
    Lanes p = k.p0 * f + k.p1;
    p = p * f + k.p2;
    p = p * f + k.p3;
    return p * powerOfTwo(n, k.bias);
}

Lanes log2Steps(Lanes x, const Log2Constants& k) {
    const Bits b = bits(x);
    const Lanes m = floats((b & k.mantissa) | k.exponentZero);
    const Lanes e = toFloats((Ints)(((b >> 23) & k.exponentField) - k.bias));
    Lanes p = k.p0 * m - k.p1;
    p = p * m + k.p2;
    p = p * m - k.p3;
    p = p * m + k.p4;
    return p * (m - k.one) + e;
}

} // namespace

const Float4 sin(const Float4& x) { return sinSteps(x.value, opaque(kSin)); }

const Float4 cos(const Float4& x) {
    const SinConstants& k = opaque(kSin);
    return sinSteps(x.value + k.halfPi, k);
}

std::pair<Float4, Float4> sincos(const Float4& x) {
    const SincosConstants& k = opaque(kSincos);
    const Lanes a = floats(bits(x.value) & k.magnitude);
    const Bits j = ((Bits)truncateToInts(a * k.fourOverPi) + k.intOne) & k.notOne;
    const Lanes y = toFloats((Ints)j);
    Lanes r = a - y * k.dp1;
    r = r - y * k.dp2;
    r = r - y * k.dp3;
    const Lanes z = r * r;

    Lanes s = k.s0 * z + k.s1;
    s = s * z + k.s2;
    s = (s * z) * r + r;

    Lanes c = k.c0 * z + k.c1;
    c = c * z + k.c2;
    c = (c * z) * z;
    c = (c - z * k.half) + k.one;

    const Ints sineTakesS = (j & k.intTwo) == k.zero;
    const Lanes sine = select(sineTakesS, s, c);
    const Lanes cosine = select(sineTakesS, c, s);
    // Bit 2 of j moved to the sign bit.
    const Bits sineSign = (bits(x.value) & k.sign) ^ ((j & k.intFour) << 29);
    const Bits cosineSign = (~(j - k.intTwo) & k.intFour) << 29;
    return {Float4(floats(bits(sine) ^ sineSign)), Float4(floats(bits(cosine) ^ cosineSign))};
}

const Float4 exp(const Float4& x) {
    const ExpConstants& k = opaque(kExp);
    const Lanes v = maximum(k.low, minimum(k.high, x.value));
    const Lanes f = v * k.log2e + k.half;
    const Ints truncatedInts = truncateToInts(f);
    const Lanes truncated = toFloats(truncatedInts);
    const Ints above = truncated > f;
    const Lanes n = truncated - floats(bits(k.one) & (Bits)above);
    // n as integers, for 2^n: the truncation plus -1 where it was above f (n is whole, so this is
    // what truncating n gives, NaN lanes included).
    const Ints nInts = truncatedInts + above;
    Lanes r = v - n * k.ln2High;
    r = r + n * k.ln2Low;
    const Lanes r2 = r * r;
    // P(r) = q2 r^4 + q1 r^2 + q0 (Estrin's scheme, as in atan).
    const Lanes q0 = k.p4 * r + k.p5;
    const Lanes q1 = k.p2 * r + k.p3;
    const Lanes q2 = k.p0 * r + k.p1;
    const Lanes p = (q2 * r2 + q1) * r2 + q0;
    const Lanes result = (p * r2 + r) + k.one;
    return result * powerOfTwo(nInts, k.bias);
}

const Float4 log(const Float4& x) {
    const LogConstants& k = opaque(kLog);
    // "Not greater than 0" is also true for NaN.
    const Ints invalid = ~(x.value > k.zero);
    const Lanes v = maximum(k.smallestNormal, x.value);
    Lanes e = toFloats((Ints)((bits(v) >> 23) - k.bias));
    e = e + k.one;
    const Lanes m = floats((bits(v) & k.notExponent) | bits(k.half));
    const Ints small = m < k.sqrtHalf;
    e = e - floats(bits(k.one) & (Bits)small);
    const Lanes t = (m - k.one) + floats(bits(m) & (Bits)small);
    const Lanes z = t * t;
    // P(t) by Estrin's scheme: pairs, pairs of pairs, then the highest coefficient times t^8.
    const Lanes z2 = z * z;
    const Lanes q0 = k.p7 * t + k.p8;
    const Lanes q1 = k.p5 * t + k.p6;
    const Lanes q2 = k.p3 * t + k.p4;
    const Lanes q3 = k.p1 * t + k.p2;
    const Lanes r0 = q1 * z + q0;
    const Lanes r1 = q3 * z + q2;
    const Lanes p = k.p0 * (z2 * z2) + (r1 * z2 + r0);
    Lanes y = (p * t) * z;
    y = y - e * k.ln2Low;
    y = y - z * k.half;
    const Lanes result = (t + y) + e * k.ln2High;
    return floats(bits(result) | (Bits)invalid);
}

const Float4 atan(const Float4& x) { return atanSteps(x.value, opaque(kAtan)); }

const Float4 acos(const Float4& x) {
    const AtanConstants& k = opaque(kAtan);
    const Lanes t = approximateReciprocalSquareRoot(approximateReciprocal(k.one - x.value) * (k.one + x.value));
    return k.two * atanSteps(t, k);
}

const Float4 exp2Approx(const Float4& x) { return exp2Steps(x.value, opaque(kExp2)); }

const Float4 log2Approx(const Float4& x) { return log2Steps(x.value, opaque(kLog2)); }

const Float4 powApprox(const Float4& x, const Float4& y) {
    return exp2Steps(log2Steps(x.value, opaque(kLog2)) * y.value, opaque(kExp2));
}

} // namespace Ostrel
