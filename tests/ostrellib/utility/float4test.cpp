// Float4 against a scalar float transcription of each function's steps (bit for bit, lane by lane)
// and against double-precision libm (accuracy). This file is built with -ffp-contract=off, as the
// library's, so each scalar step is one rounded operation too.

#include "ostrellib/utility/float4.h"
#include "ostrellib/thread/threadutils.h"

#include <gtest/gtest.h>

#include <emmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Ostrel::Float4;

// --- Scalar forms of the instructions the functions use --------------------------------------

uint32_t bitsOf(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

float fromBits(uint32_t b) {
    float v;
    std::memcpy(&v, &b, 4);
    return v;
}

// cvtss2si: to nearest with ties to even (the control register's rounding), 0x80000000 when out
// of range or NaN.
int32_t nearest(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }
// Rounds toward zero, with the same 0x80000000 for NaN and out-of-range input, which toFloat turns
// into -2^31.
int32_t truncate(float v) { return _mm_cvttss_si32(_mm_set_ss(v)); }
// The hardware estimate, good to about 12 bits. Its exact bits may differ between processor makes,
// so the reference must run the same instruction; 1 / v would not match bit for bit.
float rcp(float v) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(v))); }
float rsqrt(float v) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(v))); }
// minss and maxss answer the second operand when either is NaN.
float minss(float a, float b) { return a < b ? a : b; }
// The clamps below pass the bound first and the value second, so a NaN value comes through instead
// of turning into the bound.
float maxss(float a, float b) { return a > b ? a : b; }
float toFloat(int32_t n) { return float(n); }
// 2^n: n + 127 in the exponent field, integer steps wrapping.
float powerOfTwo(int32_t n) { return fromBits((uint32_t(n) + 127u) << 23); }
float flipSign(float v, uint32_t signBits) { return fromBits(bitsOf(v) ^ signBits); }
float absolute(float v) { return fromBits(bitsOf(v) & 0x7fffffffu); }

// --- Each function's steps as scalar float code, one rounded step per operation ------------------

float refSin(float x) {
    // The nearest multiple of pi is taken off, leaving r within about pi/2 of zero for moderate x,
    // and an odd multiple changes the sign. For x = 3, n is 1, r is -0.1416, flipped to 0.1416,
    // and the series gives sin(3) = 0.1411.
    const int32_t n = nearest(x * 0.31830987f);
    float r = x - toFloat(n) * 3.1415927f;
    r = flipSign(r, uint32_t(n) << 31);
    const float r2 = r * r;
    const float r3 = r2 * r;
    const float r5 = r3 * r2;
    float p = 2.6131813e-6f * r2 + -0.00019814896f;
    p = p * r2 + 0.008333182f;
    const float full = (r + r3 * -0.16666667f) + r5 * p;
    // For so small an r the cubic term is at most about 3e-8 of r, so r itself is the answer. NaN
    // fails the comparison and comes out of the series as NaN.
    return absolute(r) < 0.00044363298f ? r : full;
}

float refCos(float x) { return refSin(x + 1.5707964f); }

std::pair<float, float> refSincos(float x) {
    const float a = absolute(x);
    // Octant number rounded up to even, so r ends within about pi/4 of zero on either side. For a
    // = 2, 2.546 truncates to 2, then adding 1 and masking give 2, and r is 2 - pi/2 = 0.4292.
    const uint32_t j = (uint32_t(truncate(a * 1.2732395f)) + 1u) & ~1u;
    const float y = toFloat(int32_t(j));
    // pi/4 is taken off in three parts, largest first. The first has just 8 significant bits, so
    // its product with y is exact for the j of moderate x, and the smaller parts restore the
    // digits it lacks. Merging the steps would lose them.
    float r = a - y * 0.78515625f;
    r = r - y * 0.00024187565f;
    r = r - y * 3.774895e-8f;
    const float z = r * r;
    float s = -0.00019515296f * z + 0.008332161f;
    s = s * z + -0.16666655f;
    s = (s * z) * r + r;
    float c = 2.4433157e-5f * z + -0.0013887316f;
    c = c * z + 0.041666646f;
    c = (c * z) * z;
    c = (c - z * 0.5f) + 1.0f;
    // Bit 1 of j marks the quadrants where sine and cosine trade places. With x = 2, j is 2, so
    // the sine is cos(0.4292) = 0.9093 and the cosine is sin(0.4292) with its sign flipped,
    // -0.4161.
    const bool sineTakesS = (j & 2u) == 0;
    const float sine = sineTakesS ? s : c;
    const float cosine = sineTakesS ? c : s;
    // Shifting by 29 moves bit 2 of j to the sign place. Sine also takes the sign of x, being odd;
    // cosine ignores it and is flipped just for j mod 8 of 2 or 4.
    const uint32_t sineSign = (bitsOf(x) & 0x80000000u) ^ ((j & 4u) << 29);
    const uint32_t cosineSign = (~(j - 2u) & 4u) << 29;
    return {flipSign(sine, sineSign), flipSign(cosine, cosineSign)};
}

