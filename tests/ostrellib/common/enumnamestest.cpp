// Enum-name tables and their lookups.

#include "ostrellib/common/enumnames.h"
#include "ostrellib/containers/staticarray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ostrel;
using Detail::ExtendedEnumValue;

namespace {
// Values need not be contiguous or unique; the first entry wins.
constexpr StaticArray<ExtendedEnumValue, 4> kSample(7, u"Seven", -3, u"MinusThree", 7, u"Again", 100, u"MixedCase");
} // namespace

// Value 7 stands twice in kSample, under "Seven" and "Again", and must give "Seven". A value
// without an entry gives the text "[ERROR]" rather than an exception or an empty string.
TEST(EnumNames, ValueToStringGivesTheFirstNameOrError) {
    struct Row {
        const char* name;
        ArrayView<const ExtendedEnumValue> table;
        int64_t value;
        String expected;
    };
    const Row rows[] = {
        {"first of two entries with the value", kSample, 7, "Seven"},
        {"negative value", kSample, -3, "MinusThree"},
        {"value outside the table", kSample, 8, "[ERROR]"},
        {"channel value", Detail::buildChannelNames(), 32, "ReleaseCandidate"},
        {"not a channel", Detail::buildChannelNames(), 3, "[ERROR]"},
        {"worker priority -2", Detail::schedulerWorkerThreadPriorityNames(), -2, "Low"},
        {"task priority 4", Detail::taskPriorityNames(), 4, "High"},
        {"empty table", ArrayView<const ExtendedEnumValue>(), 0, "[ERROR]"},
    };
    for (const Row& row : rows) {
        // All rows share the same assertion lines, so the row name is what identifies a failing
        // case in the output.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Detail::valueToString(row.value, row.table), row.expected);
        // The expected answer of enumContains is derived from the expected name, which works as
        // long as no table has an entry really named "[ERROR]".
        EXPECT_EQ(Detail::enumContains(row.value, row.table), row.expected != "[ERROR]");
    }
}

// The whole name has to match: "Stable" and "StableReleases" both miss "StableRelease", while
// "stablerelease" finds 48. The table sample also shows that going from name to value and back can
// change the name: "again" gives 7, and 7 gives "Seven".
TEST(EnumNames, StringToValueIgnoresCaseAndAnswersTheLargestValueOtherwise) {
    struct Row {
        const char* name;
        ArrayView<const ExtendedEnumValue> table;
        const char16_t* text;
        int64_t expected;
    };
    const Row rows[] = {
        {"exact", Detail::buildChannelNames(), u"StableRelease", 48},
        {"lower case", Detail::buildChannelNames(), u"stablerelease", 48},
        {"upper case", Detail::buildChannelNames(), u"DAILYBUILD", 16},
        {"prefix only", Detail::buildChannelNames(), u"Stable", Detail::kUnknownEnumValue},
        {"longer than the name", Detail::buildChannelNames(), u"StableReleases", Detail::kUnknownEnumValue},
        {"empty text", Detail::buildChannelNames(), u"", Detail::kUnknownEnumValue},
        {"first entry wins", kSample, u"again", 7},
        {"mixed case both ways", kSample, u"mIXEDcASE", 100},
        {"only A-Z fold", kSample, u"S\u00C9ven", Detail::kUnknownEnumValue},
        {"scheduler table", Detail::schedulerWorkerThreadPriorityNames(), u"belownormal", -1},
        {"task table", Detail::taskPriorityNames(), u"belownormal", 1},
        {"empty table", ArrayView<const ExtendedEnumValue>(), u"Low", Detail::kUnknownEnumValue},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Detail::stringToValue(String(row.text), row.table), row.expected);
    }
    // The value for a failed lookup is the largest int64_t, not 0 or -1, because the tables hold
    // small and negative numbers: "belownormal" properly answers -1 in the scheduler table. An
    // entry with this largest value could not be told from a miss.
    EXPECT_EQ(Detail::kUnknownEnumValue, int64_t(9223372036854775807));
}

// The sets are plain copies of the table columns: nothing is sorted and duplicates stay, so
// kSample gives 7 twice. Position i in a set therefore belongs to entry i of its table, and an
// empty table gives an empty set.
TEST(EnumNames, ValueAndNameSetsFollowTableOrder) {
    const Stack<int64_t> values = Detail::getEnumValueSet(kSample);
    EXPECT_EQ(std::vector<int64_t>(values.begin(), values.end()), (std::vector<int64_t>{7, -3, 7, 100}));
    const Stack<String> names = Detail::getEnumStringValueSet(Detail::schedulerWorkerThreadPriorityNames());
    EXPECT_EQ(std::vector<String>(names.begin(), names.end()),
              (std::vector<String>{u"Low", u"BelowNormal", u"Normal", u"AboveNormal", u"High"}));
    const Stack<int64_t> channels = Detail::getEnumValueSet(Detail::buildChannelNames());
    EXPECT_EQ(std::vector<int64_t>(channels.begin(), channels.end()), (std::vector<int64_t>{16, 32, 48}));

    EXPECT_TRUE(Detail::getEnumValueSet(ArrayView<const ExtendedEnumValue>()).isEmpty());
    EXPECT_TRUE(Detail::getEnumStringValueSet(ArrayView<const ExtendedEnumValue>()).isEmpty());
}
