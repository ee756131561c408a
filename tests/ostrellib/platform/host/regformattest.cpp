/*
 * Checks the text form of registry data in both directions: parse turns bytes into sections of
 * typed values and a list of errors with line numbers, and printHeader and printKey turn values
 * back into text. The writing tests feed their output to parse again, so a value has to survive
 * the round trip byte for byte. Damaged input must name the line at fault and still deliver the
 * values that could be read. The tests share no state, just small helpers that build the header,
 * the string data and one printed value.
 */
#include "ostrellib/platform/host/regformat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace Reg = Ostrel::Host::RegFormat;
using Bytes = std::vector<std::uint8_t>;

// Data of a string value as it is stored: low byte first, with a terminating zero unit. For "x"
// that is 'x', 0, 0, 0.
Bytes utf16(std::u16string_view text) { return Reg::stringData(text); }

// Used for traces of names that may hold lone surrogates, so a failed conversion is not treated as
// an error.
std::string toUtf8(std::u16string_view text) {
    std::string out;
    Reg::utf16ToUtf8(text, out);
    return out;
}

std::string header() { return std::string(Reg::Header) + "\r\n\r\n"; }

// Returns just the value's own text. The start skips the key line; the 4 characters cut from the
// end are the line end of the value and the blank line after it.
std::string printOne(const Reg::Value& value) {
    std::string out;
    Reg::printKey(out, u"HKEY_CURRENT_USER\\K", {value});
    // "[...]\r\n" <value line(s)> "\r\n\r\n"
    const std::size_t start = out.find("\r\n") + 2;
    return out.substr(start, out.size() - start - 4);
}

TEST(RegFormat, ReadsEveryValueFormWithExactBytes) {
    // The name "a=b" checks that an equals sign inside the quotes does not end the name, and the
    // last row mixes characters of two, three and four UTF-8 bytes.
    const std::string text = header() +
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test Key]\r\n"
                             "@=\"default\"\r\n"
                             "\"quote\"=\"say \\\"hi\\\" to C:\\\\dir\"\r\n"
                             "\"empty\"=\"\"\r\n"
                             "\"dw\"=dword:ffffffFF\r\n"
                             "\"short dw\"=dword:2a\r\n"
                             "\"qw\"=hex(b):01,02,03,04,05,06,07,08\r\n"
                             "\"exp\"=hex(2):25,00,41,00,25,00,00,00\r\n"
                             "\"multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
                             "\"bin\"=hex:\r\n"
                             "\"none\"=hex(0):ff\r\n"
                             "\"odd sz\"=hex(1):61,00,62\r\n"
                             "\"big type\"=hex(12345):0a\r\n"
                             "\"a=b\"=\"x\"\r\n"
                             "\"unicode \xC3\xA4\xF0\x9F\x98\x80\"=\"\xE2\x82\xAC\"\r\n";
    const Reg::ParseResult result = Reg::parse(text);
    ASSERT_THAT(result.errors, testing::IsEmpty());
    // The sections are indexed below, so a wrong count has to stop the test here.
    ASSERT_EQ(result.sections.size(), 1u);
    const Reg::Section& section = result.sections[0];
    EXPECT_EQ(section.path, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Test Key");
    EXPECT_EQ(section.line, 3u);
    // Same order as in the text. A dword is padded and stored low byte first: "2a" becomes 2a 00
    // 00 00. The "odd sz" row keeps its three bytes, with no zero added.
    const std::vector<Reg::Value> expected = {
        {u"", Reg::REG_SZ, utf16(u"default")},
        {u"quote", Reg::REG_SZ, utf16(u"say \"hi\" to C:\\dir")},
        {u"empty", Reg::REG_SZ, Bytes{0, 0}},
        {u"dw", Reg::REG_DWORD, Bytes{0xff, 0xff, 0xff, 0xff}},
        {u"short dw", Reg::REG_DWORD, Bytes{0x2a, 0, 0, 0}},
        {u"qw", Reg::REG_QWORD, Bytes{1, 2, 3, 4, 5, 6, 7, 8}},
        {u"exp", Reg::REG_EXPAND_SZ, utf16(u"%A%")},
        {u"multi", Reg::REG_MULTI_SZ, Bytes{'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
        {u"bin", Reg::REG_BINARY, Bytes{}},
        {u"none", Reg::REG_NONE, Bytes{0xff}},
        {u"odd sz", Reg::REG_SZ, Bytes{'a', 0, 'b'}},
        {u"big type", 0x12345, Bytes{0x0a}},
        {u"a=b", Reg::REG_SZ, utf16(u"x")},
        {u"unicode \u00E4\U0001F600", Reg::REG_SZ, utf16(u"\u20AC")},
    };
    EXPECT_EQ(section.values, expected);
}

TEST(RegFormat, ReadsAHandWrittenFile) {
    // LF and CR LF mixed, a byte-order mark, comments, blank lines with blanks, continuation lines,
    // deletions, a repeated section, no blank line before the end.
    const std::string text = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
                             "; written by hand\r\n"
                             "\n"
                             "[HKEY_CURRENT_USER\\A]\n"
                             "  ; indented comment\n"
                             "\"bin\"=hex:01,02,\\\r\n"
                             "  03,04, \\\n"
                             "\t05\r\n"
                             "   \t \n"
                             "\"gone\"=-\n"
                             "[-HKEY_CURRENT_USER\\Old]\n"
                             "[HKEY_CURRENT_USER\\A]\r\n"
                             "@=dword:00000001";
    const Reg::ParseResult result = Reg::parse(text);
    ASSERT_THAT(result.errors, testing::IsEmpty());
    // The repeated key is not merged with its first section. The deletion between the two keeps
    // its place, so a caller can apply the sections in file order.
    ASSERT_EQ(result.sections.size(), 3u);
    EXPECT_EQ(result.sections[0].path, u"HKEY_CURRENT_USER\\A");
    // The hex list runs over three lines; blanks before the backslash and at the start of the next
    // line are skipped.
    EXPECT_EQ(result.sections[0].values, (std::vector<Reg::Value>{{u"bin", Reg::REG_BINARY, Bytes{1, 2, 3, 4, 5}}}));
    // A minus sign in place of data puts the name in removedValues and leaves values alone.
    EXPECT_EQ(result.sections[0].removedValues, std::vector<std::u16string>{u"gone"});
    EXPECT_TRUE(result.sections[1].remove);
    EXPECT_EQ(result.sections[1].path, u"HKEY_CURRENT_USER\\Old");
    // This value stands on the last line, which has no line end, and must be read all the same.
    EXPECT_EQ(result.sections[2].values, (std::vector<Reg::Value>{{u"", Reg::REG_DWORD, Bytes{1, 0, 0, 0}}}));
}

TEST(RegFormat, ReadsUtf16WithByteOrderMark) {
    const std::u16string text = u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_USERS\\\u00C4]\r\n\"v\"=\"\u00FC\"\r\n";
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xff));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    const Reg::ParseResult result = Reg::parse(bytes);
    ASSERT_THAT(result.errors, testing::IsEmpty());
    ASSERT_EQ(result.sections.size(), 1u);
    EXPECT_EQ(result.sections[0].path, u"HKEY_USERS\\\u00C4");
    EXPECT_EQ(result.sections[0].values[0].data, utf16(u"\u00FC"));
}

