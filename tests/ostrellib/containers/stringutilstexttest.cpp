// String utilities for display, file names, export, times, timestamps and render passes; and the
// number, size and time texts in the user's locale, checked against printf(1) and date(1).

#include "ostrellib/containers/stringutils.h"
#include "ostrellib/common/exception.h"
#include "ostrellib/utility/utils.h"

#include "tests/support/command.h"
#include "tests/support/locales.h"
#include "tests/support/ostrelmatchers.h"
#include "tests/support/scopedenv.h"
#include "tests/support/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <list>
#include <locale>
#include <stdexcept>
#include <string>

using namespace Ostrel;
using Ostrel::Test::localeInstalled;
using Ostrel::Test::localeMissing;
using Ostrel::Test::ScopedEnv;
using Ostrel::Test::utf8;

namespace {

using Ostrel::Test::commandOutput;

String text(const char* utf8Text) { return String::fromUtf8(utf8Text); }

// std::tm counts years from 1900 and months from 0, so 2019, 1, 1 is stored as 119, 0, 1. The
// remaining fields, such as the weekday, stay zero.
std::tm brokenDown(int year, int month, int day) {
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    return time;
}

} // namespace

TEST(StringUtilities, EllipsizeCutsToExactlyMaxLength) {
    struct Row {
        const char* name;
        const char* text;
        int maxLength;
        EllipsisPosition position;
        const char* expected;
    };
    // Whether the text fits is decided first, so an empty text with length 0 comes back empty.
    // Otherwise three units go to the ellipsis: at 8 in the middle, (8 - 3) / 2 = 2 units come
    // from the start and the remaining 3 from the end; at END, 7 - 3 = 4 come from the start. The
    // ellipsis is never cut, so limits below three, negative ones included, give a result longer
    // than the limit.
    const Row rows[] = {
        // 7 units: (7 - 3) / 2 = 2 from the start and 2 from the end
        {"middle", "abcdefghij", 7, EllipsisPosition::MIDDLE, "ab...ij"},
        {"middle, odd remainder goes to the end", "abcdefghij", 8, EllipsisPosition::MIDDLE, "ab...hij"},
        {"end", "abcdefghij", 7, EllipsisPosition::END, "abcd..."},
        {"fits exactly", "abcdefghij", 10, EllipsisPosition::MIDDLE, "abcdefghij"},
        {"shorter", "abc", 7, EllipsisPosition::END, "abc"},
        {"three: only the ellipsis", "abcdefghij", 3, EllipsisPosition::MIDDLE, "..."},
        {"below three, middle", "abcdefghij", 2, EllipsisPosition::MIDDLE, "..."},
        {"below three, end", "abcdefghij", 0, EllipsisPosition::END, "..."},
        {"negative", "abcdefghij", -4, EllipsisPosition::END, "..."},
        {"empty text", "", 0, EllipsisPosition::MIDDLE, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Str::ellipsize(text(row.text), row.maxLength, row.position), text(row.expected));
    }

    const String alphabet = text("abcdefghijklmnopqrstuvwxyz");
    // The loop starts at 3 because shorter limits still give three dots, which would break the
    // exact length. It includes 26, the full alphabet, to cover the step from cutting to returning
    // the text whole.
    for (int maxLength = 3; maxLength <= alphabet.getLength(); ++maxLength) {
        SCOPED_TRACE(maxLength);
        for (const EllipsisPosition position : {EllipsisPosition::MIDDLE, EllipsisPosition::END}) {
            const String shortened = Str::ellipsize(alphabet, maxLength, position);
            EXPECT_EQ(shortened.getLength(), maxLength);
            // At the full length nothing is cut, so no ellipsis may be expected there.
            if (maxLength < alphabet.getLength()) {
                EXPECT_NE(shortened.find(text("...")), String::nPos);
            }
        }
    }
}

TEST(StringUtilities, EllipsizeWithAnUnknownPositionIsAStopError) {
    // Ten units do not fit in five, so the call has to look at the position, and 2 matches neither
    // MIDDLE nor END.
    EXPECT_THAT([] { Str::ellipsize(text("abcdefghij"), 5, EllipsisPosition(2)); },
                Ostrel::Test::ThrowsOstrelException(Ostrel::Test::IsStopError("containers\\stringutils", 242)));
    // A text that fits is returned before the position is looked at.
    EXPECT_EQ(Str::ellipsize(text("abc"), 5, EllipsisPosition(-1)), u"abc");
}

