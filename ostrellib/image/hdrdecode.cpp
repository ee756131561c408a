#include "ostrellib/image/hdrdecode.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/image/hdrreader.h"
#include "ostrellib/io/stream.h"
#include "ostrellib/io/textstream.h"
#include "ostrellib/utility/regexp.h"

#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>

namespace Ostrel::Detail {

namespace {

[[noreturn]] void fail(const char16_t* message) { throw Exception(String(message)); }

[[noreturn]] void shortRead() { fail(u"Could not load object from the stream."); }
[[noreturn]] void corrupted() { fail(u"Not a Radiance HDR file. Corrupted data."); }
[[noreturn]] void badResolution() { fail(u"Not a Radiance HDR file. Invalid header line that specifies the image resolution."); }

// A float read by stream extraction in the classic locale; nothing for text that is no number.
Optional<float> readFloat(const String& text) {
    const String::CharBuffer<wchar_t> wide = text.toWide();
    std::wistringstream stream(std::wstring(wide.get(), size_t(wide.getLength())));
    stream.imbue(std::locale::classic());
    float value = 0.0f;
    stream >> value;
    if (stream.fail())
        return {};
    return value;
}

// A resolution number of the pattern's digits; beyond 31 bits it is refused.
int32_t readDimension(const String& digits) {
    int64_t value = 0;
    for (const char16_t unit : digits) {
        value = value * 10 + (unit - u'0');
        if (value > INT32_MAX)
            badResolution();
    }
    return int32_t(value);
}

// The scanline bytes come through a buffer of their own: one virtual read per block rather than
// per byte. The bytes left in the buffer at the end are given back to the stream.
class ByteSource {
public:
    explicit ByteSource(Io::SeekableBinaryInputStream& stream) : m_stream(stream) {}

