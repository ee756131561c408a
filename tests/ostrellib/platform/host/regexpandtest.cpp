// The expansion of REG_EXPAND_SZ data from the process environment.

#include "ostrellib/platform/host/regexpand.h"

#include "ostrellib/platform/host/regformat.h"
#include "tests/support/scopedenv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace Expand = Ostrel::Host::RegExpand;
namespace Fmt = Ostrel::Host::RegFormat;
using Ostrel::Test::ScopedEnv;

// Gives traces and comparisons text that prints readably; the success flag of the conversion is
// ignored.
std::string utf8(std::u16string_view text) {
    std::string out;
    Fmt::utf16ToUtf8(text, out);
    return out;
}

} // namespace

TEST(RegExpand, ReferencesAreReplacedFromTheEnvironment) {
    // Two variables whose names differ only in case can exist side by side here, so a lookup has
    // to choose between them.
    ScopedEnv upper("OSTREL_EXPAND_A", "upper");
    ScopedEnv lower("ostrel_expand_a", "lower");
    ScopedEnv b("OSTREL_EXPAND_B", "b\xC3\xA4");
    ScopedEnv bad("OSTREL_EXPAND_BAD", "\xFF");
    ScopedEnv none("OSTREL_EXPAND_NONE", nullptr);
    struct Row {
        std::u16string text;
        std::u16string expanded;
    };
    const Row rows[] = {
        {u"", u""},
        {u"plain", u"plain"},
        {u"%OSTREL_EXPAND_A%", u"upper"}, // the exact spelling wins over a match without case
        {u"%ostrel_expand_a%", u"lower"},
        {u"%Ostrel_Expand_B%\\bin", u"b\u00e4\\bin"},
        {u"%OSTREL_EXPAND_B%%OSTREL_EXPAND_A%", u"b\u00e4upper"},
        {u"%%", u"%%"},
        {u"50%", u"50%"},
        {u"%OSTREL_EXPAND_B", u"%OSTREL_EXPAND_B"},
        {u"%OSTREL_EXPAND_NONE%", u"%OSTREL_EXPAND_NONE%"},
        // the closing % of an unknown name opens the next reference
        {u"x%OSTREL_EXPAND_NONE%OSTREL_EXPAND_B%", u"x%OSTREL_EXPAND_NONEb\u00e4"},
        {u"%OSTREL_EXPAND_BAD%", u"%OSTREL_EXPAND_BAD%"}, // not UTF-8: as if unset
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(utf8(row.text));
        // Both sides are converted in the same way, so a mismatch is shown as text and not as
        // numbers.
        EXPECT_EQ(utf8(Expand::expandEnvironment(row.text)), utf8(row.expanded));
    }
}

TEST(RegExpand, DataEndsAtItsFirstZeroAndComesBackTerminated) {
    ScopedEnv b("OSTREL_EXPAND_B", "b");
    using Bytes = std::vector<std::uint8_t>;
    struct Row {
        const char* name;
        Bytes data;
        std::u16string expanded;
    };
    // The bytes are UTF-16 with the low byte first. In the row with the odd last byte, 'c' has no
    // high byte and is read as if that were 0, which gives "ac".
    const Row rows[] = {
        {"terminated", Fmt::stringData(u"%OSTREL_EXPAND_B%x"), u"bx"},
        {"without its zero", Bytes{'%', 0, '%', 0}, u"%%"},
        {"odd last byte", Bytes{'a', 0, 'c'}, u"ac"},
        {"text after the zero", Bytes{'a', 0, 0, 0, '%', 0}, u"a"},
        {"empty", Bytes{}, u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // stringData adds the terminating zero, so even empty data must come back as one zero
        // unit, two bytes long.
        EXPECT_EQ(Expand::expandedData(row.data), Fmt::stringData(row.expanded));
    }
}
