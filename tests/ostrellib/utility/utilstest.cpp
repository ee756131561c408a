// Word wrapping, the 64-bit hash, secure random bytes, calendar conversions, the locale's number
// characters, the font scale and the debugger question.

#include "ostrellib/utility/utils.h"

#include "tests/ostrellib/utility/utilschild.h"
#include "tests/support/locales.h"
#include "tests/support/tempfolder.h"
#include "tests/support/virtualscreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Ostrel;

TEST(WrapText, Table) {
    struct Row {
        const char* name;
        const char16_t* text;
        int width;
        const char16_t* prefix;
        const char16_t* expected;
    };
    const Row rows[] = {
        {"prefix on every line", u"aaa bbb ccc", 7, u"> ", u"> aaa bbb\n> ccc"},
        {"line feed after a word is kept", u"a\nb", 10, u"", u"a\nb"},
        {"line feed after a blank is white space", u"a \nb", 10, u"", u"a b"},
        {"line feed after a carriage return is white space", u"a\r\nb", 10, u"", u"a b"},
        {"runs of white space collapse", u"  a\t\tb \v\f c  ", 20, u"", u"a b c"},
        {"word and blank exactly fill the width", u"ab cd", 5, u"", u"ab cd"},
        {"one unit too many breaks", u"ab cde", 5, u"", u"ab\ncde"},
        {"long word stands alone, unbroken", u"x longerthanwidth y", 5, u"-", u"-x\n-longerthanwidth\n-y"},
        {"long first word", u"longerthanwidth y", 5, u"", u"longerthanwidth\ny"},
        {"trailing line feed", u"a b\n", 10, u"*", u"*a b\n"},
        {"blank lines collapse", u"a\n\nb", 10, u"", u"a\nb"},
        {"line feed resets the count", u"aaaa\nbbbb cc", 7, u"", u"aaaa\nbbbb cc"},
        {"empty text", u"", 10, u"> ", u""},
        {"white space only", u" \n\t ", 10, u"> ", u""},
        {"zero width: one word a line", u"a b c", 0, u"", u"a\nb\nc"},
        {"negative width", u"a b", -5, u"", u"a\nb"},
        {"width near the int limit", u"a b", 2147483647, u"", u"a b"},
        {"width at the int minimum", u"a b", -2147483647 - 1, u"", u"a\nb"},
        {"non-ASCII words count units", u"\u00e9\u00e9 \u00e9\u00e9", 5, u"", u"\u00e9\u00e9 \u00e9\u00e9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Utils::wrapText(String(row.text), row.width, String(row.prefix)), String(row.expected));
    }
    EXPECT_EQ(Utils::wrapText(String(u"aaa bbb ccc"), 7), u"aaa bbb\nccc");
}

TEST(Hash, FixedVectors) {
    struct Row {
        const char* name;
        std::string bytes;
        uint64_t expected;
    };
    std::string allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes += char(b);
    const Row rows[] = {
        {"empty: the FNV offset basis", "", 0xcbf29ce484222325ull},
        {"a", "a", 0x773e3ffbe83e7233ull},
        {"abc", "abc", 0x1883c496eebd2a0full},
        {"zero byte", std::string(1, '\0'), 0x41ccd8d0e352ccdfull},
        {"byte 255", "\xff", 0x4ffddfef35a17799ull},
        {"all byte values", allBytes, 0x2dce55a97ce4c417ull},
        {"sentence", "The quick brown fox jumps over the lazy dog", 0x9c39a5a79c8234ccull},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Utils::hash(row.bytes.data(), row.bytes.size()), row.expected);
    }
    // Only the bytes count, not where they lie.
    alignas(16) char buffer[64] = {};
    for (size_t offset = 0; offset < 8; ++offset) {
        std::memcpy(buffer + offset, "abc", 3);
        EXPECT_EQ(Utils::hash(buffer + offset, 3), 0x1883c496eebd2a0full) << offset;
    }
    EXPECT_EQ(Utils::hash(nullptr, 0), 0xcbf29ce484222325ull);
}

TEST(SecureRandom, FillsWholeBuffers) {
    // Larger than one getrandom call delivers (32 MiB - 1), so the fill goes on after a part.
    std::vector<unsigned char> big((40u << 20) + 3, 0);
    ASSERT_TRUE(Utils::secureRandom(big.data(), int(big.size())));
    // Every 4 KiB stretch, the last one included, holds something other than zeros.
    for (size_t start = 0; start < big.size(); start += 4096) {
        const size_t end = std::min(big.size(), start + 4096);
        ASSERT_TRUE(std::any_of(big.begin() + long(start), big.begin() + long(end), [](unsigned char b) { return b != 0; }))
            << start;
    }
    std::array<unsigned char, 32> a{};
    std::array<unsigned char, 32> b{};
    ASSERT_TRUE(Utils::secureRandom(a.data(), int(a.size())));
    ASSERT_TRUE(Utils::secureRandom(b.data(), int(b.size())));
    EXPECT_NE(a, b);
}

