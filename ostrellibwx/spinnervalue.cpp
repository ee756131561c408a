/*
 * Does the spinner's arithmetic without any window. The target functions only compute; setValue
 * clamps, rounds and formats, and clears offset, the part lost to rounding, which step, drag and
 * reapply then write back.
 */
#include "ostrellibwx/spinnervalue.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

namespace Ostrel::Wx {

// NaN passes through both comparisons in this argument order, and setValue turns it away.
float SpinnerValue::clamp(float v) const { return std::min(std::max(v, minimum), maximum); }

// Without a drag speed, 0.4 percent of the magnitude: 1 at 250, and 0.004 for anything up to 1.
float SpinnerValue::speed() const { return dragSpeed > 0.0f ? dragSpeed : std::max(std::fabs(value), 1.0f) * 0.004f; }

Optional<String> SpinnerValue::setValue(float x, int32_t precision) {
    const float clamped = clamp(x);
    // NaN was kept, shown as "nan" and handed on; every later step stayed NaN.
    if (!std::isfinite(clamped))
        return {};
    shownPrecision = std::max(precision, 0);
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << std::fixed << std::setprecision(shownPrecision) << clamped;
    std::string text = stream.str();
    // Leaves at most one trailing zero: 1.500 becomes 1.50, and 2.000 becomes 2.0.
    while (shownPrecision > 0 && text.size() >= 4 && text[text.size() - 1] == '0' && text[text.size() - 2] == '0')
        text.pop_back();

    std::istringstream back(text);
    back.imbue(std::locale::classic());
    float rounded = clamped;
    back >> rounded;
    // Rounding can pass a limit: 0.26 at one decimal reads back as 0.3, which a maximum of 0.26
    // brings back.
    value = clamp(rounded);
    offset = 0.0f;

    String shown = String::fromAscii(text.c_str());
    if (separator != u'.')
        shown.replaceAll(String(u"."), String(wchar_t(separator), 1));
    return shown;
}

SpinnerValue::Target SpinnerValue::stepTarget(bool up, const Optional<float>& speedOverride) const {
    const float a = speedOverride ? *speedOverride : speed();
    const float d = up ? 1.0f : -1.0f;
    const float e = std::pow(10.0f, float(std::max(shownPrecision, 0)));
    // A step smaller than the last shown decimal would vanish in rounding, so one unit of that
    // decimal is used. From 1 at speed 0.004, 3 decimals give 1.004 and 2 give 1.01.
    if (a >= 1.0f / e)
        return {clamp(value + offset + d * a), true};
    return {value + d / e, false};
}

float SpinnerValue::dragTarget(int32_t dy, float dpiFactor) const {
    return clamp(value - float(dy) * speed() / dpiFactor + offset);
}

Optional<String> SpinnerValue::step(bool up, const Optional<float>& speedOverride, int32_t precision) {
    const Target target = stepTarget(up, speedOverride);
    Optional<String> shown = setValue(target.value, precision);
    if (shown && target.keepsOffset)
        offset = target.value - value;
    return shown;
}

Optional<String> SpinnerValue::drag(int32_t dy, float dpiFactor, int32_t precision) {
    const float n = dragTarget(dy, dpiFactor);
    Optional<String> shown = setValue(n, precision);
    if (shown)
        offset = n - value;
    return shown;
}

Optional<String> SpinnerValue::reapply(int32_t precision) {
    if (!std::isfinite(value))
        return {};
    const float n = clamp(value + offset);
    Optional<String> shown = setValue(n, precision);
    if (shown)
        offset = n - value;
    return shown;
}

// A comma counts as the decimal point, and text after the number is ignored: "1,5 x" gives 1.5.
// Empty text gives nothing.
Optional<float> SpinnerValue::parse(const String& text) {
    std::string ascii = text.toUtf8().get();
    std::replace(ascii.begin(), ascii.end(), ',', '.');
    std::istringstream stream(ascii);
    stream.imbue(std::locale::classic());
    float number = 0.0f;
    stream >> number;
    if (stream.fail())
        return {};
    return number;
}

} // namespace Ostrel::Wx