TEST(StringUtilities, EscapeFilenameReplacesUnitForUnit) {
    struct Row {
        const char* name;
        const char* input;
        const char* expected;
    };
    // A name that is just one or two dots means the current or parent directory, so those dots are
    // replaced, while dots within a longer name stay. The emoji is two UTF-16 units, and both must
    // pass through untouched for the character to survive.
    const Row rows[] = {
        {"colon and asterisk", "a:b*c", "a_b_c"},
        {"one dot", ".", "_"},
        {"two dots", "..", "__"},
        {"three dots stay", "...", "..."},
        {"every unit of the set", "*\"/\\[]:;|=,\n", "____________"},
        {"others are kept", "a.b-c d?<>%\t", "a.b-c d?<>%\t"},
        {"non-ASCII kept", "\xC3\xA9t\xC3\xA9:\xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9_\xF0\x9F\x98\x80"},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const String escaped = Str::escapeFilename(text(row.input));
        EXPECT_EQ(escaped, text(row.expected));
        if (std::string(row.input) != "." && std::string(row.input) != "..") {
            // The lengths are compared in UTF-16 units after conversion, not in the bytes of the
            // UTF-8 literals.
            EXPECT_EQ(escaped.getLength(), text(row.input).getLength());
        }
    }
}

TEST(StringUtilities, ExportStringsAreQuotedWhenNeeded) {
    struct Row {
        const char* name;
        const char* input;
        const char* expected;
    };
    // A backslash alone does not call for quoting, and an unquoted text keeps its backslashes
    // single. In a quoted text, backslashes are doubled first and quotes escaped second: \"
    // becomes \\" and then \\\". In the opposite order the backslash added for the quote would be
    // doubled too, and the quote would end the string early.
    const Row rows[] = {
        {"path without blanks unchanged", "C:\\dir", "C:\\dir"},
        {"blank", "my file", "\"my file\""},
        {"tab", "a\tb", "\"a\tb\""},
        {"quotes escaped", "say \"hi\"", "\"say \\\"hi\\\"\""},
        {"backslashes doubled before quotes are escaped", "C:\\my dir\\\"x", "\"C:\\\\my dir\\\\\\\"x\""},
        {"empty unchanged", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Str::getExportString(text(row.input)), text(row.expected));
    }

    // Unlike a single export string, an array item is quoted even without blanks, so C:\x gets its
    // backslash doubled here. The empty item still shows as a pair of quotes, which keeps the
    // number of items readable from the text.
    const String items[] = {text("plain"), text("two words"), text("C:\\x"), text("")};
    EXPECT_EQ(Str::getExportStringArray(ArrayView<const String>(items)),
              u"\"plain\", \"two words\", \"C:\\\\x\", \"\"");
    // An empty view gives an empty text, and a single item gets no separator.
    EXPECT_EQ(Str::getExportStringArray(ArrayView<const String>()), u"");
    const String one = text("a\"b");
    EXPECT_EQ(Str::getExportStringArray(ArrayView<const String>(&one, 1)), u"\"a\\\"b\"");

    // The accented letter checks that the message comes out of the UTF-16 String as the same UTF-8
    // bytes that went in.
    EXPECT_THAT([] { Str::throwReadExportedStringException(text("bad \xC3\xA9scape")); },
                Ostrel::Test::ThrowsOstrelException(testing::StrEq("bad \xC3\xA9scape")));
}

