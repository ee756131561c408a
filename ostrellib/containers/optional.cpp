// Out-of-line throw of Optional (reading an empty one), so the header template need not include
// String and Exception.

#include "ostrellib/containers/optional.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/containers/string.h"

namespace Ostrel::Detail {

void throwBadOptionalAccess() {
    throw Exception(String("bad_optional_access"));
}

} // namespace Ostrel::Detail