float refExp(float x) {
    const float v = maxss(-88.37626f, minss(88.37626f, x));
    // exp(x) = 2^n e^r with n the floor of x / ln 2 + 0.5. For x = 1, f is 1.943, n is 1, r is
    // 0.3069, and 2 * 1.3591 gives 2.7183.
    const float f = v * 1.442695f + 0.5f;
    const float truncated = toFloat(truncate(f));
    // Floor made from truncation, which rounds up below zero: f = -1.3 truncates to -1, which is
    // greater than f, and so becomes -2.
    const float n = truncated > f ? truncated - 1.0f : truncated - 0.0f;
    // ln 2 in two parts, 0.6933594 less 0.00021219444. The first has few bits, so its product with
    // n is exact and the subtraction loses nothing that the second needs.
    float r = v - n * 0.6933594f;
    r = r + n * 0.00021219444f;
    const float r2 = r * r;
    // P(r) = q2 r^4 + q1 r^2 + q0 (Estrin's scheme).
    const float q0 = 0.16666666f * r + 0.5f;
    const float q1 = 0.008333452f * r + 0.041665796f;
    const float q2 = 0.00019875691f * r + 0.0013981999f;
    const float p = (q2 * r2 + q1) * r2 + q0;
    // n is at most 127 thanks to the clamp, so the factor stays finite; at n = -127, close to the
    // lower clamp, its exponent field is 0 and the result is zero.
    return ((p * r2 + r) + 1.0f) * powerOfTwo(truncate(n));
}

float refLog(float x) {
    const bool invalid = !(x > 0.0f);
    // Raises a denormal to the smallest normal float, since the exponent and mantissa split below
    // assumes a normal number.
    const float v = maxss(1.1754944e-38f, x);
    float e = toFloat(int32_t((bitsOf(v) >> 23) - 127u));
    e = e + 1.0f;
    // Gives v's mantissa the exponent of 0.5, so m lies in [0.5, 1), which is why e went up by 1.
    // For x = 10, m is 0.625 and e is 4.
    const float m = fromBits((bitsOf(v) & ~0x7f800000u) | bitsOf(0.5f));
    // A small m is doubled and e lowered again, keeping 1 + t between 0.7071 and 1.4142, close to
    // 1 where the series converges well. For x = 10, t is 0.25 and e is 3: 0.2231 + 2.0794 =
    // 2.3026.
    const bool small = m < 0.70710677f;
    e = e - (small ? 1.0f : 0.0f);
    const float t = (m - 1.0f) + (small ? m : 0.0f);
    const float z = t * t;
    // Estrin's scheme: pairs, then pairs of pairs, then the highest coefficient times t^8.
    const float z2 = z * z;
    const float q0 = -0.24999994f * t + 0.3333333f;
    const float q1 = -0.16668057f * t + 0.20000714f;
    const float q2 = -0.12420141f * t + 0.14249323f;
    const float q3 = -0.1151461f * t + 0.116769984f;
    const float r0 = q1 * z + q0;
    const float r1 = q3 * z + q2;
    const float p = 0.070376836f * (z2 * z2) + (r1 * z2 + r0);
    float y = (p * t) * z;
    y = y - e * 0.00021219444f;
    y = y - z * 0.5f;
    const float result = (t + y) + e * 0.6933594f;
    return invalid ? fromBits(0xffffffffu) : result;
}

