/*
 * Checks how text is decoded by TextInputStream and the free readers, and encoded by
 * TextOutputStream. The input tests wrap literal bytes in a source stream, build a reader with an
 * encoding and flags, and compare the UTF-16 units that come back or the exception thrown. The
 * output tests write a String and compare the bytes that reach a recorder or a file. Reading
 * consumes the stream, so the order of the reads within one block matters. Table rows carry a name
 * for SCOPED_TRACE, so a failure inside a loop tells which row it belongs to.
 */
#include "ostrellib/io/textstream.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/io/filestream.h"
#include "ostrellib/io/memorystream.h"
#include "tests/ostrellib/io/streampeers.h"
#include "tests/support/ostrelmatchers.h"
#include "tests/support/tempfolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Ostrel;
using namespace Ostrel::Io;
using namespace Ostrel::Test;
using Ostrel::Test::IsStopError;
using Ostrel::Test::ThrowsOstrelException;
using testing::StrEq;

// Copies by length and not up to a terminator, so a zero unit inside the String would show in a
// comparison and not cut it short.
std::u16string units(const String& text) { return std::u16string(text.cStr(), size_t(text.getLength())); }

// The AutoPtr hands the new stream over to the reader under test. The default SIZE_MAX puts no
// practical cap on a read; a small value makes the reader join many short reads.
AutoPtr<BinaryInputStream> plainSource(const Bytes& bytes, size_t maxPerRead = SIZE_MAX) {
    return AutoPtr<BinaryInputStream>(new PlainInputStream(bytes, maxPerRead));
}

// Splits each unit by value, so the result does not depend on the byte order of the host: U+4E2D
// gives 4E 2D big-endian and 2D 4E little-endian. A surrogate pair is two units, each split on its
// own, with the high surrogate still first. No byte-order mark is added.
Bytes utf16Bytes(const std::u16string& text, bool bigEndian) {
    Bytes out;
    for (char16_t unit : text) {
        const uint8_t low = uint8_t(unit & 0xFF), high = uint8_t(unit >> 8);
        out.push_back(bigEndian ? high : low);
        out.push_back(bigEndian ? low : high);
    }
    return out;
}

// The first argument is taken by value because it is extended in place; shared constants such as
// kUtf8Mark stay as they are.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The three marks are the same character, U+FEFF, in UTF-8, UTF-16 low byte first and UTF-16 high
// byte first.
const Bytes kUtf8Mark = {0xEF, 0xBB, 0xBF};
const Bytes kLittleMark = {0xFF, 0xFE};
const Bytes kBigMark = {0xFE, 0xFF};