TEST(SecureRandom, ZeroAndNegativeCounts) {
    std::array<unsigned char, 16> buffer{};
    buffer.fill(0xab);
    EXPECT_TRUE(Utils::secureRandom(buffer.data(), 0));
    EXPECT_FALSE(Utils::secureRandom(buffer.data(), -1)); // never taken as a huge length
    EXPECT_FALSE(Utils::secureRandom(buffer.data(), -2147483647 - 1));
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](unsigned char b) { return b == 0xab; }));
    EXPECT_TRUE(Utils::secureRandom(nullptr, 0));
    EXPECT_FALSE(Utils::secureRandom(nullptr, 4));
}

TEST(CalendarTime, UtcAndLocalConversions) {
    struct Row {
        const char* name;
        const char* timeZone;
        int64_t time;
        const char* local;
        const char* utc;
    };
    const Row rows[] = {
        {"epoch in UTC", "UTC0", 0, "1970-01-01 00:00:00 wday 4 yday 0", "1970-01-01 00:00:00 wday 4 yday 0"},
        {"ahead of UTC", "<+0530>-5:30", 1000000000, "2001-09-09 07:16:40 wday 0 yday 251",
         "2001-09-09 01:46:40 wday 0 yday 251"},
        {"behind UTC, day before", "<-08>8", 1000000000, "2001-09-08 17:46:40 wday 6 yday 250",
         "2001-09-09 01:46:40 wday 0 yday 251"},
        {"beyond 2038", "UTC0", 4102444800, "2100-01-01 00:00:00 wday 5 yday 0", "2100-01-01 00:00:00 wday 5 yday 0"},
        {"before 1970", "UTC0", -86400, "1969-12-31 00:00:00 wday 3 yday 364", "1969-12-31 00:00:00 wday 3 yday 364"},
        // A year struct tm cannot hold leaves the zero-filled structure (year 1900, day 0).
        {"out of range", "UTC0", INT64_MAX, "1900-01-00 00:00:00 wday 0 yday 0", "1900-01-00 00:00:00 wday 0 yday 0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ostrel::Test::ChildRun childRun;
        childRun.mode = "calendar";
        childRun.environment = {{"TZ", row.timeZone}, {"OSTREL_UTILS_CHILD_TIME", std::to_string(row.time)}};
        const Ostrel::Test::ChildResult child = Ostrel::Test::runChild(childRun);
        ASSERT_EQ(child.exitCode, 0) << child.err;
        EXPECT_EQ(child.out, std::string(row.local) + "\n" + row.utc + "\n");
    }
}

TEST(LocaleCharacters, FromTheUsersLocale) {
    struct Row {
        const char* name;
        const char* locale;
        const char* expected;
    };
    const Row rows[] = {
        {"classic", "C", "point 46\nseparator 44\ngrouping\n"},
        {"not installed falls back to classic", "xx_XX.UTF-8", "point 46\nseparator 44\ngrouping\n"},
        // Groups of three: one unit of value 3, not the digit.
        {"German", "de_DE.UTF-8", "point 44\nseparator 46\ngrouping 3 3\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (std::strcmp(row.locale, "de_DE.UTF-8") == 0 && !Ostrel::Test::localeInstalled(row.locale)) {
            ADD_FAILURE() << Ostrel::Test::localeMissing(row.locale);
            continue;
        }
        Ostrel::Test::ChildRun childRun;
        childRun.mode = "locale";
        childRun.environment = {{"LC_ALL", row.locale}};
        const Ostrel::Test::ChildResult child = Ostrel::Test::runChild(childRun);
        ASSERT_EQ(child.exitCode, 0) << child.err;
        EXPECT_EQ(child.out, row.expected);
    }
}

namespace {

std::string fontScaleOfChild(const std::string& display, const std::string& home) {
    Ostrel::Test::ChildRun childRun;
    childRun.mode = "fontscale";
    childRun.environment = {{"DISPLAY", display}, {"HOME", home}};
    const Ostrel::Test::ChildResult child = Ostrel::Test::runChild(childRun);
    return child.exitCode == 0 ? child.out : "exit " + std::to_string(child.exitCode) + ": " + child.err;
}

} // namespace

TEST(FontScale, FromTheScreensLogicalResolution) {
    // HOME without resource files, so that only the server's resources count.
    Ostrel::Test::TempFolder home;
    EXPECT_EQ(fontScaleOfChild("", home.path()), "1\n"); // no display: an unscaled screen
    EXPECT_EQ(fontScaleOfChild(":31999", home.path()), "1\n"); // no server there

    Ostrel::Test::VirtualScreen screen;
    if (screen.display().empty())
        GTEST_SKIP() << "Xvfb could not be started";
    EXPECT_EQ(fontScaleOfChild(screen.display(), home.path()), "1\n");
    struct Row {
        const char* resources;
        const char* expected;
    };
    const Row rows[] = {
        {"Xft.dpi:\t144\n", "1.5\n"},
        {"Xft.antialias:\t1\nXft.dpi:\t192\n", "2\n"},
        {"Xft.dpi:\t96\n", "1\n"},
        {"Xft.dpi:\t120.4\n", "1.25\n"}, // rounded to whole pixels per inch, as Windows has them
        {"Xft.dpi:\tlarge\n", "1\n"},
        {"Xft.dpi:\t-144\n", "1\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.resources);
        ASSERT_TRUE(screen.setResources(row.resources));
        EXPECT_EQ(fontScaleOfChild(screen.display(), home.path()), row.expected);
    }
}

TEST(DebuggerAttached, WhileATracerIsAttached) {
    if (Utils::isDebuggerAttached())
        GTEST_SKIP() << "the tests run under a debugger";
    // A child attaches to this process as a debugger would, reports, and waits to be let go.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0); // where Yama allows only ancestors
    int attached[2];
    int release[2];
    ASSERT_EQ(::pipe(attached), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t parent = ::getpid();
    const pid_t tracer = ::fork();
    if (tracer == 0) {
        ::close(attached[0]);
        ::close(release[1]);
        const char result = ::ptrace(PTRACE_SEIZE, parent, nullptr, nullptr) == 0 ? '1' : '0';
        (void)!::write(attached[1], &result, 1);
        char ignored;
        (void)!::read(release[0], &ignored, 1);
        ::_exit(0); // a tracer that ends detaches
    }
    ASSERT_GT(tracer, 0);
    ::close(attached[1]);
    ::close(release[0]);
    char result = '0';
    ASSERT_EQ(::read(attached[0], &result, 1), 1);
    const bool whileAttached = Utils::isDebuggerAttached();
    ::close(release[1]);
    ::waitpid(tracer, nullptr, 0);
    ::close(attached[0]);
    ::prctl(PR_SET_PTRACER, 0, 0, 0, 0);
    if (result != '1')
        GTEST_SKIP() << "this machine does not allow attaching a tracer";
    EXPECT_TRUE(whileAttached);
    EXPECT_FALSE(Utils::isDebuggerAttached());
}

namespace {

void writeMachineHive(const Ostrel::Test::ScopedPrefix& prefix, const std::string& body) {
    std::filesystem::create_directories(prefix.path() + "/registry");
    std::ofstream(prefix.path() + "/registry/HKEY_LOCAL_MACHINE.reg", std::ios::binary)
        << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n" << body;
}

} // namespace

TEST(ConfigurationValues, ReadFromTheProductKey) {
    Ostrel::Test::ScopedPrefix prefix;
    writeMachineHive(prefix, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer]\r\n"
                             "\"Threads\"=dword:0000002a\r\n"
                             "\"Offset\"=dword:ffffffff\r\n"
                             "\"Farm\"=\"Render farm \\\"north\\\"\"\r\n"
                             "\"Big\"=hex(b):01,00,00,00,00,00,00,00\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer\\Sub]\r\n"
                             "\"Deeper\"=dword:00000001\r\n\r\n");
    struct IntRow {
        const char* name;
        const char16_t* value;
        std::optional<int> expected;
    };
    const IntRow intRows[] = {
        {"number", u"Threads", 42},
        {"name without regard to case", u"tHREADS", 42},
        {"negative", u"Offset", -1},
        {"text is not a number", u"Farm", std::nullopt},
        {"64-bit value is not an int", u"Big", std::nullopt},
        {"missing", u"Missing", std::nullopt},
        {"only in a sub-key", u"Deeper", std::nullopt},
    };
    for (const IntRow& row : intRows) {
        SCOPED_TRACE(row.name);
        const Optional<int> got = Utils::readConfigurationInt(String(row.value));
        ASSERT_EQ(bool(got), row.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *row.expected);
        }
    }
    const Optional<String> farm = Utils::readConfigurationString(String(u"Farm"));
    ASSERT_TRUE(farm);
    EXPECT_EQ(*farm, u"Render farm \"north\"");
    EXPECT_FALSE(Utils::readConfigurationString(String(u"Threads")));
    EXPECT_FALSE(Utils::readConfigurationString(String(u"Missing")));
}

TEST(ConfigurationValues, MissingProductKey) {
    Ostrel::Test::ScopedPrefix prefix;
    writeMachineHive(prefix, "");
    EXPECT_FALSE(Utils::readConfigurationInt(String(u"Threads")));
    EXPECT_FALSE(Utils::readConfigurationString(String(u"Farm")));
}
