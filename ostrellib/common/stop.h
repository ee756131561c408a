#pragma once

// STOP errors: a broken internal invariant (an enum value outside its table, a state that cannot
// occur) is thrown as an Exception whose message names the source file and line of the check,
// "STOP@c:\ostrel\src\ostrellib\<folder>\<file>(<line>)". Each source file has one literal holding
// everything up to the opening parenthesis; the line number is written at run time:
//
//     constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\containers\\stringutils.cpp(";
//     ...
//     default: throwStop(kStopSource, 242);
//
// The line numbers are fixed values of the checks, not __LINE__, so they stay the same when the
// file changes.

#include "ostrellib/common/api.h"
#include "ostrellib/common/exception.h"

namespace Ostrel {

// The STOP error for the literal and line.
OSTRELLIB_API Exception stopError(const char16_t* sourcePrefix, int line);
[[noreturn]] OSTRELLIB_API void throwStop(const char16_t* sourcePrefix, int line);

} // namespace Ostrel