// Every byte-order mark against every requested encoding.
TEST(TextInputStream, ByteOrderMarkAgainstRequestedEncoding) {
    // The messages name the encoding that the mark in the data stands for, not the one that was
    // requested.
    const char* const utf8Mismatch = "Encoding of binary data (UTF-8) does not match specified encoding.";
    const char* const littleMismatch = "Encoding of binary data (UTF-16 Little Endian) does not match specified encoding.";
    const char* const bigMismatch = "Encoding of binary data (UTF-16 Big Endian) does not match specified encoding.";
    const Bytes utf8Text = bytesOf("A\xC3\xA9");
    // These two bytes, 41 42, are valid in all three encodings but read differently: "AB" as
    // UTF-8, U+4241 little-endian, U+4142 big-endian. The text therefore shows which decoder ran.
    const Bytes noMark = bytesOf("AB");
    struct Row {
        const char* name;
        Bytes input;
        TextEncoding requested;
        // Rows with an error leave the loop before expected and text are compared, so both are
        // only fillers there.
        TextEncoding expected;
        std::u16string text;
        // Null means that construction and reading must succeed.
        const char* error = nullptr;
    };
    // Detection has to look at the first bytes and still lose none of them when they are no mark,
    // also when the input is shorter than a mark, hence the rows with one byte and with none. The
    // last row throws although detection was requested: FF FE already stands for little-endian,
    // and the EF BB BF behind it contradicts that.
    const Row rows[] = {
        {"UTF-8 mark, UTF-8", concat(kUtf8Mark, utf8Text), UTF8, UTF8, u"Aé"},
        {"UTF-8 mark, little-endian", concat(kUtf8Mark, utf8Text), UTF16_LITTLE_ENDIAN, UTF8, u"", utf8Mismatch},
        {"UTF-8 mark, big-endian", concat(kUtf8Mark, utf8Text), UTF16_BIG_ENDIAN, UTF8, u"", utf8Mismatch},
        {"UTF-8 mark, detect", concat(kUtf8Mark, utf8Text), DETECT_ENCODING, UTF8, u"Aé"},
        {"little mark, UTF-8", concat(kLittleMark, utf16Bytes(u"Aé", false)), UTF8, UTF8, u"", littleMismatch},
        {"little mark, little-endian", concat(kLittleMark, utf16Bytes(u"Aé", false)), UTF16_LITTLE_ENDIAN,
         UTF16_LITTLE_ENDIAN, u"Aé"},
        {"little mark, big-endian", concat(kLittleMark, utf16Bytes(u"Aé", false)), UTF16_BIG_ENDIAN, UTF8, u"",
         littleMismatch},
        {"little mark, detect", concat(kLittleMark, utf16Bytes(u"Aé", false)), DETECT_ENCODING, UTF16_LITTLE_ENDIAN,
         u"Aé"},
        {"big mark, UTF-8", concat(kBigMark, utf16Bytes(u"Aé", true)), UTF8, UTF8, u"", bigMismatch},
        {"big mark, little-endian", concat(kBigMark, utf16Bytes(u"Aé", true)), UTF16_LITTLE_ENDIAN, UTF8, u"",
         bigMismatch},
        {"big mark, big-endian", concat(kBigMark, utf16Bytes(u"Aé", true)), UTF16_BIG_ENDIAN, UTF16_BIG_ENDIAN, u"Aé"},
        {"big mark, detect", concat(kBigMark, utf16Bytes(u"Aé", true)), DETECT_ENCODING, UTF16_BIG_ENDIAN, u"Aé"},
        {"no mark, UTF-8", noMark, UTF8, UTF8, u"AB"},
        {"no mark, little-endian", noMark, UTF16_LITTLE_ENDIAN, UTF16_LITTLE_ENDIAN, u"\u4241"},
        {"no mark, big-endian", noMark, UTF16_BIG_ENDIAN, UTF16_BIG_ENDIAN, u"\u4142"},
        {"no mark, detect reads UTF-8 and loses nothing", noMark, DETECT_ENCODING, UTF8, u"AB"},
        {"one byte, detect", bytesOf("A"), DETECT_ENCODING, UTF8, u"A"},
        {"no bytes, detect", Bytes(), DETECT_ENCODING, UTF8, u""},
        {"FF FE 41 00, detect", {0xFF, 0xFE, 0x41, 0x00}, DETECT_ENCODING, UTF16_LITTLE_ENDIAN, u"A"},
        {"a UTF-8 mark after a UTF-16 mark", concat(kLittleMark, kUtf8Mark), DETECT_ENCODING, UTF8, u"", utf8Mismatch},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.error) {
            // Only the constructor runs inside the lambda, so the mark must be checked there and
            // not at the first read.
            EXPECT_THAT([&] { TextInputStream in(plainSource(row.input), row.requested); },
                        ThrowsOstrelException(StrEq(row.error)));
            continue;
        }
        TextInputStream in(plainSource(row.input), row.requested);
        // encoding() has to report the resolved encoding: a request to detect turns into UTF8 when
        // there is no mark.
        EXPECT_EQ(in.encoding(), row.expected);
        EXPECT_EQ(units(in.readAll()), row.text);
    }
}

struct LineRow {
    const char* name;
    Bytes input;
    TextEncoding encoding;
    bool lineEndsAsLf;
    std::vector<std::u16string> lines;
};

