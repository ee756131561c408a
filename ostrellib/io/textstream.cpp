/*
 * Converts between byte streams and text in UTF-8 or either byte order of UTF-16. Reading has two
 * paths: single units through readChar, which lines, tokens and numbers are built on, and whole
 * blocks in readAll, which converts everything left at once. The TextInputStream constructor
 * settles the encoding from the byte order mark before any text is read, and later calls rely on
 * it. Writing goes the other way: text is encoded, given CR LF line ends and passed to the owned
 * target. Both stream classes throw when used without a source or target.
 */
#include "ostrellib/io/textstream.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/common/memory.h"
#include "ostrellib/common/stop.h"
#include "ostrellib/io/filestream.h"
#include "ostrellib/io/path.h"

#include <bit>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <utility>

namespace Ostrel::Io {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\io\\textstream.cpp(";

// readAll views raw bytes as char16_t, and write hands out the memory of its units; both need this
// byte order.
static_assert(std::endian::native == std::endian::little, "UTF-16 little-endian is the memory order of String");

constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';

[[noreturn]] void throwShortUnit() {
    throw Exception(String(u"Io::readChar() - Not enough bytes left in the binary input stream to read a character "
                           u"of the width required!"));
}

// A fixed set, tab to carriage return plus the blank, independent of any locale. Other Unicode
// spaces count as part of a token.
bool isSpace(uint32_t unit) { return (unit >= 9 && unit <= 13) || unit == 32; }

// With swap the first byte is the high one: 00 41 gives 0x0041 with swap and 0x4100 without.
char16_t unitOf(const uint8_t* bytes, bool swap) {
    return swap ? char16_t((bytes[0] << 8) | bytes[1]) : char16_t(bytes[0] | (bytes[1] << 8));
}

// A growing block of bytes for reading a stream to its end.
class ByteBlock : public Noncopyable {
public:
    // The block owns its memory, which is why it must not be copied.
    ~ByteBlock() { ostrelFree(m_data); }

    uint8_t* data() const { return m_data; }
    int64_t size() const { return m_size; }
    // Does not allocate or check; the caller must have reserved the room and filled the bytes.
    void setSize(int64_t size) { m_size = size; }

    // Room for at least n more bytes behind the size.
    void reserveMore(int64_t n) {
        if (m_capacity - m_size >= n)
            return;
        // Grows by half, or straight to the needed size if that is larger, so repeated small
        // requests do not copy the data each time. Growing moves the block, so earlier results of
        // data() and end() become invalid.
        int64_t capacity = m_capacity + m_capacity / 2;
        if (capacity < m_size + n)
            capacity = m_size + n;
        auto* block = static_cast<uint8_t*>(ostrelMalloc(size_t(capacity), 16));
        if (m_size > 0)
            std::memcpy(block, m_data, size_t(m_size));
        ostrelFree(m_data);
        m_data = block;
        m_capacity = capacity;
    }

    uint8_t* end() const { return m_data + m_size; }
    int64_t room() const { return m_capacity - m_size; }

private:
    uint8_t* m_data = nullptr;
    int64_t m_size = 0;
    int64_t m_capacity = 0;
};

// What is left in a seekable stream, or 0 when the stream cannot tell.
int64_t remainingBytes(BinaryInputStream& stream) {
    // A stream that is not seekable itself, such as a forwarding one, ends up here with 0 even if
    // its target could seek.
    auto* seekable = dynamic_cast<SeekableBinaryInputStream*>(&stream);
    if (!seekable)
        return 0;
    try {
        const int64_t position = seekable->tellg();
        seekable->seekgImpl(0, FROM_END);
        const int64_t end = seekable->tellg();
        // The position must be restored, since the caller goes on to read from it.
        seekable->seekgImpl(position, FROM_BEGINNING);
        return end > position ? end - position : 0;
    } catch (const Exception&) {
        return 0;
    }
}

// Reads the stream to its end in large blocks (what reading it unit by unit would deliver), with
// room for a terminating zero unit behind the bytes.
void readToEnd(BinaryInputStream& stream, ByteBlock& bytes) {
    constexpr int64_t kStep = 1 << 20;
    int64_t expected = remainingBytes(stream);
    // The size is only a first guess for the allocation. The loop below still runs to the real
    // end, so a wrong or unknown size costs only further growth.
    bytes.reserveMore((expected > 0 ? expected : kStep) + 2);
    while (!stream.eof()) {
        if (bytes.room() < kStep / 4 + 2)
            bytes.reserveMore(kStep + 2);
        // Two bytes are held back on every read, so readAll can store its terminating zero, one or
        // two bytes wide, without growing the block.
        const int64_t got = stream.read(bytes.end(), bytes.room() - 2);
        // Covers a source that notices its end only through an empty read.
        if (got <= 0)
            break;
        bytes.setSize(bytes.size() + got);
    }
}

// CR LF and a lone CR become LF, in place; returns the new count. A CR at the end of the data is a
// lone CR.
template <typename T>
int64_t normalizeLineEnds(T* units, int64_t count) {
    // out never overtakes i, so writing in place cannot destroy units still to be read. The five
    // units a, CR, LF, CR, b become the four units a, LF, LF, b.
    int64_t out = 0;
    for (int64_t i = 0; i < count; ++i) {
        const T unit = units[i];
        if (unit == T(kCr)) {
            units[out++] = T(kLf);
            if (i + 1 < count && units[i + 1] == T(kLf))
                ++i;
        } else {
            units[out++] = unit;
        }
    }
    return out;
}

template <typename T>
String decodeUnits(const Stack<T>& units) {
    // decoded as a terminated text: a zero unit ends it
    Stack<T> terminated;
    // Works on a copy with one more place, because the caller's units are const and carry no
    // terminator.
    terminated.reserve(int64_t(units.size) + 1);
    terminated.assign(units.begin(), units.end(), units.size);
    terminated.push(T(0));
    if constexpr (sizeof(T) == 1)
        return String::fromUtf8(terminated.data);
    else
        return String::fromUtf16(terminated.data);
}

void writeMark(BinaryOutputStream& target, TextEncoding encoding) {
    // Each array is the character U+FEFF in the encoding concerned. DETECT_ENCODING has no mark
    // and ends in the stop below, so a concrete encoding is needed to write one.
    static const uint8_t utf8[] = {0xEF, 0xBB, 0xBF};
    static const uint8_t littleEndian[] = {0xFF, 0xFE};
    static const uint8_t bigEndian[] = {0xFE, 0xFF};
    switch (encoding) {
    case UTF8: target.write(utf8, 3); break;
    case UTF16_LITTLE_ENDIAN: target.write(littleEndian, 2); break;
    case UTF16_BIG_ENDIAN: target.write(bigEndian, 2); break;
    default: throwStop(kStopSource, 420);
    }
}

// Closes a file target itself, so that its errors are heard (its destructor swallows them).
void closeOwnedTarget(AutoPtr<BinaryOutputStream>& target) {
    // Only an open file needs the explicit close; any other target is simply destroyed.
    if (auto* file = dynamic_cast<FileOutputStream*>(target.get()); file != nullptr && file->isOpen()) {
        try {
            file->close();
        } catch (...) {
            // The target is released even when closing fails, so the stream ends up without one
            // and a later open does not try to close it again.
            target.reset();
            throw;
        }
    }
    target.reset();
}

} // namespace

// Units, lines, tokens ------------------------------------------------------------------------

template <typename T>
Optional<T> readChar(BinaryInputStream& stream, Flags<ReadChar> flags) {
    // End of stream is an empty result, not an error, and it takes put-back bytes into account.
    if (stream.eof())
        return {};
    if constexpr (sizeof(T) == 1) {
        char c = 0;
        if (stream.read(&c, 1) != 1)
            return {};
        // A CR can be judged only by looking one unit ahead. The unit is consumed if it is LF and
        // returned otherwise, so CR LF yields one LF and CR followed by x yields LF, then x.
        if (c == '\r' && flags.has(NORMALIZE_LINE_ENDS)) {
            char next = 0;
            const int64_t got = stream.read(&next, 1);
            if (got == 1 && next == '\n')
                return '\n';
            stream.putBack(&next, got); // nothing when the stream ended
            return '\n';
        }
        return c;
    } else {
        uint8_t bytes[2] = {0, 0};
        const int64_t got = stream.read(bytes, 2);
        if (got == 0)
            return {};
        // Half a unit at the end of UTF-16 data is an error, unlike a clean end at 0 bytes.
        if (got == 1)
            throwShortUnit();
        const bool swap = flags.has(SWAP_BYTE_ORDER);
        const char16_t unit = unitOf(bytes, swap);
        if (unit == kCr && flags.has(NORMALIZE_LINE_ENDS)) {
            uint8_t next[2] = {0, 0};
            const int64_t gotNext = stream.read(next, 2);
            if (gotNext == 2 && unitOf(next, swap) == kLf)
                return kLf;
            // If a single byte follows the CR, it goes back too: this call still delivers LF, and
            // the next one throws for the incomplete unit.
            stream.putBack(next, gotNext); // exactly the bytes read: 0, 1 or 2
            return kLf;
        }
        return unit;
    }
}

template <typename T>
Optional<Stack<T>> readLine(BinaryInputStream& stream, T delimiter, Flags<ReadChar> flags) {
    if (stream.eof())
        return {};
    Stack<T> units;
    for (;;) {
        const Optional<T> unit = readChar<T>(stream, flags);
        // The delimiter is consumed but not stored. Without NORMALIZE_LINE_ENDS, the CR of a CR LF
        // pair stays at the end of the line.
        if (!unit || *unit == delimiter)
            break;
        units.push(*unit);
    }
    // An empty line counts only while more data follows: "a\n\nb" gives "a", "" and "b", whereas
    // "a\n\n" gives just "a".
    if (stream.eof() && units.isEmpty())
        return {};
    return Optional<Stack<T>>(std::move(units));
}

template <typename T>
Optional<Stack<T>> readSpan(BinaryInputStream& stream, Flags<ReadChar> flags) {
    if (stream.eof())
        return {};
    Optional<T> unit;
    // Skips leading whitespace; unit then holds the first unit of the token, or nothing at the
    // end. The unsigned cast keeps chars above 127 from turning into huge values through sign
    // extension.
    do {
        unit = readChar<T>(stream, flags);
    } while (unit && isSpace(uint32_t(std::make_unsigned_t<T>(*unit))));
    Stack<T> units;
    // The whitespace unit that ends the token is consumed with it, and only that one.
    while (unit && !isSpace(uint32_t(std::make_unsigned_t<T>(*unit)))) {
        units.push(*unit);
        unit = readChar<T>(stream, flags);
    }
    // Nothing but whitespace was left, which is reported like the end of the stream.
    if (units.isEmpty())
        return {};
    return Optional<Stack<T>>(std::move(units));
}

// The template bodies are visible only here, so other sources can link just these two unit types.
// A further type needs its own lines.
template OSTRELLIB_API Optional<char> readChar<char>(BinaryInputStream&, Flags<ReadChar>);
template OSTRELLIB_API Optional<char16_t> readChar<char16_t>(BinaryInputStream&, Flags<ReadChar>);
template OSTRELLIB_API Optional<Stack<char>> readLine<char>(BinaryInputStream&, char, Flags<ReadChar>);
template OSTRELLIB_API Optional<Stack<char16_t>> readLine<char16_t>(BinaryInputStream&, char16_t, Flags<ReadChar>);
template OSTRELLIB_API Optional<Stack<char>> readSpan<char>(BinaryInputStream&, Flags<ReadChar>);
template OSTRELLIB_API Optional<Stack<char16_t>> readSpan<char16_t>(BinaryInputStream&, Flags<ReadChar>);

Optional<String> readLineUtf8(BinaryInputStream& stream, char delimiter, Flags<ReadChar> flags) {
    const Optional<Stack<char>> units = readLine<char>(stream, delimiter, flags);
    // No result means the end of the stream; an empty line still comes back as an empty String.
    if (!units)
        return {};
    return decodeUnits(*units);
}

Optional<String> readLineUtf16(BinaryInputStream& stream, char16_t delimiter, Flags<ReadChar> flags) {
    const Optional<Stack<char16_t>> units = readLine<char16_t>(stream, delimiter, flags);
    if (!units)
        return {};
    return decodeUnits(*units);
}

Optional<String> readSpanUtf8(BinaryInputStream& stream, Flags<ReadChar> flags) {
    const Optional<Stack<char>> units = readSpan<char>(stream, flags);
    if (!units)
        return {};
    return decodeUnits(*units);
}

Optional<String> readSpanUtf16(BinaryInputStream& stream, Flags<ReadChar> flags) {
    const Optional<Stack<char16_t>> units = readSpan<char16_t>(stream, flags);
    if (!units)
        return {};
    return decodeUnits(*units);
}

// Input ---------------------------------------------------------------------------------------

TextInputStream::TextInputStream(AutoPtr<BinaryInputStream>&& source, TextEncoding encoding, Flags<Open> flags)
    : m_source(std::move(source)), m_encoding(encoding), m_flags(flags) {
    requireSource();
    // Two bytes are tested for the UTF-16 marks first. A recognised mark stays consumed, so it
    // never shows up in the text, and a mark that contradicts an explicitly given encoding throws.
    uint8_t mark[3] = {0, 0, 0};
    int64_t got = m_source->read(mark, 2);
    if (got == 2 && mark[0] == 0xFE && mark[1] == 0xFF) {
        if (m_encoding == DETECT_ENCODING)
            m_encoding = UTF16_BIG_ENDIAN;
        else if (m_encoding != UTF16_BIG_ENDIAN)
            throw Exception(String(u"Encoding of binary data (UTF-16 Big Endian) does not match specified encoding."));
    } else if (got == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
        if (m_encoding == DETECT_ENCODING)
            m_encoding = UTF16_LITTLE_ENDIAN;
        else if (m_encoding != UTF16_LITTLE_ENDIAN)
            throw Exception(
                String(u"Encoding of binary data (UTF-16 Little Endian) does not match specified encoding."));
    } else {
        // got may be less than 2 for a very short source; exactly what was read goes back.
        m_source->putBack(mark, got);
    }
    // The three bytes may span the two just put back and one new one. Reading them in a single
    // call is what allows all three to be put back again.
    got = m_source->read(mark, 3);
    if (got == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
        if (m_encoding == DETECT_ENCODING)
            m_encoding = UTF8;
        else if (m_encoding != UTF8)
            throw Exception(String(u"Encoding of binary data (UTF-8) does not match specified encoding."));
    } else {
        m_source->putBack(mark, got);
    }
    // Reached without any mark. An encoding given by the caller is kept as it is, even though no
    // mark confirmed it.
    if (m_encoding == DETECT_ENCODING)
        m_encoding = UTF8;
}

TextInputStream::TextInputStream(const Path& path, TextEncoding encoding, Flags<Open> flags)
    : TextInputStream(AutoPtr<BinaryInputStream>(new FileInputStream(path)), encoding, flags) {}

void TextInputStream::requireSource() const {
    if (!m_source)
        throw Exception(String(u"Using uninitialized TextInputStream"));
}

// Carries only the line end choice; readLine adds the byte order for big-endian text itself.
Flags<ReadChar> TextInputStream::readFlags() const {
    return m_flags.has(LINE_ENDS_AS_LF) ? Flags<ReadChar>(NORMALIZE_LINE_ENDS) : Flags<ReadChar>();
}

String TextInputStream::readAll() {
    requireSource();
    // Checked before reading, so an unusable encoding does not consume the source.
    if (m_encoding != UTF8 && m_encoding != UTF16_LITTLE_ENDIAN && m_encoding != UTF16_BIG_ENDIAN)
        throwStop(kStopSource, 314);
    // Read in blocks and convert at once; the result is what reading unit by unit gives.
    ByteBlock bytes;
    // Takes what is left from the current position, so text already taken by readLine or an
    // extraction is not repeated.
    readToEnd(*m_source, bytes);
    const bool normalize = m_flags.has(LINE_ENDS_AS_LF);
    if (m_encoding == UTF8) {
        int64_t count = bytes.size();
        if (normalize)
            count = normalizeLineEnds(reinterpret_cast<char*>(bytes.data()), count);
        if (count == 0)
            return String();
        // Uses the room that readToEnd held back. The conversion stops at the first zero, so a
        // zero byte inside the data ends the text there.
        bytes.data()[count] = 0;
        return String::fromUtf8(reinterpret_cast<const char*>(bytes.data()));
    }
    if (bytes.size() % 2 != 0)
        throwShortUnit(); // the last unit read would find a single byte
    if (bytes.size() == 0)
        return String();
    auto* units = reinterpret_cast<char16_t*>(bytes.data());
    int64_t count = bytes.size() / 2;
    if (m_encoding == UTF16_BIG_ENDIAN) {
        // Big-endian bytes 00 41 were loaded as 0x4100 and become 0x0041. This must come before
        // the line ends are normalized, which compares units with CR and LF in native order.
        for (int64_t i = 0; i < count; ++i)
            units[i] = char16_t((units[i] << 8) | (units[i] >> 8));
    }
    if (normalize)
        count = normalizeLineEnds(units, count);
    // count can only have shrunk, so the terminator lies within the block.
    units[count] = 0;
    return String::fromUtf16(units);
}

Optional<String> TextInputStream::readLine() {
    requireSource();
    switch (m_encoding) {
    case UTF8: return readLineUtf8(*m_source, '\n', readFlags());
    case UTF16_LITTLE_ENDIAN: return readLineUtf16(*m_source, kLf, readFlags());
    // The swap applies to each unit before it is compared, so the delimiter stays in native order.
    case UTF16_BIG_ENDIAN: return readLineUtf16(*m_source, kLf, readFlags() | SWAP_BYTE_ORDER);
    default: throwStop(kStopSource, 277);
    }
}

namespace {

template <typename Number>
void readNumber(BinaryInputStream& source, TextEncoding encoding, Number& value, const char16_t* failure) {
    Optional<String> token;
    switch (encoding) {
    // No line end flag is needed, since CR and LF both separate tokens anyway.
    case UTF8: token = readSpanUtf8(source, {}); break;
    case UTF16_LITTLE_ENDIAN: token = readSpanUtf16(source, {}); break;
    case UTF16_BIG_ENDIAN: token = readSpanUtf16(source, SWAP_BYTE_ORDER); break;
    default: throwStop(kStopSource, 339);
    }
    if (token) {
        const String::CharBuffer<wchar_t> wide = token->toWide();
        std::wistringstream parser(std::wstring(wide.get(), size_t(wide.getLength())));
        // The classic locale keeps "." as the decimal point and allows no digit grouping, whatever
        // global locale the program has set.
        parser.imbue(std::locale::classic());
        // Parsed into a local because a failed extraction may overwrite its operand; the caller's
        // value changes only on success.
        Number parsed{};
        parser >> parsed;
        // The token need not be used up: "12px" read as int gives 12. The whole token has left the
        // stream in either case, also when the exception below is thrown.
        if (!parser.fail()) {
            value = parsed;
            return;
        }
    }
    throw Exception(String(failure));
}

} // namespace

TextInputStream& TextInputStream::operator>>(int& value) {
    requireSource();
    readNumber(*m_source, m_encoding, value, u"Failed to read int from the TextInputStream.");
    return *this;
}

TextInputStream& TextInputStream::operator>>(float& value) {
    requireSource();
    readNumber(*m_source, m_encoding, value, u"Failed to read float from the TextInputStream.");
    return *this;
}

// Output --------------------------------------------------------------------------------------

TextOutputStream::TextOutputStream(AutoPtr<BinaryOutputStream>&& target, TextEncoding encoding, Flags<Open> flags) {
    open(std::move(target), encoding, flags);
}

TextOutputStream::TextOutputStream(const Path& path, TextEncoding encoding, Flags<Open> flags) {
    open(path, encoding, flags);
}

TextOutputStream::~TextOutputStream() = default; // the target's own destructor closes it

void TextOutputStream::closeTarget() { closeOwnedTarget(m_target); }

void TextOutputStream::open(AutoPtr<BinaryOutputStream>&& target, TextEncoding encoding, Flags<Open> flags) {
    // The old target is closed before the new one is taken over. If that close throws, the new
    // target is not installed.
    if (m_target)
        closeTarget();
    m_target = std::move(target);
    m_encoding = encoding;
    // Throws for a null target, before the mark would be written through it.
    requireTarget();
    if (flags.has(WRITE_BYTE_ORDER_MARK))
        writeMark(*m_target, m_encoding);
}

void TextOutputStream::open(const Path& path, TextEncoding encoding, Flags<Open> flags) {
    // Closed here, before the new file is opened, so that the same path can be reopened without
    // the old handle in the way. If opening then fails, the stream is left without a target.
    if (m_target)
        closeTarget();
    const Flags<FileOutputStream::Open> fileFlags =
        flags.has(APPEND) ? Flags<FileOutputStream::Open>(FileOutputStream::APPEND) : Flags<FileOutputStream::Open>();
    open(AutoPtr<BinaryOutputStream>(new FileOutputStream(path, fileFlags)), encoding, flags);
}

void TextOutputStream::requireTarget() const {
    if (!m_target)
        throw Exception(String(u"Using uninitialized TextOutputStream"));
}

namespace {

template <typename T>
bool needsCr(const T* units, int64_t i) {
    // Looks back in the source units, not the output. The first unit counts as not following a CR,
    // so a CR LF pair has to arrive within one write.
    return units[i] == T(kLf) && (i == 0 || units[i - 1] != T(kCr));
}

// Copies units, writing CR before every LF that does not follow a CR.
template <typename T>
Stack64<T> withCrBeforeLf(const T* units, int64_t count) {
    // Counts first, so that the result is allocated once at its exact size. The six units a, LF,
    // b, CR, LF, c need one CR and give seven.
    int64_t added = 0;
    for (int64_t i = 0; i < count; ++i)
        added += needsCr(units, i) ? 1 : 0;
    Stack64<T> out;
    out.resize(count + added);
    int64_t o = 0;
    for (int64_t i = 0; i < count; ++i) {
        if (needsCr(units, i))
            out[o++] = T(kCr);
        out[o++] = units[i];
    }
    return out;
}

} // namespace

void TextOutputStream::write(const String& text) {
    // Comes before the empty check, so even an empty text throws on a closed stream.
    requireTarget();
    if (text.isEmpty())
        return;
    switch (m_encoding) {
    case UTF8: {
        // UTF-8 spells CR and LF as single bytes that no other character contains, so adding the
        // CRs after encoding gives the same bytes as adding them before
        const String::CharBuffer<char> utf8 = text.toUtf8();
        const Stack64<char> bytes = withCrBeforeLf(utf8.get(), int64_t(utf8.getLength()));
        m_target->write(bytes.data, bytes.size);
        break;
    }
    case UTF16_LITTLE_ENDIAN:
    case UTF16_BIG_ENDIAN: {
        Stack64<char16_t> units = withCrBeforeLf(text.getData(), int64_t(text.getLength()));
        // Swapped only after the CRs are in, because needsCr compares units in native order.
        if (m_encoding == UTF16_BIG_ENDIAN)
            for (char16_t& unit : units)
                unit = char16_t((unit << 8) | (unit >> 8));
        // The target counts bytes, two for each unit.
        m_target->write(units.data, units.size * 2);
        break;
    }
    default: throwStop(kStopSource, 477);
    }
}

void TextOutputStream::flush() {
    requireTarget();
    m_target->flush();
}

void TextOutputStream::close() {
    // A second close throws, since the first one released the target; open makes the stream usable
    // again.
    requireTarget();
    closeTarget();
}

} // namespace Ostrel::Io
