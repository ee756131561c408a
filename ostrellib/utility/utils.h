#pragma once

// Small free functions of the library: the number-formatting characters of the user's locale.

#include "ostrellib/common/api.h"

#include <locale>

namespace Ostrel::Utils {

// The decimal point of the user's default locale (the locale of the environment, LANG and LC_*);
// computed on the first call and kept for the life of the process.
OSTRELLIB_API char16_t decimalPointCharacter();

} // namespace Ostrel::Utils

namespace Ostrel::Detail {

// The user's default locale, made once per process. An environment that names a locale which is
// not installed gets the classic "C" locale.
OSTRELLIB_API const std::locale& userDefaultLocale();

} // namespace Ostrel::Detail