TEST(TextInputStream, ReadsLines) {
    // A final LF ends its line without opening another, so "x\n" is one line and "\n\n" is two. In
    // "a\r\r\nb" the first CR stands alone and ends "a", while the second pairs with the LF and
    // ends an empty line. In "a\0b\nc" the line is read up to the LF, but its text stops at the
    // zero, so "b" is dropped and the next line starts at "c".
    const LineRow rows[] = {
        {"line with its LF", bytesOf("x\n"), UTF8, false, {u"x"}},
        {"two empty lines", bytesOf("\n\n"), UTF8, false, {u"", u""}},
        {"last line without LF", bytesOf("a\nb"), UTF8, false, {u"a", u"b"}},
        {"nothing", Bytes(), UTF8, false, {}},
        {"CR LF and lone CR as LF", bytesOf("a\r\nb\rc"), UTF8, true, {u"a", u"b", u"c"}},
        {"CR kept without the flag", bytesOf("a\r\nb\rc"), UTF8, false, {u"a\r", u"b\rc"}},
        {"CR at the very end", bytesOf("a\r"), UTF8, true, {u"a"}},
        {"CR CR LF", bytesOf("a\r\r\nb"), UTF8, true, {u"a", u"", u"b"}},
        {"UTF-8 decoded", bytesOf("gr\xC3\xBC\xC3\x9F\n\xF0\x9F\x98\x80"), UTF8, false, {u"grüß", u"\U0001F600"}},
        {"zero byte ends the decoded line", bytesOf(std::string("a\0b\nc", 5)), UTF8, false, {u"a", u"c"}},
        {"little-endian CR LF", utf16Bytes(u"a\r\nb\rc\n", false), UTF16_LITTLE_ENDIAN, true, {u"a", u"b", u"c"}},
        {"big-endian CR LF, a last lone CR ends no line", utf16Bytes(u"\u4e2d\r\n\r", true), UTF16_BIG_ENDIAN, true,
         {u"\u4e2d"}},
        {"big-endian CR then A", utf16Bytes(u"\rA", true), UTF16_BIG_ENDIAN, true, {u"", u"A"}},
        {"big-endian without the flag", utf16Bytes(u"a\rb\n", true), UTF16_BIG_ENDIAN, false, {u"a\rb"}},
    };
    for (const LineRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Flags<TextInputStream::Open> flags =
            row.lineEndsAsLf ? Flags<TextInputStream::Open>(TextInputStream::LINE_ENDS_AS_LF) : Flags<TextInputStream::Open>();
        static const uint8_t none = 0; // a memory stream needs a pointer even for no bytes
        // data() of an empty vector may be null, so the empty row borrows the address of the
        // static byte and passes a size of 0.
        const uint8_t* data = row.input.empty() ? &none : row.input.data();
        TextInputStream in(AutoPtr<BinaryInputStream>(new MemoryInputStream(data, int64_t(row.input.size()))),
                           row.encoding, flags);
        std::vector<std::u16string> lines;
        // The Optional separates an empty line from the end of the input: "\n\n" gives two filled
        // Optionals holding empty strings, and only the third call returns an empty one and stops
        // the loop.
        while (Optional<String> line = in.readLine())
            lines.push_back(units(*line));
        EXPECT_EQ(lines, row.lines);
    }
}