float refAtan(float x) {
    // 1 with the sign of x. The work is done on |x| and the sign multiplied back, which makes the
    // result odd in x to the last bit.
    const float s = fromBits(bitsOf(1.0f) | (bitsOf(x) & 0x80000000u));
    const float a = s * x;
    const bool above = a > 1.0f;
    // Above 1 the reciprocal is used, as atan(a) = pi/2 - atan(1/a), so t stays at about 1 or
    // less. For x = 3, t is about 0.3333 and the last line gives roughly 1.5708 - 0.3218 = 1.249.
    const float t = above ? rcp(a) : a;
    const float y = rcp(t * t + 1.0f) * t;
    const float z = y * t;
    const float z2 = z * z;
    // Seven terms of Euler's series in z = t^2 / (1 + t^2), with coefficients 1, 2/3, 8/15, 16/35
    // and so on. z reaches 0.5 at t = 1, where the cut-off series is least accurate.
    const float q0 = 0.6666667f * z + 1.0f;
    const float q1 = 0.45714286f * z + 0.53333336f;
    const float q2 = 0.36940837f * z + 0.4063492f;
    const float p = (0.34099233f * z2 + q2) * (z2 * z2) + (q1 * z2 + q0);
    float r = t < 0.00035211173f ? t : y * p;
    r = s * r;
    return above ? s * 1.5707964f - r : r;
}

// acos(x) = 2 atan(sqrt((1 - x) / (1 + x))), with the quotient turned over because rsqrt inverts
// it. For x = 0.5 the turned quotient is 3, its rsqrt 0.577, and twice the atan about 1.047. For x
// = 2 it is -3, whose rsqrt is NaN.
float refAcos(float x) { return 2.0f * refAtan(rsqrt(rcp(1.0f - x) * (1.0f + x))); }

float refExp2Approx(float x) {
    // The lower clamp lies just above -127: at -127 itself, v - 0.5 would round to -128, and
    // powerOfTwo would then wrap into the sign bit. At the upper clamp, 129, n is 128, whose bits
    // are infinity.
    const float v = maxss(-126.99999f, minss(129.0f, x));
    // A cheap floor that leaves f in [0, 1]. Halves round to even, so v = 1 gives n = 0 and f = 1,
    // while v = 2 gives n = 2 and f = 0; the polynomial must serve both ends.
    const int32_t n = nearest(v - 0.5f);
    const float f = v - toFloat(n);
    float p = 0.07802452f * f + 0.22606716f;
    p = p * f + 0.69583356f;
    p = p * f + 0.9999252f;
    return p * powerOfTwo(n);
}

float refLog2Approx(float x) {
    const uint32_t bits = bitsOf(x);
    // The sign bit is masked off here and in e, so a negative x gives the result of |x|. For x =
    // 10, m is 1.25 and e is 3; zero has m = 1 and e = -127.
    const float m = fromBits((bits & 0x007fffffu) | 0x3f800000u);
    const float e = toFloat(int32_t(((bits >> 23) & 0xffu) - 127u));
    float p = 0.05965155f * m - 0.46572563f;
    p = p * m + 1.4811665f;
    p = p * m - 2.5207496f;
    p = p * m + 2.8882704f;
    return p * (m - 1.0f) + e;
}

// x^y = 2^(y log2 x), so an error of the logarithm is multiplied by y. A negative x counts as |x|.
float refPowApprox(float x, float y) { return refExp2Approx(refLog2Approx(x) * y); }

// --- Inputs ---------------------------------------------------------------------------------------

constexpr int kRandomCount = 1'000'000;

// The values every function meets besides its ranges.
std::vector<float> specialValues() {
    const float inf = std::numeric_limits<float>::infinity();
    return {0.0f,    -0.0f,      FLT_MIN,   -FLT_MIN, std::numeric_limits<float>::denorm_min(),
            -std::numeric_limits<float>::denorm_min(), 1e-40f, -1e-40f, FLT_MAX, -FLT_MAX,
            inf,     -inf,       std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
            fromBits(0x7fa00001u), 1.0f, -1.0f, 0.5f, 2.0f,
            // switch points and clamp bounds of the functions
            0.00044363298f, -0.00044363298f, 0.00035211173f, 88.37626f, -88.37626f, 88.4f, -88.4f,
            0.70710677f, 1.4142135f, 126.99999f, -126.99999f, 129.0f, -127.0f, 128.5f, 1.5707964f,
            3.1415927f, 0.7853982f, 2.1474836e9f, 6.7465e9f, 1e10f, 1.0000001f, 0.99999994f};
}