    // Makes count bytes available (count <= the buffer); false at the end of the stream.
    bool ensure(size_t count) {
        if (m_end - m_pos >= count)
            return true;
        std::memmove(m_buffer, m_buffer + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
        while (m_end < count) {
            const int64_t got = m_stream.read(m_buffer + m_end, int64_t(sizeof m_buffer - m_end));
            if (got <= 0)
                return false;
            m_end += size_t(got);
        }
        return true;
    }
    const uint8_t* peek() const { return m_buffer + m_pos; }
    void skip(size_t count) { m_pos += count; }
    uint8_t next() {
        if (m_pos == m_end && !ensure(1))
            shortRead();
        return m_buffer[m_pos++];
    }
    // Up to wanted bytes that are in the buffer already (at least one, or a short read).
    size_t available(size_t wanted) {
        if (m_pos == m_end && !ensure(1))
            shortRead();
        return std::min(wanted, m_end - m_pos);
    }
    void giveBack() {
        if (m_end > m_pos)
            m_stream.seekgImpl(-int64_t(m_end - m_pos), Io::FROM_CURRENT);
        m_pos = m_end = 0;
    }

private:
    Io::SeekableBinaryInputStream& m_stream;
    size_t m_pos = 0;
    size_t m_end = 0;
    uint8_t m_buffer[1 << 16];
};

// Per component: a run (count above 128: count - 128 copies of one byte) or count literal bytes.
void decodeNewRle(ByteSource& source, uint8_t* scanline, int32_t n) {
    for (int component = 0; component < 4; ++component) {
        uint8_t* out = scanline + component;
        int32_t position = 0;
        while (position < n) {
            const int32_t count = source.next();
            if (count > 128) {
                const int32_t run = count - 128;
                if (run > n - position)
                    corrupted();
                const uint8_t value = source.next();
                for (int32_t i = 0; i < run; ++i)
                    out[4 * (position + i)] = value;
                position += run;
            } else {
                if (count > n - position)
                    corrupted();
                for (int32_t left = count; left > 0;) {
                    const size_t chunk = source.available(size_t(left));
                    const uint8_t* in = source.peek();
                    for (size_t i = 0; i < chunk; ++i)
                        out[4 * (position + int32_t(i))] = in[i];
                    source.skip(chunk);
                    position += int32_t(chunk);
                    left -= int32_t(chunk);
                }
            }
        }
    }
}

// Flat pixels with the old repeat marker (1, 1, 1, c): the previous pixel again c << shift times,
// the shift growing by 8 with each marker in a row. Counts are 64-bit: a fifth marker in a row
// (shift 32) or a count past the scanline is corrupted data.
void decodeOldRle(ByteSource& source, uint8_t* scanline, int32_t n) {
    int32_t position = 0;
    int shift = 0;
    while (position < n) {
        if (!source.ensure(4))
            shortRead();
        const uint8_t* pixel = source.peek();
        if (pixel[0] == 1 && pixel[1] == 1 && pixel[2] == 1) {
            if (position == 0 || shift > 24)
                corrupted();
            const uint64_t count = uint64_t(pixel[3]) << shift;
            if (count > uint64_t(n - position))
                corrupted();
            source.skip(4);
            const uint8_t* previous = scanline + 4 * (position - 1);
            for (uint64_t i = 0; i < count; ++i)
                std::memcpy(scanline + 4 * (position + int32_t(i)), previous, 4);
            position += int32_t(count);
            shift += 8;
        } else {
            std::memcpy(scanline + 4 * position, pixel, 4);
            source.skip(4);
            ++position;
            shift = 0;
        }
    }
}

} // namespace

Image decodeRadianceHdr(Io::SeekableBinaryInputStream& stream) {
    Image::Descriptor descriptor;
    float exposure = 1.0f;

    const Optional<String> first = Io::readLineUtf8(stream, '\n', {});
    if (!first || !(*first == String(u"#?RADIANCE") || *first == String(u"#?RGBE")))
        fail(u"'#?RADIANCE'/'#?RGBE' missing in the header");
    while (!stream.eof()) {
        const Optional<String> line = Io::readLineUtf8(stream, '\n', {});
        if (!line)
            fail(u"Not a Radiance HDR file. Eof reached while parsing the header.");
        if (line->isEmpty())
            break;
        const int equals = line->find(String(u"="));
        if (equals == String::nPos)
            continue;
        String key = line->getSubstr(0, equals);
        String value = line->getSubstr(equals + 1, line->getLength() - equals - 1);
        key.trim();
        value.trim();
        if (key == String(u"FORMAT")) {
            if (!(value == String(u"32-bit_rle_rgbe")))
                throw Exception(String(u"Unsupported Radiance HDR file format: ") + value);
        } else if (key == String(u"GAMMA")) {
            // A gamma that is no finite positive number would make the image invalid: ignored.
            const Optional<float> gamma = readFloat(value);
            if (gamma && std::isfinite(*gamma) && *gamma > 0.0f)
                descriptor.gamma = *gamma;
        } else if (key == String(u"EXPOSURE")) {
            if (const Optional<float> factor = readFloat(value))
                exposure *= *factor;
        }
    }

    const Optional<String> resolutionLine = Io::readLineUtf8(stream, '\n', {});
    if (!resolutionLine || resolutionLine->isEmpty())
        fail(u"Not a Radiance HDR file. Invalid header.");
    // Signs and axes are exactly + or - and X or Y (the pattern once given also took commas), on
    // two different axes.
    static const RegExp kResolution(String(u"([+-])([XY]) ([1-9][0-9]*) ([+-])([XY]) ([1-9][0-9]*)"));
    const RegExpMatch m = kResolution.match(*resolutionLine);
    if (!m || m[2].string() == m[5].string())
        badResolution();
    const bool columnMajor = m[2].string() == String(u"X");
    bool flipRows = false;
    bool flipColumns = false;
    int32_t width = 0;
    int32_t height = 0;
    if (!columnMajor) {
        flipRows = m[1].string() == String(u"-");
        height = readDimension(m[3].string());
        flipColumns = m[4].string() == String(u"-");
        width = readDimension(m[6].string());
    } else {
        flipColumns = m[1].string() == String(u"-");
        width = readDimension(m[3].string());
        flipRows = m[4].string() == String(u"-");
        height = readDimension(m[6].string());
    }
    if (int64_t(width) * height > kMaxHdrPixels)
        badResolution();

    descriptor.width = width;
    descriptor.height = height;
    descriptor.pixelFormat = Image::RGBE;
    Image::Pixels pixels(descriptor.requiredBufferSize());
    uint8_t* block = pixels.data;

    const int32_t scanlineLength = columnMajor ? height : width;
    const int32_t scanlineCount = columnMajor ? width : height;
    Stack<uint8_t> scanline;
    scanline.reserve(int64_t(scanlineLength) * 4);
    uint8_t* line = scanline.data;

    ByteSource source(stream);
    for (int32_t s = 0; s < scanlineCount; ++s) {
        if (!source.ensure(2))
            shortRead();
        const uint8_t* mark = source.peek();
        if (mark[0] == 2 && mark[1] == 2) {
            source.skip(2);
            const int32_t stated = int32_t(source.next()) * 256;
            if (stated + source.next() != scanlineLength)
                corrupted();
            decodeNewRle(source, line, scanlineLength);
        } else {
            decodeOldRle(source, line, scanlineLength);
        }

        // Scanline s holds the pixels k = s x length .. of the running count.
        if (!columnMajor) {
            const int32_t row = flipRows ? height - 1 - s : s;
            uint8_t* target = block + int64_t(width) * row * 4;
            if (!flipColumns) {
                std::memcpy(target, line, size_t(width) * 4);
            } else {
                for (int32_t i = 0; i < width; ++i)
                    std::memcpy(target + int64_t(width - 1 - i) * 4, line + int64_t(i) * 4, 4);
            }
        } else {
            const int32_t column = flipColumns ? width - 1 - s : s;
            for (int32_t i = 0; i < height; ++i) {
                const int32_t row = flipRows ? height - 1 - i : i;
                std::memcpy(block + (int64_t(width) * row + column) * 4, line + int64_t(i) * 4, 4);
            }
        }
    }
    source.giveBack();

    if (exposure > 0.0f && exposure != 1.0f) {
        const float scale = 1.0f / exposure;
        for (int64_t i = 0; i < pixels.size; i += 4) {
            const Rgb c = HdrReader::rgbeToLinear(block + i) * scale;
            HdrReader::linearToRgbe(c.r, c.g, c.b, block + i);
        }
    }
    return Image(descriptor, std::move(pixels));
}

} // namespace Ostrel::Detail
