/*
 * Checks the text-only rules that translate between Windows paths and host paths below a prefix
 * folder. One table drives the way in, from drive, share, long-prefix and native spellings to a
 * host path with its form, its root flag and the offset where case stops mattering. Another drives
 * the way back to drive form. The remaining tests cover the rules for single names: which can be
 * spelled, which of several case variants is picked, and what a wildcard matches. The folders
 * named here are not created, as the results follow from the text.
 */
#include "ostrellib/platform/host/drivepath.h"

#include <gtest/gtest.h>

namespace {

using namespace Ostrel::Host::DrivePath;
// Expected offset for a host path with no part in which case is ignored.
constexpr size_t none = std::string::npos;

TEST(DrivePath, WindowsPathsMapIntoThePrefix) {
    struct Row {
        const char* name;
        const char* path;
        Form form;
        const char* host;
        // Offset in the host path from which names ignore case. It is the length of the fixed
        // part: 10 for "/P/drive_c" and 6 for "/P/unc", so the prefix itself is matched exactly.
        size_t caseFrom;
        bool root;
    };
    // prefix "/P", working folder "/w/d"
    const Row rows[] = {
        {"drive", "C:/x", Form::Drive, "/P/drive_c/x", 10, false},
        {"backslashes, lower-case letter", "c:\\Dir\\f.txt", Form::Drive, "/P/drive_c/Dir/f.txt", 10, false},
        {"drive letter lowered", "D:/a", Form::Drive, "/P/drive_d/a", 10, false},
        {"bare drive", "C:", Form::Drive, "/P/drive_c", 10, true},
        {"drive root", "C:/", Form::Drive, "/P/drive_c", 10, true},
        {"drive-relative taken as rooted", "C:x", Form::Drive, "/P/drive_c/x", 10, false},
        {"dots resolved on the text", "D:/a/./b/../c", Form::Drive, "/P/drive_d/a/c", 10, false},
        {"never climbs out of the drive", "C:/../../etc/passwd", Form::Drive, "/P/drive_c/etc/passwd", 10, false},
        {"repeated separators", "C://a///b/", Form::Drive, "/P/drive_c/a/b", 10, false},
        {"trailing dots and blanks dropped", "C:/a. /b..", Form::Drive, "/P/drive_c/a/b", 10, false},
        {"unique-name dot", "C:/readme (1).", Form::Drive, "/P/drive_c/readme (1)", 10, false},
        {"only dots disappears", "C:/a/.../b", Form::Drive, "/P/drive_c/a/b", 10, false},
        {"leading blank kept", "C:/ a", Form::Drive, "/P/drive_c/ a", 10, false},
        {"share", "//srv/shr/d", Form::Unc, "/P/unc/srv/shr/d", 6, false},
        {"share root", "\\\\srv\\shr", Form::Unc, "/P/unc/srv/shr", 6, true},
        {"share clamps dot-dot", "//srv/shr/a/../..", Form::Unc, "/P/unc/srv/shr", 6, true},
        {"server only", "//srv", Form::UncServer, "/P/unc/srv", 6, true},
        {"server with slash", "//srv/", Form::UncServer, "/P/unc/srv", 6, true},
        {"network root", "//", Form::UncServer, "/P/unc", 6, true},
        {"long prefix drive keeps names", "//?/C:/x. ", Form::Drive, "/P/drive_c/x. ", 10, false},
        {"long prefix share", "//?/UNC/srv/shr/x", Form::Unc, "/P/unc/srv/shr/x", 6, false},
        {"long prefix share lower-case", "\\\\?\\unc\\srv\\shr", Form::Unc, "/P/unc/srv/shr", 6, true},
        {"native", "/tmp/a/../b", Form::Native, "/tmp/b", none, false},
        {"native root", "/", Form::Native, "/", none, true},
        {"native names follow the rules too", "/tmp/x.", Form::Native, "/tmp/x", none, false},
        {"relative", "rel/x", Form::Native, "/w/d/rel/x", none, false},
        {"relative climbs the working folder", "../x", Form::Native, "/w/x", none, false},
        {"relative stops at the root", "../../../x", Form::Native, "/x", none, false},
        {"native spelling inside a drive", "/P/drive_c/Windows", Form::Native, "/P/drive_c/Windows", 10, false},
        {"native spelling of a share", "/P/unc/s/h", Form::Native, "/P/unc/s/h", 6, false},
        {"not a drive folder", "/P/drive_cc/x", Form::Native, "/P/drive_cc/x", none, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Dots are resolved before the result is joined to its root. "D:/a/./b/../c" drops ".",
        // then ".." removes "b", leaving a/c below /P/drive_d. A ".." with nothing left to remove
        // is dropped, which keeps "C:/../../etc/passwd" inside drive_c.
        const Mapped mapped = toHost(row.path, "/P", "/w/d");
        EXPECT_EQ(mapped.form, row.form);
        EXPECT_EQ(mapped.hostPath, row.host);
        EXPECT_EQ(mapped.caseInsensitiveFrom, row.caseFrom);
        EXPECT_EQ(mapped.isRoot, row.root);
    }
}

TEST(DrivePath, NamesWindowsRefusesAreInvalid) {
    // After "//?/" names are taken literally, so "." and ".." are refused there instead of being
    // resolved. Bytes that are not well-formed UTF-8 are refused in any spelling tried here.
    const char* invalid[] = {
        "C:/a*b",        "C:/a?b",           "C:/a:b",   "C:/a<b",        "C:/a|b",     "C:/a\"b",
        "C:/a\x01",      "//?/C:/a/../b",    "//?/C:/.", "//?/Volume{1}", "//?/",       "//srv/..",
        "//./shr/x",     "C:/\xff\xfe",      "C:/\xc0\xaf", // overlong "/" must not become a separator
        "C:/\xed\xa0\x80", // an encoded surrogate half
    };
    for (const char* path : invalid) {
        SCOPED_TRACE(path);
        EXPECT_EQ(toHost(path, "/P", "/w").form, Form::Invalid);
    }
    // The explicit length of 6 carries the zero byte into the call; as a plain C string the path
    // would end at "C:/a" and be valid.
    EXPECT_EQ(toHost(std::string_view("C:/a\0b", 6), "/P", "/w").form, Form::Invalid);
    EXPECT_EQ(toHost("C:/\xc3\xa4", "/P", "/w").hostPath, "/P/drive_c/\xc3\xa4");
}

TEST(DrivePath, HostPathsGoBackToDriveForm) {
    const std::vector<std::string> prefixes{"/P", "/real/P"};
    struct Row {
        const char* host;
        const char* expected;
    };
    // The drive or unc folder must match as a whole component: "/P/drive_cx" starts with the text
    // "/P/drive_c" but comes back unchanged, as does any path here outside both prefixes. A bare
    // drive folder gains a slash, since "C:" alone would not name the root.
    const Row rows[] = {
        {"/P/drive_c", "C:/"},
        {"/P/drive_c/", "C:/"},
        {"/P/drive_c/Windows/System32", "C:/Windows/System32"},
        {"/real/P/drive_d/x", "D:/x"},
        {"/P/unc/srv/shr/d", "//srv/shr/d"},
        {"/P/unc/srv", "//srv"},
        {"/P/drive_cx", "/P/drive_cx"},
        {"/Px/drive_c/a", "/Px/drive_c/a"},
        {"/tmp/x", "/tmp/x"},
        {"/P", "/P"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(fromHost(row.host, prefixes), row.expected);
    }
}

TEST(DrivePath, NameRules) {
    EXPECT_EQ(stripTrailingDotsAndBlanks("a. . "), "a");
    // A name made only of dots is kept here, while "a. . " loses blank, dot, blank and dot in
    // turn.
    EXPECT_EQ(stripTrailingDotsAndBlanks(".."), "..");
    EXPECT_EQ(stripTrailingDotsAndBlanks(".cfg"), ".cfg");

    EXPECT_TRUE(isSpellableName("readme.txt"));
    EXPECT_TRUE(isSpellableName(".hidden"));
    EXPECT_TRUE(isSpellableName("\xc3\xa4"));
    // A host file may well have such a name, but no Windows path can reach it: "trail." would lose
    // its dot on the way in, and "a\\b" would be split in two.
    for (const char* name : {"a:b", "a\\b", "trail.", "trail ", "\xff", "a\nb", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(isSpellableName(name));
    }
}

TEST(DrivePath, CaseInsensitivePickPrefersExactThenSmallest) {
    const std::vector<std::string> names{"Windows", "WINDOWS", "windows2", "\xc3\x84rger"};
    EXPECT_EQ(pickName("Windows", names), 0);
    EXPECT_EQ(pickName("windows", names), 1); // "WINDOWS" < "Windows" in byte order
    EXPECT_EQ(pickName("\xc3\xa4RGER", names), 3);
    // The whole name has to match: "window" is a mere beginning of "Windows", so the result is -1
    // and not an index.
    EXPECT_EQ(pickName("window", names), -1);
}

TEST(DrivePath, Wildcards) {
    struct Row {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A star may have to give up its first match. For "*a*b" on "xaybzb" the second star must run
    // past the first "b" and take "ybz", so that the final "b" meets the end of the name. "*.*"
    // matches names without a dot too, as on Windows.
    const Row rows[] = {
        {"*", "a", true},           {"*", ".", true},          {"*.*", "noext", true},
        {"*.txt", "A.TXT", true},   {"*.txt", "a.txt.bak", false}, {"a?c", "abc", true},
        {"a?c", "ac", false},       {"*a*b", "xaybzb", true},  {"*a*b", "xaybzc", false},
        {"\xc3\x84*", "\xc3\xa4" "b", true}, {"a", "A", true},  {"", "a", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pattern) + " ~ " + row.name);
        EXPECT_EQ(matchesWildcard(row.pattern, row.name), row.match);
    }
    // many stars over a long name stay fast (no exponential back-tracking)
    EXPECT_FALSE(matchesWildcard("*a*a*a*a*a*a*a*a*b", std::string(5000, 'a')));
}

} // namespace
