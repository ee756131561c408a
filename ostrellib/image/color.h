#pragma once

// Colour values and colour science: the four-float colour that all libraries pass around, CIE XYZ,
// affine colour-space transforms with the library's fixed matrices, spectral power of a blackbody
// and of illuminant D65, blackbody colours and white-balance gains between temperatures.
//
//     const XYZ warm = blackbodyColor(3200.0f);       // X + Y + Z = 3
//     const Rgb linear = TM_XYZ_TO_LIN_RGB * warm;     // linear sRGB
//     const Rgb gains = colorAdaptation(6500.0f, 3200.0f);

#include "ostrellib/common/api.h"

#include <algorithm>
#include <cstdint>

namespace Ostrel {

// Red, green, blue and a fourth lane (alpha where an image pixel is read). Operations work on all
// four lanes.
struct alignas(16) Rgb {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Rgb() = default;
    constexpr Rgb(float red, float green, float blue, float fourth = 0.0f) : r(red), g(green), b(blue), a(fourth) {}
    static constexpr Rgb splat(float value) { return Rgb(value, value, value, value); }

    constexpr float& operator[](int lane) { return lane == 0 ? r : lane == 1 ? g : lane == 2 ? b : a; }
    constexpr float operator[](int lane) const { return lane == 0 ? r : lane == 1 ? g : lane == 2 ? b : a; }

    friend constexpr Rgb operator+(const Rgb& x, const Rgb& y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
    friend constexpr Rgb operator-(const Rgb& x, const Rgb& y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
    friend constexpr Rgb operator*(const Rgb& x, const Rgb& y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
    friend constexpr Rgb operator/(const Rgb& x, const Rgb& y) { return {x.r / y.r, x.g / y.g, x.b / y.b, x.a / y.a}; }
    friend constexpr Rgb operator*(const Rgb& x, float s) { return {x.r * s, x.g * s, x.b * s, x.a * s}; }
    friend constexpr Rgb operator*(float s, const Rgb& x) { return x * s; }
    friend constexpr Rgb operator/(const Rgb& x, float s) { return {x.r / s, x.g / s, x.b / s, x.a / s}; }
    constexpr Rgb& operator+=(const Rgb& y) { return *this = *this + y; }
    constexpr Rgb& operator-=(const Rgb& y) { return *this = *this - y; }
    constexpr Rgb& operator*=(const Rgb& y) { return *this = *this * y; }
    constexpr Rgb& operator*=(float s) { return *this = *this * s; }
    constexpr Rgb& operator/=(const Rgb& y) { return *this = *this / y; }
    friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};
static_assert(sizeof(Rgb) == 16 && alignof(Rgb) == 16);

constexpr Rgb max(const Rgb& x, const Rgb& y) {
    return {std::max(x.r, y.r), std::max(x.g, y.g), std::max(x.b, y.b), std::max(x.a, y.a)};
}
constexpr Rgb min(const Rgb& x, const Rgb& y) {
    return {std::min(x.r, y.r), std::min(x.g, y.g), std::min(x.b, y.b), std::min(x.a, y.a)};
}

// The colour of native bitmaps and skinned controls.
struct RgbBytes {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    friend constexpr bool operator==(const RgbBytes&, const RgbBytes&) = default;
};

// CIE X, Y, Z and a fourth lane (0 in blackbodyColor results).
struct alignas(16) XYZ {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    friend constexpr bool operator==(const XYZ&, const XYZ&) = default;
};

// An affine transform of 3-vectors: row r is (m[r][0], m[r][1], m[r][2], t_r = m[r][3]).
struct AffineTm {
    float m[3][4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};

    constexpr void apply(float x, float y, float z, float out[3]) const {
        for (int r = 0; r < 3; ++r)
            out[r] = m[r][0] * x + m[r][1] * y + m[r][2] * z + m[r][3];
    }
    // The fourth lane passes through.
    constexpr Rgb operator*(const Rgb& c) const {
        float out[3] = {};
        apply(c.r, c.g, c.b, out);
        return Rgb(out[0], out[1], out[2], c.a);
    }
    // An XYZ colour into the transform's space (XYZ to RGB).
    constexpr Rgb operator*(const XYZ& c) const {
        float out[3] = {};
        apply(c.x, c.y, c.z, out);
        return Rgb(out[0], out[1], out[2], c.w);
    }
    // This transform applied after other.
    OSTRELLIB_API AffineTm operator*(const AffineTm& other) const;
    // The general affine inverse (adjugate over determinant, translation -M^-1 t), in single
    // precision.
    OSTRELLIB_API AffineTm inverse() const;
};

// The library's transforms, built when it loads (the derived ones from the stored ones).
OSTRELLIB_API extern const AffineTm AFFINETM_IDENTITY;
OSTRELLIB_API extern const AffineTm TM_XYZ_TO_LIN_RGB;
OSTRELLIB_API extern const AffineTm TM_LIN_WIDE_RGB_TO_XYZ;
OSTRELLIB_API extern const AffineTm TM_XYZ_TO_LIN_WIDE_RGB;
OSTRELLIB_API extern const AffineTm TM_LIN_RGB_TO_XYZ;
OSTRELLIB_API extern const AffineTm TM_LIN_WIDE_RGB_TO_LIN_RGB;
OSTRELLIB_API extern const AffineTm TM_LIN_RGB_TO_LIN_WIDE_RGB;

namespace Spectral {

// The CIE tables at 360, 365, ..., 830 nm.
inline constexpr int kTableRows = 95;
// CIE 1931 2-degree colour-matching functions (x-bar, y-bar, z-bar, 0) per row.
OSTRELLIB_API const float (&standardObserver())[kTableRows][4];
// CIE standard illuminant D65 relative spectral power per row.
OSTRELLIB_API const float (&illuminantD65())[kTableRows];

// Planck's law in single precision (wavelength in nanometres); temperatures at or below 0 give
// infinities or values that are not numbers.
OSTRELLIB_API float getBlackBodySpectralPower(float temperature, float wavelength);
// D65 at the wavelength, linear between the table rows, clamped to the first and last.
OSTRELLIB_API float getStandardSpectralPower(float wavelength);

} // namespace Spectral

// The colour of a blackbody, scaled so that X + Y + Z = 3. Finite for every temperature above 0.
OSTRELLIB_API XYZ blackbodyColor(float temperature);
// Per-channel gains (mean 1) that give a colour lit at the source temperature the tint of the
// target temperature; the fourth lane has no meaning.
OSTRELLIB_API Rgb colorAdaptation(float sourceTemperature, float targetTemperature);

} // namespace Ostrel
