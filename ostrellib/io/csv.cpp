/*
 * Parses and writes comma-separated rows. The reader loads the whole text when constructed, and
 * each row read moves one shared position forward through it, field by field. The writer builds a
 * complete line in memory before handing it to its stream.
 */
#include "ostrellib/io/csv.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/io/path.h"

#include <utility>

namespace Ostrel::Io {

namespace {

constexpr char16_t kQuote = u'"';
constexpr char16_t kComma = u',';
constexpr char16_t kLf = u'\n';
constexpr char16_t kCr = u'\r';

String readWholeFile(const Path& path, TextEncoding encoding) {
    // Rows are split at LF alone, so other line ends must already be converted when the text
    // arrives.
    TextInputStream stream(path, encoding, TextInputStream::LINE_ENDS_AS_LF);
    return stream.readAll();
}

String writtenField(const String& field) {
    bool quote = false;
    for (char16_t unit : field) {
        if (unit == kQuote || unit == kComma || unit == kLf || unit == kCr) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return field;
    String escaped(field);
    // Inner quotes are doubled before the outer ones are added, which would otherwise be doubled
    // too: a"b becomes a""b, then "a""b".
    escaped.replaceAll(String(u"\""), String(u"\"\""));
    return escaped.quoted();
}

} // namespace

CsvReader::CsvReader(AutoPtr<TextInputStream>&& stream) {
    if (!stream)
        throw Exception(String(u"Using uninitialized TextInputStream"));
    // Only the text is kept. The pointer is not moved from, although it comes as an rvalue
    // reference.
    m_text = stream->readAll();
}

CsvReader::CsvReader(const Path& path, TextEncoding encoding) : m_text(readWholeFile(path, encoding)) {}

CsvReader::CsvReader(const Path& path) : CsvReader(path, DETECT_ENCODING) {}

char16_t CsvReader::peek(int32_t k) const {
    // Added in 64 bits, so looking ahead near the 32-bit limit cannot overflow. Past the end the
    // result is 0, which the loops in readField take as their stop.
    const int64_t at = int64_t(m_position) + k;
    return at < m_text.getLength() ? m_text[int(at)] : char16_t(0);
}

Optional<String> CsvReader::readField() {
    String field;
    if (peek(0) == kQuote) {
        ++m_position;
        int32_t runStart = m_position;
        while (peek(0) != 0) {
            if (peek(0) == kQuote) {
                field += m_text.getSubstr(runStart, m_position - runStart);
                // For "a""b" the run a is appended, then one quote, and a new run starts at b.
                if (peek(1) == kQuote) {
                    field += String(u"\"");
                    m_position += 2;
                    runStart = m_position;
                    continue;
                }
                ++m_position; // the closing quote; what follows it is not skipped here
                // Marks the run as already appended, so the check after the loop does not add it
                // twice.
                runStart = -1;
                break;
            }
            ++m_position;
        }
        if (runStart >= 0) // the text ended inside the quotes
            field += m_text.getSubstr(runStart, m_position - runStart);
    } else {
        const int32_t start = m_position;
        while (peek(0) != 0 && peek(0) != kComma && peek(0) != kLf)
            ++m_position;
        field = m_text.getSubstr(start, m_position - start);
    }
    // An empty field counts only if the position rests on a comma, which readRow then steps over:
    // a,,b gives a, an empty field and b. Otherwise the empty result ends the row.
    if (!field.isEmpty())
        return Optional<String>(std::move(field));
    if (m_position < m_text.getLength() && m_text[m_position] == kComma)
        return Optional<String>(String());
    return {};
}

Optional<Stack<String>> CsvReader::readRow() {
    Stack<String> row;
    while (Optional<String> field = readField()) {
        row.push(std::move(*field));
        if (m_position < m_text.getLength() && m_text[m_position] == kComma)
            ++m_position;
    }
    if (m_position < m_text.getLength())
        ++m_position; // the LF that ended the row
    // Tested after the line end is passed, so an empty line at the very end of the text yields no
    // row: a followed by two LFs gives one row.
    if (row.isEmpty() && peek(0) == 0)
        return {};
    return Optional<Stack<String>>(std::move(row));
}

CsvWriter::CsvWriter(const Path& path, TextEncoding encoding)
    : m_stream(new TextOutputStream(path, encoding, TextOutputStream::WRITE_BYTE_ORDER_MARK)) {}

CsvWriter::CsvWriter(const Path& path) : CsvWriter(path, UTF8) {}

CsvWriter::~CsvWriter() = default;

void CsvWriter::write(ArrayView<const String> fields) {
    String line;
    for (int64_t i = 0; i < fields.count; ++i) {
        if (i > 0)
            line += String(u",");
        line += writtenField(fields[i]);
    }
    line += String(u"\n");
    m_stream->write(line);
    m_stream->flush();
}

} // namespace Ostrel::Io
