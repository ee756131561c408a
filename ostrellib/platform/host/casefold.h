#pragma once

// The one case map for names that Windows compares without regard to case: registry key and value
// names, file and folder names under the machine prefix. Every UTF-16 unit is lowered on its own
// through towlower_l of a C.UTF-8 locale object (never the global locale, so a program's setlocale
// cannot change which names are equal); surrogate units are left as they are. Where the C.UTF-8
// locale is missing, only A-Z are lowered.

#include <string>
#include <string_view>

namespace Ostrel::Host {

// The unit as the map lowers it.
char16_t foldCase(char16_t unit);

// The text with every unit lowered.
std::u16string foldCase(std::u16string_view text);

// Compares the lowered texts unit by unit: < 0, 0 or > 0.
int compareFolded(std::u16string_view a, std::u16string_view b);

// True when the lowered texts are equal.
bool equalFolded(std::u16string_view a, std::u16string_view b);

} // namespace Ostrel::Host
