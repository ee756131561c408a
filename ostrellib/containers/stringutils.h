#pragma once

// Text formatting shared by all deliverables: numbers and byte sizes in the user's locale, text
// shortened for display, names made safe for files, strings quoted for export, times, dates and
// timestamps, and the progress text of render passes.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/string.h"

#include <cstdint>
#include <ctime>

namespace Ostrel {

// Where ellipsize cuts: MIDDLE keeps the beginning and the end, END the beginning.
enum class EllipsisPosition : int32_t {
    MIDDLE = 0,
    END = 1,
};

// What getTimestamp writes.
enum class TimestampFormat : uint32_t {
    DATE = 1,
    TIME = 2,
};
OSTREL_FLAG_OPERATORS(TimestampFormat)

} // namespace Ostrel

namespace Ostrel::Str {

// value rounded to decimals places, in fixed notation with exactly that many decimals, with the
// decimal point and digit grouping of the user's default locale. A negative decimals rounds to
// tens, hundreds... and writes no decimals.
OSTRELLIB_API String getFormatted(double value, int decimals);

// n in the user's locale; from 100000000 up in millions (integer division) followed by " M".
OSTRELLIB_API String getFormatted(uint64_t n);

// getFormatted(value, decimals) without the zeros that end its fraction, and without the decimal
// point when nothing is left after it.
OSTRELLIB_API String getFormattedWithoutTrailingZeros(double value, int decimals);

// "1.5 kB", "3 GB", "1023 B": GB from 2^30 bytes, MB from 2^20, kB from 1024, each with at most
// one decimal; below 1024 the byte count and " B".
OSTRELLIB_API String getFormattedMemorySize(uint64_t bytes);

// A text longer than maxLength shortened to exactly maxLength units, "..." standing for what was
// cut: at MIDDLE the first (maxLength - 3) / 2 units, "..." and the rest of the length from the
// end; at END the first maxLength - 3 units and "...". Below 3 the result is "..." alone. A text
// that fits comes back unchanged. Another position is a STOP error.
OSTRELLIB_API String ellipsize(String text, int maxLength, EllipsisPosition position);

// "." becomes "_", ".." becomes "__"; otherwise each of * " / \ [ ] : ; | = , and line feed
// becomes "_", so the length stays the same.
OSTRELLIB_API String escapeFilename(const String& name);

// A text holding a blank, a tab or a double quote in double quotes, its backslashes doubled and
// its double quotes preceded by a backslash; any other text unchanged.
OSTRELLIB_API String getExportString(const String& text);

// Every item quoted as by getExportString (whether it needs it or not), joined by ", ".
OSTRELLIB_API String getExportStringArray(ArrayView<const String> items);

// For readers of exported strings: throws Exception(message).
[[noreturn]] OSTRELLIB_API void throwReadExportedStringException(const String& message);

// A text shorter than width centred in copies of c (an odd one goes to the right); any other
// text unchanged.
OSTRELLIB_API String surroundWithCharacter(const String& text, char c, int width);

// year-mm-dd of a broken-down time (year not padded).
OSTRELLIB_API String getIsoDate(const std::tm& time);

// A duration as hours (not padded), separator, minutes, separator, seconds (both two digits), a
// leading "-" when negative, and with decimals above 0 the user's decimal point and that many
// digits of the fraction of a second.
OSTRELLIB_API String getTime(int64_t milliseconds, char separator, int decimals);

// The current local date (as getIsoDate), time (hh:mm:ss), or both with one blank between them;
// an empty String for neither.
OSTRELLIB_API String getTimestamp(Flags<TimestampFormat> format);

// "Rendering initial pass", "Rendering pass n" without a total (below 1), or "Pass n/total", with
// n = pass + 1.
OSTRELLIB_API String getRenderPassMessage(int pass, int totalPasses);

} // namespace Ostrel::Str
