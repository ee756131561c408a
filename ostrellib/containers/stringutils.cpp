/*
 * Builds short display and export texts and returns each as a new String. Numbers go through a
 * wide string stream: amounts are formatted in the user's default locale, while dates, clock times
 * and durations use the classic locale, so that no digit grouping gets into them. The byte sizes
 * build on the trimmed decimal format, which itself builds on the plain one, so a change to
 * rounding reaches all three. Quoting, padding and shortening work on UTF-16 units. The functions
 * keep no changing state between calls, and only the timestamp reads the clock.
 */
#include "ostrellib/containers/stringutils.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/common/stop.h"
#include "ostrellib/platform/host/clock.h"
#include "ostrellib/utility/utils.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string_view>

namespace Ostrel::Str {

namespace {
String streamText(const std::wostringstream& stream) { return String(stream.str().c_str()); }
} // namespace

String getFormatted(double value, int decimals) {
    // round(value x 10^decimals) x 10^-decimals; a product beyond what a double can hold is left as
    // it is (rounding it would give inf or nan, and it has no fraction to round anyway).
    const double scaled = value * std::pow(10.0, decimals);
    // With negative decimals the same formula rounds to the left of the point: 1234 with -2 is
    // scaled to 12.34, rounded to 12 and scaled back to 1200.
    const double rounded = std::isfinite(scaled) ? std::round(scaled) * std::pow(10.0, -decimals) : value;
    std::wostringstream stream;
    stream.imbue(Detail::userDefaultLocale());
    // Scaling back can overflow too: 1.7e308 with -308 rounds up to 2 and would become infinite,
    // so the unrounded value is written instead. The precision is held at 0 because negative
    // decimals have no digits to show.
    stream << std::fixed << std::setprecision(decimals > 0 ? decimals : 0) << (std::isfinite(rounded) ? rounded : value);
    return streamText(stream);
}

String getFormatted(uint64_t n) {
    std::wostringstream stream;
    stream.imbue(Detail::userDefaultLocale());
    // The division cuts off rather than rounds, so 199999999 gives "199 M".
    if (n >= 100000000)
        stream << n / 1000000 << L" M";
    else
        stream << n;
    return streamText(stream);
}

String getFormattedWithoutTrailingZeros(double value, int decimals) {
    String text = getFormatted(value, decimals);
    const char16_t point = Utils::decimalPointCharacter();
    // Without a decimal point the zeros at the end belong to the whole number, and stripping them
    // would turn 100 into 1. Texts such as that of an infinite value also leave here.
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
    // The unit is chosen from the exact byte count, before rounding, so 1048575 bytes still count
    // as kB although they round to 1024 of them.
    if (bytes >= giB)
        return getFormattedWithoutTrailingZeros(double(bytes) / double(giB), 1) + String::fromAscii(" GB");
    if (bytes >= miB)
        return getFormattedWithoutTrailingZeros(double(bytes) / double(miB), 1) + String::fromAscii(" MB");
    if (bytes >= kiB)
        return getFormattedWithoutTrailingZeros(double(bytes) / double(kiB), 1) + String::fromAscii(" kB");
    return toString(bytes) + String::fromAscii(" B");
}

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\containers\\stringutils.cpp(";

// A byte as one unit, sign-extended as String::fromAscii does.
char16_t unitOf(char c) { return char16_t(c); }

String ascii(const char* text) { return String::fromAscii(text); }

// n copies of unit (units of any value, zero included).
String repeated(char16_t unit, int n) {
    String text(L' ', n);
    for (int i = 0; i < n; ++i)
        text[i] = unit;
    return text;
}

// Quotes a text for export: backslashes doubled, double quotes escaped, double quotes around.
String quoteForExport(const String& text) {
    int extra = 2;
    for (const char16_t unit : text)
        extra += unit == u'\\' || unit == u'"' ? 1 : 0;
    // Filling with double quotes puts both outer ones in place already, so the loop writes only
    // what lies between. For a"b the length is 3 + 3 = 6, and the loop fills positions 1 to 4.
    String quoted = repeated(u'"', text.getLength() + extra);
    int at = 1;
    for (const char16_t unit : text) {
        if (unit == u'\\' || unit == u'"')
            quoted[at++] = u'\\';
        quoted[at++] = unit;
    }
    return quoted;
}

// Two digits with a leading zero.
void twoDigits(std::wostringstream& stream, uint64_t value) {
    // The width applies to the next output only and must be set each time; the fill character
    // stays, but has no effect on output without a width.
    stream << std::setw(2) << std::setfill(L'0') << value;
}

std::wostringstream classicStream() {
    std::wostringstream stream;
    stream.imbue(std::locale::classic());
    return stream;
}

} // namespace

String ellipsize(String text, int maxLength, EllipsisPosition position) {
    if (text.getLength() <= maxLength)
        return text;
    // Checked only once the text is known to be too long; a text that fits returns before its
    // position is looked at.
    if (position != EllipsisPosition::MIDDLE && position != EllipsisPosition::END)
        throwStop(kStopSource, 242);
    const String ellipsis(u"...");
    if (maxLength < 3)
        return ellipsis;
    const int n = maxLength - 3;
    if (position == EllipsisPosition::END)
        return text.getSubstr(0, n) + ellipsis;
    // The odd unit goes to the end part: with maxLength 10, n is 7, so 3 units, the dots and the
    // last 4 units make 10.
    const int q = n / 2;
    const int r = n % 2;
    return text.getSubstr(0, q) + ellipsis + text.getSubstr(text.getLength() - (q + r), q + r);
}

String escapeFilename(const String& name) {
    // The two dot names are special only as whole names; dots inside a longer name stay, since the
    // set below does not hold them.
    if (name == String(u"."))
        return String(u"_");
    if (name == String(u".."))
        return String(u"__");
    constexpr std::u16string_view escaped = u"*\"/\\[]:;|=,\n";
    String result = name;
    for (int i = 0; i < result.getLength(); ++i) {
        if (escaped.find(result[i]) != std::u16string_view::npos)
            result[i] = u'_';
    }
    return result;
}

String getExportString(const String& text) {
    static const String quoting(u" \t\"");
    return text.findFirstOf(quoting) != String::nPos ? quoteForExport(text) : text;
}

String getExportStringArray(ArrayView<const String> items) {
    String joined;
    for (int64_t i = 0; i < items.count; ++i) {
        if (i > 0)
            joined += String(u", ");
        // Quoting even plain items keeps a comma inside an item apart from the separator, and
        // shows an empty item as a pair of quotes.
        joined += quoteForExport(items[i]);
    }
    return joined;
}

void throwReadExportedStringException(const String& message) { throw Exception(message); }

String surroundWithCharacter(const String& text, char c, int width) {
    // Taken in 64 bits so that a very negative width cannot overflow. Width 9 around 4 units
    // leaves p = 5: 2 copies on the left, 3 on the right.
    const int64_t p = int64_t(width) - text.getLength();
    if (p <= 0)
        return text;
    return repeated(unitOf(c), int(p / 2)) + text + repeated(unitOf(c), int(p / 2 + p % 2));
}

String getIsoDate(const std::tm& time) {
    std::wostringstream stream = classicStream();
    stream << int64_t(time.tm_year) + 1900 << L'-';
    // tm_mon counts from 0, so January is written as 01.
    twoDigits(stream, uint64_t(time.tm_mon + 1));
    stream << L'-';
    twoDigits(stream, uint64_t(time.tm_mday));
    return streamText(stream);
}

String getTime(int64_t milliseconds, char separator, int decimals) {
    std::wostringstream stream = classicStream();
    // The magnitude in 64 unsigned bits, so that the most negative duration has one too.
    uint64_t magnitude = uint64_t(milliseconds);
    if (milliseconds < 0) {
        stream << L'-';
        // Unsigned subtraction wraps, which yields the magnitude even for the lowest int64_t,
        // whose negation would overflow as a signed value.
        magnitude = 0 - magnitude;
    }
    const wchar_t separatorUnit = wchar_t(unitOf(separator));
    // Hours are not reduced by days, so they may pass 24. For 3725250 ms the parts are 1, 62 % 60
    // = 2 and 3725 % 60 = 5, with 250 ms left for the fraction.
    stream << magnitude / 3600000 << separatorUnit;
    twoDigits(stream, magnitude / 60000 % 60);
    stream << separatorUnit;
    twoDigits(stream, magnitude / 1000 % 60);
    if (decimals > 0) {
        stream << wchar_t(Utils::decimalPointCharacter());
        // Digits are cut off, not rounded, so 999 ms with one decimal gives 9 and never carries
        // into the seconds. The small addition keeps a float lying just under its decimal value
        // from losing a digit to that cut.
        float fraction = float(magnitude % 1000) * 0.001f + 0.00001f;
        for (int i = 0; i < decimals; ++i) {
            fraction *= 10.0f;
            const int digit = int(fraction);
            stream << wchar_t(L'0' + digit);
            fraction -= float(digit);
        }
    }
    return streamText(stream);
}

String getTimestamp(Flags<TimestampFormat> format) {
    // Read once for both parts, so that a date and time written together belong to the same
    // moment, even around midnight.
    const std::tm now = Host::localTimeNow();
    String date;
    if (format.has(TimestampFormat::DATE))
        date = getIsoDate(now);
    if (!format.has(TimestampFormat::TIME))
        return date;
    std::wostringstream stream = classicStream();
    twoDigits(stream, uint64_t(now.tm_hour));
    stream << L':';
    twoDigits(stream, uint64_t(now.tm_min));
    stream << L':';
    twoDigits(stream, uint64_t(now.tm_sec));
    const String time = streamText(stream);
    return date.isEmpty() ? time : date + String(u" ") + time;
}

String getRenderPassMessage(int pass, int totalPasses) {
    // Passes count from 0 and are shown from 1; the 64-bit sum keeps the highest int from
    // overflowing.
    const int64_t n = int64_t(pass) + 1;
    if (totalPasses < 1)
        return n == 1 ? ascii("Rendering initial pass") : ascii("Rendering pass ") + toString(n);
    return ascii("Pass ") + toString(n) + ascii("/") + toString(totalPasses);
}

} // namespace Ostrel::Str
