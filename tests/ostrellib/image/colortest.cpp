/*
 * Checks the colour matrices, spectral tables, blackbody colours and adaptation gains against
 * values obtained by another route. The matrices are rebuilt in double precision from primaries
 * and a white point, inverse pairs are multiplied out, and the observer table and blackbody
 * chromaticities are compared with the numbers that a Python peer script prints. A test that uses
 * the peer first requires exit status 0 and then parses the output as whitespace-separated
 * numbers, in the order the script wrote them.
 */
#include "ostrellib/image/color.h"

#include "tests/ostrellib/image/imagepeers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace Ostrel {
namespace {

using Test::runPeer;

// The RGB-to-XYZ matrix of three primaries and a white point, in double precision.
struct Matrix3 {
    double m[3][3];
};

// Divides the adjugate by the determinant. The determinant must not be zero, which for rgbToXyz
// means that the three primaries may not lie on one line in the xy diagram.
Matrix3 invert(const Matrix3& a) {
    const auto& m = a.m;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix3 r;
    r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

// Columns are the primaries' XYZ (Y = 1) scaled so that RGB (1, 1, 1) is the white's XYZ.
Matrix3 rgbToXyz(const double primaries[3][2], const double white[3]) {
    Matrix3 p;
    for (int c = 0; c < 3; ++c) {
        const double x = primaries[c][0], y = primaries[c][1];
        // With Y fixed at 1, chromaticity (x, y) gives X = x / y and Z = (1 - x - y) / y, so y
        // must not be zero. Green at (0.30, 0.60) becomes (0.5, 1, 0.1667).
        p.m[0][c] = x / y;
        p.m[1][c] = 1.0;
        p.m[2][c] = (1.0 - x - y) / y;
    }
    // Solves p * s = white: s holds how much of each primary is needed for the three to add up to
    // the white point.
    const Matrix3 inverse = invert(p);
    double s[3];
    for (int r = 0; r < 3; ++r)
        s[r] = inverse.m[r][0] * white[0] + inverse.m[r][1] * white[1] + inverse.m[r][2] * white[2];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p.m[r][c] *= s[c];
    return p;
}

void expectMatrixNear(const AffineTm& tm, const Matrix3& expected, double tolerance, const char* what) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(tm.m[r][c], expected.m[r][c], tolerance) << what << " row " << r << " column " << c;
        // The fourth column is the translation. It has to be exactly zero, since a change between
        // linear colour spaces keeps black at black.
        EXPECT_EQ(tm.m[r][3], 0.0f) << what;
    }
}

TEST(ColorScience, MatricesFollowFromTheirPrimariesAndWhites) {
    const double srgb[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
    // XYZ from the chromaticity (0.3127, 0.3290) with Y = 1, about (0.9505, 1, 1.0891).
    const double d65[3] = {0.3127 / 0.3290, 1.0, (1.0 - 0.3127 - 0.3290) / 0.3290};
    expectMatrixNear(TM_LIN_RGB_TO_XYZ, rgbToXyz(srgb, d65), 1e-4, "sRGB to XYZ");

    const double wide[3][2] = {{0.735, 0.265}, {0.115, 0.826}, {0.157, 0.018}};
    const double d50[3] = {0.96422, 1.0, 0.82521};
    expectMatrixNear(TM_LIN_WIDE_RGB_TO_XYZ, rgbToXyz(wide, d50), 1e-6, "wide gamut to XYZ");

    // Multiplying by (1, 1, 1) adds up each row, so lanes r, g and b hold the X, Y and Z of white.
    const Rgb white = TM_LIN_RGB_TO_XYZ * Rgb(1, 1, 1, 0);
    EXPECT_NEAR(white.r, 0.9505, 2e-4);
    EXPECT_NEAR(white.g, 1.0000, 2e-4);
    EXPECT_NEAR(white.b, 1.0890, 2e-4);
    const Rgb wideWhite = TM_LIN_WIDE_RGB_TO_XYZ * Rgb(1, 1, 1, 0);
    EXPECT_NEAR(wideWhite.r, 0.96422, 1e-5);
    EXPECT_NEAR(wideWhite.g, 1.0, 1e-5);
    EXPECT_NEAR(wideWhite.b, 0.82521, 1e-5);
}

TEST(ColorScience, EachConstantTimesItsInverseIsTheIdentity) {
    struct Row {
        const char* name;
        const AffineTm& forward;
        const AffineTm& inverse;
    };
    const Row rows[] = {
        {"XYZ / sRGB", TM_XYZ_TO_LIN_RGB, TM_LIN_RGB_TO_XYZ},
        {"wide / XYZ", TM_LIN_WIDE_RGB_TO_XYZ, TM_XYZ_TO_LIN_WIDE_RGB},
        {"wide / sRGB", TM_LIN_WIDE_RGB_TO_LIN_RGB, TM_LIN_RGB_TO_LIN_WIDE_RGB},
        {"identity", AFFINETM_IDENTITY, AFFINETM_IDENTITY},
    };
    for (const Row& row : rows) {
        // Both orders are multiplied out, and the column loop runs to 4 so that a stray
        // translation is caught as well.
        for (const AffineTm& product : {row.forward * row.inverse, row.inverse * row.forward}) {
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-5) << row.name << " " << r << "," << c;
        }
    }
    // the composition is the XYZ detour
    const Rgb colour(0.2f, 0.5f, 0.9f, 0.0f);
    const Rgb direct = TM_LIN_WIDE_RGB_TO_LIN_RGB * colour;
    const Rgb detour = TM_XYZ_TO_LIN_RGB * (TM_LIN_WIDE_RGB_TO_XYZ * colour);
    for (int lane = 0; lane < 3; ++lane)
        EXPECT_NEAR(direct[lane], detour[lane], 1e-6);
}

