// The printers of printers.h as gtest uses them: in a failed comparison and inside containers.

#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"
#include "ostrellib/io/xmlnode.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ostrel;

namespace {

TEST(Printers, ShowTextsAndPathsAsTheirUnits) {
    struct Row {
        const char* name;
        // Held by value because PrintToString returns a temporary; a pointer into it would dangle
        // by the time the loop compares.
        std::string printed;
        const char* expected;
    };
    // In "Grüße" the units FC and DF are at least 0x80, so the "As Text" line follows. The literal
    // is split before "e", which would otherwise be read as another hex digit of \xDF.
    const Row rows[] = {
        {"ASCII", testing::PrintToString(String(u"C:\\a \"b\"")), "u\"C:\\\\a \\\"b\\\"\""},
        {"empty", testing::PrintToString(String()), "u\"\""},
        {"beyond ASCII, with the text", testing::PrintToString(String(u"Gr\u00FC\u00DFe")),
         "u\"Gr\\xFC\\xDF\" u\"e\"\n    As Text: \"Gr\xC3\xBC\xC3\x9F" "e\""},
        {"a zero unit and a lone surrogate",
         testing::PrintToString(String::fromUtf16(u"a") + String(wchar_t(0), 1) + String(wchar_t(0xD800), 1)),
         "u\"a\\0\\xD800\"\n    As Text: \"a\""},
        {"path in its generic form", testing::PrintToString(Io::Path(String(u"C:\\Dir\\x"))), "u\"C:/Dir/x\""},
        {"a type built on String", testing::PrintToString(XmlString(u"k", u"v")), "u\"<root><k>v</k></root>\""},
        {"Strings in a container",
         testing::PrintToString(std::vector<String>{u"a", u"b"}), "{ u\"a\", u\"b\" }"},
    };
    for (const Row& row : rows) {
        // Every row fails at the same source line, so the trace tells which one it was.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.printed, row.expected);
    }
}

TEST(Printers, FailedComparisonsShowBothSides) {
    // Passes only when the inner comparison yields exactly one non-fatal failure whose message
    // contains the given text, here the left operand's.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(String(u"left"), u"right"), "u\"left\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(Io::Path(String(u"C:/a")), Io::Path(String(u"C:/b"))), "u\"C:/b\"");
}

} // namespace
