// Out-of-line throws of Function (calling an empty one, cloning one whose callable cannot be
// copied), so its header template need not include String and Exception.

#include "ostrellib/common/function.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/containers/string.h"

namespace Ostrel::Detail {

void throwBadFunctionCall() {
    throw Exception(String("bad_function_call"));
}

void throwFunctionNotCloneable() {
    throw Exception(String("Cloning a Function whose callable cannot be copied"));
}

} // namespace Ostrel::Detail
