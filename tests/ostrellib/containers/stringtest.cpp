/*
 * Checks a UTF-16 string class: its conversions to and from ASCII, UTF-8 and wide text, searching,
 * editing, capacity growth, streams, number texts and case mapping. Expected results come from
 * hand-written tables and from independent references: ICU for UTF-8, std::u16string for searches
 * and a small model of the growth rule for capacities. Helpers turn Strings, buffers and lists
 * into printable text, so one table can hold results of different kinds and a mismatch can be read
 * in the log. Zero units need care throughout, because constructors taking a pointer end at the
 * first one while counted forms keep it.
 */
#include "ostrellib/containers/string.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using Ostrel::String;

namespace {

// Passes the length explicitly, so zero units inside the text survive the copy.
std::u16string unitsOf(const String& s) { return std::u16string(s.cStr(), size_t(s.getLength())); }

// getLength leaves out the terminator that getSize counts, so the result holds the text bytes
// alone.
std::string bytesOf(const String::CharBuffer<char>& b) { return std::string(b.get(), size_t(b.getLength())); }

// A String holding exactly these units, zeros and lone surrogates included.
String fromUnits(const std::u16string& units) {
    String s;
    for (char16_t u : units) {
        // Goes through the counted constructor, one unit at a time, because a pointer would end
        // the text at its first zero unit.
        s += String(wchar_t(u), 1);
    }
    return s;
}

std::string hexUnits(const std::u16string& units) {
    std::string out;
    char part[8];
    for (char16_t u : units) {
        // The separator is empty for the first unit and a space afterwards. A space, four digits
        // and the terminator take 6 of the 8 chars.
        std::snprintf(part, sizeof part, "%s%04X", out.empty() ? "" : " ", unsigned(u));
        out += part;
    }
    return out;
}

std::string hexBytes(const std::string& bytes) {
    std::string out;
    char part[8];
    // The unsigned loop variable matters: a negative char would widen to a value such as FFFFFFE9
    // and be cut off by the small buffer.
    for (unsigned char b : bytes) {
        std::snprintf(part, sizeof part, "%s%02X", out.empty() ? "" : " ", unsigned(b));
        out += part;
    }
    return out;
}

// The reference converters: ICU with U+FFFD substitution, zero-terminated input.
std::u16string icuFromUtf8(const std::string& bytes) {
    // One unit per byte is enough: four bytes make at most a surrogate pair, and an ill-formed
    // byte makes at most one U+FFFD. The extra unit is for the terminator.
    std::u16string out(bytes.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The source length -1 makes ICU stop at the first zero byte, the same end that fromUtf8 sees
    // through a char pointer.
    u_strFromUTF8WithSub(out.data(), int32_t(out.size()), &length, bytes.c_str(), -1, 0xFFFD, nullptr, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    out.resize(size_t(length));
    return out;
}

std::string icuToUtf8(const std::u16string& units) {
    // Three bytes per unit is the worst case: a unit outside the surrogates needs up to 3, a pair
    // needs 4 for its two units, and a lone surrogate becomes U+FFFD, which takes 3.
    std::string out(units.size() * 3 + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Here -1 ends the input at the first zero unit, as toUtf8 does, so texts with embedded zeros
    // can be compared too.
    u_strToUTF8WithSub(out.data(), int32_t(out.size()), &length, units.c_str(), -1, 0xFFFD, nullptr, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    out.resize(size_t(length));
    return out;
}

// Describes a String for comparison in the edge-case table: its units, in hex where not printable.
std::string show(const String& s) {
    std::string out = "'";
    for (char16_t u : unitsOf(s)) {
        if (u >= 0x20 && u < 0x7F) {
            out += char(u);
        } else {
            char part[12];
            std::snprintf(part, sizeof part, "\\x%04X", unsigned(u));
            out += part;
        }
    }
    return out + "'";
}

std::string show(const Ostrel::Stack<String>& pieces) {
    std::string out = "[";
    for (const String& piece : pieces) {
        // A lone bracket has size 1, and even an empty piece adds its two quotes, so a size above
        // 1 means that a piece came before and a comma is due.
        out += (out.size() > 1 ? "," : "") + show(piece);
    }
    return out + "]";
}

// Also takes the bool results of comparisons, which promote to int: the expected text "10" reads
// as true, then false.
std::string show(int value) { return std::to_string(value); }

template <typename T>
std::string show(const String::CharBuffer<T>& b) {
    // Lists getSize elements, the terminator included, then checks that a zero stands at
    // getLength. An empty buffer has size 0 yet must still point to a readable zero, hence "size
    // 0: view ok".
    std::string out = "size " + std::to_string(b.getSize()) + ":";
    for (int i = 0; i < b.getSize(); ++i) {
        char part[12];
        // Without the unsigned type a byte such as C3 would be sign-extended and print as
        // FFFFFFC3.
        std::snprintf(part, sizeof part, " %02X", unsigned(std::make_unsigned_t<T>(b.get()[i])));
        out += part;
    }
    return out + (b.get() != nullptr && b.get()[b.getLength()] == 0 ? " view ok" : " BAD VIEW");
}

// The operation is stored as a function and not as a result, so it runs inside the loop, under the
// trace that carries its name.
struct EdgeCase {
    const char* name;
    std::function<std::string()> run;
    std::string expected;
};

} // namespace

// Each row reduces an operation to a string. 2147483647 is nPos, the answer of a search without a
// match. Search bounds limit where a match begins: "c" in "abc" with end 2 isn't found, because it
// begins at 2. Negative positions clamp to 0 without shortening the count, so erase(-2, 3) on
// "abcdef" removes three units and leaves "def".
TEST(String, EdgeCases) {
    // Capacities in the rows follow from the way the text is built. A literal of 10 units gets
    // exactly 11, with the zero. A copy reserves the 10 units first and then needs an 11th for the
    // zero, which grows the block to max(11, 10 + 5) = 15. The UTF-8 buffer for "abc" is sized at
    // 4 * 3 + 4 = 16 before converting. getSubstr(1, nPos) takes 5 units and reserves 6, so the
    // huge count is cut before it is used.
    const std::vector<EdgeCase> cases = {
        // Empty constructions hold no block and view as the empty text.
        {"wide constructor, empty text", [] { String s(L""); return show(s) + (s.getData() ? " block" : ""); }, "''"},
        {"fromAscii null", [] { String s = String::fromAscii(nullptr); return show(s) + (s.getData() ? " block" : ""); }, "''"},
        {"fromUtf8 empty", [] { String s = String::fromUtf8(""); return show(s) + (s.getData() ? " block" : ""); }, "''"},
        {"fromUtf16 null", [] { String s = String::fromUtf16(nullptr); return show(s) + (s.getData() ? " block" : ""); }, "''"},
        {"count 0 repeats", [] { return show(String(L'x', 0)) + show(String(L'x', -3)); }, "''''"},

        // ASCII conversions.
        {"fromAscii sign-extends", [] { return show(String::fromAscii("\xE9" "a\x80\x7F")); }, "'\\xFFE9a\\xFF80\\x007F'"},
        {"toAscii replaces units from 128", [] { return show(String(u"\u00E9").toAscii('?')); }, "size 2: 3F 00 view ok"},
        {"toAscii keeps 7-bit units", [] { return show(String(u"a\u007F\u0080\uFFFFb").toAscii('_')); }, "size 6: 61 7F 5F 5F 62 00 view ok"},
        {"toAscii empty", [] { return show(String().toAscii('?')); }, "size 0: view ok"},

        // UTF-8 out.
        {"toUtf8 a e-acute", [] { return show(String(u"a\u00E9").toUtf8()); }, "size 4: 61 C3 A9 00 view ok"},
        {"toUtf8 empty", [] { return show(String().toUtf8()); }, "size 0: view ok"},
        {"toUtf8 capacity is the worst case", [] { return show(String(u"abc").toUtf8().getCapacity()); }, "16"},
        {"toUtf16", [] { return show(String(u"ab").toUtf16()); }, "size 3: 61 62 00 view ok"},

        // Searches.
        {"find empty pattern keeps start", [] { return show(String(u"abc").find(String(), 7, String::nPos)); }, "7"},
        {"find match may not begin at end bound", [] { return show(String(u"abc").find(u"c", 0, 2)); }, "2147483647"},
        {"find within bound", [] { return show(String(u"abcabc").find(u"bc", 2, 5)); }, "4"},
        {"find from start", [] { return show(String(u"abcabc").find(u"abc", 1)); }, "3"},
        {"find pattern longer than text", [] { return show(String(u"ab").find(u"abc")); }, "2147483647"},
        {"find in empty text", [] { return show(String().find(u"a")); }, "2147483647"},
        {"find negative start clamps to 0", [] { return show(String(u"abcabc").find(u"abc", -3)); }, "0"},
        {"find empty pattern, negative start", [] { return show(String(u"abc").find(String(), -3)); }, "0"},
        {"find negative end", [] { return show(String(u"abc").find(u"a", 0, -5)); }, "2147483647"},
        {"find long text crossing blocks", [] { return show((String(L'a', 37) + String(u"ab")).find(u"ab")); }, "37"},
        {"findFirstOf", [] { return show(String(u"hello").findFirstOf(u"ol")); }, "2"},
        {"findFirstOf start past end", [] { return show(String(u"hello").findFirstOf(u"h", 5)); }, "2147483647"},
        {"findFirstOf set stops at zero unit", [] { return show(String(u"a\u0000b").findFirstOf(fromUnits(u"x\u0000b"))); }, "2147483647"},
        {"findFirstOf char", [] { return show(String(u"hello").findFirstOf(L'l', 3)); }, "3"},
        {"findFirstNotOf negative start", [] { return show(String(u"aab").findFirstNotOf(u"a", -5)); }, "2"},
        {"findFirstNotOf empty set", [] { return show(String(u"aab").findFirstNotOf(String(), -5)); }, "0"},
        {"findFirstNotOf char", [] { return show(String(u"aab").findFirstNotOf(L'a')); }, "2"},
        {"findLastOf char from nPos", [] { return show(String(u"banana").findLastOf(L'a', String::nPos)); }, "5"},
        {"findLastOf set", [] { return show(String(u"banana").findLastOf(u"nb", 3)); }, "2"},
        {"findLastOf start below 0", [] { return show(String(u"banana").findLastOf(L'b', -1)); }, "2147483647"},
        {"findLastNotOf empty set", [] { return show(String(u"banana").findLastNotOf(String(), String::nPos)); }, "5"},
        {"findLastNotOf empty set, empty text", [] { return show(String().findLastNotOf(String())); }, "2147483647"},
        {"findLastNotOf", [] { return show(String(u"abcc").findLastNotOf(u"c")); }, "1"},
        {"findLastNotOf char start below 0", [] { return show(String(u"abc").findLastNotOf(L'x', -2)); }, "2147483647"},

        // Editing.
        {"erase count cut to the end", [] { String s(u"abcdef"); s.erase(2, 100); return show(s); }, "'ab'"},
        {"erase past the end", [] { String s(u"abcdef"); s.erase(10, 1); return show(s); }, "'abcdef'"},
        {"erase middle", [] { String s(u"abcdef"); s.erase(1, 2); return show(s); }, "'adef'"},
        {"erase all", [] { String s(u"abc"); s.erase(0, 3); return show(s); }, "''"},
        {"erase negative position clamps", [] { String s(u"abcdef"); s.erase(-2, 3); return show(s); }, "'def'"},
        {"erase negative count", [] { String s(u"abcdef"); s.erase(2, -1); return show(s); }, "'abcdef'"},
        {"getSubstr cut to the end", [] { return show(String(u"abcdef").getSubstr(4, 10)); }, "'ef'"},
        {"getSubstr at the end", [] { return show(String(u"abcdef").getSubstr(6, 1)); }, "''"},
        {"getSubstr negative start clamps", [] { return show(String(u"abcdef").getSubstr(-2, 3)); }, "'abc'"},
        {"getSubstr negative count", [] { return show(String(u"abcdef").getSubstr(1, -3)); }, "''"},
        {"getSubstr nPos reserves what it takes",
         [] { String s = String(u"abcdef").getSubstr(1, String::nPos); return show(s) + " cap " + show(s.getCapacity()); },
         "'bcdef' cap 6"},
        {"replaceAll aaaa", [] { String s(u"aaaa"); int n = s.replaceAll(u"aa", u"b"); return show(s) + show(n); }, "'bb'2"},
        {"replaceAll aaa", [] { String s(u"aaa"); int n = s.replaceAll(u"aa", u"b"); return show(s) + show(n); }, "'ba'1"},
        {"replaceAll grows", [] { String s(u"a.b.c"); int n = s.replaceAll(u".", u"--"); return show(s) + show(n); }, "'a--b--c'2"},
        {"replaceAll with nothing", [] { String s(u"xaxx"); int n = s.replaceAll(u"x", String()); return show(s) + show(n); }, "'a'3"},
        {"replaceAll not found", [] { String s(u"abc"); int n = s.replaceAll(u"z", u"y"); return show(s) + show(n); }, "'abc'0"},
        {"replaceAll replacement not searched again", [] { String s(u"ab"); int n = s.replaceAll(u"a", u"aa"); return show(s) + show(n); }, "'aab'1"},
        {"replaceAll empty pattern", [] { String s(u"abc"); int n = s.replaceAll(String(), u"x"); return show(s) + show(n); }, "'abc'0"},
        {"replaceAll pattern is the text itself", [] { String s(u"ab"); int n = s.replaceAll(s, u"x"); return show(s) + show(n); }, "'x'1"},
        {"explode empty text keep", [] { return show(String().explode(u",", String::KEEP_EMPTY)); }, "['']"},
        {"explode empty text skip", [] { return show(String().explode(u",", String::SKIP_EMPTY)); }, "[]"},
        {"explode a,,b keep", [] { return show(String(u"a,,b").explode(u",", String::KEEP_EMPTY)); }, "['a','','b']"},
        {"explode a,,b skip", [] { return show(String(u"a,,b").explode(u",", String::SKIP_EMPTY)); }, "['a','b']"},
        {"explode a, keep", [] { return show(String(u"a,").explode(u",", String::KEEP_EMPTY)); }, "['a','']"},
        {"explode long separator", [] { return show(String(u"a::b:c").explode(u"::", String::KEEP_EMPTY)); }, "['a','b:c']"},
        {"explode empty separator", [] { return show(String(u"a,b").explode(String(), String::SKIP_EMPTY)); }, "['a,b']"},
        {"explode empty separator, empty text skip", [] { return show(String().explode(String(), String::SKIP_EMPTY)); }, "[]"},
        {"explode empty separator, empty text keep", [] { return show(String().explode(String(), String::KEEP_EMPTY)); }, "['']"},
        {"trim only blanks", [] { String s(u" \t\r\n"); s.trim(); return show(s); }, "''"},
        {"trim both ends", [] { String s(u"\v x \f"); s.trim(); return show(s); }, "'x'"},
        {"trim keeps inner blanks", [] { String s(u"\ta b\n"); s.trim(); return show(s); }, "'a b'"},
        {"trim leaves other control units", [] { String s(u"\u0001a\u00A0"); s.trim(); return show(s); }, "'\\x0001a\\x00A0'"},
        {"reverse swaps a surrogate pair", [] { String s(u"ab\U0001F600"); s.reverse(); return show(s); }, "'\\xDE00\\xD83Dba'"},
        {"toIdentifier", [] { String s(u"3ds Max-2019"); s.toIdentifier(); return show(s); }, "'3ds_Max_2019'"},
        {"toIdentifier keeps length", [] { String s(u"\u00E9_z"); s.toIdentifier(); return show(s); }, "'__z'"},
        {"toIdentifier empty", [] { String s; s.toIdentifier(); return show(s); }, "'BLANK'"},
        {"toFilename", [] { String s(u"a/b:c?.txt"); s.toFilename(); return show(s); }, "'abc.txt'"},
        {"toFilename all thirteen", [] { String s(u"\t\n\r/\\?%*:|\"<>x"); s.toFilename(); return show(s); }, "'x'"},
        {"toFilename removes everything", [] { String s(u"//"); s.toFilename(); return show(s); }, "''"},
        {"quoted", [] { return show(String(u"x y").quoted()); }, "'\"x y\"'"},
        {"quoted empty", [] { return show(String().quoted()); }, "'\"\"'"},

        // Ordering.
        {"ab before abc", [] { return show(String(u"ab") < String(u"abc")) + show(String(u"abc") < String(u"ab")); }, "10"},
        {"B before a", [] { return show(String(u"B") < String(u"a")) + show(String(u"a") < String(u"B")); }, "10"},
        {"units compare unsigned", [] { return show(String(u"a") < String(u"\uFFFF")) + show(String(u"\uFFFF") < String(u"a")); }, "10"},
        {"difference after eight units", [] { return show(String(u"aaaaaaaaab") < String(u"aaaaaaaaac")); }, "1"},
        {"equal is not less", [] { return show(String(u"abc") < String(u"abc")); }, "0"},

        // Capacity and nPos.
        {"copy of 10 units has capacity 15", [] { String a(u"0123456789"); String b(a); return show(a.getCapacity()) + "/" + show(b.getCapacity()); }, "11/15"},
        {"assignment of 10 units to an empty String", [] { String a(u"0123456789"); String b; b = a; return show(b.getCapacity()); }, "15"},
        {"nPos", [] { return show(String::nPos); }, "2147483647"},
    };
    for (const EdgeCase& row : cases) {
        // Names the row in a failure message, as all rows share the one check below.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.run(), row.expected);
    }
}

// Models the growth rule unit by unit: when n units are needed and capacity < n, the block becomes
// max(n, capacity + capacity / 2).
struct CapacityModel {
    // Counts text units without the zero, while capacity includes the place for it.
    int64_t length = 0;
    int64_t capacity = 0;
    void need(int64_t n) {
        if (capacity < n) {
            capacity = std::max(n, capacity + capacity / 2);
        }
    }
    // The units are requested one by one but the zero once, at the end, which matters for the
    // result. Three units on an empty model go through 1, 2 and 3, and the zero then gives max(4,
    // 3 + 1) = 4.
    void appendUnits(int64_t n) {
        for (int64_t i = 0; i < n; ++i) {
            need(length + 1);
            ++length;
        }
        // A text that is still empty needs no zero unit, so appending nothing to an empty String
        // must not allocate.
        if (length != 0) {
            need(length + 1); // the zero unit
        }
    }
};

TEST(String, GrowthRule) {
    {
        SCOPED_TRACE("appending one byte at a time");
        String s;
        CapacityModel model;
        std::u16string expected;
        for (int i = 0; i < 200; ++i) {
            s << char('a' + i % 26);
            expected += char16_t('a' + i % 26);
            model.appendUnits(1);
            // The zero is already counted after the first append: one unit gives 2, two give 3,
            // three give 4 and four give max(5, 4 + 2) = 6.
            ASSERT_EQ(s.getCapacity(), model.capacity) << "after " << i + 1 << " appends";
        }
        EXPECT_EQ(unitsOf(s), expected);
    }
    {
        SCOPED_TRACE("appending texts of mixed lengths");
        String s;
        CapacityModel model;
        std::u16string expected;
        // The first three appends, of 3, 1 and 7 units, give blocks of 4, 6 and 13: the last goes
        // from 6 to 9 at the seventh unit and from 9 to 13 at the tenth. Reserving the total in
        // one step would give other numbers.
        for (int n : {3, 1, 7, 2, 20, 5, 64, 1, 1, 150, 9}) {
            const String piece(L'q', n);
            s += piece;
            expected += std::u16string(size_t(n), u'q');
            model.appendUnits(n);
            ASSERT_EQ(s.getCapacity(), model.capacity) << "after appending " << n;
        }
        EXPECT_EQ(unitsOf(s), expected);
    }
    {
        SCOPED_TRACE("fresh Strings hold no slack");
        EXPECT_EQ(String(u"abcd").getCapacity(), 5);
        EXPECT_EQ(String(L"abcd").getCapacity(), 5);
        EXPECT_EQ(String("abcd").getCapacity(), 5);
        EXPECT_EQ(String(L'z', 9).getCapacity(), 10);
        // Three surrogate pairs are 6 units, plus the zero.
        EXPECT_EQ(String(L'\U0001F600', 3).getCapacity(), 7);
        EXPECT_EQ(String(u"abcdef").getSubstr(1, 3).getCapacity(), 4);
        // Six bytes decode to three units, so the block is sized by the decoded units and not by
        // the byte count.
        EXPECT_EQ(String::fromUtf8("a\xC3\xA9\xE2\x82\xAC").getCapacity(), 4);
    }
    {
        SCOPED_TRACE("copy assignment into a block that is large enough keeps it");
        String target(L'y', 40);
        const char16_t* targetBlock = target.getData();
        const String source(u"abc");
        target = source;
        // Comparing addresses shows that the block was reused; the capacity alone could also come
        // from a new block of equal size.
        EXPECT_EQ(target.getData(), targetBlock);
        EXPECT_EQ(target.getCapacity(), 41);
        EXPECT_EQ(unitsOf(target), u"abc");
    }
    {
        SCOPED_TRACE("copy assignment into a short block: the range needs 10 of 8, then the zero");
        String target(L'y', 7);
        ASSERT_EQ(target.getCapacity(), 8);
        const String source(u"0123456789");
        target = source;
        EXPECT_EQ(target.getCapacity(), 12); // max(10, 8 + 4), and 11 fits
        EXPECT_EQ(unitsOf(target), u"0123456789");
    }
}

TEST(String, AppendToItselfAppendsTheFormerText) {
    // Lengths on both sides of a reallocation.
    for (int n = 1; n <= 24; ++n) {
        SCOPED_TRACE(n);
        String s;
        std::u16string expected;
        for (int i = 0; i < n; ++i) {
            s << char('a' + i);
            expected += char16_t('a' + i);
        }
        s += s;
        EXPECT_EQ(unitsOf(s), expected + expected);
        // Unlike the append above, the sum is a separate String, complete before s gives up its
        // old text. The result has 4 * n units.
        s = s + s;
        EXPECT_EQ(unitsOf(s), expected + expected + expected + expected);
    }
}

TEST(String, SizesBeyondThe32BitCountsThrowBadAlloc) {
    // 2^31 units (and the zero) do not fit the counts; computed in 32 bits this would wrap to a tiny
    // block instead.
    EXPECT_THROW(String(L'x', INT_MAX), std::bad_alloc);
    // The repeat count fits easily, but each character takes a surrogate pair: 2^30 * 2 = 2^31
    // units, one more than INT_MAX. The check therefore has to come after counting units.
    EXPECT_THROW(String(L'\U0001F600', 1 << 30), std::bad_alloc);
}

TEST(String, MovesAndAssignments) {
    String a(u"first");
    String b(std::move(a));
    EXPECT_EQ(unitsOf(b), u"first");
    // A moved-from String gives up its block and is the same as one that was constructed empty.
    EXPECT_EQ(a.getLength(), 0);
    EXPECT_EQ(a.getData(), nullptr);

    // Move assignment exchanges the texts; the source frees the former one.
    String c(u"second");
    c = std::move(b);
    EXPECT_EQ(unitsOf(c), u"first");
    // Callers can't expect the source of a move assignment to be empty, unlike the source of a
    // move construction above.
    EXPECT_EQ(unitsOf(b), u"second");

    c = c;
    EXPECT_EQ(unitsOf(c), u"first");

    String d = "narrow";
    EXPECT_EQ(unitsOf(d), u"narrow");
    EXPECT_TRUE(d == String(u"narrow"));
    EXPECT_FALSE(d == String(u"narro"));
    // An empty String may hold no block at all, so equality must cope with null data on both
    // sides.
    EXPECT_TRUE(String() == String(u""));
}

TEST(String, WideEntryPointsConvertUtf32) {
    // Three wide characters become four units, since the middle one lies above U+FFFF and needs a
    // surrogate pair.
    const String astral(L"a\U0001F600b");
    EXPECT_EQ(unitsOf(astral), u"a\U0001F600b");
    EXPECT_EQ(astral.getLength(), 4);
    EXPECT_EQ(unitsOf(String(L'\U0001F600', 2)), u"\U0001F600\U0001F600");

    // 0x110000 is the first value past the last code point, so it can't be encoded and is replaced
    // by U+FFFD.
    const wchar_t outOfRange[] = {wchar_t(0x110000), L'x', 0};
    EXPECT_EQ(unitsOf(String(outOfRange)), u"\uFFFDx");

    const String::CharBuffer<wchar_t> wide = astral.toWide();
    EXPECT_EQ(std::wstring(wide.get()), L"a\U0001F600b");
    // Three wide characters and the terminator: the pair is joined again on the way out.
    EXPECT_EQ(wide.getSize(), 4);
    // A lone surrogate passes through unchanged, so the text comes back as it was.
    const String lone = fromUnits(u"x\xD800y");
    EXPECT_EQ(unitsOf(String(lone.toWide().get())), u"x\xD800y");
    // The empty String reports size 0, yet get() still yields a terminated empty text, so the
    // pointer can be passed on without a null check.
    EXPECT_EQ(String().toWide().getSize(), 0);
    EXPECT_EQ(std::wstring(String().toWide().get()), L"");

    std::wostringstream out;
    out << astral << String() << L"|";
    EXPECT_EQ(out.str(), L"a\U0001F600b|");

    std::wistringstream in(L"  w\U0001F600rd next");
    String word;
    in >> word;
    // Extraction skips the leading blanks and stops at the next one, as it does for the standard
    // strings.
    EXPECT_EQ(unitsOf(word), u"w\U0001F600rd");
}

TEST(String, NarrowStreams) {
    std::ostringstream out;
    // Narrow output is UTF-8, and an empty String adds nothing between its neighbours.
    out << String(u"a\u00E9\U0001F600") << String() << "|";
    EXPECT_EQ(out.str(), "a\xC3\xA9\xF0\x9F\x98\x80|");

    // Extraction widens bytes as fromAscii does.
    std::istringstream in(" caf\xC3\xA9 x");
    String word;
    in >> word;
    // The bytes C3 and A9 are sign-extended to the units FFC3 and FFA9 and not decoded as UTF-8.
    // Writing a String to a narrow stream and reading it back therefore restores ASCII text only.
    EXPECT_EQ(unitsOf(word), u"caf\xFFC3\xFFA9");
}

TEST(String, NumberTexts) {
    EXPECT_EQ(unitsOf(Ostrel::toString(42)), u"42");
    EXPECT_EQ(unitsOf(Ostrel::toString(-7)), u"-7");
    // The largest 64-bit unsigned value; going through a signed type would print -1.
    EXPECT_EQ(unitsOf(Ostrel::toString(18446744073709551615ull)), u"18446744073709551615");
    EXPECT_EQ(unitsOf(Ostrel::toString(3000000000ul)), u"3000000000");
    EXPECT_EQ(unitsOf(Ostrel::toString("text")), u"text");
    // Digits are lower case without zero padding, and the flag decides whether the 0x prefix is
    // written.
    EXPECT_EQ(unitsOf(Ostrel::toHexString(uint64_t(0x7FFDEADBEEF0), true)), u"0x7ffdeadbeef0");
    EXPECT_EQ(unitsOf(Ostrel::toHexString(uint32_t(0x9239), false)), u"9239");
    EXPECT_EQ(unitsOf(Ostrel::toHexString(uint32_t(0), true)), u"0x0");

    int value = 0;
    EXPECT_TRUE(Ostrel::fromString(String(u"-123"), value));
    EXPECT_EQ(value, -123);
    // Leading blanks are skipped and parsing stops at the first unit that isn't part of the
    // number, so trailing text is no error.
    EXPECT_TRUE(Ostrel::fromString(String(u" 17 apples"), value));
    EXPECT_EQ(value, 17);
    EXPECT_FALSE(Ostrel::fromString(String(u"apples"), value));
    EXPECT_FALSE(Ostrel::fromString(String(), value));
    // The number is well formed but too large for an int, which is reported as a failure and not
    // wrapped.
    EXPECT_FALSE(Ostrel::fromString(String(u"99999999999"), value));

    String s(u"n=");
    const char* bytes = "b";
    // Mixes a number, single chars, a literal, a char pointer, a wide string, a String and a
    // UTF-16 literal, because each type has to find an overload that appends text; a pointer could
    // otherwise end up as an address or a bool.
    s << 5 << ',' << "a" << bytes << std::wstring(L"\U0001F600") << String(u"!") << u"?";
    EXPECT_EQ(unitsOf(s), u"n=5,ab\U0001F600!?");
    String t;
    t << '\xE9' << '\0' << 'x';
    // A single char is sign-extended like the bytes of fromAscii, and a zero char is appended as a
    // unit. The expected text gives its length of 3, since a pointer alone would end at that zero.
    EXPECT_EQ(unitsOf(t), std::u16string(u"\xFFE9\0x", 3));
}

TEST(String, CharBufferCopiesAndMoves) {
    String::CharBuffer<char> a = String(u"abc").toUtf8();
    String::CharBuffer<char> copy(a);
    // Different addresses show that the copy owns its own block, so neither buffer depends on the
    // other's lifetime.
    EXPECT_NE(copy.get(), a.get());
    EXPECT_STREQ(copy.get(), "abc");
    EXPECT_EQ(copy.getSize(), 4);

    String::CharBuffer<char> moved(std::move(a));
    EXPECT_STREQ(moved.get(), "abc");
    EXPECT_EQ(a.getSize(), 0);
    // A moved-from buffer stays usable: it has size 0 and still reads as the empty text, and it
    // can be assigned again, as the next step does.
    EXPECT_STREQ(a.get(), "");

    a = copy;
    EXPECT_STREQ(a.get(), "abc");
    a = String::CharBuffer<char>();
    EXPECT_TRUE(a.isEmpty());
    EXPECT_STREQ(a.get(), "");

    String::CharBuffer<char> empty;
    String::CharBuffer<char> emptyCopy(empty);
    EXPECT_STREQ(emptyCopy.get(), "");
}

// UTF-8 conversion ------------------------------------------------------------------------------

struct Utf8Case {
    const char* name;
    // A std::string and not a pointer, so that a row can carry a zero byte in the middle.
    std::string bytes;
    std::u16string units; // what fromUtf8 must give: one U+FFFD per maximal ill-formed subpart
};

TEST(String, FromUtf8MatchesIcu) {
    // A sequence cut short counts as one subpart as far as its bytes were possible: E2 82 gives
    // one U+FFFD. In E0 80 80 the second byte is already not allowed after E0, so all three bytes
    // stand alone and give three. Some literals are split because a hex escape would otherwise
    // swallow a following letter such as b or e.
    const std::vector<Utf8Case> cases = {
        {"ASCII", "plain ascii text", u"plain ascii text"},
        {"mixed scripts",
         "Gr\xC3\xBC\xC3\x9F" "e \xD0\x9F\xD1\x80\xD0\xB8 \xE6\x97\xA5\xE6\x9C\xAC \xD7\xA9\xD7\x9C",
         u"Gr\u00FC\u00DFe \u041F\u0440\u0438 \u65E5\u672C \u05E9\u05DC"},
        {"astral", "\xF0\x9F\x98\x80x\xF4\x8F\xBF\xBF", u"\U0001F600x\U0010FFFF"},
        {"boundaries", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80",
         u"\u007F\u0080\u07FF\u0800\uFFFF\U00010000"},
        {"stops at the zero byte", std::string("ab\0cd", 5), u"ab"},
        {"overlong C0 80", "\xC0\x80", u"\uFFFD\uFFFD"},
        {"overlong C1 BF", "a\xC1\xBF" "b", u"a\uFFFD\uFFFDb"},
        {"lone continuation", "a\x80" "b", u"a\uFFFDb"},
        {"cut-short E2 82 at end", "\xE2\x82", u"\uFFFD"},
        {"cut-short E2 82 before ASCII", "\xE2\x82" "a", u"\uFFFDa"},
        {"cut-short F0 9F 98 at end", "\xF0\x9F\x98", u"\uFFFD"},
        {"encoded surrogate ED A0 80", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong E0 80 80", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong F0 80 80 80", "\xF0\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF F4 90 80 80", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"F5", "\xF5", u"\uFFFD"},
        {"F8 88 80 80 80", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"FE and FF", "\xFE\xFF", u"\uFFFD\uFFFD"},
        {"lead then lead", "\xC3\xC3\xA9", u"\uFFFD\u00E9"},
        {"three-byte cut by another lead", "\xE2\x82\xE2\x82\xAC", u"\uFFFD\u20AC"},
    };
    for (const Utf8Case& row : cases) {
        SCOPED_TRACE(row.name);
        const String s = String::fromUtf8(row.bytes.c_str());
        EXPECT_EQ(hexUnits(unitsOf(s)), hexUnits(row.units));
        // Checking ICU as well as the table separates a wrong table entry from a wrong conversion.
        EXPECT_EQ(hexUnits(unitsOf(s)), hexUnits(icuFromUtf8(row.bytes)));
        // A malformed subpart before a long ASCII run must not disturb the block-wise copy.
        const std::string padded = row.bytes.substr(0, row.bytes.find('\0')) + std::string(40, 'z');
        // The row is cut at its zero byte before the padding is added; otherwise the run of z
        // would lie behind the end of the text and never be read.
        EXPECT_EQ(hexUnits(unitsOf(String::fromUtf8(padded.c_str()))), hexUnits(icuFromUtf8(padded)));
    }
}

struct Utf16Case {
    const char* name;
    std::u16string units;
    std::string bytes; // what toUtf8 must give, terminator not included
};

TEST(String, ToUtf8MatchesIcu) {
    // A surrogate is replaced on its own and must not consume its neighbour: in D83D D83D DE00 the
    // first becomes U+FFFD and the other two still form a pair.
    const std::vector<Utf16Case> cases = {
        {"mixed", u"a\u00E9\u20AC\U0001F600", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"lone high surrogate", u"a\xD800" "b", "a\xEF\xBF\xBD" "b"},
        {"lone low surrogate", u"\xDC00", "\xEF\xBF\xBD"},
        {"high surrogate at the end", u"ab\xDBFF", "ab\xEF\xBF\xBD"},
        {"swapped pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"two highs then a low", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"stops at a zero unit", std::u16string(u"ab\0cd", 5), "ab"},
        {"zero unit first", std::u16string(u"\0cd", 3), ""},
        {"U+FFFF and U+0800", u"\uFFFF\u0800\u07FF\u0080", "\xEF\xBF\xBF\xE0\xA0\x80\xDF\xBF\xC2\x80"},
    };
    for (const Utf16Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Built unit by unit, so that the zeros really are inside the String and toUtf8 itself has
        // to stop at them.
        const String s = fromUnits(row.units);
        const String::CharBuffer<char> utf8 = s.toUtf8();
        EXPECT_EQ(hexBytes(bytesOf(utf8)), hexBytes(row.bytes));
        EXPECT_EQ(hexBytes(bytesOf(utf8)), hexBytes(icuToUtf8(row.units)));
        EXPECT_EQ(utf8.getSize(), int(row.bytes.size()) + 1);
        // The capacity depends on the full length, even if conversion stops early: the five units
        // of "ab", zero, "cd" give 4 * 5 + 4 = 24, although just 3 bytes are used.
        EXPECT_EQ(utf8.getCapacity(), 4 * s.getLength() + 4);
    }
}

// Random byte strings built from UTF-8 fragments, valid and broken, with ASCII runs long enough to
// take the block-wise paths, compared with ICU; and random unit strings with surrogates, both ways.
TEST(String, RandomTextAgreesWithIcu) {
    // A fixed seed gives the same sequence on each run, so a failure can be reproduced.
    std::mt19937 random(20240611);
    // The incomplete fragments can join up by chance: E0 A0 followed by 80 is a valid U+0800, but
    // followed by "a" it is one broken subpart.
    const std::vector<std::string> fragments = {
        "a", "0123456789abcdefghij", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE6\x97\xA5",
        "\x80", "\xBF", "\xC0", "\xC1", "\xC2", "\xDF", "\xE0", "\xE0\xA0", "\xED", "\xED\x9F", "\xED\xA0",
        "\xEF", "\xF0", "\xF0\x90", "\xF0\x90\x80", "\xF4", "\xF4\x8F", "\xF4\x90", "\xF5", "\xF8", "\xFE", "\xFF",
    };
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        // Gives 0 to 11 pieces, so the empty text is drawn as well.
        const int pieces = int(random() % 12);
        for (int i = 0; i < pieces; ++i) {
            bytes += fragments[random() % fragments.size()];
        }
        SCOPED_TRACE(hexBytes(bytes));
        const String s = String::fromUtf8(bytes.c_str());
        const std::u16string expected = icuFromUtf8(bytes);
        ASSERT_EQ(hexUnits(unitsOf(s)), hexUnits(expected));
        // Whatever came in, what goes out is valid UTF-8 that reads back to the same units.
        const std::string out = bytesOf(s.toUtf8());
        ASSERT_EQ(hexBytes(out), hexBytes(icuToUtf8(expected)));
        // This holds for broken input too, because each ill-formed part has already become U+FFFD,
        // and that encodes and decodes like any other character.
        ASSERT_EQ(hexUnits(unitsOf(String::fromUtf8(out.c_str()))), hexUnits(expected));
    }
    // Values on both sides of the points where the UTF-8 length changes, 7F/80 and 7FF/800, and
    // the first and last unit of each surrogate range.
    const std::vector<char16_t> unitPool = {u'a', u'z', 0x7F, 0x80, 0x7FF, 0x800, 0xE9, 0x20AC, 0xD800, 0xDBFF,
                                            0xDC00, 0xDFFF, 0xD83D, 0xDE00, 0xFFFD, 0xFFFF};
    for (int round = 0; round < 3000; ++round) {
        std::u16string units;
        const int count = int(random() % 40);
        for (int i = 0; i < count; ++i) {
            if (random() % 3 == 0) {
                // Runs of up to 19 equal units, so that some exceed 16 and a whole block can be
                // plain ASCII between the odd units.
                units += std::u16string(size_t(random() % 20), u'k');
            } else {
                units += unitPool[random() % unitPool.size()];
            }
        }
        SCOPED_TRACE(hexUnits(units));
        const std::string bytes = bytesOf(fromUnits(units).toUtf8());
        ASSERT_EQ(hexBytes(bytes), hexBytes(icuToUtf8(units)));
        // Compared with ICU's reading of the bytes and not with units, because lone surrogates
        // have turned into U+FFFD and don't come back.
        ASSERT_EQ(hexUnits(unitsOf(String::fromUtf8(bytes.c_str()))), hexUnits(icuFromUtf8(bytes)));
    }
}

TEST(String, ValidTextRoundTrips) {
    // Every scalar value class, at every alignment against the 16-unit blocks.
    const std::u16string samples[] = {u"x", u"\u00E9", u"\u0800", u"\uD7FF", u"\uE000", u"\uFFFF", u"\U00010000",
                                      u"\U0001F600", u"\U0010FFFF"};
    for (const std::u16string& sample : samples) {
        // Twenty prefixes shift the sample through every position of a 16-unit block and a little
        // into the next. The 17 units behind it leave at least one full block to process after the
        // sample.
        for (int prefix = 0; prefix < 20; ++prefix) {
            const std::u16string units = std::u16string(size_t(prefix), u'a') + sample + std::u16string(17, u'b');
            SCOPED_TRACE(hexUnits(units));
            const String s(units.c_str());
            const std::string utf8 = bytesOf(s.toUtf8());
            ASSERT_EQ(hexBytes(utf8), hexBytes(icuToUtf8(units)));
            // The samples contain no lone surrogates or zero units, so the very same units must
            // return.
            ASSERT_EQ(unitsOf(String::fromUtf8(utf8.c_str())), units);
        }
    }
}

// The codec's word and vector paths take the text in blocks and fall back near its end: one odd
// character (another script, a broken sequence, a lone surrogate, a zero unit) at every position of
// texts of 0 to 70 filler characters, for each kind of filler, compared with ICU both ways.
TEST(String, ConversionsAgreeWithIcuAcrossBlockBoundaries) {
    // One filler for each UTF-8 length, from one byte to four.
    const std::vector<std::string> fillers = {"a", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80"};
    const std::vector<std::string> oddBytes = {"x", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80",
                                               "\xC1\xBF", "\xE2\x82", "\xF0\x9F\x98", "\xED\xA0\x80", "\xF4\x90"};
    for (const std::string& filler : fillers) {
        for (const std::string& odd : oddBytes) {
            for (int length = 0; length <= 70; ++length) {
                // With at equal to length no position matches, so that round tests the filler
                // alone; length 0 tests the empty text. A pair of filler and odd string gives 71 *
                // 72 / 2 = 2556 texts.
                for (int at = 0; at <= length; ++at) {
                    std::string bytes;
                    for (int i = 0; i < length; ++i) {
                        bytes += i == at ? odd : filler;
                    }
                    // Formatted only on a mismatch: the table is large.
                    const std::u16string units = unitsOf(String::fromUtf8(bytes.c_str()));
                    const std::u16string expected = icuFromUtf8(bytes);
                    ASSERT_TRUE(units == expected) << hexBytes(bytes) << ": " << hexUnits(units) << " against "
                                                   << hexUnits(expected);
                    // Neither list contains a zero byte, so building from the pointer loses
                    // nothing of the units.
                    const std::string back = bytesOf(String(units.c_str()).toUtf8());
                    ASSERT_TRUE(back == icuToUtf8(units)) << hexUnits(units) << ": " << hexBytes(back);
                }
            }
        }
    }
    const std::vector<std::u16string> unitFillers = {u"a", u"\u00E9", u"\u65E5", u"\U0001F600"};
    // The zero unit is given by count, because a literal holding just a zero would convert to an
    // empty string. Two high surrogates in a row can still pair up, if a low one follows.
    const std::vector<std::u16string> oddUnits = {u"\x7F", u"\x80", u"\u07FF", u"\u0800", u"\xD800", u"\xDFFF",
                                                  u"\xDBFF\xDBFF", std::u16string(1, u'\0')};
    for (const std::u16string& filler : unitFillers) {
        for (const std::u16string& odd : oddUnits) {
            for (int length = 0; length <= 70; ++length) {
                for (int at = 0; at <= length; ++at) {
                    std::u16string units;
                    for (int i = 0; i < length; ++i) {
                        units += i == at ? odd : filler;
                    }
                    // fromUnits keeps the zero unit in the text. Everything after it must be
                    // missing from the output, as in ICU's result.
                    const String::CharBuffer<char> utf8 = fromUnits(units).toUtf8();
                    const std::string expected = icuToUtf8(units);
                    ASSERT_TRUE(bytesOf(utf8) == expected) << hexUnits(units) << ": " << hexBytes(bytesOf(utf8))
                                                           << " against " << hexBytes(expected);
                    // Fails if a zero byte stands before the reported end, or if the terminator is
                    // not exactly there.
                    ASSERT_EQ(std::strlen(utf8.get()), size_t(utf8.getLength()));
                }
            }
        }
    }
}

// The block-wise first-unit scan against std::u16string::find over random texts of few letters, so
// that partial matches are everywhere; starts and bounds (on where a match begins) anywhere,
// negative ones included.
TEST(String, FindAgreesWithAPlainSearch) {
    std::mt19937 random(7);
    for (int round = 0; round < 4000; ++round) {
        std::u16string text(size_t(random() % 60), u'a');
        for (char16_t& u : text) {
            u = char16_t(u'a' + random() % 3);
        }
        // The pattern has 1 to 4 units and is never empty: an empty one returns its start position
        // even beyond the text, where the standard search reports no match.
        std::u16string pattern(size_t(1 + random() % 4), u'a');
        for (char16_t& u : pattern) {
            u = char16_t(u'a' + random() % 3);
        }
        // Starts run from -5 to 64 while texts have at most 59 units, so some lie before the text
        // and some behind it.
        const int start = int(random() % 70) - 5;
        const int end = random() % 4 == 0 ? String::nPos : int(random() % 70) - 5;
        SCOPED_TRACE(testing::PrintToString(text) + " " + testing::PrintToString(pattern) + " " +
                     std::to_string(start) + ".." + std::to_string(end));
        // The clamp comes before the cast, since a negative start would turn into a huge unsigned
        // value and find nothing.
        size_t expected = text.find(pattern, size_t(std::max(start, 0)));
        // Compared as signed 64-bit values, so that a negative bound stays below each position and
        // rules out every match. Dropping the first match is enough, because later ones begin even
        // further on.
        if (expected != std::u16string::npos && int64_t(expected) >= int64_t(end)) {
            expected = std::u16string::npos; // the match must begin before the bound
        }
        const int found = String(text.c_str()).find(String(pattern.c_str()), start, end);
        ASSERT_EQ(found, expected == std::u16string::npos ? String::nPos : int(expected));
    }
}

TEST(String, DebugLineText) {
    std::wostringstream stream;
    Ostrel::Detail::writeDebugValues(stream, String(u"Io::FileInputStream::seekg failed:"), 12, ", mFileSize: ",
                                     uint64_t(7), u"\U0001F600");
    // One space goes between values, whatever they contain. The double space before 7 is the blank
    // ending the literal plus the separator.
    EXPECT_EQ(stream.str(), L"Io::FileInputStream::seekg failed: 12 , mFileSize:  7 \U0001F600");
    // Emitted through the debug output, which is silent outside the development environment.
    Ostrel::debugPrint(String(u"a"), 1);
}

// Case mapping goes through the C runtime per unit, so it follows the current C locale: ASCII only
// in "C", more in C.UTF-8; surrogates stay as they are.
TEST(String, CaseMappingFollowsTheCLocale) {
    // Copied into a string at once, because later setlocale calls may overwrite the text behind
    // the returned pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    String lower(u"AbZ\u00C9\U0001F600");
    lower.toLowerCase();
    String upper(u"aBz\u00E9");
    upper.toUpperCase();
    // The outcome is kept and checked later: an ASSERT here would leave the function before the
    // saved locale is restored.
    const bool haveUtf8 = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
    String lowerUtf8(u"AbZ\u00C9\U0001F600");
    lowerUtf8.toLowerCase();
    // Restored ahead of the checks, as the locale belongs to the whole process and would otherwise
    // leak into other tests if one of them failed.
    std::setlocale(LC_ALL, saved.c_str());

    // In the "C" locale the accented capital has no lower-case mapping and stays, while in C.UTF-8
    // the same unit becomes U+00E9. The surrogate pair is unchanged in both.
    EXPECT_EQ(hexUnits(unitsOf(lower)), hexUnits(u"abz\u00C9\U0001F600"));
    EXPECT_EQ(hexUnits(unitsOf(upper)), hexUnits(u"ABZ\u00E9"));
    ASSERT_TRUE(haveUtf8) << "the C.UTF-8 locale is needed";
    EXPECT_EQ(hexUnits(unitsOf(lowerUtf8)), hexUnits(u"abz\u00E9\U0001F600"));
}
