// Out-of-line throw of Expected (reading the side it does not hold), so the header template need not
// include String and Exception.

#include "ostrellib/containers/expected.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/containers/string.h"

namespace Ostrel::Detail {

void throwBadExpectedAccess() {
    throw Exception(String("bad_expected_access"));
}

} // namespace Ostrel::Detail