// The free readers take a bare stream, and each call goes on where the last one stopped. A
// delimiter is consumed but not returned.
TEST(TextInputStream, FreeLineAndCharacterReaders) {
    {
        // the data pack's zero-terminated names
        PlainInputStream in(bytesOf(std::string("one\0tw\xC3\xB6\0", 9)));
        EXPECT_EQ(units(*readLineUtf8(in, '\0', {})), u"one");
        EXPECT_EQ(units(*readLineUtf8(in, '\0', {})), u"twö");
        // The ninth and last byte is the zero that ends the second name. Nothing is left behind
        // it, so the third call finds no string at all and not an empty one.
        EXPECT_FALSE(readLineUtf8(in, '\0', {}).hasValue());
    }
    {
        PlainInputStream in(utf16Bytes(u"k=v;\u4e2d;;", true));
        // The delimiter is given as an ordinary unit although the stream holds it as 00 3B, so it
        // has to be compared after the swap.
        EXPECT_EQ(units(*readLineUtf16(in, u';', SWAP_BYTE_ORDER)), u"k=v");
        EXPECT_EQ(units(*readLineUtf16(in, u';', SWAP_BYTE_ORDER)), u"\u4e2d");
        // The third delimiter directly follows the second, which makes an empty but present
        // string. Only the call after it meets the end of the input.
        EXPECT_EQ(units(*readLineUtf16(in, u';', SWAP_BYTE_ORDER)), u"");
        EXPECT_FALSE(readLineUtf16(in, u';', SWAP_BYTE_ORDER).hasValue());
    }
    {
        PlainInputStream in(utf16Bytes(u"\rA", true));
        // After the CR the reader must look at the next unit to see whether an LF belongs to it.
        // It finds 'A', which has to go back into the stream, or the next call would miss it.
        EXPECT_EQ(*readChar<char16_t>(in, NORMALIZE_LINE_ENDS | SWAP_BYTE_ORDER), u'\n');
        EXPECT_EQ(*readChar<char16_t>(in, NORMALIZE_LINE_ENDS | SWAP_BYTE_ORDER), u'A');
        EXPECT_FALSE(readChar<char16_t>(in, NORMALIZE_LINE_ENDS | SWAP_BYTE_ORDER).hasValue());
    }
    {
        // the look-ahead after CR finds one byte: it goes back, and the next read finds it alone
        PlainInputStream in({'\r', 0, 'x'});
        // 0D 00 is a whole CR, but the single byte behind it cannot be an LF unit, so the CR
        // counts as lone and becomes LF without an error.
        EXPECT_EQ(*readChar<char16_t>(in, NORMALIZE_LINE_ENDS), u'\n');
        // Half a unit is an error only for the read that starts on it. This differs from a clean
        // end of the input, where readChar returns an empty Optional.
        EXPECT_THAT([&] { (void)readChar<char16_t>(in, {}); },
                    ThrowsOstrelException(StrEq("Io::readChar() - Not enough bytes left in the binary input stream to "
                                                "read a character of the width required!")));
    }
    {
        PlainInputStream in(bytesOf(" \t\r\n tok1\x0bnext  "));
        // Leading blanks, tabs and line ends are skipped, and the vertical tab 0x0B ends the token
        // just as a space would.
        EXPECT_EQ(units(*readSpanUtf8(in, {})), u"tok1");
        EXPECT_EQ(units(*readSpanUtf8(in, {})), u"next");
        // Only two blanks are left, which gives no token and not an empty one.
        EXPECT_FALSE(readSpanUtf8(in, {}).hasValue());
    }
}

// The block reader of readAll against reading unit by unit, as the free readers do.
template <typename T>
std::u16string referenceReadAll(const Bytes& input, Flags<ReadChar> flags) {
    // T selects the width of a unit: char for the bytes of UTF-8, char16_t for UTF-16. The caller
    // has to pass SWAP_BYTE_ORDER for big-endian input, as no encoding is given here.
    PlainInputStream in(input);
    std::vector<T> read;
    while (Optional<T> unit = readChar<T>(in, flags))
        read.push_back(*unit);
    // fromUtf8 and fromUtf16 get only a pointer and need the terminator to find the end. A zero
    // within the input therefore cuts the expected text there too: "ab\r\0cd" becomes "ab\r", or
    // "ab\n" with normalized line ends.
    read.push_back(0);
    if constexpr (sizeof(T) == 1)
        return units(String::fromUtf8(read.data()));
    else
        return units(String::fromUtf16(read.data()));
}