struct Range {
    // Shown in failure traces and also compared in randomValues, where two names choose bit
    // patterns and leave low and high unused. Null only in a case without a y range.
    const char* name;
    float low;
    float high;
};

// Uniform values in the range, or (name "bits") any bit pattern, or (name "positive normal bits")
// the bit patterns of positive normal floats, every exponent alike.
std::vector<float> randomValues(const Range& range, uint32_t seed) {
    std::mt19937 engine(seed);
    std::vector<float> values(kRandomCount);
    if (std::string(range.name) == "bits") {
        std::uniform_int_distribution<uint32_t> bits;
        for (float& v : values)
            v = fromBits(bits(engine));
    } else if (std::string(range.name) == "positive normal bits") {
        // From the smallest normal float to FLT_MAX; drawing bits instead of values gives tiny and
        // huge numbers equal weight, where a uniform draw would nearly all be large.
        std::uniform_int_distribution<uint32_t> bits(0x00800000u, 0x7f7fffffu);
        for (float& v : values)
            v = fromBits(bits(engine));
    } else {
        std::uniform_real_distribution<float> uniform(range.low, range.high);
        for (float& v : values)
            v = uniform(engine);
    }
    return values;
}

// Equal bits; two NaNs count as equal (which operand's payload a NaN carries follows the operand
// order the compiler picks for a commutative scalar operation).
bool sameResult(float a, float b) { return bitsOf(a) == bitsOf(b) || (std::isnan(a) && std::isnan(b)); }

struct ExactCase {
    const char* name;
    std::function<Float4(const Float4&, const Float4&)> vector;
    std::function<float(float, float)> scalar;
    std::vector<Range> xRanges;
    Range yRange;  // powApprox only
};

std::vector<ExactCase> exactCases() {
    const Range bits{"bits", 0, 0};
    const std::vector<Range> trig = {{"[-10, 10]", -10, 10}, {"[-1e4, 1e4]", -1e4f, 1e4f}, {"[-1e8, 1e8]", -1e8f, 1e8f}, bits};
    // The pointer type must match the declared functions exactly, including the const on the
    // returned Float4, or the names would not convert.
    auto unary = [](const Float4 (*f)(const Float4&)) { return [f](const Float4& x, const Float4&) { return f(x); }; };
    auto scalarUnary = [](float (*f)(float)) { return [f](float x, float) { return f(x); }; };
    return {
        {"sin", unary(Ostrel::sin), scalarUnary(refSin), trig, {}},
        {"cos", unary(Ostrel::cos), scalarUnary(refCos), trig, {}},
        {"sincos.sine", [](const Float4& x, const Float4&) { return Ostrel::sincos(x).first; },
         [](float x, float) { return refSincos(x).first; }, trig, {}},
        {"sincos.cosine", [](const Float4& x, const Float4&) { return Ostrel::sincos(x).second; },
         [](float x, float) { return refSincos(x).second; }, trig, {}},
        {"exp", unary(Ostrel::exp), scalarUnary(refExp), {{"[-100, 100]", -100, 100}, {"[-1, 1]", -1, 1}, bits}, {}},
        {"log", unary(Ostrel::log), scalarUnary(refLog), {{"[0, 2]", 0, 2}, {"[0, 1e6]", 0, 1e6f}, bits}, {}},
        {"atan", unary(Ostrel::atan), scalarUnary(refAtan), {{"[-2, 2]", -2, 2}, {"[-1e4, 1e4]", -1e4f, 1e4f}, bits}, {}},
        {"acos", unary(Ostrel::acos), scalarUnary(refAcos), {{"[-1, 1]", -1, 1}, bits}, {}},
        {"exp2Approx", unary(Ostrel::exp2Approx), scalarUnary(refExp2Approx),
         {{"[-150, 150]", -150, 150}, {"[-1, 1]", -1, 1}, bits}, {}},
        {"log2Approx", unary(Ostrel::log2Approx), scalarUnary(refLog2Approx), {{"[0, 4]", 0, 4}, bits}, {}},
        {"powApprox", [](const Float4& x, const Float4& y) { return Ostrel::powApprox(x, y); }, refPowApprox,
         {{"[0, 10]", 0, 10}, bits}, {"y", -30, 30}},
    };
}