TEST(StringUtilities, SurroundWithCharacterPutsTheOddOneRight) {
    struct Row {
        const char* input;
        char c;
        int width;
        const char* expected;
    };
    // The padding is width minus length, and its half, rounded down, goes left: for "ab" at 5 that
    // is 3 / 2 = 1 on the left and 2 on the right. At width 3 the single character goes right. A
    // width at or below the length, even a negative one, leaves the text as it is.
    const Row rows[] = {
        {"ab", '*', 5, "*ab**"}, {"ab", '-', 6, "--ab--"}, {"ab", '*', 3, "ab*"}, {"ab", '*', 2, "ab"},
        {"abc", '*', 1, "abc"},  {"", '.', 3, "..."},      {"x", ' ', -7, "x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.input) + " " + std::to_string(row.width));
        EXPECT_EQ(Str::surroundWithCharacter(text(row.input), row.c, row.width), text(row.expected));
    }
}

TEST(StringUtilities, IsoDateAndDurations) {
    // Month and day are padded to two digits, but the year is written as it is, so 987 stays three
    // digits long and 12345 keeps all five.
    EXPECT_EQ(Str::getIsoDate(brokenDown(2019, 1, 1)), u"2019-01-01");
    EXPECT_EQ(Str::getIsoDate(brokenDown(2024, 12, 31)), u"2024-12-31");
    EXPECT_EQ(Str::getIsoDate(brokenDown(987, 7, 4)), u"987-07-04");
    EXPECT_EQ(Str::getIsoDate(brokenDown(12345, 10, 9)), u"12345-10-09");

    struct Row {
        int64_t milliseconds;
        char separator;
        int decimals;
        const char* expected; // with the C locale's full stop
    };
    // Surplus digits are cut, not rounded: 3723456 ms is 1 h 2 min 3.456 s and shows .45. Decimals
    // beyond milliseconds are filled with zeros, so 1 ms at four decimals reads .0010. Hours have
    // no upper limit and do not turn into days, and the sign stands once in front, even when the
    // hours are 0. INT64_MIN has no positive counterpart in 64 signed bits, so its magnitude
    // cannot be had by plain negation.
    const Row rows[] = {
        {3723456, ':', 2, "1:02:03.45"},
        {-61000, ':', 0, "-0:01:01"},
        {0, '.', 0, "0.00.00"},
        {59999, ':', 3, "0:00:59.999"},
        {1, ':', 4, "0:00:00.0010"},
        {360000000, ':', 1, "100:00:00.0"},
        {-1, ':', 3, "-0:00:00.001"},
        {INT64_MIN, ':', 3, "-2562047788015:12:55.808"},
        {INT64_MAX, 'h', 0, "2562047788015h12h55"},
    };
    // The date checks above do not depend on the decimal point, so they run before the skip can
    // end the test.
    if (Utils::decimalPointCharacter() != u'.')
        GTEST_SKIP() << "the environment's locale has no full stop";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.milliseconds);
        EXPECT_EQ(Str::getTime(row.milliseconds, row.separator, row.decimals), text(row.expected));
    }
}