TEST(TextInputStream, ReadAllMatchesReadingUnitByUnit) {
    // over 1 MiB (the block reader's step) with every kind of line end, non-ASCII and characters
    // beyond the BMP
    std::u16string text;
    // Pieces can also form line ends between them: "\r" followed by "\n" makes a CR LF, and "\r"
    // followed by "\r\n" a lone CR before a CR LF.
    const char16_t* const pieces[] = {u"render", u"\r\n", u"\r", u"\n", u"é", u"\u4e2d", u"\U0001F600", u" ", u"\r\r\n"};
    // The fixed seed gives the same text in every run, so a failure can be repeated. The unsigned
    // arithmetic below wraps around by definition.
    uint32_t state = 12345;
    // 800000 units take at least 1600000 bytes in UTF-16, so those inputs do not fit into one step
    // of 1 MiB.
    while (text.size() < 800000) {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the index comes from the
        // upper half. The 9 is the number of pieces and has to change with the array.
        text += pieces[(state >> 16) % 9];
    }
    String source(text.c_str());
    const String::CharBuffer<char> utf8 = source.toUtf8();
    const Bytes utf8Bytes(utf8.get(), utf8.get() + utf8.getLength());
    struct Row {
        const char* name;
        Bytes input;
        TextEncoding encoding;
    };
    // The rows with a zero put it right behind a CR, where the look-ahead for an LF meets it.
    // Their text ends there, although more than a megabyte of UTF-16 or a long UTF-8 text follows.
    // The explicit lengths 6 and 4 keep the literals from ending at that zero.
    const Row rows[] = {
        {"UTF-8", utf8Bytes, UTF8},
        {"little-endian", utf16Bytes(text, false), UTF16_LITTLE_ENDIAN},
        {"big-endian", utf16Bytes(text, true), UTF16_BIG_ENDIAN},
        {"UTF-8 with a zero byte", concat(bytesOf(std::string("ab\r\0cd", 6)), utf8Bytes), UTF8},
        {"big-endian with a zero unit", concat(utf16Bytes(std::u16string(u"x\r\0y", 4), true), utf16Bytes(text, true)),
         UTF16_BIG_ENDIAN},
    };
    TempFolder folder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = folder / "text";
        writeBytes(file, row.input);
        for (const bool normalize : {false, true}) {
            SCOPED_TRACE(normalize ? "line ends as LF" : "line ends kept");
            // The same choice is expressed twice, as ReadChar flags for the reference and as Open
            // flags for the stream. The two have to agree, or the comparison means nothing.
            Flags<ReadChar> flags = normalize ? Flags<ReadChar>(NORMALIZE_LINE_ENDS) : Flags<ReadChar>();
            // The reference knows nothing of encodings and needs the swap as a flag, while
            // TextInputStream derives it from row.encoding.
            if (row.encoding == UTF16_BIG_ENDIAN)
                flags |= SWAP_BYTE_ORDER;
            const std::u16string expected = row.encoding == UTF8 ? referenceReadAll<char>(row.input, flags)
                                                                  : referenceReadAll<char16_t>(row.input, flags);
            const Flags<TextInputStream::Open> open =
                normalize ? Flags<TextInputStream::Open>(TextInputStream::LINE_ENDS_AS_LF) : Flags<TextInputStream::Open>();
            // 777 is odd, so a read of that size ends in the middle of a UTF-16 unit. Reads can
            // also end between CR and LF or inside a UTF-8 sequence, and readAll has to join the
            // parts across them.
            EXPECT_EQ(units(TextInputStream(plainSource(row.input, 777), row.encoding, open).readAll()), expected)
                << "from a source of small reads";
            EXPECT_EQ(units(TextInputStream(hostPath(file), row.encoding, open).readAll()), expected) << "from a file";
        }
    }
}

TEST(TextInputStream, ReadAllOfAnOddUtf16ByteCountThrows) {
    // The bytes hold one whole unit and half of another. readAll must throw and not return "a"
    // with the rest silently dropped.
    TextInputStream in(plainSource({'a', 0, 'b'}), UTF16_LITTLE_ENDIAN);
    EXPECT_THAT([&] { (void)in.readAll(); },
                ThrowsOstrelException(testing::HasSubstr("Not enough bytes left in the binary input stream")));
}

