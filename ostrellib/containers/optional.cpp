// Out-of-line throws of Optional and Expected, so the header templates need not include String and
// Exception.

#include "ostrellib/containers/expected.h"
#include "ostrellib/containers/optional.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/containers/string.h"

namespace Ostrel::Detail {

void throwBadOptionalAccess() {
    throw Exception(String("bad_optional_access"));
}

void throwBadExpectedAccess() {
    throw Exception(String("bad_expected_access"));
}

} // namespace Ostrel::Detail
