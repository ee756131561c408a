#pragma once

// The process environment as Windows presents it: variable names are compared without regard to
// case ("Path" finds PATH). Text is UTF-8.

#include <string>
#include <string_view>

namespace Ostrel::Host {

// GetEnvironmentVariableW: the value of the variable. A name spelled exactly as set wins; otherwise
// the first variable whose name equals it without regard to case. False (ERROR_ENVVAR_NOT_FOUND,
// 203) when none is set, and for an empty name or one holding "=" (never a variable name).
bool getEnvironmentVariable(std::string_view name, std::string& value);

} // namespace Ostrel::Host