TEST(RegFormat, DamagedFilesReportTheLineAndKeepTheRest) {
    // One damaged text, with the place of its first error and the names that must still come
    // through.
    struct Row {
        const char* name;
        std::string body;              // after the header lines (the first key is on line 3)
        std::size_t errorLine;         // line of the first error
        std::vector<std::u16string> valuesRead; // names of the values that were still read
    };
    const std::string key = "[HKEY_CURRENT_USER\\K]\n\"ok\"=dword:00000001\n";
    // A bad value line costs that value alone: in "bad hex byte" the later "w" is still read. A
    // bad key line also costs the values below it, because they would otherwise land in the key
    // before.
    const Row rows[] = {
        {"cut short in a continued line", key + "\"v\"=hex:01,02,\\\n", 5, {u"ok"}},
        {"cut short in a quoted text", key + "\"v\"=\"abc", 5, {u"ok"}},
        {"cut short in a name", key + "\"v", 5, {u"ok"}},
        {"bad hex byte", key + "\"v\"=hex:01,zz\n\"w\"=dword:2\n", 5, {u"ok", u"w"}},
        {"hex byte too long", key + "\"v\"=hex:123\n", 5, {u"ok"}},
        {"unknown type word", key + "\"v\"=qword:1\n", 5, {u"ok"}},
        {"dword too long", key + "\"v\"=dword:123456789\n", 5, {u"ok"}},
        {"dword not hex", key + "\"v\"=dword:12g\n", 5, {u"ok"}},
        {"bad hex type", key + "\"v\"=hex(z):00\n", 5, {u"ok"}},
        {"unknown escape", key + "\"v\"=\"C:\\Program Files\"\n", 5, {u"ok"}},
        {"text after the quote", key + "\"v\"=\"a\" b\n", 5, {u"ok"}},
        {"no equals sign", key + "\"v\" \"a\"\n", 5, {u"ok"}},
        {"invalid UTF-8", key + "\"v\"=\"\xC3\x28\"\n", 5, {u"ok"}},
        {"stray line", key + "garbage\n\"w\"=dword:2\n", 5, {u"ok", u"w"}},
        {"value before any key", "\"v\"=dword:1\n" + key, 3, {u"ok"}},
        {"bad key line drops its values", key + "[HKEY_CURRENT_USER\\\\X]\n\"w\"=dword:2\n", 5, {u"ok"}},
        {"key line not closed", key + "[HKEY_CURRENT_USER\\X\n\"w\"=dword:2\n", 5, {u"ok"}},
        {"empty key line", key + "[]\n\"w\"=dword:2\n", 5, {u"ok"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Reg::ParseResult result = Reg::parse("Windows Registry Editor Version 5.00\n\n" + row.body);
        // Guards the access to errors[0] below.
        ASSERT_FALSE(result.errors.empty());
        EXPECT_EQ(result.errors[0].line, row.errorLine);
        EXPECT_FALSE(result.errors[0].message.empty());
        // Names are collected over all sections, so a value filed under the wrong key would show
        // up here too.
        std::vector<std::u16string> names;
        for (const Reg::Section& section : result.sections)
            for (const Reg::Value& value : section.values)
                names.push_back(value.name);
        EXPECT_EQ(names, row.valuesRead);
    }
}

TEST(RegFormat, WrongHeaderReadsNothing) {
    for (const char* text : {"", "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n", "[HKEY_CURRENT_USER\\K]\n\"a\"=dword:1\n",
                             "\xFE\xFF\0W"}) {
        SCOPED_TRACE(text);
        const Reg::ParseResult result = Reg::parse(text);
        EXPECT_TRUE(result.sections.empty());
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0].line, 1u);
    }
}

