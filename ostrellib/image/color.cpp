/*
 * Multiplies and inverts affine colour transforms, builds the library's fixed matrices from two
 * stored ones, and computes spectral power and blackbody colours from 5 nm tables. A temperature
 * becomes XYZ by weighting the observer table with Planck's law; colorAdaptation takes two such
 * colours into linear sRGB and divides them. The tables and the stored matrices are constants,
 * while the derived matrices are computed by inverse() and the product during static
 * initialisation. After that nothing here changes shared state.
 */
#include "ostrellib/image/color.h"

#include <cmath>

namespace Ostrel {

// Treats both operands as 4 x 4 matrices whose unstored last row is (0, 0, 0, 1), so the result
// applies other first and this transform second. Swapping the operands generally gives a different
// transform.
AffineTm AffineTm::operator*(const AffineTm& other) const {
    AffineTm result;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The unstored last row adds this transform's own translation to column 3 only. The
            // loop then adds other's translation, turned by this 3 x 3 part.
            float sum = c == 3 ? m[r][3] : 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += m[r][k] * other.m[k][c];
            result.m[r][c] = sum;
        }
    }
    return result;
}

// The 3 x 3 part must be invertible: the determinant is not tested, and a zero one gives
// infinities or values that are not numbers. Example: a uniform scale of 2 with translation 6 has
// adjugate diagonal 4 and determinant 8, so the inverse has scale 0.5 and translation -3.
AffineTm AffineTm::inverse() const {
    const float(&a)[3][4] = m;
    // adjugate (transposed cofactors) of the 3 x 3 part
    float adj[3][3];
    // adj[r][c] is the cofactor of a[c][r]. The alternating signs are folded into the order of the
    // two products, so the terms of a line can't be swapped on their own.
    adj[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    adj[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    adj[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    adj[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    adj[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    adj[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    adj[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    adj[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    adj[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    // Expansion along the first row of a, reusing the first column of the adjugate, which already
    // carries the signs.
    const float det = a[0][0] * adj[0][0] + a[0][1] * adj[1][0] + a[0][2] * adj[2][0];
    const float scale = 1.0f / det;
    AffineTm result;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            result.m[r][c] = adj[r][c] * scale;
    }
    // Reads the inverted 3 x 3 part from result, so it has to run after the loop that scales it.
    for (int r = 0; r < 3; ++r)
        result.m[r][3] = -(result.m[r][0] * a[0][3] + result.m[r][1] * a[1][3] + result.m[r][2] * a[2][3]);
    return result;
}

namespace {

// Takes the nine values row by row and leaves no translation. Being constexpr, it lets the stored
// matrices be ready before any run-time initialiser runs.
constexpr AffineTm rows(float a, float b, float c, float d, float e, float f, float g, float h, float i) {
    AffineTm tm;
    const float values[9] = {a, b, c, d, e, f, g, h, i};
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k)
            tm.m[r][k] = values[r * 3 + k];
        tm.m[r][3] = 0.0f;
    }
    return tm;
}

// The published CIE tables (5 nm steps).
constexpr float kObserver[Spectral::kTableRows][4] = {
    {0.0001299f, 3.917e-06f, 0.0006061f, 0.0f}, // 360
    {0.0002321f, 6.965e-06f, 0.001086f, 0.0f}, // 365
    {0.0004149f, 1.239e-05f, 0.001946f, 0.0f}, // 370
    {0.0007416f, 2.202e-05f, 0.003486f, 0.0f}, // 375
    {0.001368f, 3.9e-05f, 0.006450001f, 0.0f}, // 380
    {0.002236f, 6.4e-05f, 0.01054999f, 0.0f}, // 385
    {0.004243f, 0.00012f, 0.02005001f, 0.0f}, // 390
    {0.00765f, 0.000217f, 0.03621f, 0.0f}, // 395
    {0.01431f, 0.000396f, 0.06785001f, 0.0f}, // 400
    {0.02319f, 0.00064f, 0.1102f, 0.0f}, // 405
    {0.04351f, 0.00121f, 0.2074f, 0.0f}, // 410
    {0.07763f, 0.00218f, 0.3713f, 0.0f}, // 415
    {0.13438f, 0.004f, 0.6456f, 0.0f}, // 420
    {0.21477f, 0.0073f, 1.0390501f, 0.0f}, // 425
    {0.2839f, 0.0116f, 1.3856f, 0.0f}, // 430
    {0.3285f, 0.01684f, 1.62296f, 0.0f}, // 435
    {0.34828f, 0.023f, 1.74706f, 0.0f}, // 440
    {0.34806f, 0.0298f, 1.7826f, 0.0f}, // 445
    {0.3362f, 0.038f, 1.77211f, 0.0f}, // 450
    {0.3187f, 0.048f, 1.7441f, 0.0f}, // 455
    {0.2908f, 0.06f, 1.6692f, 0.0f}, // 460
    {0.2511f, 0.0739f, 1.5281f, 0.0f}, // 465
    {0.19536f, 0.09098f, 1.28764f, 0.0f}, // 470
    {0.1421f, 0.1126f, 1.0419f, 0.0f}, // 475
    {0.09564f, 0.13902f, 0.8129501f, 0.0f}, // 480
    {0.05795001f, 0.1693f, 0.6162f, 0.0f}, // 485
    {0.03201f, 0.20802f, 0.46518f, 0.0f}, // 490
    {0.0147f, 0.2586f, 0.3533f, 0.0f}, // 495
    {0.0049f, 0.323f, 0.272f, 0.0f}, // 500
    {0.0024f, 0.4073f, 0.2123f, 0.0f}, // 505
    {0.0093f, 0.503f, 0.1582f, 0.0f}, // 510
    {0.0291f, 0.6082f, 0.1117f, 0.0f}, // 515
    {0.06327f, 0.71f, 0.07824999f, 0.0f}, // 520
    {0.1096f, 0.7932f, 0.05725001f, 0.0f}, // 525
    {0.1655f, 0.862f, 0.04216f, 0.0f}, // 530
    {0.2257499f, 0.9148501f, 0.02984f, 0.0f}, // 535
    {0.2904f, 0.954f, 0.0203f, 0.0f}, // 540
    {0.3597f, 0.9803f, 0.0134f, 0.0f}, // 545
    {0.4334499f, 0.9949501f, 0.008749999f, 0.0f}, // 550
    {0.5120501f, 1.0f, 0.005749999f, 0.0f}, // 555
    {0.5945f, 0.995f, 0.0039f, 0.0f}, // 560
    {0.6784f, 0.9786f, 0.002749999f, 0.0f}, // 565
    {0.7621f, 0.952f, 0.0021f, 0.0f}, // 570
    {0.8425f, 0.9154f, 0.0018f, 0.0f}, // 575
    {0.9163f, 0.87f, 0.001650001f, 0.0f}, // 580
    {0.9786f, 0.8163f, 0.0014f, 0.0f}, // 585
    {1.0263f, 0.757f, 0.0011f, 0.0f}, // 590
    {1.0567f, 0.6949f, 0.001f, 0.0f}, // 595
    {1.0622f, 0.631f, 0.0008f, 0.0f}, // 600
    {1.0456f, 0.5668f, 0.0006f, 0.0f}, // 605
    {1.0026f, 0.503f, 0.00034f, 0.0f}, // 610
    {0.9384f, 0.4412f, 0.00024f, 0.0f}, // 615
    {0.8544499f, 0.381f, 0.00019f, 0.0f}, // 620
    {0.7514f, 0.321f, 0.0001f, 0.0f}, // 625
    {0.6424f, 0.265f, 4.999999e-05f, 0.0f}, // 630
    {0.5419f, 0.217f, 3e-05f, 0.0f}, // 635
    {0.4479f, 0.175f, 2e-05f, 0.0f}, // 640
    {0.3608f, 0.1382f, 1e-05f, 0.0f}, // 645
    {0.2835f, 0.107f, 0.0f, 0.0f}, // 650
    {0.2187f, 0.0816f, 0.0f, 0.0f}, // 655
    {0.1649f, 0.061f, 0.0f, 0.0f}, // 660
    {0.1212f, 0.04458f, 0.0f, 0.0f}, // 665
    {0.0874f, 0.032f, 0.0f, 0.0f}, // 670
    {0.0636f, 0.0232f, 0.0f, 0.0f}, // 675
    {0.04677f, 0.017f, 0.0f, 0.0f}, // 680
    {0.0329f, 0.01192f, 0.0f, 0.0f}, // 685
    {0.0227f, 0.00821f, 0.0f, 0.0f}, // 690
    {0.01584f, 0.005723f, 0.0f, 0.0f}, // 695
    {0.01135916f, 0.004102f, 0.0f, 0.0f}, // 700
    {0.008110916f, 0.002929f, 0.0f, 0.0f}, // 705
    {0.005790346f, 0.002091f, 0.0f, 0.0f}, // 710
    {0.004109457f, 0.001484f, 0.0f, 0.0f}, // 715
    {0.002899327f, 0.001047f, 0.0f, 0.0f}, // 720
    {0.00204919f, 0.00074f, 0.0f, 0.0f}, // 725
    {0.001439971f, 0.00052f, 0.0f, 0.0f}, // 730
    {0.0009999493f, 0.0003611f, 0.0f, 0.0f}, // 735
    {0.0006900786f, 0.0002492f, 0.0f, 0.0f}, // 740
    {0.0004760213f, 0.0001719f, 0.0f, 0.0f}, // 745
    {0.0003323011f, 0.00012f, 0.0f, 0.0f}, // 750
    {0.0002348261f, 8.48e-05f, 0.0f, 0.0f}, // 755
    {0.0001661505f, 6e-05f, 0.0f, 0.0f}, // 760
    {0.000117413f, 4.24e-05f, 0.0f, 0.0f}, // 765
    {8.307527e-05f, 3e-05f, 0.0f, 0.0f}, // 770
    {5.870652e-05f, 2.12e-05f, 0.0f, 0.0f}, // 775
    {4.150994e-05f, 1.499e-05f, 0.0f, 0.0f}, // 780
    {2.935326e-05f, 1.06e-05f, 0.0f, 0.0f}, // 785
    {2.067383e-05f, 7.4657e-06f, 0.0f, 0.0f}, // 790
    {1.455977e-05f, 5.2578e-06f, 0.0f, 0.0f}, // 795
    {1.025398e-05f, 3.7029e-06f, 0.0f, 0.0f}, // 800
    {7.221456e-06f, 2.6078e-06f, 0.0f, 0.0f}, // 805
    {5.085868e-06f, 1.8366e-06f, 0.0f, 0.0f}, // 810
    {3.581652e-06f, 1.2934e-06f, 0.0f, 0.0f}, // 815
    {2.522525e-06f, 9.1093e-07f, 0.0f, 0.0f}, // 820
    {1.776509e-06f, 6.4153e-07f, 0.0f, 0.0f}, // 825
    {1.251141e-06f, 4.5181e-07f, 0.0f, 0.0f}, // 830
};

// Entry i belongs to 360 + 5 * i nm, the same rows as kObserver; entry 40, at 560 nm, is the 100
// that the others are relative to.
constexpr float kD65[Spectral::kTableRows] = {
    46.6383f, 49.3637f, 52.0891f, 51.0323f, 49.9755f,
    52.3118f, 54.6482f, 68.7015f, 82.7549f, 87.1205f,
    91.486f, 92.4589f, 93.4318f, 90.0571f, 86.6823f,
    95.7737f, 104.865f, 110.9365f, 117.008f, 117.41f,
    117.812f, 116.3365f, 114.861f, 115.392f, 115.923f,
    112.367f, 108.811f, 109.0825f, 109.354f, 108.578f,
    107.802f, 106.296f, 104.79f, 106.2395f, 107.689f,
    106.047f, 104.405f, 104.2255f, 104.046f, 102.023f,
    100.0f, 98.1671f, 96.3342f, 96.0611f, 95.788f,
    92.2368f, 88.6856f, 89.3459f, 90.0062f, 89.8026f,
    89.5991f, 88.6489f, 87.6987f, 85.4937f, 83.2886f,
    83.4939f, 83.6992f, 81.863f, 80.0268f, 80.1207f,
    80.2146f, 81.2462f, 82.2778f, 80.281f, 78.2842f,
    74.0027f, 69.7213f, 70.6652f, 71.6091f, 72.9791f,
    74.349f, 67.9765f, 61.604f, 65.7448f, 69.8856f,
    72.4863f, 75.087f, 69.3398f, 63.5927f, 55.0054f,
    46.4182f, 56.6118f, 66.8054f, 65.0941f, 63.3828f,
    63.8434f, 64.304f, 61.8779f, 59.4519f, 55.7054f,
    51.959f, 54.6998f, 57.4406f, 58.8766f, 60.3125f,
};

// Both constants expect the wavelength in micrometres, hence the factor 0.001 wherever nanometres
// come in.
constexpr double kC1 = 1.19104283e14;
constexpr double kC2 = 14387.77;

} // namespace

// Load order matters: the derived transforms read the stored ones above them.
const AffineTm AFFINETM_IDENTITY;
const AffineTm TM_XYZ_TO_LIN_RGB = rows(3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f, 0.0415f, 0.0557f, -0.2040f, 1.0570f);
// The rows sum to (0.96422, 1, 0.82521), the XYZ of this space's white (1, 1, 1).
const AffineTm TM_LIN_WIDE_RGB_TO_XYZ = rows(0.7161046f, 0.1009296f, 0.1471858f, 0.2581874f, 0.7249378f, 0.0168748f,
                                             0.0f, 0.0517813f, 0.7734287f);
const AffineTm TM_XYZ_TO_LIN_WIDE_RGB = TM_LIN_WIDE_RGB_TO_XYZ.inverse();
const AffineTm TM_LIN_RGB_TO_XYZ = TM_XYZ_TO_LIN_RGB.inverse();
// The right-hand matrix acts first: wide RGB to XYZ, then XYZ to linear sRGB, with no white-point
// adaptation between.
const AffineTm TM_LIN_WIDE_RGB_TO_LIN_RGB = TM_XYZ_TO_LIN_RGB * TM_LIN_WIDE_RGB_TO_XYZ;
const AffineTm TM_LIN_RGB_TO_LIN_WIDE_RGB = TM_LIN_WIDE_RGB_TO_LIN_RGB.inverse();

namespace Spectral {

// Hands out the static table itself, with its extents in the type, so the reference stays valid
// and nothing is copied.
const float (&standardObserver())[kTableRows][4] { return kObserver; }
const float (&illuminantD65())[kTableRows] { return kD65; }

// When the exponent passes about 88.7 the single-precision exponential becomes infinite and the
// result 0; at 500 nm that happens below about 324 K. blackbodyColor works in logarithms instead
// of calling this.
float getBlackBodySpectralPower(float temperature, float wavelength) {
    const float lambda = wavelength * 0.001f;
    const float c1 = 1.19104283e14f;
    const float c2 = 14387.77f;
    return c1 / (std::pow(lambda, 5.0f) * (std::exp(c2 / (lambda * temperature)) - 1.0f));
}

float getStandardSpectralPower(float wavelength) {
    // The wavelength as a fractional row number: 562.5 nm gives 40.5, halfway between 100 and
    // 98.1671, so about 99.08.
    const float u = (wavelength - 360.0f) * 0.2f;
    // Written as a negation so that a wavelength that is not a number also ends here, before the
    // conversion to int.
    if (!(u > 0.0f))
        return kD65[0];
    // Returning at the last row keeps i + 1 inside the table below.
    if (u >= float(kTableRows - 1))
        return kD65[kTableRows - 1];
    const int i = int(std::floor(u));
    const float f = u - float(i);
    return kD65[i] + (kD65[i + 1] - kD65[i]) * f;
}

} // namespace Spectral

XYZ blackbodyColor(float temperature) {
    // In single precision every Planck term overflows below about 195 K (0/0 after the scaling),
    // and in double still below about 25 K. The terms are therefore taken as logarithms and summed
    // relative to the largest one, which the scaling to X + Y + Z = 3 cancels anyway.
    double logPower[Spectral::kTableRows];
    // Starts below every finite logarithm, so the first row replaces it.
    double largest = -HUGE_VAL;
    for (int i = 0; i < Spectral::kTableRows; ++i) {
        const double lambda = (360.0 + 5.0 * i) * 0.001;
        const double x = kC2 / (lambda * double(temperature));
        // Both branches are log(e^x - 1). Above 30 it is rewritten as x + log(1 - e^-x), because
        // e^x overflows a double near x = 709: at 20 K and 560 nm x is about 1285. For small x,
        // expm1 keeps the digits that subtracting 1 would lose.
        const double logExpm1 = x > 30.0 ? x + std::log1p(-std::exp(-x)) : std::log(std::expm1(x));
        logPower[i] = std::log(kC1) - 5.0 * std::log(lambda) - logExpm1;
        largest = std::max(largest, logPower[i]);
    }
    double sum[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < Spectral::kTableRows; ++i) {
        // The strongest row weighs exactly 5, the step in nm, and the others no more; very weak
        // ones may underflow to 0 harmlessly. Since each observer row has a positive X, the sum
        // divided by below cannot be 0.
        const double weight = 5.0 * std::exp(logPower[i] - largest);
        for (int k = 0; k < 3; ++k)
            sum[k] += double(kObserver[i][k]) * weight;
    }
    const double scale = 3.0 / (sum[0] + sum[1] + sum[2]);
    return XYZ{float(sum[0] * scale), float(sum[1] * scale), float(sum[2] * scale), 0.0f};
}

// Equal temperatures give gains of 1. Both must be above 0, as blackbodyColor requires.
Rgb colorAdaptation(float sourceTemperature, float targetTemperature) {
    const Rgb source = TM_XYZ_TO_LIN_RGB * blackbodyColor(sourceTemperature);
    const Rgb target = TM_XYZ_TO_LIN_RGB * blackbodyColor(targetTemperature);
    // Divides channel by channel instead of using Rgb's operator/, since the fourth lane of both
    // colours is 0 and would become 0 / 0.
    Rgb gains(target.r / source.r, target.g / source.g, target.b / source.b, 1.0f);
    // Taken before any gain changes, so all three are divided by the same number and keep their
    // ratios: (2, 1, 0.6) has mean 1.2 and becomes about (1.67, 0.83, 0.5).
    const float mean = (gains.r + gains.g + gains.b) / 3.0f;
    gains.r /= mean;
    gains.g /= mean;
    gains.b /= mean;
    return gains;
}

} // namespace Ostrel
