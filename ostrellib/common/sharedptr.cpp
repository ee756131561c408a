// Out-of-line throws of the ownership pointers and Function, so their header templates need not
// include String and Exception.

#include "ostrellib/common/function.h"
#include "ostrellib/common/sharedptr.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/containers/string.h"

namespace Ostrel::Detail {

void throwWeakPtrAtOtherAddress() {
    throw Exception(String("WeakPtr of a base at another address than the object it refers to"));
}

void throwBadFunctionCall() {
    throw Exception(String("bad_function_call"));
}

void throwFunctionNotCloneable() {
    throw Exception(String("Cloning a Function whose callable cannot be copied"));
}

} // namespace Ostrel::Detail
