#pragma once

// String: the text type of every deliverable, UTF-16 code units in one ostrelMalloc block.
//
//     String name(u"Render");
//     name += String(u" pass");
//     String::CharBuffer<char> utf8 = name.toUtf8();   // for files, sockets, exception messages
//     fputs(utf8.get(), file);
//
// Layout (fixed, Strings cross module boundaries): data, length, capacity. Whenever length is not 0 a
// zero unit follows the text, so cStr() can be handed to anything that wants a terminated text; an
// empty String may hold no block at all, and its cStr() is a static empty text.
//
// Growth rule (shared with Stack): when n units are needed and capacity < n, the block becomes
// max(n, capacity + capacity / 2) units. The old block is released only after the copy succeeded,
// so running out of memory (BadAlloc from ostrelMalloc) leaves the String as it was.
//
// Positions and counts are clamped, never rejected; searches that find nothing answer nPos.
//
// wchar_t is 32 bits here: the wchar_t entry points (constructors, toWide, the wide streams) convert
// between UTF-32 and UTF-16, with surrogate pairs for characters above U+FFFF.

#include "ostrellib/common/api.h"
#include "ostrellib/common/memory.h"
#include "ostrellib/containers/stack.h"

#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace Ostrel {

namespace Detail {
// Emits one debug line; silent outside the development environment.
OSTRELLIB_API void debugPrintImpl(const std::wostringstream& stream);
} // namespace Detail

class OSTRELLIB_API String {
public:
    static constexpr int nPos = 2147483647;

    enum ExplodeMode { KEEP_EMPTY = 0, SKIP_EMPTY = 1 };

    // A converted copy of a String's text (UTF-8 or ASCII bytes, UTF-16 or UTF-32 units). size counts
    // the terminating zero whenever the buffer is not empty; an empty buffer's get() is the embedded
    // zero, so it is always a valid empty text.
    template <typename T>
    class CharBuffer {
    public:
        CharBuffer() noexcept = default;

        CharBuffer(const CharBuffer& other) {
            if (other.size > 0) {
                data = static_cast<T*>(ostrelMalloc(size_t(other.size) * sizeof(T), alignof(T)));
                std::memcpy(data, other.data, size_t(other.size) * sizeof(T));
                size = other.size;
                capacity = other.size;
            }
        }

