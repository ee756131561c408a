// Stands for the case table that Windows keeps for comparing names without regard to case (the
// registry's and the file system's). One table of all 65,536 UTF-16 units is filled once from
// towlower_l over a private C.UTF-8 locale object, so that the answer never depends on the
// process's global locale and a lookup costs one array read.

#include "ostrellib/platform/host/casefold.h"

#include <array>
#include <locale.h>
#include <wctype.h>

namespace Ostrel::Host {

namespace {
struct FoldTable {
    std::array<char16_t, 0x10000> lower{};

    FoldTable() {
        const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        for (unsigned unit = 0; unit < 0x10000; ++unit) {
            unsigned folded = unit;
            if (unit >= 0xD800 && unit <= 0xDFFF) {
                // surrogate halves stay as they are
            } else if (utf8) {
                const wint_t mapped = ::towlower_l(static_cast<wint_t>(unit), utf8);
                if (mapped < 0x10000 && !(mapped >= 0xD800 && mapped <= 0xDFFF))
                    folded = static_cast<unsigned>(mapped); // a mapping outside one unit is not taken
            } else if (unit >= 'A' && unit <= 'Z') {
                folded = unit + ('a' - 'A');
            }
            lower[unit] = static_cast<char16_t>(folded);
        }
        if (utf8)
            ::freelocale(utf8);
    }
};

const FoldTable& table() {
    static const FoldTable instance;
    return instance;
}
} // namespace

char16_t foldCase(char16_t unit) { return table().lower[unit]; }

std::u16string foldCase(std::u16string_view text) {
    const FoldTable& map = table();
    std::u16string result(text.size(), u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        result[i] = map.lower[text[i]];
    return result;
}

int compareFolded(std::u16string_view a, std::u16string_view b) {
    const FoldTable& map = table();
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        const char16_t x = map.lower[a[i]];
        const char16_t y = map.lower[b[i]];
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool equalFolded(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    const FoldTable& map = table();
    for (size_t i = 0; i < a.size(); ++i)
        if (map.lower[a[i]] != map.lower[b[i]])
            return false;
    return true;
}

} // namespace Ostrel::Host