// Each function over each range (x in lane order, y from its own stream) and the special values
// (each in every lane, beside the others), lane by lane against the scalar steps.
void expectAllExact() {
    for (const ExactCase& c : exactCases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<float>> inputs;
        uint32_t seed = 1;
        for (const Range& range : c.xRanges)
            inputs.push_back(randomValues(range, seed++));
        // Rotations put every special value in every lane beside other ones.
        const std::vector<float> specials = specialValues();
        for (int shift = 0; shift < 4; ++shift) {
            std::vector<float> rotated;
            // Three more entries than values, so that the last group of four is complete: 41
            // values make 44 entries. Without them the loop below would drop a value at the end.
            for (size_t i = 0; i < specials.size() + 3; ++i)
                rotated.push_back(specials[(i + shift) % specials.size()]);
            inputs.push_back(rotated);
        }
        for (size_t set = 0; set < inputs.size(); ++set) {
            const std::vector<float>& xs = inputs[set];
            // A case without a y range has a null name, so it gets values in [-1, 1] that its
            // functions ignore. Seeds from 1000 on keep y apart from the x seeds counted from 1.
            const std::vector<float> ys = randomValues(c.yRange.name ? c.yRange : Range{"[-1, 1]", -1, 1}, 1000 + uint32_t(set));
            int failures = 0;
            // The failure limit is checked once per group of four, so a failing set stops after 5
            // to 8 reports instead of up to a million.
            for (size_t i = 0; i + 4 <= xs.size() && failures < 5; i += 4) {
                const Float4 x(xs[i], xs[i + 1], xs[i + 2], xs[i + 3]);
                const Float4 y(ys[i % ys.size()], ys[(i + 1) % ys.size()], ys[(i + 2) % ys.size()], ys[(i + 3) % ys.size()]);
                const Float4 result = c.vector(x, y);
                for (int lane = 0; lane < 4; ++lane) {
                    const float expected = c.scalar(x[lane], y[lane]);
                    if (!sameResult(result[lane], expected)) {
                        ++failures;
                        ADD_FAILURE() << "input set " << set << ", x = " << x[lane] << " (0x" << std::hex << bitsOf(x[lane])
                                      << "), y = " << y[lane] << ": 0x" << bitsOf(result[lane]) << " against 0x"
                                      << bitsOf(expected) << std::dec;
                    }
                }
            }
        }
    }
}

TEST(Float4Exact, EveryFunctionFollowsItsStepsWithTheDefaultControlRegister) { expectAllExact(); }

TEST(Float4Exact, EveryFunctionFollowsItsStepsWithDenormalsFlushed) {
    // On a thread of its own, so this thread's control register stays as it was. The scalar steps
    // flush alike: they are SSE instructions too.
    std::thread worker([] {
        Ostrel::Utils::threadSetupFloats();
        // 0x8000 flushes denormal results and 0x0040 reads denormal inputs as zero. The assertion
        // leaves just this lambda, so the comparison is skipped if either bit is missing.
        ASSERT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
        // A denormal input now reads as zero.
        EXPECT_EQ(bitsOf(Ostrel::log(Float4(1e-40f))[0]), 0xffffffffu);
        expectAllExact();
    });
    worker.join();
}

TEST(Float4Exact, NoLaneDependsOnAnother) {
    // One value in lane i, the neighbours as different as can be: the lane's result stays.
    const float probes[] = {0.3f, -2.5f, 1.0f, 700.0f};
    const float neighbours[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.0f, 1e-40f, -1e30f};
    for (const ExactCase& c : exactCases()) {
        SCOPED_TRACE(c.name);
        for (const float probe : probes) {
            const float alone = c.vector(Float4(probe), Float4(1.5f))[0];
            for (int lane = 0; lane < 4; ++lane)
                for (const float other : neighbours) {
                    float xs[4] = {other, other, other, other};
                    xs[lane] = probe;
                    const float got = c.vector(Float4(xs[0], xs[1], xs[2], xs[3]), Float4(1.5f))[lane];
                    EXPECT_TRUE(sameResult(got, alone)) << probe << " in lane " << lane << " beside " << other;
                }
        }
    }
}

// --- Accuracy against double libm ------------------------------------------------------------

