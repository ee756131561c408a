/*
 * Gives an address inside this shared library, namely the function's own.
 */
#include "tests/ostrellib/utility/resourceslib.h"

const void* resourcesLibAddress() { return reinterpret_cast<const void*>(&resourcesLibAddress); }