TEST(StringUtilities, RenderPassMessages) {
    struct Row {
        int pass;
        int total;
        const char* expected;
    };
    // Passes count from 0 and are shown from 1. A total of zero or less selects the texts without
    // a total, where pass 0 has its own wording; with a total of 1, pass 0 reads "Pass 1/1"
    // instead. The largest int must be shown as 2147483648, so adding one needs a type wider than
    // int.
    const Row rows[] = {
        {0, 0, "Rendering initial pass"}, {1, 0, "Rendering pass 2"},  {0, -3, "Rendering initial pass"},
        {4, 10, "Pass 5/10"},             {0, 1, "Pass 1/1"},          {-1, 0, "Rendering pass 0"},
        {2147483647, 0, "Rendering pass 2147483648"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(Str::getRenderPassMessage(row.pass, row.total), text(row.expected));
    }
}

// Numbers, sizes, times and timestamps under each locale, in a child process each (the user's locale
// and its decimal point are read once per process). The expected texts come from printf(1) and
// date(1) run in the same environment.
class UserLocaleTexts : public testing::Test {
protected:
    // LC_ALL overrides both LANG and the separate LC_ variables, so a value left over from the
    // caller's environment would hide the one that a row sets.
    void SetUp() override {
        for (const char* name : kLocaleVariables)
            m_cleared.emplace_back(name, nullptr);
    }

    static constexpr const char* kLocaleVariables[] = {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LC_CTYPE", "LANG", "TZ"};

private:
    // Kept as a member so the guards outlive SetUp and last through the test body. A std::list
    // does not relocate its elements as it grows, so a guard need not be movable.
    std::list<ScopedEnv> m_cleared;
};

TEST_F(UserLocaleTexts, MatchPrintfAndDateInEachLocale) {
    struct Row {
        const char* name;
        const char* variable; // set to value; everything else of the locale is unset
        const char* value;
        const char* timeZone;  // TZ, or null
        bool needsGerman;
    };
    // The rows that set LANG take effect only because SetUp cleared LC_ALL. In a POSIX TZ value
    // the offset is what must be added to local time to get UTC, so the minus sign in XYZ-05:45
    // means a zone ahead of UTC.
    const Row rows[] = {
        {"C", "LC_ALL", "C", nullptr, false},
        {"German", "LC_ALL", "de_DE.UTF-8", nullptr, true},
        {"German from LANG, in a zone 5:45 east", "LANG", "de_DE.UTF-8", "XYZ-05:45", true},
        // A locale that is not installed falls back to the classic one instead of throwing.
        {"unknown LANG", "LANG", "xx_XX.UTF-8", nullptr, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A missing locale fails the test, but only this row is left out; an ASSERT would end the
        // test and drop the rows that follow.
        if (row.needsGerman && !localeInstalled("de_DE.UTF-8")) {
            ADD_FAILURE() << localeMissing("de_DE.UTF-8");
            continue;
        }
        // Both variables must be set before the commands below and the child process start,
        // because all of them inherit this environment. A null zone leaves TZ unset.
        const ScopedEnv variable(row.variable, row.value);
        const ScopedEnv zone("TZ", row.timeZone);

        // The full path selects the standalone program instead of the shell's builtin of the same
        // name. The apostrophe in the format asks for the locale's thousands grouping.
        const std::string grouped = commandOutput("/usr/bin/printf \"%'.2f\" 1234567.891");
        const std::string count = commandOutput("/usr/bin/printf \"%'d\" 99999999");
        const std::string size = commandOutput("/usr/bin/printf \"%.1f kB\" 1.5");
        // Zero at one decimal prints as 0.0 or 0,0, so the character at index 1 is the decimal
        // point. It is then put into the expected duration, since printf has no format for times.
        const std::string point = commandOutput("/usr/bin/printf \"%.1f\" 0").substr(1, 1);
        const std::string duration = "1:02:03" + point + "45";

        // Mismatches are gathered in one string, so a single run of the child reports them all.
        // The timestamp has 19 characters: ten for the date, a blank, and the time from index 11.
        // When midnight falls between the two readings, the time can jump from 23:59:59 to
        // 00:00:00 and no longer lies between them, so it is compared only if both readings have
        // the same date; its length is checked either way.
        EXPECT_EXIT(
            {
                std::string failure;
                auto check = [&failure](const char* what, const std::string& got, const std::string& want) {
                    if (got != want)
                        failure += std::string(what) + ": '" + got + "' against '" + want + "'; ";
                };
                check("decimal point", utf8(String(std::u16string(1, Utils::decimalPointCharacter()).c_str())), point);
                check("getFormatted(double)", utf8(Str::getFormatted(1234567.891, 2)), grouped);
                check("getFormatted(uint64)", utf8(Str::getFormatted(uint64_t(99999999))), count);
                check("getFormatted(millions)", utf8(Str::getFormatted(uint64_t(123456789))), "123 M");
                check("getFormattedMemorySize", utf8(Str::getFormattedMemorySize(1536)), size);
                check("getTime", utf8(Str::getTime(3723456, ':', 2)), duration);
                // The timestamps lie between two readings of date(1); the fixed-width texts order
                // as the times do.
                const std::string before = commandOutput("/usr/bin/date '+%Y-%m-%d %H:%M:%S'");
                const std::string stamp = utf8(Str::getTimestamp(TimestampFormat::DATE | TimestampFormat::TIME));
                const std::string date = utf8(Str::getTimestamp(TimestampFormat::DATE));
                const std::string time = utf8(Str::getTimestamp(TimestampFormat::TIME));
                const std::string after = commandOutput("/usr/bin/date '+%Y-%m-%d %H:%M:%S'");
                if (stamp.size() != 19 || stamp < before || stamp > after)
                    failure += "timestamp '" + stamp + "' outside date(1)'s '" + before + "' to '" + after + "'; ";
                if (date.size() != 10 || date < before.substr(0, 10) || date > after.substr(0, 10))
                    failure += "date '" + date + "'; ";
                const bool sameDay = before.substr(0, 10) == after.substr(0, 10);
                if (time.size() != 8 || (sameDay && (time < before.substr(11) || time > after.substr(11))))
                    failure += "time '" + time + "'; ";
                check("no format", utf8(Str::getTimestamp(Flags<TimestampFormat>())), "");
                std::fprintf(stderr, "%s\n", failure.empty() ? "ok" : failure.c_str());
                std::exit(failure.empty() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "ok");
    }
}