// The largest error of f over xs against reference, measured by error(got, exact, x).
template <typename F, typename R, typename E>
double worst(const std::vector<float>& xs, F f, R reference, E error, float* at) {
    double worstError = 0;
    for (size_t i = 0; i + 4 <= xs.size(); i += 4) {
        const Float4 result = f(Float4(xs[i], xs[i + 1], xs[i + 2], xs[i + 3]));
        for (int lane = 0; lane < 4; ++lane) {
            const double e = error(double(result[lane]), reference(double(xs[i + lane])), xs[i + lane]);
            if (!(e <= worstError)) {
                worstError = e;
                *at = xs[i + lane];
            }
        }
    }
    return worstError;
}

// The float ulp at the magnitude of v.
double ulpAt(double v) {
    // Distance to the next float upward; for 1 it is 1.19e-7, and at a power of two it is the
    // wider of the two gaps.
    const float f = float(std::fabs(v));
    return double(std::nextafter(f, std::numeric_limits<float>::infinity())) - double(f);
}

TEST(Float4Accuracy, SinAndCosWithinTheirBoundThatGrowsWithX) {
    // 4e-7 + 1.5e-7 |x|: the reduction subtracts n times a float pi.
    auto bound = [](double got, double exact, float x) { return std::fabs(got - exact) / (4e-7 + 1.5e-7 * std::fabs(x)); };
    for (const Range range : {Range{"[-10, 10]", -10, 10}, Range{"[-8192, 8192]", -8192, 8192}, Range{"[-1e6, 1e6]", -1e6f, 1e6f}}) {
        SCOPED_TRACE(range.name);
        const std::vector<float> xs = randomValues(range, 7);
        float at = 0;
        EXPECT_LE(worst(xs, [](const Float4& x) { return Ostrel::sin(x); }, [](double x) { return std::sin(x); }, bound, &at), 1.0) << "sin at " << at;
        EXPECT_LE(worst(xs, [](const Float4& x) { return Ostrel::cos(x); }, [](double x) { return std::cos(x); }, bound, &at), 1.0) << "cos at " << at;
    }
}

TEST(Float4Accuracy, SincosWithin1point5e7UpTo8192) {
    // One fixed limit suffices here, unlike for sin and cos, because the three-part reduction
    // keeps its digits up to this range.
    auto absolute = [](double got, double exact, float) { return std::fabs(got - exact); };
    for (const Range range : {Range{"[-4, 4]", -4, 4}, Range{"[-8192, 8192]", -8192, 8192}}) {
        SCOPED_TRACE(range.name);
        const std::vector<float> xs = randomValues(range, 8);
        float at = 0;
        EXPECT_LE(worst(xs, [](const Float4& x) { return Ostrel::sincos(x).first; }, [](double x) { return std::sin(x); }, absolute, &at), 1.5e-7) << "sine at " << at;
        EXPECT_LE(worst(xs, [](const Float4& x) { return Ostrel::sincos(x).second; }, [](double x) { return std::cos(x); }, absolute, &at), 1.5e-7) << "cosine at " << at;
    }
}

TEST(Float4Accuracy, ExpWithin2UlpForNormalResults) {
    // exp(-87.33) is the smallest normal float.
    const std::vector<float> xs = randomValues({"[-87.3, 88.37]", -87.3f, 88.37f}, 9);
    float at = 0;
    const double ulps = worst(xs, [](const Float4& x) { return Ostrel::exp(x); }, [](double x) { return std::exp(x); },
                              [](double got, double exact, float) { return std::fabs(got - exact) / ulpAt(exact); }, &at);
    EXPECT_LE(ulps, 2.0) << "at " << at;
}

TEST(Float4Accuracy, LogWithin2UlpOr1e7ForPositiveNormalX) {
    // The smaller share counts, so either limit is enough. Near x = 1 the logarithm is close to 0
    // and its ulp tiny: at 1e-4 an error of 5e-8 is thousands of ulps but half of 1e-7.
    auto error = [](double got, double exact, float) {
        return std::min(std::fabs(got - exact) / ulpAt(exact) / 2.0, std::fabs(got - exact) / 1e-7);
    };
    for (const Range range : {Range{"positive normal bits", 0, 0}, Range{"[0.5, 2]", 0.5f, 2}, Range{"[1, 3e38]", 1, 3e38f}}) {
        SCOPED_TRACE(range.name);
        float at = 0;
        EXPECT_LE(worst(randomValues(range, 10), [](const Float4& x) { return Ostrel::log(x); }, [](double x) { return std::log(x); }, error, &at), 1.0) << "at " << at;
    }
}

