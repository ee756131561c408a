/*
 * Checks CSV reading and writing against literal texts, exact file bytes and Python's csv module.
 * Rows travel as tables of UTF-16 strings: writeTable sends them through CsvWriter to a file,
 * readTable drains a CsvReader back into a table, and json spells a table the way the Python peer
 * prints it, so both sides compare as text. Reading is deliberately not the mirror of writing:
 * line ends inside fields come back as LF, and an empty field at the end of a row is dropped.
 */
#include "ostrellib/io/csv.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/io/memorystream.h"
#include "tests/ostrellib/io/streampeers.h"
#include "tests/support/ostrelmatchers.h"
#include "tests/support/tempfolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace Ostrel;
using namespace Ostrel::Io;
using namespace Ostrel::Test;

using Row = std::vector<std::u16string>;
using Table = std::vector<Row>;

std::u16string units(const String& text) { return std::u16string(text.cStr(), size_t(text.getLength())); }

// Collects rows until readRow returns no value. A row without fields still counts as a value, so
// an empty line in the middle of a text becomes an empty Row instead of ending the loop.
Table readTable(CsvReader& reader) {
    Table table;
    while (Optional<Stack<String>> row = reader.readRow()) {
        Row fields;
        for (const String& field : *row)
            fields.push_back(units(field));
        table.push_back(fields);
    }
    EXPECT_FALSE(reader.readRow().hasValue()) << "stays exhausted";
    return table;
}

Table readText(const std::string& utf8) {
    static const uint8_t none = 0;
    const auto* data = utf8.empty() ? &none : reinterpret_cast<const uint8_t*>(utf8.data());
    AutoPtr<TextInputStream> stream(
        new TextInputStream(AutoPtr<BinaryInputStream>(new MemoryInputStream(data, int64_t(utf8.size()))), UTF8));
    CsvReader reader(std::move(stream));
    // The move is only a cast, and the reader must not take the pointer over. The stream therefore
    // has to outlive the reader, which the order of declaration ensures.
    EXPECT_TRUE(stream) << "the stream stays with the caller";
    return readTable(reader);
}

void writeTable(const std::string& path, const Table& table, TextEncoding encoding = UTF8) {
    // The writer lives only inside this function, so it is destroyed before a caller reads the
    // file back.
    CsvWriter writer(hostPath(path), encoding);
    for (const Row& row : table) {
        Stack<String> fields;
        for (const std::u16string& field : row)
            fields.push(String(field.c_str()));
        writer.write(fields);
    }
}

// JSON as Python's json.dumps(..., separators=(',', ':')) spells it (ASCII only).
std::string json(const Table& table) {
    std::string out = "[";
    for (size_t r = 0; r < table.size(); ++r) {
        // The separator goes before each row but the first, and fields below do the same: the rows
        // {a, b} and {c} become [["a","b"],["c"]].
        out += r ? ",[" : "[";
        for (size_t f = 0; f < table[r].size(); ++f) {
            out += f ? ",\"" : "\"";
            for (char16_t unit : table[r][f]) {
                switch (unit) {
                case u'"': out += "\\\""; break;
                case u'\\': out += "\\\\"; break;
                case u'\n': out += "\\n"; break;
                case u'\r': out += "\\r"; break;
                case u'\t': out += "\\t"; break;
                default:
                    if (unit >= 0x20 && unit < 0x7F) {
                        out += char(unit);
                    } else {
                        // A backslash, the letter u, four digits and the terminator take 7 of the
                        // 8 bytes. A character outside the basic plane is two units here and gets
                        // two escapes, as in Python's ASCII output.
                        char escaped[8];
                        std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(unit));
                        out += escaped;
                    }
                }
            }
            out += "\"";
        }
        out += "]";
    }
    return out + "]";
}