TEST(TextInputStream, ReadsNumbers) {
    const char* const intFailure = "Failed to read int from the TextInputStream.";
    const char* const floatFailure = "Failed to read float from the TextInputStream.";
    for (const TextEncoding encoding : {UTF8, UTF16_LITTLE_ENDIAN, UTF16_BIG_ENDIAN}) {
        SCOPED_TRACE(int(encoding));
        // The text is plain ASCII, so the UTF-8 input can repeat it as a narrow literal with the
        // same characters.
        const std::u16string text = u"  42 7.5\r\n-3 12abc x1 9";
        const Bytes input = encoding == UTF8 ? bytesOf("  42 7.5\r\n-3 12abc x1 9")
                                             : utf16Bytes(text, encoding == UTF16_BIG_ENDIAN);
        TextInputStream in(plainSource(input), encoding);
        int i = 0;
        float f = 0;
        in >> i >> f;
        EXPECT_EQ(i, 42);
        // 7.5 has an exact binary representation, so comparing floats for equality is sound here.
        // The token ends at the CR, and the next read has to skip the whole CR LF to reach -3.
        EXPECT_EQ(f, 7.5f);
        in >> i;
        EXPECT_EQ(i, -3);
        in >> i;
        EXPECT_EQ(i, 12) << "the numeric prefix of the token";
        // "x1" does not start with a number. Had "abc" been left over from "12abc", this read
        // would fail on that, and "x1" would then break the read of 9 below.
        EXPECT_THAT([&] { in >> i; }, ThrowsOstrelException(StrEq(intFailure)));
        in >> i;
        EXPECT_EQ(i, 9) << "the failed token stays consumed";
        // The end of the input is reported with the same message as a malformed token, for int as
        // for float.
        EXPECT_THAT([&] { in >> i; }, ThrowsOstrelException(StrEq(intFailure)));
        EXPECT_THAT([&] { in >> f; }, ThrowsOstrelException(StrEq(floatFailure)));
    }
}

TEST(TextInputStream, UninitialisedAndMissing) {
    const char* const message = "Using uninitialized TextInputStream";
    TextInputStream none;
    // A default-constructed stream still answers encoding(); it is the reads that throw.
    EXPECT_EQ(none.encoding(), DETECT_ENCODING);
    int i = 0;
    EXPECT_THAT([&] { (void)none.readAll(); }, ThrowsOstrelException(StrEq(message)));
    EXPECT_THAT([&] { (void)none.readLine(); }, ThrowsOstrelException(StrEq(message)));
    EXPECT_THAT([&] { none >> i; }, ThrowsOstrelException(StrEq(message)));
    // A null source is refused by the constructor, with the message that a default-constructed
    // stream gives on its first read.
    EXPECT_THAT([&] { TextInputStream in(AutoPtr<BinaryInputStream>(), UTF8); }, ThrowsOstrelException(StrEq(message)));
    TempFolder folder;
    // The rest of the message holds the path of the temporary folder, so only its beginning is
    // compared.
    EXPECT_THAT([&] { TextInputStream in(hostPath(folder / "missing.txt"), DETECT_ENCODING); },
                ThrowsOstrelException(testing::HasSubstr("Cannot open/read/write file '")));
}

TEST(TextInputStream, AnUnknownEncodingIsAStopError) {
    // The constructor accepts the value without a check; the error comes from whichever read is
    // called first.
    TextInputStream in(plainSource(bytesOf("1 2")), TextEncoding(7));
    int i = 0;
    // Each of the three reads expects its own number, so a match also tells which of them raised
    // the error.
    EXPECT_THAT([&] { (void)in.readAll(); }, ThrowsOstrelException(IsStopError("io\\textstream", 314)));
    EXPECT_THAT([&] { (void)in.readLine(); }, ThrowsOstrelException(IsStopError("io\\textstream", 277)));
    EXPECT_THAT([&] { in >> i; }, ThrowsOstrelException(IsStopError("io\\textstream", 339)));
}

// Output ----------------------------------------------------------------------------------------

struct WriteRow {
    const char* name;
    std::u16string text;
    TextEncoding encoding;
    bool mark;
    Bytes expected;
};

