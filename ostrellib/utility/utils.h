#pragma once

// Small free functions of the library: the paths of the running program and its modules, calendar
// conversions, the number-formatting characters of the user's locale, the screen's font scale,
// word wrapping, the product's configuration values, a 64-bit hash, cryptographic random bytes
// and the questions whether a debugger is attached and whether this is a development machine.
//
//     const Io::Path packFile = Utils::getExecutableFilePath().parentDirectory() / u"data.pack";
//     std::cout << Utils::wrapText(helpText, 68, u"    > ");
//
// Values computed once (the development flag, the font scale, the locale characters) are kept for
// the life of the process: later changes of the registry, the screen or the locale are not seen.
//
// The debug output (debugPrint in containers/string.h) writes "#OSTREL (H:M:S)  " and the text,
// the local time without leading zeros, every further line of the text indented under its first
// character; it writes nothing at all unless the development flag is set.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"

#include <cstdint>
#include <ctime>
#include <locale>

namespace Ostrel::Utils {

// The running program's executable file, in drive form where it lies on a drive. A path longer
// than 4095 UTF-16 units is cut to its first 4095.
OSTRELLIB_API Io::Path getExecutableFilePath();
// The file of the loaded module (the program or a shared library) that holds address; the empty
// Path when no module does. Cut to 4095 units as above.
OSTRELLIB_API Io::Path getModuleFilePath(const void* address);

// The time (seconds since 1970-01-01 UTC) broken down in the local time zone, or in UTC. A time
// the conversion cannot express gives the zero-filled structure.
OSTRELLIB_API std::tm convertToLocalCalendarTime(int64_t time);
OSTRELLIB_API std::tm convertToUTCCalendarTime(int64_t time);

// The decimal point, thousands separator and digit grouping (one unit per group size, e.g. a
// single unit of value 3) of the user's default locale (the locale of the environment, LANG and
// LC_*); each computed on its first call and kept for the life of the process.
OSTRELLIB_API char16_t decimalPointCharacter();
OSTRELLIB_API char16_t thousandsSeparatorCharacter();
OSTRELLIB_API String digitsGroupingString();

// Logical pixels per inch of the screen divided by 96 (1.0 on an unscaled screen, 1.5 at 144
// dpi); measured on the first call and kept.
OSTRELLIB_API float getFontScale();

// Word wrapping: the words of text (separated by runs of blank, tab, line feed, carriage return,
// vertical tab and form feed) with single blanks between them, a new line whenever the next word
// and its blank would pass width, and every line starting with prefix (which does not count
// against width). A line feed directly after a word is kept; a word longer than width stands
// alone on its line. White space only gives the empty String.
OSTRELLIB_API String wrapText(const String& text, int width, const String& prefix);
OSTRELLIB_API String wrapText(const String& text, int width);

// A value of the product's configuration key, HKEY_LOCAL_MACHINE/SOFTWARE/OstrelRenderer; empty
// when the key or value is missing or has another type.
OSTRELLIB_API const Optional<int> readConfigurationInt(const String& name);
OSTRELLIB_API const Optional<String> readConfigurationString(const String& name);

// A 64-bit hash of the bytes that depends on nothing else (not alignment, not platform): FNV-1a
// over each byte placed in both 32-bit halves, each step followed by three xor-shifts.
OSTRELLIB_API uint64_t hash(const void* data, uint64_t size);

// Fills count bytes from the system's cryptographic random generator. False when the generator
// fails or count is negative (the buffer is then left alone); a count of 0 succeeds.
OSTRELLIB_API bool secureRandom(void* buffer, int count);

// True while a debugger is attached to the process (asked afresh on every call).
OSTRELLIB_API bool isDebuggerAttached();

// The development-environment flag: a marker value in the registry of development machines.
// Computed on the first call and kept.
OSTRELLIB_API bool isDevelopmentEnviro();

} // namespace Ostrel::Utils

namespace Ostrel::Detail {

// The user's default locale, made once per process. An environment that names a locale which is
// not installed gets the classic "C" locale.
OSTRELLIB_API const std::locale& userDefaultLocale();

// For tests of the debug output: the source of the current time (seconds since 1970-01-01 UTC) the
// line head shows; nullptr restores the system clock.
using DebugClock = int64_t (*)();
OSTRELLIB_API void setDebugClock(DebugClock clock);

} // namespace Ostrel::Detail
