#pragma once

// Comma-separated text: CsvReader splits a whole text into rows of String fields, CsvWriter writes
// rows to a file.
//
//     CsvReader table(path);                       // byte-order mark decides, else UTF-8
//     while (Optional<Stack<String>> row = table.readRow()) { ... }
//
//     CsvWriter out(path);                          // UTF-8 with a byte-order mark
//     out.write({String(u"key"), String(u"a, \"b\"")});   // key,"a, ""b"""
//
// Fields are separated by "," and rows end with LF (written as CR LF). A field in double quotes may
// hold commas, line ends and doubled double quotes (one double quote each). The reader never fails:
// an unbalanced quote ends its field at the end of the text, and what follows a closing quote up to
// the next comma is a field of its own. An empty field is returned only when a comma follows it,
// so "a," reads as the one field a.
//
// The writer quotes a field that holds a double quote, a comma, LF or CR (the reader takes a lone
// CR for a line end, so an unquoted CR would split the row), and flushes every row, so that a row
// that cannot be written (a full disk) throws at once.

#include "ostrellib/common/api.h"
#include "ostrellib/common/autoptr.h"
#include "ostrellib/common/object.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/textstream.h"

#include <cstdint>

namespace Ostrel::Io {

class Path;

class OSTRELLIB_API CsvReader : public Noncopyable {
public:
    // Reads the rest of the stream (readAll); the stream stays with the caller.
    explicit CsvReader(AutoPtr<TextInputStream>&& stream);
    // The file in the encoding, CR LF and a lone CR read as LF.
    CsvReader(const Path& path, TextEncoding encoding);
    // The same, the encoding taken from the byte-order mark (UTF-8 without one).
    explicit CsvReader(const Path& path);

    // The next row (an empty line gives an empty row); nothing once the text is exhausted.
    Optional<Stack<String>> readRow();

private:
    char16_t peek(int32_t k) const;
    Optional<String> readField();

    String m_text;
    int32_t m_position = 0;
};

class OSTRELLIB_API CsvWriter : public Noncopyable {
public:
    // Creates or truncates the file and writes the encoding's byte-order mark.
    CsvWriter(const Path& path, TextEncoding encoding);
    explicit CsvWriter(const Path& path);
    // Closes the file.
    ~CsvWriter();

    // One row.
    void write(ArrayView<const String> fields);

private:
    AutoPtr<TextOutputStream> m_stream;
};

} // namespace Ostrel::Io