TEST(CsvReader, SplitsRowsAndFields) {
    struct Case {
        const char* name;
        std::string text;
        Table rows;
    };
    // Empty fields count at the start and in the middle of a row but are dropped at its end, even
    // when quoted. Empty lines give an empty row only if more text follows. A closing quote ends
    // its field at once, so "ab"x yields two fields, and an unclosed quote takes in the rest of
    // the text, commas and line feeds included.
    const Case cases[] = {
        {"two rows", "a,b\nc", {{u"a", u"b"}, {u"c"}}},
        {"empty field between commas", "a,,b", {{u"a", u"", u"b"}}},
        {"no empty field before LF", "a,\n", {{u"a"}}},
        {"leading empty field", ",a", {{u"", u"a"}}},
        {"doubled quote", "\"x\"\"y\"", {{u"x\"y"}}},
        {"commas and LF inside quotes", "\"a,b\nc\",d", {{u"a,b\nc", u"d"}}},
        {"empty line in the middle", "a\n\nb", {{u"a"}, {}, {u"b"}}},
        {"empty lines at the end", "a\n\n", {{u"a"}}},
        {"empty text", "", {}},
        {"text after a closing quote", "\"ab\"x,c", {{u"ab", u"x", u"c"}}},
        {"unbalanced quote", "\"abc,d\ne", {{u"abc,d\ne"}}},
        {"quoted empty field before a comma", "\"\",a", {{u"", u"a"}}},
        {"quoted empty field before LF", "a,\"\"\nb", {{u"a"}, {u"b"}}},
        {"non-ASCII", "gr\xC3\xBC\xC3\x9F,\xF0\x9F\x98\x80", {{u"grüß", u"\U0001F600"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readText(c.text), c.rows);
    }
}

TEST(CsvReader, FilesReadLineEndsAsLfAndTheirMark) {
    TempFolder folder;
    const std::string file = folder / "table.csv";
    // UTF-16 big-endian with its mark: detected; CR LF and a lone CR are line ends, also in quotes
    const std::u16string text = u"\ufeffa,b\r\nc\rd,\"e\r\nf\"\r\n";
    Bytes bytes;
    // The high byte goes first, so the mark becomes FE FF and the letter a becomes 00 61.
    for (char16_t unit : text) {
        bytes.push_back(uint8_t(unit >> 8));
        bytes.push_back(uint8_t(unit & 0xFF));
    }
    writeBytes(file, bytes);
    CsvReader reader(hostPath(file));
    EXPECT_EQ(readTable(reader), (Table{{u"a", u"b"}, {u"c"}, {u"d", u"e\nf"}}));
    // Naming the encoding that the mark announces must be accepted as well and give the same three
    // rows.
    CsvReader asAsked(hostPath(file), UTF16_BIG_ENDIAN);
    EXPECT_EQ(readTable(asAsked).size(), 3u);

    EXPECT_THAT([&] { CsvReader missing(hostPath(folder / "missing.csv")); },
                Ostrel::Test::ThrowsOstrelException(testing::HasSubstr("Cannot open/read/write file '")));
}

TEST(CsvWriter, QuotesWhatNeedsQuotingAndEndsRowsWithCrLf) {
    struct Case {
        const char* name;
        Row fields;
        std::string bytes; // after the byte-order mark
    };
    // A trailing empty field still gets its comma on output, although CsvReader would drop it.
    // Only a line feed is turned into CR LF; a lone CR stays one byte and merely forces quotes.
    const Case cases[] = {
        {"quote and comma", {u"a", u"b\"c", u"d,e"}, "a,\"b\"\"c\",\"d,e\"\r\n"},
        {"LF inside a field is written CR LF", {u"a\nb"}, "\"a\r\nb\"\r\n"},
        {"a CR is quoted too", {u"a\rb", u"c"}, "\"a\rb\",c\r\n"},
        {"trailing empty field", {u"a", u""}, "a,\r\n"},
        {"no fields", {}, "\r\n"},
        {"plain non-ASCII", {u"grüß"}, "gr\xC3\xBC\xC3\x9F\r\n"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder / "out.csv";
        writeTable(file, {c.fields});
        // All cases write to the same name, so comparing the whole file also shows that nothing of
        // the previous case is left.
        EXPECT_EQ(readBytes(file), bytesOf("\xEF\xBB\xBF" + c.bytes));
    }
    writeTable(folder / "le.csv", {{u"x", u"y"}}, UTF16_LITTLE_ENDIAN);
    // FF FE is the little-endian mark, and each following unit has its low byte first.
    EXPECT_EQ(readBytes(folder / "le.csv"), (Bytes{0xFF, 0xFE, 'x', 0, ',', 0, 'y', 0, '\r', 0, '\n', 0}));
}

TEST(CsvWriter, FieldsReadBackAsWritten) {
    // a CR inside a field must not split the row (it reads back as LF, as every line end does)
    const Table table = {{u"a\rb", u"c"}, {u"q\"uote", u"com,ma", u"multi\nline"}, {u"", u"lead"}, {u"\U0001F600"}};
    TempFolder folder;
    const std::string file = folder / "round.csv";
    writeTable(file, table);
    CsvReader reader(hostPath(file));
    EXPECT_EQ(readTable(reader), (Table{{u"a\nb", u"c"}, {u"q\"uote", u"com,ma", u"multi\nline"}, {u"", u"lead"},
                                        {u"\U0001F600"}}));
}

// Python's csv module is the peer in both directions.
TEST(Csv, PythonReadsWhatWeWriteAndWeReadWhatPythonWrites) {
    // Opening with newline='' keeps Python from translating line ends, so the csv module sees the
    // bytes inside quotes as they were written. The fourth argument, the JSON file with the rows,
    // is used only for writing.
    const char* const peer = R"PY(
import csv, json, sys
mode, path = sys.argv[1], sys.argv[2]
if mode == 'read':
    with open(path, newline='', encoding=sys.argv[3]) as f:
        print(json.dumps(list(csv.reader(f)), separators=(',', ':')))
else:
    rows = json.loads(open(sys.argv[4], encoding='ascii').read())
    with open(path, 'w', newline='', encoding=sys.argv[3]) as f:
        csv.writer(f).writerows(rows)
)PY";
    // These rows must reach Python unchanged, so none holds a line feed, which would arrive as CR
    // LF. A bare CR and a trailing empty field may stay, because the writer keeps both.
    const Table table = {
        {u"plain", u"with space", u"q\"uote", u"com,ma", u"cr\rinside"},
        {u"", u"leading empty"},
        {u"a", u"", u"b"},
        {u"trailing empty", u""},
        {u"ünïcödé", u"\u4e2d\u6587", u"\U0001F600"},
        {u"\"\"", u",", u"'"},
    };
    TempFolder folder;
    {
        SCOPED_TRACE("Python reads ours");
        for (const TextEncoding encoding : {UTF8, UTF16_LITTLE_ENDIAN}) {
            const std::string file = folder / "ours.csv";
            writeTable(file, table, encoding);
            std::string output;
            // Both Python codecs consume the byte-order mark that the writer puts first; plain
            // utf-8 would leave it glued to the first field.
            ASSERT_EQ(runPython(folder.path(), peer, "read '" + file + "' " + (encoding == UTF8 ? "utf-8-sig" : "utf-16"),
                                &output),
                      0)
                << output;
            // Python's print adds the final line feed.
            EXPECT_EQ(output, json(table) + "\n");
        }
        // a line feed inside a field comes back as CR LF, as every line feed we write does
        writeTable(folder / "lf.csv", {{u"multi\nline"}});
        std::string output;
        // The slash binds tighter than the plus, so the path is joined first and then placed
        // between the quotes.
        ASSERT_EQ(runPython(folder.path(), peer, "read '" + folder / "lf.csv" + "' utf-8-sig", &output), 0) << output;
        EXPECT_EQ(output, json({{u"multi\r\nline"}}) + "\n");
    }
    {
        SCOPED_TRACE("we read Python's");
        // not the rows we read differently on purpose: trailing empty fields, CR in a field
        const Table written = {
            {u"plain", u"with space", u"q\"uote", u"com,ma", u"multi\nline"},
            {u"", u"leading empty"},
            {u"a", u"", u"b"},
            {u"ünïcödé", u"\u4e2d\u6587", u"\U0001F600"},
            {u"\"\"", u",", u"'"},
        };
        // The rows go to Python as pure ASCII JSON, so only the CSV file itself depends on the
        // encoding under test.
        writeBytes(folder / "rows.json", bytesOf(json(written)));
        // Plain utf-8 writes no mark, while the other two do. The reader below is given no
        // encoding, so it must cope with a missing mark as well as recognise a present one.
        for (const char* encoding : {"utf-8", "utf-8-sig", "utf-16"}) {
            SCOPED_TRACE(encoding);
            const std::string file = folder / "python.csv";
            std::string output;
            ASSERT_EQ(runPython(folder.path(), peer,
                                std::string("write '") + file + "' " + encoding + " '" + folder / "rows.json" + "'",
                                &output),
                      0)
                << output;
            CsvReader reader(hostPath(file));
            EXPECT_EQ(readTable(reader), written);
        }
    }
}

} // namespace
