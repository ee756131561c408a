// The version record: its texts and its 64-bit ordering.

#include "ostrellib/version.h"

#include "tests/support/ostrelmatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Ostrel;

namespace {
VersionInfo version(int major, int number, int channel, int32_t build, const char16_t* date = u"") {
    VersionInfo v;
    v.major = uint8_t(major);
    v.number = uint8_t(number);
    v.channel = uint8_t(channel);
    v.build = build;
    v.date = String(date);
    return v;
}

std::string text(const VersionInfo& v, const char16_t* label) { return v.toString(String(label)).toUtf8().get(); }
} // namespace

TEST(VersionInfo, LibraryRecord) {
    const VersionInfo lib = getLibVersion();
    EXPECT_EQ(lib.major, 3);
    EXPECT_EQ(lib.number, 1);
    EXPECT_EQ(lib.channel, 48);
    EXPECT_EQ(lib.build, 0);
    EXPECT_EQ(std::string(lib.date.toUtf8().get()), "Dec 17 2018");
}

TEST(VersionInfo, ToStringByChannel) {
    struct Row {
        const char* name;
        VersionInfo version;
        const char16_t* label;
        std::string expected;
    };
    const Row rows[] = {
        {"library record", getLibVersion(), u"", "3 (Hotfix 1)"},
        {"library record with a label", getLibVersion(), u"Beta", "3 Beta (Hotfix 1)"},
        {"stable without a hotfix", version(3, 0, 48, 7), u"", "3"},
        {"stable without a hotfix, labelled", version(3, 0, 48, 7), u"Pro", "3 Pro"},
        {"daily build shows the date", version(3, 5, 16, 1, u"Jan 1 2019"), u"", "3 (DailyBuild Jan 1 2019)"},
        {"release candidate", version(4, 2, 32, 0), u"", "4 (Release Candidate 2)"},
        // 8-bit fields are numbers on the stream: 65 must not come out as "A", 10 not as a line feed
        {"8-bit fields print as numbers", version(65, 10, 32, 0), u"", "65 (Release Candidate 10)"},
        {"largest 8-bit values", version(255, 255, 48, -1), u"", "255 (Hotfix 255)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text(row.version, row.label), row.expected);
    }
}

TEST(VersionInfo, ChannelOutsideTheTableIsAStopError) {
    for (const int channel : {0, 17, 47, 255}) {
        SCOPED_TRACE(channel);
        EXPECT_THAT([&] { version(3, 1, channel, 0).toString(String()); },
                    Ostrel::Test::ThrowsOstrelException(Ostrel::Test::IsStopError("version", 51)));
    }
}

TEST(VersionInfo, SixtyFourBitFormOrdersByMajorChannelNumberThenBuild) {
    EXPECT_EQ(int64_t(version(3, 1, 48, 0)), int64_t(0x0003300100000000));
    EXPECT_EQ(int64_t(version(0x12, 0x56, 0x34, 0x789ABCDE)), int64_t(0x00123456789ABCDE));
    // A negative build fills only the low 32 bits; sign-extended it would wipe major, channel and
    // number and sort the record below every other.
    EXPECT_EQ(int64_t(version(3, 1, 48, -1)), int64_t(0x00033001FFFFFFFF));

    // Listed in ascending order.
    const std::vector<VersionInfo> ascending = {
        version(2, 9, 48, 100),
        version(3, 0, 16, 0),
        version(3, 9, 32, 2147483647), // a release candidate below any stable of its major
        version(3, 0, 48, 5),
        version(3, 0, 48, 6),          // differs only in build
        version(3, 0, 48, -2),         // negative builds sort as large unsigned builds, never below
        version(3, 1, 48, 0),
        version(4, 0, 16, -2147483647 - 1),
    };
    for (size_t i = 1; i < ascending.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(int64_t(ascending[i - 1]), int64_t(ascending[i]));
    }
}