TEST(TextOutputStream, WritesEncodingsMarksAndLineEnds) {
    // An LF gets a CR in front of it unless one is already there, so "a\r\nb" does not grow to CR
    // CR LF, and two LFs in a row get one CR each. A CR without an LF is kept. No flag controls
    // this, and UTF-16 gets the added CR as a full unit.
    const WriteRow rows[] = {
        {"LF becomes CR LF, CR LF stays", u"a\nb\r\nc", UTF8, false, bytesOf("a\r\nb\r\nc")},
        {"leading LF and lone CR", u"\nx\ry\n\n", UTF8, false, bytesOf("\r\nx\ry\r\n\r\n")},
        {"UTF-8 mark", u"A", UTF8, true, {0xEF, 0xBB, 0xBF, 'A'}},
        {"UTF-8 beyond the BMP", u"\U0001F600\u00e9", UTF8, false, bytesOf("\xF0\x9F\x98\x80\xC3\xA9")},
        {"little-endian mark", u"A\n", UTF16_LITTLE_ENDIAN, true, {0xFF, 0xFE, 'A', 0, '\r', 0, '\n', 0}},
        {"big-endian mark", u"A", UTF16_BIG_ENDIAN, true, {0xFE, 0xFF, 0, 'A'}},
        {"big-endian line end", u"\u4e2d\n", UTF16_BIG_ENDIAN, false, {0x4e, 0x2d, 0, '\r', 0, '\n'}},
        {"empty text writes nothing", u"", UTF8, false, {}},
        {"empty text after a mark", u"", UTF16_LITTLE_ENDIAN, true, {0xFF, 0xFE}},
    };
    for (const WriteRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The text stream takes over its target, so it gets a forwarding stream while the recorder
        // stays here to be inspected. Being declared first, the recorder also outlives the stream
        // that writes to it.
        RecordingOutputStream recorder;
        const Flags<TextOutputStream::Open> flags =
            row.mark ? Flags<TextOutputStream::Open>(TextOutputStream::WRITE_BYTE_ORDER_MARK) : Flags<TextOutputStream::Open>();
        TextOutputStream out(AutoPtr<BinaryOutputStream>(new ForwardingBinaryOutputStream(recorder)), row.encoding, flags);
        // Counted after construction, because the constructor has already written the mark by
        // then. The row with empty text and a mark shows it: FF FE is recorded, yet write adds
        // nothing.
        const int writesBefore = recorder.writes;
        out.write(String(row.text.c_str()));
        EXPECT_EQ(recorder.writes - writesBefore, row.text.empty() ? 0 : 1) << "one write per text";
        EXPECT_EQ(recorder.bytes, row.expected);
        EXPECT_EQ(recorder.flushes, 0) << "nothing is flushed";
    }
}

// What iconv makes of the same text (with CR LF line ends, which we write for LF).
TEST(TextOutputStream, Utf16FilesMatchIconv) {
    const std::u16string text = u"Render pass\nÄÖÜ äöü ß\n\u4e2d\u6587 \U0001F600 \U00010348\r\nend";
    // iconv converts characters but leaves line ends alone, so its source must already hold the CR
    // LF that write makes out of each LF in text.
    const std::string crlfUtf8 =
        "Render pass\r\n\xC3\x84\xC3\x96\xC3\x9C \xC3\xA4\xC3\xB6\xC3\xBC \xC3\x9F\r\n\xE4\xB8\xAD\xE6\x96\x87 "
        "\xF0\x9F\x98\x80 \xF0\x90\x8D\x88\r\nend";
    struct Row {
        const char* name;
        TextEncoding encoding;
        bool mark;
        const char* iconvTarget;
        // Bytes to put in front of iconv's output, for a target that writes no mark of its own.
        Bytes iconvMark;
    };
    const Row rows[] = {
        {"little-endian", UTF16_LITTLE_ENDIAN, false, "UTF-16LE", {}},
        {"big-endian", UTF16_BIG_ENDIAN, false, "UTF-16BE", {}},
        {"little-endian with mark", UTF16_LITTLE_ENDIAN, true, "UTF-16", {}}, // iconv's UTF-16 writes FF FE itself
        {"big-endian with mark", UTF16_BIG_ENDIAN, true, "UTF-16BE", kBigMark},
    };
    TempFolder folder;
    writeBytes(folder / "source.txt", bytesOf(crlfUtf8));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string ours = folder / "ours.txt";
        // Every row reuses the same file; without APPEND it starts empty again each time.
        TextOutputStream out(hostPath(ours), row.encoding,
                             row.mark ? Flags<TextOutputStream::Open>(TextOutputStream::WRITE_BYTE_ORDER_MARK)
                                      : Flags<TextOutputStream::Open>());
        out.write(String(text.c_str()));
        // The stream is still in scope when the file is read back, so it has to be closed here for
        // its content to be complete.
        out.close();
        const std::string theirs = folder / "iconv.txt";
        // ASSERT ends the test when iconv fails or is not installed, as there would be nothing to
        // compare with. The single quotes keep paths with blanks together in the shell.
        ASSERT_EQ(runCommand("iconv -f UTF-8 -t " + std::string(row.iconvTarget) + " '" + folder / "source.txt" +
                             "' > '" + theirs + "'"),
                  0);
        const Bytes expected = concat(row.iconvMark, readBytes(theirs));
        const Bytes got = readBytes(ours);
        // Comparing to a bool keeps a failure short: it prints where the bytes first differ and
        // not both files.
        EXPECT_TRUE(got == expected) << firstDifference(got, expected);
    }
}

