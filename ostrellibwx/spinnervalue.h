#pragma once

// The number behind the spinner, without its window: range, rounding to the shown decimals, the
// text shown in the user's decimal separator, arrow steps, drags and typed numbers. The spinner
// owns one and sends the events; tests drive it directly.
//
//     Wx::SpinnerValue number(0.0f, 10.0f, 5.0f, 2.5f, u',');
//     number.setValue(5.0f, 0);        // "5"
//     number.step(true, {}, 0);        // 7.5 shown as "8", the half kept as the offset
//
// Numbers are formatted and read in the classic locale whatever the process's locale is; only the
// text shown carries the separator.

#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/string.h"
#include "ostrellibwx/api.h"

#include <cstdint>
#include <limits>

namespace Ostrel::Wx {

class OSTRELLIBWX_API SpinnerValue {
public:
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    // Change per pixel of drag and per step; 0 or less: 0.004 x max(|value|, 1).
    float dragSpeed = 0.0f;
    char16_t separator = u'.';

    // Not a number until the first setValue.
    float value = std::numeric_limits<float>::quiet_NaN();
    int32_t shownPrecision = -1;
    // What rounding to the shown decimals dropped of the exact position of steps and drags.
    float offset = 0.0f;

    SpinnerValue() = default;
    SpinnerValue(float rangeMinimum, float rangeMaximum, float defaultNumber, float speed, char16_t decimalSeparator)
        : minimum(rangeMinimum), maximum(rangeMaximum), defaultValue(defaultNumber), dragSpeed(speed),
          separator(decimalSeparator) {}

    // min(max(v, minimum), maximum): the maximum wins when the range is reversed.
    float clamp(float v) const;

    // The value becomes x clamped and rounded to precision decimals (offset 0); returns the text
    // to show: fixed notation, trailing zeros trimmed while at least four characters end in two
    // (2.000 is "2.0", 1.500 "1.50"). A number that is not finite once clamped changes nothing and
    // returns nothing.
    Optional<String> setValue(float x, int32_t precision);

    // Where one click or repeat tick goes: by the speed (or the override) when that is at least the
    // smallest shown step, keeping what rounding dropped as the offset; else by the smallest shown
    // step.
    struct Target {
        float value;
        bool keepsOffset;
    };
    Target stepTarget(bool up, const Optional<float>& speedOverride) const;
    // Where a drag by dy pixels goes (up is negative), at the speed over the DPI factor; the
    // offset is kept.
    float dragTarget(int32_t dy, float dpiFactor) const;

    // setValue of the target, then the offset.
    Optional<String> step(bool up, const Optional<float>& speedOverride, int32_t precision);
    // A drag by dy pixels (up is negative), at the speed over the DPI factor.
    Optional<String> drag(int32_t dy, float dpiFactor, int32_t precision);
    // The value as it is, clamped, with the offset taken in again (a changed range or precision).
    Optional<String> reapply(int32_t precision);

    // A typed number with "," or "." as its point; nothing for text that does not start with one.
    static Optional<float> parse(const String& text);

private:
    float speed() const;
};

} // namespace Ostrel::Wx
