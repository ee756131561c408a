#pragma once

// Whether the machine has a locale installed, for tests whose rows need one such as de_DE.UTF-8.

#include <locale>
#include <stdexcept>

namespace Ostrel::Test {

inline bool localeInstalled(const char* name) {
    try {
        std::locale locale(name);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

} // namespace Ostrel::Test