TEST(Float4Accuracy, AtanAndAcosWithinTheirSeriesBounds) {
    auto absolute = [](double got, double exact, float) { return std::fabs(got - exact); };
    float at = 0;
    EXPECT_LE(worst(randomValues({"[-20, 20]", -20, 20}, 11), [](const Float4& x) { return Ostrel::atan(x); },
                    [](double x) { return std::atan(x); }, absolute, &at), 4e-3) << "atan at " << at;
    // acos doubles an atan, so its limit is twice as large.
    EXPECT_LE(worst(randomValues({"[-1, 1]", -1, 1}, 12), [](const Float4& x) { return Ostrel::acos(x); },
                    [](double x) { return std::acos(x); }, absolute, &at), 8e-3) << "acos at " << at;
}

TEST(Float4Accuracy, ApproximationsWithin1e4) {
    float at = 0;
    EXPECT_LE(worst(randomValues({"[-126, 127]", -126, 127}, 13), [](const Float4& x) { return Ostrel::exp2Approx(x); },
                    [](double x) { return std::exp2(x); },
                    [](double got, double exact, float) { return std::fabs(got - exact) / exact; }, &at), 1e-4) << "exp2Approx at " << at;
    // Absolute, as log2 passes through 0 at x = 1, where a relative error has no meaning; exp2 is
    // never 0 and is judged relatively.
    auto absolute = [](double got, double exact, float) { return std::fabs(got - exact); };
    for (const Range range : {Range{"positive normal bits", 0, 0}, Range{"[0.5, 4]", 0.5f, 4}})
        EXPECT_LE(worst(randomValues(range, 14), [](const Float4& x) { return Ostrel::log2Approx(x); },
                        [](double x) { return std::log2(x); }, absolute, &at), 1e-4) << "log2Approx at " << at;
}

TEST(Float4Accuracy, PowApproxWithinItsBoundWhileTheExponentStaysInRange) {
    std::mt19937 engine(15);
    std::uniform_real_distribution<float> base(1e-3f, 1e3f), exponent(-12, 12);
    double worstRatio = 0;
    for (int i = 0; i < kRandomCount / 4; ++i) {
        float xs[4], ys[4];
        for (int lane = 0; lane < 4; ++lane) {
            // Both are redrawn together until the exponent handed to exp2Approx is below 120 in
            // size, away from its clamps. Base 1000 with exponent 12 gives 119.6.
            do {
                xs[lane] = base(engine);
                ys[lane] = exponent(engine);
            } while (std::fabs(double(ys[lane]) * std::log2(double(xs[lane]))) >= 120);
        }
        const Float4 result = Ostrel::powApprox(Float4(xs[0], xs[1], xs[2], xs[3]), Float4(ys[0], ys[1], ys[2], ys[3]));
        for (int lane = 0; lane < 4; ++lane) {
            const double exact = std::pow(double(xs[lane]), double(ys[lane]));
            const double relative = std::fabs(double(result[lane]) - exact) / exact;
            // y multiplies the logarithm's error, so the allowance grows with it: 6e-4 for |y| =
            // 10.
            worstRatio = std::max(worstRatio, relative / (1e-4 + 5e-5 * std::fabs(ys[lane])));
        }
    }
    EXPECT_LE(worstRatio, 1.0);
}

// --- Edge cases ------------------------------------------------------------------------------------

