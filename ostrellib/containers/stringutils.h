#pragma once

// Text formatting shared by all deliverables: numbers and byte sizes in the user's locale.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/string.h"

#include <cstdint>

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

} // namespace Ostrel::Str