        CharBuffer(CharBuffer&& other) noexcept
            : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0)),
              capacity(std::exchange(other.capacity, 0)) {}

        CharBuffer& operator=(const CharBuffer& other) {
            if (this != &other) {
                CharBuffer copy(other);
                *this = std::move(copy);
            }
            return *this;
        }

        CharBuffer& operator=(CharBuffer&& other) noexcept {
            if (this != &other) {
                ostrelFree(data);
                data = std::exchange(other.data, nullptr);
                size = std::exchange(other.size, 0);
                capacity = std::exchange(other.capacity, 0);
            }
            return *this;
        }

        ~CharBuffer() {
            ostrelFree(data);
            data = nullptr;
            size = 0;
            capacity = 0;
        }

        // The terminated text.
        const T* get() const noexcept { return size != 0 ? data : &zero; }
        // Elements including the terminator; 0 for an empty buffer.
        int getSize() const noexcept { return size; }
        int getCapacity() const noexcept { return capacity; }
        bool isEmpty() const noexcept { return size == 0; }
        // Elements before the terminator.
        int getLength() const noexcept { return size > 0 ? size - 1 : 0; }

    private:
        friend class String;

        T* data = nullptr;
        int32_t size = 0;
        int32_t capacity = 0;
        T zero = 0;
    };

    String() noexcept = default;
    // Null or empty gives an empty String without a block; otherwise exactly count + 1 units.
    String(const wchar_t* text);
    String(const char16_t* text);
    // c repeated count times (count 0 or less: empty).
    String(wchar_t c, int count);
    // 7-bit text only: see fromAscii.
    String(const char* text) : String(fromAscii(text)) {}

    String(const String& other) {
        if (other.length != 0) {
            assignUnits(other.data, other.length);
        }
    }

    String(String&& other) noexcept
        : data(std::exchange(other.data, nullptr)), length(std::exchange(other.length, 0)),
          capacity(std::exchange(other.capacity, 0)) {}

    String& operator=(const String& other) {
        if (this != &other) {
            assignUnits(other.data, other.length);
        } else {
            afterUpdate();
        }
        return *this;
    }

    // Exchanges the texts: other leaves with this String's former text and frees it when it goes.
    String& operator=(String&& other) noexcept {
        if (this != &other) {
            std::swap(data, other.data);
            std::swap(length, other.length);
            std::swap(capacity, other.capacity);
        }
        if (length != 0) {
            data[length] = 0; // afterUpdate; a moved-in text already has room for its zero
        }
        return *this;
    }

    ~String() {
        if (data != nullptr) {
            ostrelFree(data);
        }
        data = nullptr;
        length = 0;
        capacity = 0;
    }

    static String fromAscii(const char* text);
    // Malformed UTF-8 gives one U+FFFD per maximal ill-formed subsequence; stops at the first zero byte.
    static String fromUtf8(const char* text);
    static String fromUtf16(const char16_t* text);

    // Stops at the first zero unit; a lone surrogate becomes U+FFFD (EF BF BD).
    CharBuffer<char> toUtf8() const;
    // Units from 128 up become replacement.
    CharBuffer<char> toAscii(char replacement) const;
    CharBuffer<char16_t> toUtf16() const;
    // UTF-32 for the wide C runtime; a lone surrogate is passed through as its own value.
    CharBuffer<wchar_t> toWide() const;

    int getLength() const noexcept { return length; }
    int getCapacity() const noexcept { return capacity; }
    bool isEmpty() const noexcept { return length == 0; }
    // The block (may be null, and need not be terminated while the String is empty).
    const char16_t* getData() const noexcept { return data; }
    char16_t* getData() noexcept { return data; }
    // The terminated text; never null.
    const char16_t* cStr() const noexcept { return length != 0 ? data : &s_emptyText; }

    char16_t operator[](int index) const noexcept { return data[index]; }
    char16_t& operator[](int index) noexcept { return data[index]; }
    const char16_t* begin() const noexcept { return data; }
    const char16_t* end() const noexcept { return data + length; }

    // First match that begins at or after start and before end; an empty pattern gives start.
    int find(const String& pattern, int start = 0, int end = nPos) const;
    int findFirstOf(const String& set, int start = 0) const;
    int findFirstOf(wchar_t c, int start = 0) const;
    int findFirstNotOf(const String& set, int start = 0) const;
    int findFirstNotOf(wchar_t c, int start = 0) const;
    // Search backwards from min(start, length - 1).
    int findLastOf(const String& set, int start = nPos) const;
    int findLastOf(wchar_t c, int start = nPos) const;
    int findLastNotOf(const String& set, int start = nPos) const;
    int findLastNotOf(wchar_t c, int start = nPos) const;

    void erase(int pos, int count);
    String getSubstr(int start, int count) const;
    // Non-overlapping, left to right; returns the number of replacements (0 for an empty what).
    int replaceAll(const String& what, const String& with);
    Stack<String> explode(const String& separator, ExplodeMode mode) const;
    // Drops line feed, tab, vertical tab, form feed, carriage return and blank at both ends.
    void trim();
    // Reverses code units (a surrogate pair comes out swapped).
    void reverse();
    // Per unit, through the C runtime's towlower/towupper.
    void toLowerCase();
    void toUpperCase();
    // Removes tab, line feed, carriage return and / \ ? % * : | " < >.
    void toFilename();
    // Every unit other than [0-9A-Za-z_] becomes '_'; an empty text becomes "BLANK".
    void toIdentifier();
    String quoted() const;

    // Appends other as it stood before the call (other may be this String).
    String& operator+=(const String& other) {
        const int n = other.length;
        const int oldLength = length;
        if (n == 0) {
            return *this;
        }
        if (n >= capacity - oldLength) { // no room for the units and the zero (cannot overflow)
            appendUnits(other.data, n);
            return *this;
        }
        char16_t* target = data + oldLength;
        if (n == 1) {
            target[0] = other.data[0]; // single units are the common case; skip the memcpy call
        } else {
            std::memcpy(target, other.data, size_t(n) * sizeof(char16_t));
        }
        target[n] = 0;
        length = oldLength + n;
        return *this;
    }

    friend String operator+(const String& left, const String& right) {
        String result(left);
        result += right;
        return result;
    }

    friend bool operator==(const String& left, const String& right) noexcept {
        return left.length == right.length &&
               (left.length == 0 || std::memcmp(left.data, right.data, size_t(left.length) * sizeof(char16_t)) == 0);
    }

    // Unit by unit as unsigned 16-bit numbers; with an equal prefix the shorter is the lesser.
    friend bool operator<(const String& left, const String& right) noexcept {
        const int common = left.length < right.length ? left.length : right.length;
        const int i = mismatch(left.data, right.data, common);
        if (i < common) {
            return left.data[i] < right.data[i];
        }
        return left.length < right.length;
    }

    // Appends one unit, the byte sign-extended as by fromAscii.
    friend OSTRELLIB_API String& operator<<(String& text, char c);

    friend bool operator>(const String& left, const String& right) noexcept { return right < left; }
    friend bool operator<=(const String& left, const String& right) noexcept { return !(right < left); }
    friend bool operator>=(const String& left, const String& right) noexcept { return !(left < right); }

