/*
 * Builds, converts, searches and edits UTF-16 text held in one owned block. Constructors,
 * converters from other encodings and getSubstr allocate exactly the text plus its zero, while
 * assignUnits, appendUnits and grow apply the growth rule so that repeated edits reuse slack.
 * Edits that shorten the text work in place and finish with afterUpdate, which puts the zero back
 * behind the new end. Sizes are computed in 64 bits and checked against the 32-bit limit before
 * they are narrowed into length and capacity. The searches clamp their positions and then run over
 * raw unit ranges, and replaceAll, explode and trim are built on them.
 */
#include "ostrellib/containers/string.h"

#include "ostrellib/containers/utf8codec.h"

#include <algorithm>
#include <cwctype>
#include <istream>
#include <limits>
#include <ostream>

namespace Ostrel {

namespace {

constexpr int64_t kMaxUnits = std::numeric_limits<int32_t>::max();
constexpr char16_t kReplacement = 0xFFFD;

// max(need, capacity + capacity / 2) when the capacity is short.
int64_t grownCapacity(int64_t capacity, int64_t need) {
    if (capacity >= need) {
        return capacity;
    }
    // Capacity 10 with need 11 gives 15, while need 40 gives 40. Callers clamp the result, since
    // half as much again can pass the 32-bit limit.
    return std::max(need, capacity + capacity / 2);
}

// A block for n units; a need beyond the 32-bit counts fails like any other allocation.
char16_t* allocateUnits(int64_t n) {
    if (n > kMaxUnits) {
        Detail::throwContainerTooLarge();
    }
    return static_cast<char16_t*>(ostrelMalloc(size_t(n) * sizeof(char16_t), alignof(char16_t)));
}

template <typename T>
T* allocateElements(int64_t n) {
    if (n > kMaxUnits) {
        Detail::throwContainerTooLarge();
    }
    return static_cast<T*>(ostrelMalloc(size_t(n) * sizeof(T), alignof(T)));
}

// Number of units before the first zero among the first n.
int unitsBeforeZero(const char16_t* units, int n) {
    int i = 0;
    // The bound is tested first, so a null set with n 0 is not read.
    while (i < n && units[i] != 0) {
        ++i;
    }
    return i;
}

bool isMember(const char16_t* set, int setLength, char16_t unit) {
    for (int i = 0; i < setLength; ++i) {
        if (set[i] == unit) {
            return true;
        }
    }
    return false;
}

// The single-unit set of the wchar_t search forms; 0 and values beyond 16 bits have no members.
int singleUnitSet(wchar_t c, char16_t& unit) {
    // Returning 0 makes the set empty: the "of" searches then find nothing, and the "not of"
    // searches accept the first position they look at.
    if (c <= 0 || c > 0xFFFF) {
        return 0;
    }
    unit = char16_t(c);
    return 1;
}

bool isHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// UTF-16 units of one UTF-32 value; values outside Unicode become U+FFFD.
int utf16Units(wchar_t c) { return (c > 0xFFFF && c <= 0x10FFFF) ? 2 : 1; }

// Writes one or two units and returns the position after them. The count must agree with
// utf16Units, because callers size their blocks with it. U+1F600 minus 0x10000 is 0xF600, whose
// upper bits 0x3D and lower ten bits 0x200 give D83D DE00.
char16_t* putUtf32(char16_t* out, wchar_t wc) {
    const int64_t c = int64_t(wc);
    // The test is made on a signed 64-bit copy, so negative values are caught as well as those
    // above the Unicode range. Both become a single replacement unit.
    if (c < 0 || c > 0x10FFFF) {
        *out++ = kReplacement;
    } else if (c > 0xFFFF) {
        const uint32_t v = uint32_t(c) - 0x10000;
        *out++ = char16_t(0xD800 + (v >> 10));
        *out++ = char16_t(0xDC00 + (v & 0x3FF));
    } else {
        *out++ = char16_t(c);
    }
    return out;
}

// First position in [start, last] where pattern (m units, m >= 1) matches.
int findUnits(const char16_t* text, int start, int last, const char16_t* pattern, int m) {
    // Eight units at a time in the compiler's portable vector types (SSE2 or NEON code): the lanes
    // that match the first unit, narrowed to one bit per byte, make a word of hits.
    typedef uint16_t Units8 __attribute__((vector_size(16)));
    typedef int16_t SignedUnits8 __attribute__((vector_size(16)));
    typedef int8_t SignedBytes8 __attribute__((vector_size(8)));
    const char16_t first = pattern[0];
    // Only the units after the first are compared by memcmp. For a one-unit pattern this is 0
    // bytes, so a hit on the first unit is already a match.
    const size_t restBytes = size_t(m - 1) * sizeof(char16_t);
    int64_t i = start;
    // Adding a scalar to a zero vector copies the first pattern unit into all eight lanes.
    const Units8 needle = Units8{} + uint16_t(first);
    // Candidates i..i+7 all lie at or before last, so the load stays inside the text.
    for (; i + 8 <= int64_t(last) + 1; i += 8) {
        Units8 v;
        std::memcpy(&v, text + i, sizeof v);
        // A matching lane compares to -1 and a differing one to 0. Narrowing to signed bytes keeps
        // those values, so a match becomes the byte 0xFF.
        const SignedBytes8 narrowed = __builtin_convertvector(SignedUnits8(v == needle), SignedBytes8);
        uint64_t hits;
        std::memcpy(&hits, &narrowed, sizeof hits);
        // The mask leaves one bit per matching lane, and hits & (hits - 1) clears the lowest one
        // after it was tried. With lanes 2 and 5 matching, the bits are 16 and 40, and dividing by
        // 8 gives the lanes back in ascending order, so the first match wins.
        for (hits &= 0x0101010101010101u; hits != 0; hits &= hits - 1) {
            const int64_t pos = i + __builtin_ctzll(hits) / 8;
            if (std::memcmp(text + pos + 1, pattern + 1, restBytes) == 0) {
                return int(pos);
            }
        }
    }
    // Fewer than eight candidates are left here, too few for a full vector load, so they are tried
    // one by one.
    for (; i <= last; ++i) {
        if (text[i] == first && std::memcmp(text + i + 1, pattern + 1, restBytes) == 0) {
            return int(i);
        }
    }
    return String::nPos;
}

const String& trimSet() {
    // Built on first use rather than at load time, so it does not depend on the initialisation
    // order of other globals.
    static const String set(u"\n\t\v\f\r ");
    return set;
}

const String& filenameRemovalSet() {
    static const String set(u"\t\n\r/\\?%*:|\"<>");
    return set;
}

} // namespace

// Growth and assignment -----------------------------------------------------------------------

void String::grow(int64_t n) {
    if (capacity >= n) {
        return;
    }
    if (n > kMaxUnits) {
        Detail::throwContainerTooLarge();
    }
    // The clamp cannot drop below n, which was checked against the same limit just above.
    const int64_t newCapacity = std::min(grownCapacity(capacity, n), kMaxUnits);
    char16_t* block = allocateUnits(newCapacity);
    // Copies the text without its zero and leaves length alone; the caller must write the zero at
    // its own new end. With length 0 there may be no old block to copy from.
    if (length > 0) {
        std::memcpy(block, data, size_t(length) * sizeof(char16_t));
    }
    if (data != nullptr) {
        ostrelFree(data);
    }
    data = block;
    capacity = int32_t(newCapacity);
}

void String::afterUpdate() {
    // An empty text is left without a zero, since there may be no block to write to; cStr() covers
    // that case.
    if (length != 0) {
        grow(int64_t(length) + 1);
        data[length] = 0;
    }
}

// units may point into this String: the growing path copies before it frees the old block, and the
// other path uses memmove. Assigning 0 units keeps the block and only sets length to 0.
void String::assignUnits(const char16_t* units, int n) {
    if (n < 0) {
        n = 0;
    }
    // Range assignment grows to n, then afterUpdate to n + 1, both by the rule.
    int64_t newCapacity = grownCapacity(capacity, n);
    if (n != 0) {
        if (int64_t(n) + 1 > kMaxUnits) {
            Detail::throwContainerTooLarge();
        }
        // The second step works on the result of the first. From capacity 4, assigning 10 units
        // gives 10, then a need of 11 gives max(11, 15) = 15.
        newCapacity = grownCapacity(newCapacity, int64_t(n) + 1);
    }
    newCapacity = std::min(newCapacity, kMaxUnits);
    // With n 0 the computed capacity equals the current one, so this branch is entered only with
    // units to copy.
    if (newCapacity > capacity) {
        char16_t* block = allocateUnits(newCapacity);
        std::memcpy(block, units, size_t(n) * sizeof(char16_t));
        if (data != nullptr) {
            ostrelFree(data);
        }
        data = block;
        capacity = int32_t(newCapacity);
    } else if (n != 0) {
        std::memmove(data, units, size_t(n) * sizeof(char16_t));
    }
    length = n;
    if (n != 0) {
        data[n] = 0;
    }
}

void String::appendUnits(const char16_t* units, int n) {
    if (n <= 0) {
        return;
    }
    const int64_t total = int64_t(length) + n;
    // Checked before anything changes. It also ensures that the clamp below still leaves room for
    // the text and its zero.
    if (total + 1 > kMaxUnits) {
        Detail::throwContainerTooLarge();
    }
    // The capacity that appending the units one at a time would reach, then afterUpdate's.
    int64_t newCapacity = capacity;
    while (newCapacity < total) {
        // The + 1 keeps the loop moving at capacities 0 and 1, where half rounds down to 0.
        // Appending 5 units to a String without a block goes 0, 1, 2, 3, 4, 6, and 6 also holds
        // the zero.
        newCapacity = std::max(newCapacity + 1, newCapacity + newCapacity / 2);
    }
    newCapacity = std::min(grownCapacity(newCapacity, total + 1), kMaxUnits);
    if (newCapacity > capacity) {
        // units may lie in the old block: copy them before it is released.
        char16_t* block = allocateUnits(newCapacity);
        if (length > 0) {
            std::memcpy(block, data, size_t(length) * sizeof(char16_t));
        }
        std::memcpy(block + length, units, size_t(n) * sizeof(char16_t));
        if (data != nullptr) {
            ostrelFree(data);
        }
        data = block;
        capacity = int32_t(newCapacity);
    } else {
        std::memmove(data + length, units, size_t(n) * sizeof(char16_t));
    }
    // length changes only after the copy, because both copy paths use the old value as the write
    // position.
    length = int32_t(total);
    data[length] = 0;
}

// Construction --------------------------------------------------------------------------------

String::String(const char16_t* text) {
    if (text == nullptr || text[0] == 0) {
        return;
    }
    const size_t n = std::char_traits<char16_t>::length(text);
    // allocateUnits refuses a count above the 32-bit limit, so the narrowing casts that follow
    // cannot lose bits.
    data = allocateUnits(int64_t(n) + 1);
    capacity = int32_t(n + 1);
    std::memcpy(data, text, n * sizeof(char16_t));
    length = int32_t(n);
    data[length] = 0;
}

String::String(const wchar_t* text) {
    if (text == nullptr || text[0] == 0) {
        return;
    }
    // The first pass counts units and the second writes them. One ASCII letter followed by U+1F600
    // counts 3 units and gets a block of 4.
    int64_t units = 0;
    for (const wchar_t* p = text; *p != 0; ++p) {
        units += utf16Units(*p);
    }
    data = allocateUnits(units + 1);
    capacity = int32_t(units + 1);
    char16_t* out = data;
    for (const wchar_t* p = text; *p != 0; ++p) {
        out = putUtf32(out, *p);
    }
    length = int32_t(units);
    data[length] = 0;
}

String::String(wchar_t c, int count) {
    if (count <= 0) {
        return;
    }
    const int per = utf16Units(c);
    // Multiplied in 64 bits, because two units per character can double the largest int count.
    const int64_t units = int64_t(count) * per;
    data = allocateUnits(units + 1);
    capacity = int32_t(units + 1);
    char16_t one[2];
    putUtf32(one, c);
    // A character above U+FFFF needs its two surrogates written alternately, so a plain fill
    // serves only the one-unit case.
    if (per == 1) {
        std::fill(data, data + units, one[0]);
    } else {
        for (int64_t i = 0; i < units; i += 2) {
            data[i] = one[0];
            data[i + 1] = one[1];
        }
    }
    length = int32_t(units);
    data[length] = 0;
}

String String::fromAscii(const char* text) {
    String result;
    if (text == nullptr || text[0] == 0) {
        return result;
    }
    const size_t n = std::strlen(text);
    result.data = allocateUnits(int64_t(n) + 1);
    result.capacity = int32_t(n + 1);
    Detail::widenSigned(text, n, result.data);
    result.length = int32_t(n);
    result.data[n] = 0;
    return result;
}

String String::fromUtf8(const char* text) {
    String result;
    if (text == nullptr || text[0] == 0) {
        return result;
    }
    const size_t n = std::strlen(text);
    // UTF-8 does not decode to more units than it has bytes: one to three bytes give one unit, and
    // four bytes give two. A block of n + 1 units is therefore enough before the real count is
    // known.
    char16_t* block = allocateUnits(int64_t(n) + 1);
    const size_t units = Detail::decodeUtf8(reinterpret_cast<const unsigned char*>(text), n, block);
    if (units == n) {
        result.data = block;
    } else {
        // Non-ASCII text decodes to fewer units: keep no slack, as a fresh String never does.
        try {
            result.data = allocateUnits(int64_t(units) + 1);
        } catch (...) {
            ostrelFree(block);
            throw;
        }
        std::memcpy(result.data, block, units * sizeof(char16_t));
        ostrelFree(block);
    }
    result.capacity = int32_t(units + 1);
    result.length = int32_t(units);
    result.data[units] = 0;
    return result;
}

String String::fromUtf16(const char16_t* text) { return String(text); }

// Conversions out -----------------------------------------------------------------------------

String::CharBuffer<char> String::toUtf8() const {
    CharBuffer<char> buffer;
    if (length == 0) {
        return buffer;
    }
    // An upper bound that avoids a counting pass: a lone unit takes at most 3 bytes and a
    // surrogate pair 4 bytes for its two units. The slack remains in the buffer's capacity.
    int64_t bytes = 4 * int64_t(length) + 4;
    if (bytes > kMaxUnits) {
        // The worst case no longer fits the 32-bit count: take what the text really needs.
        bytes = Detail::utf8Length(data, length) + 1;
    }
    buffer.data = allocateElements<char>(bytes);
    buffer.capacity = int32_t(bytes);
    // The limit passed is one less than the block, which reserves the last byte for the
    // terminator.
    const size_t written =
        Detail::encodeUtf8(data, length, reinterpret_cast<unsigned char*>(buffer.data), size_t(bytes - 1));
    buffer.data[written] = 0;
    buffer.size = int32_t(written + 1);
    return buffer;
}

String::CharBuffer<char> String::toAscii(char replacement) const {
    CharBuffer<char> buffer;
    if (length == 0) {
        return buffer;
    }
    buffer.data = allocateElements<char>(int64_t(length) + 1);
    buffer.capacity = length + 1;
    for (int i = 0; i < length; ++i) {
        // Works per unit, so a character stored as a surrogate pair gives two replacements. The
        // output length equals the unit count.
        buffer.data[i] = data[i] < 128 ? char(data[i]) : replacement;
    }
    buffer.data[length] = 0;
    buffer.size = length + 1;
    return buffer;
}

String::CharBuffer<char16_t> String::toUtf16() const {
    CharBuffer<char16_t> buffer;
    if (length == 0) {
        return buffer;
    }
    buffer.data = allocateUnits(int64_t(length) + 1);
    buffer.capacity = length + 1;
    std::memcpy(buffer.data, data, size_t(length) * sizeof(char16_t));
    buffer.data[length] = 0;
    buffer.size = length + 1;
    return buffer;
}

String::CharBuffer<wchar_t> String::toWide() const {
    CharBuffer<wchar_t> buffer;
    if (length == 0) {
        return buffer;
    }
    // Each output element uses up one or two units, so length + 1 elements are enough. With pairs
    // in the text, size ends up below capacity.
    buffer.data = allocateElements<wchar_t>(int64_t(length) + 1);
    buffer.capacity = length + 1;
    int o = 0;
    for (int i = 0; i < length; ++i) {
        const uint32_t u = data[i];
        if (isHighSurrogate(u) && i + 1 < length && isLowSurrogate(data[i + 1])) {
            // Reverses the split made by putUtf32: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
            // = 0x1F600.
            buffer.data[o++] = wchar_t(0x10000 + ((u - 0xD800) << 10) + (uint32_t(data[i + 1]) - 0xDC00));
            // Steps over the low surrogate, which was consumed together with the high one.
            ++i;
        } else {
            buffer.data[o++] = wchar_t(u);
        }
    }
    buffer.data[o] = 0;
    buffer.size = o + 1;
    return buffer;
}

// Searches ------------------------------------------------------------------------------------

int String::find(const String& pattern, int start, int end) const {
    if (start < 0) {
        start = 0;
    }
    // Returns before start is compared with the length, so an empty pattern can give a position
    // beyond the end of the text.
    if (pattern.length == 0) {
        return start;
    }
    // The last position where a match may begin. With length 10, a pattern of 3 and end 5 it is
    // min(7, 4) = 4, so a match may run past end. A pattern longer than the text makes it
    // negative, and the next test returns nPos without touching data.
    const int64_t last = std::min(int64_t(length) - pattern.length, int64_t(end) - 1);
    if (start > last) {
        return nPos;
    }
    return findUnits(data, start, int(last), pattern.data, pattern.length);
}

namespace {

// Serves both directions of the question: member true looks for a unit in the set, false for one
// outside it. A negative start counts as 0.
int firstOf(const char16_t* text, int length, const char16_t* set, int setLength, int start, bool member) {
    if (start < 0) {
        start = 0;
    }
    if (start >= length) {
        return String::nPos;
    }
    if (setLength == 0 && !member) {
        return start;
    }
    for (int i = start; i < length; ++i) {
        if (isMember(set, setLength, text[i]) == member) {
            return i;
        }
    }
    return String::nPos;
}

int lastOf(const char16_t* text, int length, const char16_t* set, int setLength, int start, bool member) {
    // The default start nPos becomes the last unit. An empty text gives -1, and a negative start
    // stays negative; both end in nPos, unlike firstOf, which moves a negative start to 0.
    const int from = std::min(start, length - 1);
    if (from < 0) {
        return String::nPos;
    }
    if (setLength == 0 && !member) {
        return from;
    }
    for (int i = from; i >= 0; --i) {
        if (isMember(set, setLength, text[i]) == member) {
            return i;
        }
    }
    return String::nPos;
}

} // namespace

int String::findFirstOf(const String& set, int start) const {
    // The set ends at its first zero unit, even when the String holding it is longer.
    return firstOf(data, length, set.data, unitsBeforeZero(set.data, set.length), start, true);
}

int String::findFirstOf(wchar_t c, int start) const {
    char16_t unit = 0;
    // unit is passed by address and filled while the arguments are evaluated, so it is set before
    // firstOf reads it.
    return firstOf(data, length, &unit, singleUnitSet(c, unit), start, true);
}

int String::findFirstNotOf(const String& set, int start) const {
    return firstOf(data, length, set.data, unitsBeforeZero(set.data, set.length), start, false);
}

int String::findFirstNotOf(wchar_t c, int start) const {
    char16_t unit = 0;
    return firstOf(data, length, &unit, singleUnitSet(c, unit), start, false);
}

int String::findLastOf(const String& set, int start) const {
    return lastOf(data, length, set.data, unitsBeforeZero(set.data, set.length), start, true);
}

int String::findLastOf(wchar_t c, int start) const {
    char16_t unit = 0;
    return lastOf(data, length, &unit, singleUnitSet(c, unit), start, true);
}

int String::findLastNotOf(const String& set, int start) const {
    return lastOf(data, length, set.data, unitsBeforeZero(set.data, set.length), start, false);
}

int String::findLastNotOf(wchar_t c, int start) const {
    char16_t unit = 0;
    return lastOf(data, length, &unit, singleUnitSet(c, unit), start, false);
}

// Editing -------------------------------------------------------------------------------------

void String::erase(int pos, int count) {
    if (count <= 0) {
        return;
    }
    // Moving a negative pos to 0 does not reduce count: pos -2 with count 3 removes the first
    // three units. With length 5, pos 3 and count 10, the next line cuts count to 2.
    pos = std::clamp(pos, 0, length);
    count = std::min(count, length - pos);
    if (count < 1 || pos >= length) {
        return;
    }
    // Source and target overlap whenever the tail is longer than the gap, hence memmove.
    std::memmove(data + pos, data + pos + count, size_t(length - pos - count) * sizeof(char16_t));
    length -= count;
    afterUpdate();
}

String String::getSubstr(int start, int count) const {
    String result;
    if (start < 0) {
        start = 0;
    }
    // A count of nPos means the rest of the text, and a start beyond the end makes n negative and
    // gives an empty String.
    const int64_t n = std::min(int64_t(length) - start, int64_t(count));
    if (n <= 0) {
        return result;
    }
    result.data = allocateUnits(n + 1);
    result.capacity = int32_t(n + 1);
    std::memcpy(result.data, data + start, size_t(n) * sizeof(char16_t));
    result.length = int32_t(n);
    result.data[n] = 0;
    return result;
}

int String::replaceAll(const String& what, const String& with) {
    if (what.length == 0) {
        return 0;
    }
    int found = find(what, 0, nPos);
    if (found == nPos) {
        return 0;
    }
    // The new text is collected separately while this String stays unchanged, so what and with may
    // refer to this String itself.
    String result;
    int count = 0;
    int pos = 0;
    while (found != nPos) {
        result.appendUnits(data + pos, found - pos);
        result.appendUnits(with.data, with.length);
        ++count;
        // The search resumes in the original text behind the match, so inserted text is not
        // searched again. Replacing "a" by "aa" in "aa" gives "aaaa" and returns 2.
        pos = found + what.length;
        found = find(what, pos, nPos);
    }
    result.appendUnits(data + pos, length - pos);
    assignUnits(result.data, result.length);
    return count;
}

Stack<String> String::explode(const String& separator, ExplodeMode mode) const {
    Stack<String> pieces;
    // An empty separator would match at p without advancing, so the loop would not end. The whole
    // text becomes the single piece instead.
    if (separator.length == 0) {
        if (length != 0 || mode == KEEP_EMPTY) {
            pieces.push(*this);
        }
        return pieces;
    }
    int p = 0;
    for (;;) {
        const int f = find(separator, p, nPos);
        // When no separator is left, f is nPos and min picks length, which makes this the final
        // piece. "a,,b" split at "," gives "a", "" and "b", or only "a" and "b" with SKIP_EMPTY; a
        // trailing separator yields a last empty piece in KEEP_EMPTY mode.
        String piece = getSubstr(p, std::min(length, f) - p);
        if (!piece.isEmpty() || mode == KEEP_EMPTY) {
            pieces.push(std::move(piece));
        }
        if (f == nPos) {
            break;
        }
        p = f + separator.length;
    }
    return pieces;
}

void String::trim() {
    const String& set = trimSet();
    const int first = findFirstNotOf(set, 0);
    // Nothing but trimmed units: the text becomes empty and keeps its block.
    if (first == nPos) {
        length = 0;
        return;
    }
    // Cannot be nPos, because first already found a unit outside the set. Two blanks, "ab" and one
    // blank give first 2 and last 3, hence 2 units.
    const int last = findLastNotOf(set, nPos);
    *this = getSubstr(first, last - first + 1);
}

void String::reverse() {
    std::reverse(data, data + length);
}

void String::toLowerCase() {
    for (int i = 0; i < length; ++i) {
        // One unit is mapped to one unit, so the length and the zero behind the text stay as they
        // are. The mapping follows the C locale in force.
        data[i] = char16_t(std::towlower(wint_t(data[i])));
    }
}

void String::toUpperCase() {
    for (int i = 0; i < length; ++i) {
        data[i] = char16_t(std::towupper(wint_t(data[i])));
    }
}

void String::toFilename() {
    const String& set = filenameRemovalSet();
    int kept = 0;
    for (int i = 0; i < length; ++i) {
        if (!isMember(set.data, set.length, data[i])) {
            // kept does not pass i, so the write position cannot overtake the unit being read.
            // "a/b:c" becomes "abc".
            data[kept++] = data[i];
        }
    }
    length = kept;
    afterUpdate();
}

void String::toIdentifier() {
    if (length == 0) {
        *this = String(u"BLANK");
        return;
    }
    // Units are replaced one for one, so the zero stays in place; "My-Pass 2" becomes "My_Pass_2",
    // and a surrogate pair becomes two underscores.
    for (int i = 0; i < length; ++i) {
        const char16_t u = data[i];
        const bool keep = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
        if (!keep) {
            data[i] = u'_';
        }
    }
}

String String::quoted() const {
    String result;
    const char16_t quote = u'"';
    // Room for the text, two quotes and the zero, so the three appends below do not reallocate.
    result.grow(int64_t(length) + 3);
    result.appendUnits(&quote, 1);
    result.appendUnits(data, length);
    result.appendUnits(&quote, 1);
    return result;
}

// Operators -----------------------------------------------------------------------------------

String& operator<<(String& text, char c) {
    // The cast to signed char gives the same unit whether plain char is signed or not: byte 0xE9
    // becomes 0xFFE9.
    const char16_t unit = char16_t(int16_t(static_cast<signed char>(c)));
    // The fast path needs room for the unit and the zero: length 3 with capacity 5 writes at 3 and
    // 4. A String without a block has capacity 0 and takes the other path.
    if (int64_t(text.length) + 1 < text.capacity) {
        text.data[text.length++] = unit;
        text.data[text.length] = 0;
    } else {
        text.appendUnits(&unit, 1);
    }
    return text;
}

std::ostream& operator<<(std::ostream& stream, const String& text) {
    const String::CharBuffer<char> bytes = text.toUtf8();
    // write is unformatted output, so a field width or fill set on the stream has no effect here.
    return stream.write(bytes.get(), bytes.getLength());
}

std::wostream& operator<<(std::wostream& stream, const String& text) {
    const String::CharBuffer<wchar_t> wide = text.toWide();
    return stream.write(wide.get(), wide.getLength());
}

std::istream& operator>>(std::istream& stream, String& text) {
    std::string word;
    // Extraction skips leading white space. If it fails, word stays empty and text is replaced by
    // an empty String, so callers must check the stream.
    stream >> word;
    text = String::fromAscii(word.c_str());
    return stream;
}

std::wistream& operator>>(std::wistream& stream, String& text) {
    std::wstring word;
    stream >> word;
    // Converts from UTF-32, so a character above U+FFFF read from the stream takes two units in
    // text.
    text = String(word.c_str());
    return stream;
}

} // namespace Ostrel
