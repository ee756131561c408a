#include "ostrellib/containers/stringutils.h"

#include "ostrellib/utility/utils.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace Ostrel::Str {

namespace {
String streamText(const std::wostringstream& stream) { return String(stream.str().c_str()); }
} // namespace

String getFormatted(double value, int decimals) {
    // round(value x 10^decimals) x 10^-decimals; a product beyond what a double can hold is left as
    // it is (rounding it would give inf or nan, and it has no fraction to round anyway).
    const double scaled = value * std::pow(10.0, decimals);
    const double rounded = std::isfinite(scaled) ? std::round(scaled) * std::pow(10.0, -decimals) : value;
    std::wostringstream stream;
    stream.imbue(Detail::userDefaultLocale());
    stream << std::fixed << std::setprecision(decimals > 0 ? decimals : 0) << (std::isfinite(rounded) ? rounded : value);
    return streamText(stream);
}

String getFormatted(uint64_t n) {
    std::wostringstream stream;
    stream.imbue(Detail::userDefaultLocale());
    if (n >= 100000000)
        stream << n / 1000000 << L" M";
    else
        stream << n;
    return streamText(stream);
}

String getFormattedWithoutTrailingZeros(double value, int decimals) {
    String text = getFormatted(value, decimals);
    const char16_t point = Utils::decimalPointCharacter();
    if (text.findFirstOf(wchar_t(point)) == String::nPos)
        return text;
    int end = text.getLength();
    while (end > 0 && text[end - 1] == u'0')
        --end;
    if (end > 0 && text[end - 1] == point)
        --end;
    text.erase(end, text.getLength() - end);
    return text;
}

String getFormattedMemorySize(uint64_t bytes) {
    constexpr uint64_t kiB = 1024;
    constexpr uint64_t miB = kiB * 1024;
    constexpr uint64_t giB = miB * 1024;
    if (bytes >= giB)
        return getFormattedWithoutTrailingZeros(double(bytes) / double(giB), 1) + String::fromAscii(" GB");
    if (bytes >= miB)
        return getFormattedWithoutTrailingZeros(double(bytes) / double(miB), 1) + String::fromAscii(" MB");
    if (bytes >= kiB)
        return getFormattedWithoutTrailingZeros(double(bytes) / double(kiB), 1) + String::fromAscii(" kB");
    return toString(bytes) + String::fromAscii(" B");
}

} // namespace Ostrel::Str
