#pragma once

// Text over byte streams: UTF-8 or UTF-16 in either byte order, optionally headed by a byte-order
// mark, read into String (UTF-16) and written from it with Windows line ends.
//
//     TextInputStream in(path, DETECT_ENCODING, TextInputStream::LINE_ENDS_AS_LF);
//     while (Optional<String> line = in.readLine()) { ... }
//
//     TextOutputStream out(path, UTF8, TextOutputStream::WRITE_BYTE_ORDER_MARK);
//     out.write(String(u"first\nsecond\n"));   // written as CR LF
//     out.close();
//
// Opening an input stream consumes a byte-order mark that agrees with the requested encoding, takes
// the encoding from it when DETECT_ENCODING was asked for (UTF-8 when there is none), and throws
// "Encoding of binary data (...) does not match specified encoding." when they disagree.
//
// Decoded texts end at the first zero unit (UTF-16) or zero byte (UTF-8): readAll of "a", 0, "b"
// is "a". A stream made without a source or target throws "Using uninitialized TextInputStream"
// (or ...TextOutputStream) on every read, write, flush and close.
//
// close() closes a file target itself, so that text that never reached the disk (a full disk, a
// file size limit) throws there; the destructor closes too but must swallow such an error.

#include "ostrellib/common/api.h"
#include "ostrellib/common/autoptr.h"
#include "ostrellib/common/object.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/stream.h"

#include <cstdint>

namespace Ostrel::Io {

class Path;

enum TextEncoding : int32_t {
    UTF8 = 0,
    UTF16_LITTLE_ENDIAN = 1,
    UTF16_BIG_ENDIAN = 2,
    // Only for opening an input stream: the encoding of the byte-order mark, UTF-8 without one.
    DETECT_ENCODING = 3,
};

enum ReadChar : uint32_t {
    // CR LF and a lone CR read as one LF.
    NORMALIZE_LINE_ENDS = 1,
    // Swap the two bytes of each UTF-16 unit (big-endian input).
    SWAP_BYTE_ORDER = 2,
};
OSTREL_FLAG_OPERATORS(ReadChar)

// One unit (char: a byte, char16_t: two bytes, little-endian unless swapped); nothing at the end.
// A UTF-16 read that finds a single byte left throws "Io::readChar() - Not enough bytes left in the
// binary input stream to read a character of the width required!".
template <typename T>
OSTRELLIB_API Optional<T> readChar(BinaryInputStream& stream, Flags<ReadChar> flags);

// The units up to the delimiter (consumed, not stored) or the end; nothing when the stream was at
// its end already, or reached it without a unit.
template <typename T>
OSTRELLIB_API Optional<Stack<T>> readLine(BinaryInputStream& stream, T delimiter, Flags<ReadChar> flags);

// The next token: blanks and 9 to 13 skipped, then the units up to the next such unit (consumed)
// or the end; nothing when no unit was found.
template <typename T>
OSTRELLIB_API Optional<Stack<T>> readSpan(BinaryInputStream& stream, Flags<ReadChar> flags);

OSTRELLIB_API Optional<String> readLineUtf8(BinaryInputStream& stream, char delimiter, Flags<ReadChar> flags);
OSTRELLIB_API Optional<String> readLineUtf16(BinaryInputStream& stream, char16_t delimiter, Flags<ReadChar> flags);
OSTRELLIB_API Optional<String> readSpanUtf8(BinaryInputStream& stream, Flags<ReadChar> flags);
OSTRELLIB_API Optional<String> readSpanUtf16(BinaryInputStream& stream, Flags<ReadChar> flags);

class OSTRELLIB_API TextInputStream : public Noncopyable {
public:
    enum Open : uint32_t {
        // CR LF and a lone CR read as LF.
        LINE_ENDS_AS_LF = 1,
    };

    TextInputStream() = default;
    // Takes the source over and reads its byte-order mark; a null source throws. When this throws,
    // the source is deleted.
    TextInputStream(AutoPtr<BinaryInputStream>&& source, TextEncoding encoding, Flags<Open> flags = {});
    // Over the file (a missing file throws Exception::fileAccess).
    TextInputStream(const Path& path, TextEncoding encoding, Flags<Open> flags = {});

    // The encoding in use (after detection); DETECT_ENCODING only for a stream without a source.
    TextEncoding encoding() const { return m_encoding; }

    // The rest of the stream, read in blocks and decoded at once.
    String readAll();
    // The next line without its LF; nothing at the end.
    Optional<String> readLine();
    // The next whitespace-separated token as a number in the classic locale (its longest numeric
    // prefix); none, or one that is not a number, throws "Failed to read int from the
    // TextInputStream." (or ...float...). The token stays consumed.
    TextInputStream& operator>>(int& value);
    TextInputStream& operator>>(float& value);

private:
    void requireSource() const;
    Flags<ReadChar> readFlags() const;

    AutoPtr<BinaryInputStream> m_source;
    TextEncoding m_encoding = DETECT_ENCODING;
    Flags<Open> m_flags;
};

class OSTRELLIB_API TextOutputStream : public Noncopyable {
public:
    enum Open : uint32_t {
        // Write at the end of an existing file; otherwise it is created or truncated.
        APPEND = 1,
        // Write the encoding's byte-order mark on opening (at the end of the file when appending).
        WRITE_BYTE_ORDER_MARK = 4,
    };

    TextOutputStream() = default;
    // A null target throws. DETECT_ENCODING cannot write (a STOP error on the first write or mark).
    TextOutputStream(AutoPtr<BinaryOutputStream>&& target, TextEncoding encoding, Flags<Open> flags = {});
    TextOutputStream(const Path& path, TextEncoding encoding, Flags<Open> flags = {});
    ~TextOutputStream();

    // Closes the current target first (as close does), then as the constructors.
    void open(AutoPtr<BinaryOutputStream>&& target, TextEncoding encoding, Flags<Open> flags = {});
    void open(const Path& path, TextEncoding encoding, Flags<Open> flags = {});

    bool isOpen() const { return bool(m_target); }
    TextEncoding encoding() const { return m_encoding; }

    // The text in the stream's encoding, each LF not preceded by CR written as CR LF, in one write
    // of the target; nothing is flushed. UTF-8 output ends at the text's first zero unit.
    void write(const String& text);
    void flush();
    // Closes a file target (reporting data that could not be written) and deletes the target.
    void close();

private:
    void requireTarget() const;
    void closeTarget();

    AutoPtr<BinaryOutputStream> m_target;
    TextEncoding m_encoding = DETECT_ENCODING;
};

OSTREL_FLAG_OPERATORS(TextInputStream::Open)
OSTREL_FLAG_OPERATORS(TextOutputStream::Open)

} // namespace Ostrel::Io