TEST(ColorScience, AffineInverseUndoesTheTranslation) {
    AffineTm tm = TM_XYZ_TO_LIN_RGB;
    // A translation on top of a full matrix tells a true inverse from one that merely negates the
    // offset: the inverse has to move by minus the inverted matrix times the offset.
    tm.m[0][3] = 0.5f;
    tm.m[1][3] = -2.0f;
    tm.m[2][3] = 3.0f;
    const Rgb point(0.3f, 0.7f, -0.2f, 0.25f);
    const Rgb back = tm.inverse() * (tm * point);
    for (int lane = 0; lane < 3; ++lane)
        EXPECT_NEAR(back[lane], point[lane], 1e-5);
    EXPECT_EQ(back.a, 0.25f); // the fourth lane passes through
}

TEST(ColorScience, ObserverTableEqualsColormathAtEveryTenNanometres) {
    std::string output;
    ASSERT_EQ(runPeer("colorpeer.py", "observer", &output), 0) << output;
    std::istringstream lines(output);
    const auto& table = Spectral::standardObserver();
    int rows = 0;
    double wavelength = 0, x = 0, y = 0, z = 0;
    while (lines >> wavelength >> x >> y >> z) {
        // The table starts at 360 nm in steps of 5, so the peer's 10 nm steps hit every second
        // row: 370 nm is row 2 and 830 nm is row 94.
        const int i = int(wavelength - 360) / 5;
        const double expected[3] = {x, y, z};
        // The tolerance is relative, with a tiny absolute floor so that an expected value of zero
        // can still match.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(table[i][k], expected[k], 1e-6 * std::abs(expected[k]) + 1e-12) << wavelength << " nm";
        EXPECT_EQ(table[i][3], 0.0f);
        ++rows;
    }
    // The loop above ends quietly at the first text it can't parse, so the count is what proves
    // that the full range was compared: (830 - 360) / 10 + 1 = 48.
    EXPECT_EQ(rows, 48);
    EXPECT_EQ(table[0][0], 0.0001299f);
    EXPECT_EQ(table[94][1], 0.00000045181f);
}

TEST(ColorScience, D65WeightedByTheObserverIsTheD65White) {
    const auto& observer = Spectral::standardObserver();
    const auto& d65 = Spectral::illuminantD65();
    double sum[3] = {};
    for (int i = 0; i < Spectral::kTableRows; ++i)
        for (int k = 0; k < 3; ++k)
            sum[k] += double(observer[i][k]) * d65[i];
    // Only ratios to the Y sum are compared, which cancels the scale of the illuminant and the
    // wavelength step.
    EXPECT_NEAR(sum[0] / sum[1], 0.95047, 5e-4);
    EXPECT_NEAR(sum[2] / sum[1], 1.08883, 5e-4);
}

TEST(ColorScience, StandardSpectralPowerInterpolatesAndClamps) {
    struct Row {
        float wavelength;
        float expected;
    };
    // Wavelengths outside 360 to 830 nm take the nearest end value, however far out they are.
    // 362.5 lies midway between the entries at 360 and 365, so it gives their mean, 48.001.
    const Row rows[] = {{560.0f, 100.0f}, {357.0f, 46.6383f}, {360.0f, 46.6383f}, {900.0f, 60.3125f},
                        {830.0f, 60.3125f}, {-1e9f, 46.6383f}, {1e9f, 60.3125f}, {362.5f, (46.6383f + 49.3637f) / 2}};
    for (const Row& row : rows)
        EXPECT_NEAR(Spectral::getStandardSpectralPower(row.wavelength), row.expected, 1e-4) << row.wavelength;
}

TEST(ColorScience, BlackBodySpectralPowerIsPlancksLaw) {
    // P in micrometres with c1 and c2 of the library; check against double precision
    for (const float t : {1000.0f, 5000.0f, 20000.0f}) {
        for (const float nm : {400.0f, 555.0f, 800.0f}) {
            const double lambda = nm * 1e-3;
            const double expected = 1.19104283e14 / (std::pow(lambda, 5) * (std::exp(14387.77 / (lambda * t)) - 1.0));
            // The quotient is compared with 1 because the powers span many orders of magnitude:
            // the exponent is about 36 at 1000 K and 400 nm but only 0.9 at 20000 K and 800 nm.
            EXPECT_NEAR(Spectral::getBlackBodySpectralPower(t, nm) / expected, 1.0, 1e-4) << t << " K " << nm;
        }
    }
}

