#pragma once

// Whether the machine has a locale installed, for tests whose rows need one such as de_DE.UTF-8.
// The tests only look: scripts/deps.sh makes the locales they need, once per machine, before any
// test runs (making one while other test processes read the locale archive broke them).

#include <locale>
#include <stdexcept>
#include <string>

namespace Ostrel::Test {

inline bool localeInstalled(const char* name) {
    try {
        std::locale locale(name);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// The failure message for a locale the machine lacks.
inline std::string localeMissing(const char* name) {
    return std::string(name) + " is not installed on this machine: run scripts/deps.sh, which makes it";
}

} // namespace Ostrel::Test
