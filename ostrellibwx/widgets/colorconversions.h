#pragma once

// The colour arithmetic of the colour picker, its controls and the gradient control, without
// windows: RGB, HSV (hexcone) and HWB forms of a display-encoded colour, the inverse pick, the
// colour of a temperature, the spinners' number ranges and linear/sRGB maps, the eye dropper's
// averaging table, the hexadecimal colour text and the byte a colour lane is drawn with.
//
//     const Hsv hsv = Wx::rgbToHsv(Rgb(1.0f, 0.5f, 0.0f));       // (30, 1, 1)
//     const Rgb warm = Wx::temperatureColor(3200.0f);
//     const String text = Wx::hexColorText(warm);
//
// Pure functions; the temperature reference is built once, on first use, thread-safely.

#include "ostrellib/common/enumnames.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/image/color.h"
#include "ostrellib/utility/colorgradient.h"
#include "ostrellibwx/api.h"

#include <cstdint>

namespace Ostrel::Wx {

// The spinners' number range: 0..255 without decimals, 0..1 with three, 0..100 with one.
enum class ColorPickerRange : int32_t {
    Byte = 0,
    Unit = 1,
    Percent = 2,
};

// What the red, green and blue spinners show: the component to the power 2.2, or itself.
enum class ColorPickerSpace : int32_t {
    Linear = 0,
    Srgb = 1,
};

// Hue in degrees, whiteness, blackness, and a fourth float carried along.
struct Hwb {
    float h = 0.0f;
    float w = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Hwb() = default;
    constexpr Hwb(float hue, float whiteness, float blackness, float fourth = 0.0f)
        : h(hue), w(whiteness), b(blackness), a(fourth) {}

    friend constexpr bool operator==(const Hwb&, const Hwb&) = default;
};

// Hexcone HSV: a tie for the largest component goes to red, then green; hue in 0..360, 0 for greys;
// saturation 0 for black. The fourth lane is carried over.
OSTRELLIBWX_API Hsv rgbToHsv(const Rgb& color);
// Any hue, taken modulo 360.
OSTRELLIBWX_API Rgb hsvToRgb(const Hsv& color);
OSTRELLIBWX_API Hwb hsvToHwb(const Hsv& color);
// Whiteness and blackness summing to more than 1 are scaled to sum 1; a value of at most 0.0001
// has saturation 1.
OSTRELLIBWX_API Hsv hwbToHsv(const Hwb& color);
OSTRELLIBWX_API Rgb hwbToRgb(const Hwb& color);

// The colour that tints a sampled colour back to white: a colour with a component of exactly 0 gives
// 1 in each such lane and 0 in the others; otherwise the inverse of each component over the largest
// inverse, so the largest becomes 1.
OSTRELLIBWX_API Rgb pickInverse(const Rgb& color);

// The temperature row's range in kelvin.
inline constexpr float kMinimumTemperature = 1700.0f;
inline constexpr float kMaximumTemperature = 15000.0f;
// The display-encoded colour of a blackbody at t kelvin, white at 6500 K: linear sRGB of its XYZ
// over its largest component, per component over the same for 6500 K, negative as 0, to the power
// 1/2.2 and clamped to 0..1. The fourth lane is 1.
OSTRELLIBWX_API Rgb temperatureColor(float kelvin);
// The row's strip: position p stands for 1700 + 13300 p^2 kelvin.
OSTRELLIBWX_API float temperatureOfPosition(float position);
OSTRELLIBWX_API float positionOfTemperature(float kelvin);

// How a strip position and the fraction of a spinner's range belong together
// (ColorSliderWithSpinner's map).
enum class PositionValueMap : int32_t {
    FractionOfPosition = 0,
    PositionOfFraction = 1,
};
// Linear: fraction = position^2.2 and position = fraction^0.45454544; sRGB: the same number.
// Values below 0 count as 0. A space or direction outside its enum is a STOP error.
OSTRELLIBWX_API float spacePositionMap(ColorPickerSpace space, float value, PositionValueMap direction);
// The temperature strip: fraction = position^2 and position = its square root (below 0 as 0).
OSTRELLIBWX_API float temperaturePositionMap(float value, PositionValueMap direction);

struct ColorRangeFormat {
    int32_t maximum;
    int32_t decimals;
    float step;
};
// 255, 0, 1; 1, 3, 0.001; 100, 1, 0.1 (the minimum is always 0). Another range is a STOP error.
OSTRELLIBWX_API ColorRangeFormat colorRangeFormat(ColorPickerRange range);

struct EyeDropperAveraging {
    int32_t radius;
    const char16_t* name;
};
// 0 "Point Sample", 1 "3 by 3 Average", 2 "5 by 5 Average", 5 "11 by 11 Average",
// 15 "31 by 31 Average": a radius r averages the (2r + 1) x (2r + 1) pixels around the pointer.
OSTRELLIBWX_API ArrayView<const EyeDropperAveraging> eyeDropperAveragingTable();
// The index of the last entry whose radius is at most the given one (below 0 counts as 0).
OSTRELLIBWX_API int32_t eyeDropperAveragingIndex(int32_t radius);

// A lane as drawn: clamped to 0..1, times 255, rounded; not a number draws as 0.
OSTRELLIBWX_API uint8_t displayByte(float lane);
OSTRELLIBWX_API RgbBytes displayBytes(const Rgb& color);
// Six upper-case hexadecimal digits of the drawn bytes, red first: (1, 0.5, 0) is "FF8000".
OSTRELLIBWX_API String hexColorText(const Rgb& color);
// The text read as one unsigned 32-bit hexadecimal number (leading blanks skipped, reading stops at
// the first other character, nothing readable is 0, too many digits saturate), of which the low 24
// bits are the bytes red, green, blue; alpha 1.
OSTRELLIBWX_API Rgb parseHexColor(const String& text);

} // namespace Ostrel::Wx

namespace Ostrel::Detail {
// "Byte", "Unit", "Percent".
OSTRELLIBWX_API ArrayView<const ExtendedEnumValue> colorPickerRangeNames();
// "Linear", "sRGB".
OSTRELLIBWX_API ArrayView<const ExtendedEnumValue> colorPickerSpaceNames();
} // namespace Ostrel::Detail