TEST(ColorScience, BlackbodyColorMatchesPlanckOverTheColormathTable) {
    const float temperatures[] = {1000, 1500, 2000, 2856, 4000, 5000, 6500, 8000, 10000, 20000, 40000};
    std::string arguments;
    for (float t : temperatures)
        arguments += " " + std::to_string(t);
    std::string output;
    ASSERT_EQ(runPeer("colorpeer.py", "planck" + arguments, &output), 0) << output;
    std::istringstream lines(output);
    for (float t : temperatures) {
        double x = 0, y = 0;
        // The peer prints one x y pair for each temperature in argument order, so this loop must
        // walk the same array.
        ASSERT_TRUE(lines >> x >> y);
        const XYZ c = blackbodyColor(t);
        const double sum = double(c.x) + c.y + c.z;
        // The components are normalised to add up to 3, so dividing by the sum gives the
        // chromaticity.
        EXPECT_NEAR(sum, 3.0, 1e-5) << t;
        EXPECT_NEAR(c.x / sum, x, 5e-4) << t << " K";
        EXPECT_NEAR(c.y / sum, y, 5e-4) << t << " K";
        EXPECT_EQ(c.w, 0.0f);
    }
    const XYZ a = blackbodyColor(2856.0f);
    const double sumA = double(a.x) + a.y + a.z;
    EXPECT_NEAR(a.x / sumA, 0.44757, 5e-4);
    EXPECT_NEAR(a.y / sumA, 0.40745, 5e-4);
    const XYZ warm = blackbodyColor(2000.0f);
    EXPECT_GT(warm.x, warm.z);
}

TEST(ColorScience, BlackbodyColorStaysFiniteAtLowTemperatures) {
    // single-precision Planck terms all overflow below about 195 K (0/0 after the scaling)
    for (const float t : {190.0f, 100.0f, 20.0f, 1.0f, 1e-3f}) {
        const XYZ c = blackbodyColor(t);
        ASSERT_TRUE(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z)) << t;
        EXPECT_NEAR(double(c.x) + c.y + c.z, 3.0, 1e-5) << t;
    }
    // the longest wavelength dominates: the colour of the table's last row
    const XYZ cold = blackbodyColor(1.0f);
    // At 1 K the 825 nm row weighs only about e^-105 of the 830 nm row, so the result has the X to
    // Y ratio of the last row alone.
    const auto& last = Spectral::standardObserver()[94];
    EXPECT_NEAR(cold.x / cold.y, last[0] / last[1], 1e-4);
    std::string output;
    ASSERT_EQ(runPeer("colorpeer.py", "planck 100", &output), 0) << output;
    std::istringstream lines(output);
    double x = 0, y = 0;
    ASSERT_TRUE(lines >> x >> y);
    const XYZ c = blackbodyColor(100.0f);
    EXPECT_NEAR(c.x / 3.0, x, 5e-3);
}

TEST(ColorScience, ColorAdaptationGains) {
    for (const float t : {1500.0f, 4000.0f, 6500.0f, 25000.0f}) {
        const Rgb same = colorAdaptation(t, t);
        EXPECT_NEAR(same.r, 1.0f, 1e-5) << t;
        EXPECT_NEAR(same.g, 1.0f, 1e-5) << t;
        EXPECT_NEAR(same.b, 1.0f, 1e-5) << t;
    }
    // The gains average 1, so they fix the tint but not the brightness. That is why the ratios to
    // green are compared below and not the lanes themselves.
    const Rgb warmer = colorAdaptation(6500.0f, 3000.0f);
    EXPECT_NEAR((warmer.r + warmer.g + warmer.b) / 3.0f, 1.0f, 1e-5);
    EXPECT_GT(warmer.r, warmer.b);
    // the gains carry a colour lit at the source to the target's tint
    const Rgb source = TM_XYZ_TO_LIN_RGB * blackbodyColor(6500.0f);
    const Rgb target = TM_XYZ_TO_LIN_RGB * blackbodyColor(3000.0f);
    const Rgb moved = source * warmer;
    EXPECT_NEAR(moved.r / moved.g, target.r / target.g, 1e-4);
    EXPECT_NEAR(moved.b / moved.g, target.b / target.g, 1e-4);
}

TEST(ColorScience, RgbIsFourAlignedFloats) {
    static_assert(sizeof(Rgb) == 16 && alignof(Rgb) == 16);
    const Rgb a(1, 2, 3, 4), b(4, 3, 2, 1);
    EXPECT_EQ(a + b, Rgb(5, 5, 5, 5));
    EXPECT_EQ(a - b, Rgb(-3, -1, 1, 3));
    EXPECT_EQ(a * b, Rgb(4, 6, 6, 4));
    EXPECT_EQ(a / b, Rgb(0.25f, 2.0f / 3.0f, 1.5f, 4));
    EXPECT_EQ(max(a, b), Rgb(4, 3, 3, 4));
}

} // namespace
} // namespace Ostrel