private:
    static constexpr char16_t s_emptyText = 0;

    // First index below count where the texts differ, or count.
    static int mismatch(const char16_t* a, const char16_t* b, int count) noexcept {
        int i = 0;
        for (; i + 4 <= count; i += 4) {
            uint64_t wa;
            uint64_t wb;
            std::memcpy(&wa, a + i, sizeof wa);
            std::memcpy(&wb, b + i, sizeof wb);
            if (wa != wb) {
                break;
            }
        }
        while (i < count && a[i] == b[i]) {
            ++i;
        }
        return i;
    }

    // Keeps the invariant: with length not 0, grows to length + 1 by the rule and writes the zero.
    void afterUpdate();
    // Grows the block by the rule so that it holds at least n units.
    void grow(int64_t n);
    // Range assignment of n units followed by afterUpdate, with the capacity the two steps give.
    void assignUnits(const char16_t* units, int n);
    // Appends n units (which may lie in this String) with the capacity that appending them one by
    // one gives, then afterUpdate.
    void appendUnits(const char16_t* units, int n);

    char16_t* data = nullptr;
    int32_t length = 0;
    int32_t capacity = 0;
};

static_assert(sizeof(String) == 16, "String is {data, length, capacity}");
static_assert(sizeof(String::CharBuffer<char>) == 24, "CharBuffer is {data, size, capacity, zero}");

OSTRELLIB_API String& operator<<(String& text, char c);

inline String& operator<<(String& text, const String& value) {
    text += value;
    return text;
}

inline String& operator<<(String& text, const char16_t* value) {
    text += String(value);
    return text;
}

// UTF-8 bytes up to the terminator.
OSTRELLIB_API std::ostream& operator<<(std::ostream& stream, const String& text);
OSTRELLIB_API std::wostream& operator<<(std::wostream& stream, const String& text);
// One blank-delimited word, bytes widened as by fromAscii.
OSTRELLIB_API std::istream& operator>>(std::istream& stream, String& text);
OSTRELLIB_API std::wistream& operator>>(std::wistream& stream, String& text);

template <typename T>
String toString(const T& value) {
    std::wostringstream stream;
    stream << value;
    return String(stream.str().c_str());
}

template <typename T>
String toHexString(const T& value, bool prefix) {
    std::wostringstream stream;
    if (prefix) {
        stream << L"0x";
    }
    stream << std::hex << value;
    return String(stream.str().c_str());
}

template <typename T>
bool fromString(const String& text, T& out) {
    const String::CharBuffer<wchar_t> wide = text.toWide();
    std::wistringstream stream(std::wstring(wide.get(), size_t(wide.getLength())));
    stream >> out;
    return !stream.fail();
}

// Appends toString(value).
template <typename T>
String& operator<<(String& text, const T& value) {
    text += toString(value);
    return text;
}

namespace Detail {
template <typename T>
void writeDebugValue(std::wostringstream& stream, const T& value) {
    if constexpr (std::is_convertible_v<const T&, const char16_t*>) {
        stream << String(static_cast<const char16_t*>(value));
    } else {
        stream << value;
    }
}

// The text of a debug line: the values with one blank between neighbours.
template <typename First, typename... Rest>
void writeDebugValues(std::wostringstream& stream, const First& first, const Rest&... rest) {
    writeDebugValue(stream, first);
    ((stream << L' ', writeDebugValue(stream, rest)), ...);
}
} // namespace Detail

// Writes the values (Strings as their text, numbers in decimal) as one debug line.
template <typename First, typename... Rest>
void debugPrint(const First& first, const Rest&... rest) {
    std::wostringstream stream;
    Detail::writeDebugValues(stream, first, rest...);
    Detail::debugPrintImpl(stream);
}

} // namespace Ostrel
