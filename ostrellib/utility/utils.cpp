#include "ostrellib/utility/utils.h"

#include "ostrellib/containers/string.h"

#include <sstream>
#include <stdexcept>

namespace Ostrel::Detail {

const std::locale& userDefaultLocale() {
    static const std::locale locale = [] {
        try {
            return std::locale("");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    return locale;
}

// The debug output is not wired up yet: nothing is written.
void debugPrintImpl(const std::wostringstream& /*stream*/) {}

} // namespace Ostrel::Detail

namespace Ostrel::Utils {

char16_t decimalPointCharacter() {
    static const char16_t point =
        char16_t(std::use_facet<std::numpunct<wchar_t>>(Detail::userDefaultLocale()).decimal_point());
    return point;
}

} // namespace Ostrel::Utils