TEST(Float4Edges, ExactValuesAndClamps) {
    const float pi = 3.14159265358979f;
    struct Row {
        const char* name;
        float got;
        double expected;
        double tolerance;
    };
    const Row rows[] = {
        {"sin(0)", Ostrel::sin(Float4(0))[0], 0, 1e-6},
        {"sin(pi/2)", Ostrel::sin(Float4(pi / 2))[0], 1, 1e-6},
        {"sin(pi)", Ostrel::sin(Float4(pi))[0], 0, 1e-6},
        {"sin(-pi/2)", Ostrel::sin(Float4(-pi / 2))[0], -1, 1e-6},
        {"cos(0)", Ostrel::cos(Float4(0))[0], 1, 1e-6},
        {"cos(pi/2)", Ostrel::cos(Float4(pi / 2))[0], 0, 1e-6},
        {"cos(pi)", Ostrel::cos(Float4(pi))[0], -1, 1e-6},
        {"cos(-pi/2)", Ostrel::cos(Float4(-pi / 2))[0], 0, 1e-6},
        {"log(1)", Ostrel::log(Float4(1))[0], 0, 0},
        {"exp(0)", Ostrel::exp(Float4(0))[0], 1, 0},
        // The seven-term series leaves atan(1) at 0.7830 (exact reciprocals), within the atan
        // bound; the approximate reciprocal of 2 moves it by up to 3e-4.
        {"atan(1)", Ostrel::atan(Float4(1))[0], 0.7830, 4e-4},
        {"atan(1) against pi/4", Ostrel::atan(Float4(1))[0], M_PI / 4, 4e-3},
        {"acos(1)", Ostrel::acos(Float4(1))[0], 0, 0},
        // 2 atan(t) with t the approximate reciprocal square root of 0: atan(inf) = pi/2 exactly.
        {"acos(-1)", Ostrel::acos(Float4(-1))[0], M_PI, 1e-6},
        {"powApprox(2, 10)", Ostrel::powApprox(Float4(2), Float4(10))[0], 1024, 1024 * 1.5e-4},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(row.got, row.expected, row.tolerance) << row.name;

    // Past a clamp the result must be that of the bound, to the last bit.
    EXPECT_EQ(bitsOf(Ostrel::exp(Float4(100))[0]), bitsOf(Ostrel::exp(Float4(88.37626f))[0]));
    EXPECT_EQ(bitsOf(Ostrel::exp(Float4(-100))[0]), bitsOf(Ostrel::exp(Float4(-88.37626f))[0]));
    EXPECT_EQ(Ostrel::exp2Approx(Float4(129))[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(bitsOf(Ostrel::exp2Approx(Float4(-200))[0]), bitsOf(Ostrel::exp2Approx(Float4(-126.99999f))[0]));
    for (const float x : {0.0f, -0.0f, -1.0f, -FLT_MAX, -std::numeric_limits<float>::infinity()})
        EXPECT_EQ(bitsOf(Ostrel::log(Float4(x))[0]), 0xffffffffu) << "log(" << x << ")";
    for (const float x : {0.25f, 1.0f, 3.0f, 1e6f})
        EXPECT_EQ(bitsOf(Ostrel::atan(Float4(-x))[0]), bitsOf(-Ostrel::atan(Float4(x))[0])) << "atan(-" << x << ")";
}

TEST(Float4Edges, NanLanesStayNanInExpAndLog) {
    // Before the clamp took the bound as first operand, exp(NaN) was exp(88.37626); log's "not
    // greater than 0" also catches NaN, where "less or equal" does not.
    for (const float nan : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(), fromBits(0x7fa00001u)}) {
        // NaN and ordinary lanes alternate, which shows that the handling acts per lane.
        const Float4 lanes(nan, 1.0f, nan, 2.0f);
        const Float4 e = Ostrel::exp(lanes);
        const Float4 l = Ostrel::log(lanes);
        EXPECT_TRUE(std::isnan(e[0]) && std::isnan(e[2]));
        EXPECT_TRUE(std::isnan(l[0]) && std::isnan(l[2]));
        // EXPECT_FLOAT_EQ allows 4 ulps; log(1) must be exactly 0 because t and e both come out as
        // 0.
        EXPECT_FLOAT_EQ(e[1], float(M_E));
        EXPECT_EQ(l[1], 0.0f);
    }
}

TEST(Float4Edges, SincosMatchesSinAndCos) {
    // 1e-6 up to |x| = 10; beyond, the separate functions' reduction error dominates, so within
    // the sin bound.
    std::mt19937 engine(16);
    for (const float limit : {10.0f, 4000.0f}) {
        std::uniform_real_distribution<float> uniform(-limit, limit);
        for (int i = 0; i < 100'000; ++i) {
            const Float4 x(uniform(engine));
            const auto [s, c] = Ostrel::sincos(x);
            // At |x| = 4000 this allows 6e-4, against 1e-6 in the narrow range.
            const double tolerance = limit <= 10 ? 1e-6 : 4e-7 + 1.5e-7 * std::fabs(x[0]);
            ASSERT_NEAR(s[0], Ostrel::sin(x)[0], tolerance) << x[0];
            ASSERT_NEAR(c[0], Ostrel::cos(x)[0], tolerance) << x[0];
        }
    }
}

} // namespace
