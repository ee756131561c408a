/*
 * Converts colours between RGB, HSV and HWB, maps slider positions to values and back, and turns
 * colour lanes into bytes or hexadecimal text. HSV is the hub: an HWB colour reaches RGB by way of
 * hwbToHsv and hsvToRgb. The position maps come in inverse pairs whose exponents must agree, or a
 * slider and its number drift apart. Where a function switches on an enum, a value outside it
 * falls through to throwStop instead of returning something arbitrary.
 */
#include "ostrellibwx/widgets/colorconversions.h"

#include "ostrellib/common/stop.h"
#include "ostrellib/containers/staticarray.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <locale>
#include <sstream>
#include <string>

namespace Ostrel {

namespace {

// Shared by the throwStop calls below; the number each call passes tells them apart.
constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellibwx\\widgets\\colorconversions.cpp(";

// The numbers must equal the values of ColorPickerRange, and in the next table those of
// ColorPickerSpace.
constexpr StaticArray<Detail::ExtendedEnumValue, 3> kRangeNames(0, u"Byte", 1, u"Unit", 2, u"Percent");
constexpr StaticArray<Detail::ExtendedEnumValue, 2> kSpaceNames(0, u"Linear", 1, u"sRGB");

// Radii must ascend and start at 0: eyeDropperAveragingIndex searches from the end and relies on
// the first entry to match when no other does.
constexpr Wx::EyeDropperAveraging kAveraging[] = {
    {0, u"Point Sample"}, {1, u"3 by 3 Average"}, {2, u"5 by 5 Average"}, {5, u"11 by 11 Average"}, {15, u"31 by 31 Average"},
};

// About 1 / 2.2, the counterpart of the 2.2f in spacePositionMap; change both together.
constexpr float kInverseGamma = 0.45454544f;

// Linear sRGB of a blackbody over its largest component.
Rgb normalisedBlackbody(float kelvin) {
    const Rgb c = TM_XYZ_TO_LIN_RGB * blackbodyColor(kelvin);
    const float largest = std::max({c.r, c.g, c.b});
    return Rgb(c.r / largest, c.g / largest, c.b / largest, 1.0f);
}

} // namespace

namespace Detail {
ArrayView<const ExtendedEnumValue> colorPickerRangeNames() { return kRangeNames; }
ArrayView<const ExtendedEnumValue> colorPickerSpaceNames() { return kSpaceNames; }
} // namespace Detail

namespace Wx {

Hsv rgbToHsv(const Rgb& color) {
    const float largest = std::max({color.r, color.g, color.b});
    const float smallest = std::min({color.r, color.g, color.b});
    const float d = largest - smallest;
    float hue = 0.0f;
    if (d != 0.0f) {
        // For (1, 0, 0.5) d is 1 and the red branch gives 60 x -0.5 = -30, which the wrap below
        // turns into 330. Only this branch can go negative: the others swing by at most 60 around
        // 120 and 240.
        if (color.r == largest)
            hue = 60.0f * std::fmod((color.g - color.b) / d, 6.0f);
        else if (color.g == largest)
            hue = 60.0f * (color.b - color.r) / d + 120.0f;
        else
            hue = 60.0f * (color.r - color.g) / d + 240.0f;
        hue = std::fmod(hue, 360.0f);
        if (hue < 0.0f)
            hue += 360.0f;
    }
    return Hsv(hue, largest == 0.0f ? 0.0f : d / largest, largest, color.a);
}

Rgb hsvToRgb(const Hsv& color) {
    float hue = std::fmod(color.h, 360.0f);
    if (hue < 0.0f)
        hue += 360.0f;
    // c is the spread between the largest and smallest component, x the middle one before m lifts
    // all three. For (30, 1, 1): c = 1, x = 1 - |0.5 - 1| = 0.5, m = 0, so the result is (1, 0.5,
    // 0).
    const float c = color.v * color.s;
    const float x = c * (1.0f - std::fabs(std::fmod(hue / 60.0f, 2.0f) - 1.0f));
    const float m = color.v - c;
    Rgb rgb;
    if (hue < 60.0f)
        rgb = Rgb(c, x, 0.0f);
    else if (hue < 120.0f)
        rgb = Rgb(x, c, 0.0f);
    else if (hue < 180.0f)
        rgb = Rgb(0.0f, c, x);
    else if (hue < 240.0f)
        rgb = Rgb(0.0f, x, c);
    else if (hue < 300.0f)
        rgb = Rgb(x, 0.0f, c);
    else
        rgb = Rgb(c, 0.0f, x);
    return Rgb(rgb.r + m, rgb.g + m, rgb.b + m, color.a);
}

Hwb hsvToHwb(const Hsv& color) { return Hwb(color.h, (1.0f - color.s) * color.v, 1.0f - color.v, color.a); }

Hsv hwbToHsv(const Hwb& color) {
    float whiteness = color.w;
    float blackness = color.b;
    const float sum = whiteness + blackness;
    // Whiteness 1 and blackness 1 become 0.5 each, a grey of value 0.5; unscaled, the value would
    // be 0.
    if (sum > 1.0f) {
        whiteness /= sum;
        blackness /= sum;
    }
    const float value = 1.0f - blackness;
    // Decided before dividing: black has no whiteness to speak of.
    const float saturation = std::fabs(value) <= 0.0001f ? 1.0f : std::max(0.0f, 1.0f - whiteness / value);
    return Hsv(color.h, saturation, value, color.a);
}

Rgb hwbToRgb(const Hwb& color) { return hsvToRgb(hwbToHsv(color)); }

Rgb pickInverse(const Rgb& color) {
    // Tested first because the division below would give infinity for such a lane.
    if (color.r == 0.0f || color.g == 0.0f || color.b == 0.0f)
        return Rgb(color.r == 0.0f ? 1.0f : 0.0f, color.g == 0.0f ? 1.0f : 0.0f, color.b == 0.0f ? 1.0f : 0.0f, color.a);
    // For (0.5, 1, 0.25) the inverses are (2, 1, 4), and dividing by 4 gives (0.5, 0.25, 1).
    const Rgb inverse(1.0f / color.r, 1.0f / color.g, 1.0f / color.b, color.a);
    const float largest = std::max({inverse.r, inverse.g, inverse.b});
    return Rgb(inverse.r / largest, inverse.g / largest, inverse.b / largest, color.a);
}

Rgb temperatureColor(float kelvin) {
    static const Rgb reference = normalisedBlackbody(6500.0f);
    const Rgb l = normalisedBlackbody(kelvin);
    Rgb result(0.0f, 0.0f, 0.0f, 1.0f);
    for (int lane = 0; lane < 3; ++lane) {
        // Negative lanes become 0 before the power, since pow of a negative base with a fractional
        // exponent is not a number.
        const float q = std::max(0.0f, l[lane] / reference[lane]);
        result[lane] = std::clamp(std::pow(q, kInverseGamma), 0.0f, 1.0f);
    }
    return result;
}

float temperatureOfPosition(float position) {
    // Position 0.5 gives 1700 + 13300 x 0.25 = 5025 kelvin, so the lower temperatures get the
    // larger share of the strip.
    return kMinimumTemperature + (kMaximumTemperature - kMinimumTemperature) * position * position;
}

float positionOfTemperature(float kelvin) {
    return std::sqrt(std::max(0.0f, (kelvin - kMinimumTemperature) / (kMaximumTemperature - kMinimumTemperature)));
}

float spacePositionMap(ColorPickerSpace space, float value, PositionValueMap direction) {
    // Checked up front because the switch below would take an unknown direction for
    // PositionOfFraction, or ignore it for Srgb.
    if (direction != PositionValueMap::FractionOfPosition && direction != PositionValueMap::PositionOfFraction)
        throwStop(kStopSource, 121);
    switch (space) {
    case ColorPickerSpace::Linear:
        return std::pow(std::max(0.0f, value), direction == PositionValueMap::FractionOfPosition ? 2.2f : kInverseGamma);
    case ColorPickerSpace::Srgb:
        return value;
    }
    throwStop(kStopSource, 128);
}

float temperaturePositionMap(float value, PositionValueMap direction) {
    switch (direction) {
    case PositionValueMap::FractionOfPosition:
        return value * value;
    case PositionValueMap::PositionOfFraction:
        return std::sqrt(std::max(0.0f, value));
    }
    throwStop(kStopSource, 139);
}

ColorRangeFormat colorRangeFormat(ColorPickerRange range) {
    switch (range) {
    case ColorPickerRange::Byte:
        return {255, 0, 1.0f};
    case ColorPickerRange::Unit:
        return {1, 3, 0.001f};
    case ColorPickerRange::Percent:
        return {100, 1, 0.1f};
    }
    throwStop(kStopSource, 152);
}

ArrayView<const EyeDropperAveraging> eyeDropperAveragingTable() { return kAveraging; }

int32_t eyeDropperAveragingIndex(int32_t radius) {
    const int32_t r = std::max(radius, 0);
    // A radius of 7 skips 15 and stops at 5, index 3.
    for (int32_t i = int32_t(std::size(kAveraging)) - 1; i >= 0; --i)
        if (kAveraging[i].radius <= r)
            return i;
    throwStop(kStopSource, 162);
}

uint8_t displayByte(float lane) {
    // Written as a negation so that not a number is caught too.
    if (!(lane > 0.0f))
        return 0;
    // 0.5 x 255 = 127.5 rounds away from zero to 128.
    return uint8_t(std::lround(std::min(lane, 1.0f) * 255.0f));
}

RgbBytes displayBytes(const Rgb& color) { return RgbBytes{displayByte(color.r), displayByte(color.g), displayByte(color.b)}; }

String hexColorText(const Rgb& color) {
    const RgbBytes bytes = displayBytes(color);
    // Six digits and the terminating zero.
    char text[7];
    std::snprintf(text, sizeof text, "%02X%02X%02X", unsigned(bytes.r), unsigned(bytes.g), unsigned(bytes.b));
    return String::fromAscii(text);
}

Rgb parseHexColor(const String& text) {
    const String::CharBuffer<wchar_t> wide = text.toWide();
    std::wistringstream stream(std::wstring(wide.get(), size_t(wide.getLength())));
    // The stream starts with the global locale, whose digit grouping could change how the number
    // is read.
    stream.imbue(std::locale::classic());
    // A failed read leaves 0, an overflowing one the largest value.
    unsigned int value = 0;
    stream >> std::hex >> value;
    // Short text fills from the blue end: "FFF" is 0x000FFF, so red 0, green 15, blue 255.
    return Rgb(float((value >> 16) & 255u) / 255.0f, float((value >> 8) & 255u) / 255.0f, float(value & 255u) / 255.0f,
               1.0f);
}

} // namespace Wx

} // namespace Ostrel
