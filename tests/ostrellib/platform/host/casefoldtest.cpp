/*
 * Checks that case folding maps each UTF-16 unit to one lower-case unit, and that equality and
 * ordering both follow that map. The table puts each pair of names through the equality and the
 * ordering call, so the two cannot disagree about which names are the same. The other tests pin
 * down surrogates, sort order and independence from the C locale.
 */
#include "ostrellib/platform/host/casefold.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

using Ostrel::Host::compareFolded;
using Ostrel::Host::equalFolded;
using Ostrel::Host::foldCase;

TEST(CaseFold, NamesCompareWithoutCaseAcrossScripts) {
    struct Row {
        const char* name;
        std::u16string a;
        std::u16string b;
        bool equal;
    };
    const Row rows[] = {
        {"ascii", u"HKEY_Local_Machine", u"hkey_local_machine", true},
        {"latin-1", u"\u00C4RGER", u"\u00E4rger", true},
        {"greek", u"\u0391\u0392", u"\u03B1\u03B2", true},
        {"cyrillic", u"\u0410", u"\u0430", true},
        {"fullwidth", u"\uFF21", u"\uFF41", true},
        {"different length", u"abc", u"ab", false},
        {"different letter", u"abc", u"abd", false},
        {"lone surrogates stay apart", u"\xD800", u"\xDC00", false},
        {"pair stays itself", u"\xD801\xDC00", u"\xD801\xDC00", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(equalFolded(row.a, row.b), row.equal);
        EXPECT_EQ(compareFolded(row.a, row.b) == 0, row.equal);
    }
}

TEST(CaseFold, SurrogatesAreUnchanged) {
    for (char16_t unit = 0xD800; unit < 0xE000; ++unit)
        ASSERT_EQ(foldCase(unit), unit);
}

TEST(CaseFold, OrderIsOfTheLoweredUnitsAndShorterFirst) {
    EXPECT_LT(compareFolded(u"a", u"B"), 0); // 'a' < 'b' once lowered, although 'B' < 'a' as bytes
    EXPECT_GT(compareFolded(u"Z", u"a"), 0);
    EXPECT_LT(compareFolded(u"ab", u"ABC"), 0);
    EXPECT_EQ(compareFolded(u"", u""), 0);
    EXPECT_EQ(foldCase(std::u16string_view(u"MiXeD 123")), u"mixed 123");
}

TEST(CaseFold, GlobalLocaleDoesNotChangeTheMap) {
    const std::u16string before = foldCase(std::u16string_view(u"I\u0130\u00C4"));
    // With a null argument setlocale only reports the current locale. The text it returns may be
    // overwritten by the next call, so it is copied before the locale is changed.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(foldCase(std::u16string_view(u"I\u0130\u00C4")), before);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(before[0], u'i');
    // Index 2 also shows that U+0130 before it became exactly one unit; a two-unit lowering would
    // shift this letter to index 3.
    EXPECT_EQ(before[2], u'\u00E4');
}

} // namespace