TEST(TextOutputStream, FileTargetsAppendOrTruncate) {
    TempFolder folder;
    const std::string file = folder / "log.txt";
    writeBytes(file, bytesOf("old"));
    {
        // No close is called in this block, so the destructor has to leave the complete text in
        // the file for the check below.
        TextOutputStream out(hostPath(file), UTF8, TextOutputStream::APPEND | TextOutputStream::WRITE_BYTE_ORDER_MARK);
        out.write(String(u"new"));
    }
    EXPECT_EQ(readBytes(file), concat(bytesOf("old"), concat(kUtf8Mark, bytesOf("new"))))
        << "the mark goes to the end of an appended file";

    // Opened without APPEND, the file loses its old content, and only "x" remains.
    TextOutputStream out(hostPath(file), UTF8);
    EXPECT_TRUE(out.isOpen());
    out.write(String(u"x"));
    out.close();
    EXPECT_FALSE(out.isOpen());
    EXPECT_EQ(readBytes(file), bytesOf("x"));

    // open on an open stream closes the old target first
    out.open(hostPath(folder / "a.txt"), UTF8);
    out.write(String(u"a"));
    out.open(hostPath(folder / "b.txt"), UTF16_LITTLE_ENDIAN);
    // The stream is open on b.txt by now and was never closed by hand, so a.txt is complete only
    // because the second open finished it.
    EXPECT_EQ(readBytes(folder / "a.txt"), bytesOf("a"));
    EXPECT_EQ(out.encoding(), UTF16_LITTLE_ENDIAN);
}

TEST(TextOutputStream, UninitialisedAndUnwritableEncodings) {
    const char* const message = "Using uninitialized TextOutputStream";
    TextOutputStream none;
    // isOpen is the one call here that answers on a default-constructed stream; write, flush and
    // close throw.
    EXPECT_FALSE(none.isOpen());
    EXPECT_THAT([&] { none.write(String(u"x")); }, ThrowsOstrelException(StrEq(message)));
    EXPECT_THAT([&] { none.flush(); }, ThrowsOstrelException(StrEq(message)));
    EXPECT_THAT([&] { none.close(); }, ThrowsOstrelException(StrEq(message)));
    EXPECT_THAT([&] { TextOutputStream out(AutoPtr<BinaryOutputStream>(), UTF8); },
                ThrowsOstrelException(StrEq(message)));

    RecordingOutputStream recorder;
    // Every call makes a new forwarding stream, since each text stream takes over its own, but all
    // of them record into the same place.
    auto target = [&] { return AutoPtr<BinaryOutputStream>(new ForwardingBinaryOutputStream(recorder)); };
    // A mark cannot be chosen without a definite encoding, so with the mark flag the constructor
    // already fails. Without it, construction succeeds and the error waits for the first write.
    EXPECT_THAT([&] { TextOutputStream out(target(), DETECT_ENCODING, TextOutputStream::WRITE_BYTE_ORDER_MARK); },
                ThrowsOstrelException(IsStopError("io\\textstream", 420)));
    TextOutputStream detect(target(), DETECT_ENCODING);
    EXPECT_THAT([&] { detect.write(String(u"x")); }, ThrowsOstrelException(IsStopError("io\\textstream", 477)));
    // Covers both attempts: neither may let a byte through before it throws.
    EXPECT_TRUE(recorder.bytes.empty());
}

} // namespace
