// Out-of-line throw of the ownership pointers, so their header templates need not include String and
// Exception.

#include "ostrellib/common/sharedptr.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/containers/string.h"

namespace Ostrel::Detail {

void throwWeakPtrAtOtherAddress() {
    throw Exception(String("WeakPtr of a base at another address than the object it refers to"));
}

} // namespace Ostrel::Detail
