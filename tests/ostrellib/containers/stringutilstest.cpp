// Number and byte-size formatting in the user's locale.

#include "ostrellib/containers/stringutils.h"
#include "ostrellib/utility/utils.h"

#include "tests/support/command.h"
#include "tests/support/locales.h"
#include "tests/support/scopedenv.h"
#include "tests/support/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <stdexcept>
#include <string>

using namespace Ostrel;
using Ostrel::Test::localeInstalled;
using Ostrel::Test::localeMissing;
using Ostrel::Test::utf8;

namespace {

// Runs check in a fresh process whose environment names locale (the user's locale is read once per
// process); the child prints "ok" and exits 0 when every check held.
template <typename Check>
void inLocale(const char* locale, Check check) {
    // EXPECT_EXIT runs its block in a child process, which inherits the LC_ALL set here. The
    // parent sees only the exit code and stderr, so a failed EXPECT inside check would not reach
    // it. That is why check returns its failure as text, with an empty string meaning success.
    const Ostrel::Test::ScopedEnv environment("LC_ALL", locale);
    EXPECT_EXIT(
        {
            const std::string failure = check();
            std::fprintf(stderr, "%s\n", failure.empty() ? "ok" : failure.c_str());
            std::exit(failure.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "ok");
}

// What Python's locale module (the C library's formatting) makes of value with thousands grouping
// in locale.
std::string pythonGrouped(const char* locale, double value, int decimals) {
    // The doubled percent sign leaves a single one for Python: with decimals 2, Python receives
    // the format '%.2f'. The value itself is written with ten decimals, more than the result
    // shows, so the rounding is left to Python.
    char command[300];
    std::snprintf(command, sizeof command,
                  "python3 -c \"import locale; locale.setlocale(locale.LC_ALL, '%s'); "
                  "print(locale.format_string('%%.%df', %.10f, grouping=True), end='')\"",
                  locale, decimals, value);
    std::string output;
    Ostrel::Test::runCommand(command, &output);
    return output;
}

} // namespace

// The cases below assume the classic locale's full stop and no grouping; the tests run in the C or
// C.UTF-8 locale.
class StringFormatting : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so a foreign decimal point or grouping
        // shows as a skipped test, not as a failure.
        if (Utils::decimalPointCharacter() != u'.' ||
            !std::use_facet<std::numpunct<wchar_t>>(Detail::userDefaultLocale()).grouping().empty())
            GTEST_SKIP() << "the environment's locale is not a C locale";
    }
};

TEST_F(StringFormatting, FixedDecimals) {
    struct Row {
        const char* name;
        double value;
        int decimals;
        const char* expected;
    };
    // 1.25 at one decimal scales to 12.5, which goes up to 13 and gives 1.3, where rounding half
    // to even would give 1.2. Minus one decimal divides by ten instead: 155 becomes 15.5, then 16,
    // then 160. At 400 decimals the scale 10^400 exceeds the range of a double, so the value must
    // pass through unscaled.
    const Row rows[] = {
        {"rounds half away from zero", 1.25, 1, "1.3"},
        {"whole number", 2.5, 0, "3"},
        {"negative", -1.5, 0, "-2"},
        {"pads with zeros", 1.0, 3, "1.000"},
        {"cuts decimals", 3.14159, 2, "3.14"},
        {"large value, no grouping in C", 1234567.891, 2, "1234567.89"},
        {"negative decimals round to tens", 155.0, -1, "160"},
        {"too many decimals to scale keeps the value", 0.5, 400, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = utf8(Str::getFormatted(row.value, row.decimals));
        // A null expectation marks the row with 400 decimals, where comparing the first five
        // characters is enough to show that the value survived.
        if (row.expected)
            EXPECT_EQ(text, row.expected);
        else
            EXPECT_EQ(text.substr(0, 5), "0.500");
    }
}

// Counts below 100000000 are written in full; from there on they are whole millions. The remainder
// is cut, not rounded: UINT64_MAX is 18446744073709.55 million and must end in 709, not 710.
TEST_F(StringFormatting, UnsignedCountsAndMillions) {
    EXPECT_EQ(Str::getFormatted(uint64_t(0)), u"0");
    EXPECT_EQ(Str::getFormatted(uint64_t(99999999)), u"99999999");
    EXPECT_EQ(Str::getFormatted(uint64_t(100000000)), u"100 M");
    EXPECT_EQ(Str::getFormatted(uint64_t(123456789)), u"123 M");
    EXPECT_EQ(Str::getFormatted(UINT64_MAX), u"18446744073709 M");
}

TEST_F(StringFormatting, WithoutTrailingZerosAndMemorySizes) {
    // The number is formatted first and stripped afterwards: 1.50 loses one zero, while 2.0 loses
    // its zero and then the bare point.
    EXPECT_EQ(Str::getFormattedWithoutTrailingZeros(1.50, 2), u"1.5");
    EXPECT_EQ(Str::getFormattedWithoutTrailingZeros(2.0, 1), u"2");
    EXPECT_EQ(Str::getFormattedWithoutTrailingZeros(100.0, 0), u"100"); // no point: zeros stay
    EXPECT_EQ(Str::getFormattedWithoutTrailingZeros(10.10, 2), u"10.1");

    struct Row {
        uint64_t bytes;
        const char* expected;
    };
    // The unit is chosen before rounding, so 1048575 bytes, or 1023.999 kB, reads 1024 kB and not
    // 1 MB. 5 MB / 4 is 1.25 MB and rounds up to 1.3. Sizes beyond GB keep that unit, up to the
    // largest 64-bit value.
    const Row rows[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 kB"},
        {1536, "1.5 kB"},
        {1048575, "1024 kB"},
        {(5u << 20) / 4, "1.3 MB"},
        {uint64_t(3) << 30, "3 GB"},
        {UINT64_MAX, "17179869184 GB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(Str::getFormattedMemorySize(row.bytes), row.expected);
    }
}

TEST(UserLocale, UninstalledLocaleFallsBackToClassic) {
    inLocale("xx_XX.UTF-8", []() -> std::string {
        if (Utils::decimalPointCharacter() != u'.')
            return "decimal point is not a full stop";
        if (Str::getFormattedMemorySize(1536) != u"1.5 kB")
            return "1536 bytes: " + utf8(Str::getFormattedMemorySize(1536));
        return {};
    });
}

TEST(UserLocale, GermanDecimalCommaAndGroupingMatchPython) {
    ASSERT_TRUE(localeInstalled("de_DE.UTF-8")) << localeMissing("de_DE.UTF-8");
    // Python sets the locale itself, so this runs in the parent before LC_ALL changes. The lambda
    // holds a copy of the text for the child to compare with.
    const std::string grouped = pythonGrouped("de_DE.UTF-8", 1234567.891, 2);
    inLocale("de_DE.UTF-8", [grouped]() -> std::string {
        if (Utils::decimalPointCharacter() != u',')
            return "decimal point is not a comma";
        if (utf8(Str::getFormatted(1234567.891, 2)) != grouped)
            return "1234567.891: " + utf8(Str::getFormatted(1234567.891, 2)) + " against Python's " + grouped;
        if (Str::getFormattedMemorySize(1536) != u"1,5 kB")
            return "1536 bytes: " + utf8(Str::getFormattedMemorySize(1536));
        // The stripping has to recognise the locale's own point: 2,00 must lose the comma along
        // with both zeros.
        if (Str::getFormattedWithoutTrailingZeros(2.0, 2) != u"2")
            return "2.00 without zeros: " + utf8(Str::getFormattedWithoutTrailingZeros(2.0, 2));
        return {};
    });
}