// Text is written in quotes only if the quotes can give back the same bytes: even length, one
// terminating zero at the end and no other, no line break, no lone surrogate. Anything else
// becomes hex(1). In the same way a dword needs exactly 4 bytes, or it becomes hex(4).
TEST(RegFormat, WritesEachValueInTheFormThatKeepsItsBytes) {
    struct Row {
        const char* name;
        Reg::Value value;
        std::string line;
    };
    // The dword row shows the byte order: the stored bytes 2a 00 00 80 are written as 8000002a.
    // Type numbers in hex(...) are lower-case hex, so 0xABCDEF gives abcdef.
    const Row rows[] = {
        {"plain text", {u"n", Reg::REG_SZ, utf16(u"abc")}, "\"n\"=\"abc\""},
        {"escapes in name and text", {u"a\"b\\c", Reg::REG_SZ, utf16(u"\\\"")}, "\"a\\\"b\\\\c\"=\"\\\\\\\"\""},
        {"default value", {u"", Reg::REG_SZ, utf16(u"")}, "@=\"\""},
        {"non-ASCII text", {u"\u00E4", Reg::REG_SZ, utf16(u"\u20AC")}, "\"\xC3\xA4\"=\"\xE2\x82\xAC\""},
        {"odd length", {u"n", Reg::REG_SZ, Bytes{'a', 0, 'b'}}, "\"n\"=hex(1):61,00,62"},
        {"no terminating zero", {u"n", Reg::REG_SZ, Bytes{'a', 0, 'b', 0}}, "\"n\"=hex(1):61,00,62,00"},
        {"embedded zero", {u"n", Reg::REG_SZ, Bytes{'a', 0, 0, 0, 'b', 0, 0, 0}}, "\"n\"=hex(1):61,00,00,00,62,00,00,00"},
        {"two terminating zeros", {u"n", Reg::REG_SZ, Bytes{'a', 0, 0, 0, 0, 0}}, "\"n\"=hex(1):61,00,00,00,00,00"},
        {"line feed", {u"n", Reg::REG_SZ, utf16(u"a\nb")}, "\"n\"=hex(1):61,00,0a,00,62,00,00,00"},
        {"carriage return", {u"n", Reg::REG_SZ, utf16(u"\r")}, "\"n\"=hex(1):0d,00,00,00"},
        {"lone surrogate", {u"n", Reg::REG_SZ, utf16(u"\xD800")}, "\"n\"=hex(1):00,d8,00,00"},
        {"no data", {u"n", Reg::REG_SZ, Bytes{}}, "\"n\"=hex(1):"},
        {"expandable text", {u"n", Reg::REG_EXPAND_SZ, utf16(u"%X%")}, "\"n\"=hex(2):25,00,58,00,25,00,00,00"},
        {"dword", {u"n", Reg::REG_DWORD, Bytes{0x2a, 0, 0, 0x80}}, "\"n\"=dword:8000002a"},
        {"dword of 3 bytes", {u"n", Reg::REG_DWORD, Bytes{1, 2, 3}}, "\"n\"=hex(4):01,02,03"},
        {"dword of 8 bytes", {u"n", Reg::REG_DWORD, Bytes(8, 0)}, "\"n\"=hex(4):00,00,00,00,00,00,00,00"},
        {"qword", {u"n", Reg::REG_QWORD, Bytes{1, 0, 0, 0, 0, 0, 0, 0xff}}, "\"n\"=hex(b):01,00,00,00,00,00,00,ff"},
        {"binary", {u"n", Reg::REG_BINARY, Bytes{0xde, 0xad}}, "\"n\"=hex:de,ad"},
        {"empty binary", {u"n", Reg::REG_BINARY, Bytes{}}, "\"n\"=hex:"},
        {"other type", {u"n", 0xABCDEF, Bytes{7}}, "\"n\"=hex(abcdef):07"},
        {"none", {u"n", Reg::REG_NONE, Bytes{}}, "\"n\"=hex(0):"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string line = printOne(row.value);
        EXPECT_EQ(line, row.line);
        // and it reads back byte for byte
        const Reg::ParseResult back = Reg::parse(header() + "[HKEY_CURRENT_USER\\K]\r\n" + line + "\r\n");
        // The printed line goes below a fresh header and key, since parse takes no value without
        // them.
        ASSERT_THAT(back.errors, testing::IsEmpty());
        ASSERT_EQ(back.sections.size(), 1u);
        ASSERT_EQ(back.sections[0].values.size(), 1u);
        EXPECT_EQ(back.sections[0].values[0], row.value);
    }
}

TEST(RegFormat, LongHexDataIsContinuedAndReadsBack) {
    Bytes data;
    // The cast keeps the low byte of i * 7, so the data runs through changing values and wraps
    // past 255 many times.
    for (int i = 0; i < 1000; ++i)
        data.push_back(static_cast<std::uint8_t>(i * 7));
    const Reg::Value value{u"long", 0x7, data};
    std::string out;
    Reg::printHeader(out);
    // The short value after the long one shows that the continued list ends where it should.
    Reg::printKey(out, u"HKEY_LOCAL_MACHINE\\A\\B", {value, {u"after", Reg::REG_DWORD, Bytes{9, 0, 0, 0}}});
    std::size_t start = 0;
    int continued = 0;
    while (start < out.size()) {
        const std::size_t end = out.find("\r\n", start);
        // Must be fatal: with npos, end + 2 would wrap round to 1 and the loop would start over
        // without end.
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        const std::string line = out.substr(start, end - start);
        EXPECT_LE(line.size(), 80u) << line;
        // The blank lines in the output are empty, and back() on an empty string is undefined.
        if (!line.empty() && line.back() == '\\')
            ++continued;
        start = end + 2;
    }
    // 1000 bytes take about 3000 characters as hex digits and commas, which at 80 per line needs
    // at least 38 lines, so more than 10 must end in a backslash.
    EXPECT_GT(continued, 10);
    const Reg::ParseResult back = Reg::parse(out);
    ASSERT_THAT(back.errors, testing::IsEmpty());
    ASSERT_EQ(back.sections.size(), 1u);
    EXPECT_EQ(back.sections[0].values, (std::vector<Reg::Value>{value, {u"after", Reg::REG_DWORD, Bytes{9, 0, 0, 0}}}));
}

TEST(RegFormat, NamesThatCannotBeWritten) {
    // Quotes, brackets and slashes are fine in a name, and so is the empty name, which is written
    // as @.
    EXPECT_TRUE(Reg::isWritableName(u"any text \u00E4 \U0001F600 / [x] \"q\""));
    EXPECT_TRUE(Reg::isWritableName(u""));
    // The name with the zero needs its length of 3 spelled out; without it the string would end
    // after "a". The last two names hold half of a surrogate pair.
    for (std::u16string name : {std::u16string(u"a\nb"), std::u16string(u"a\rb"), std::u16string(u"a\0b", 3),
                                std::u16string(u"\xD800"), std::u16string(u"\xDC00x")}) {
        SCOPED_TRACE(toUtf8(name));
        EXPECT_FALSE(Reg::isWritableName(name));
    }
}

TEST(RegFormat, Utf8Conversion) {
    std::u16string out;
    // Covers sequences of one, two, three and four bytes; the last one becomes two UTF-16 units.
    EXPECT_TRUE(Reg::utf8ToUtf16("a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", out));
    EXPECT_EQ(out, u"a\u00E4\u20AC\U0001F600");
    // In order: a sequence cut short, a wrong second byte, an overlong zero, an encoded surrogate,
    // a code point above U+10FFFF, a byte that UTF-8 never uses, and a three-byte sequence missing
    // its end.
    for (const char* bad : {"\xC3", "\xC3\x28", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "\xE2\x82"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Reg::utf8ToUtf16(bad, out));
    }
    std::string text;
    EXPECT_FALSE(Reg::utf16ToUtf8(u"\xD800", text));
    EXPECT_TRUE(Reg::utf16ToUtf8(u"\U0001F600", text));
    EXPECT_EQ(text, "\xF0\x9F\x98\x80");
}

} // namespace
