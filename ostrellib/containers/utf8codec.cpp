#include "ostrellib/containers/utf8codec.h"

#include <algorithm>
#include <cstring>

// Both fast paths read the text in words and take the first byte or unit from the low end.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the codec's word reads assume little-endian order");

namespace Ostrel {
namespace Detail {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The compiler's portable vector types: SSE2 code on x86-64, NEON on ARM, plain words elsewhere.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef int8_t SignedBytes16 __attribute__((vector_size(16)));
typedef int8_t SignedBytes8 __attribute__((vector_size(8)));
typedef int16_t SignedUnits8 __attribute__((vector_size(16)));
typedef uint16_t Units16 __attribute__((vector_size(32)));
typedef int16_t SignedUnits16 __attribute__((vector_size(32)));

constexpr uint64_t kHighBits = 0x8080808080808080u;

// For words and 16-byte vectors.
template <typename T>
T load(const void* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <typename T>
void store(void* p, const T& value) {
    std::memcpy(p, &value, sizeof value);
}

// 0xFF in the byte of each unit that is 1..7F, else 0. Vectors stay 16 bytes wide: SSE2 compares
// signed 16-bit lanes only, and GCC splits wider comparisons lane by lane.
uint64_t asciiLanes(SignedUnits8 units) {
    const SignedBytes8 lanes = __builtin_convertvector((units > 0) & (units < 0x80), SignedBytes8);
    return load<uint64_t>(&lanes);
}

bool isHighSurrogate(uint32_t u) { return u - 0xD800 < 0x400; }
bool isLowSurrogate(uint32_t u) { return u - 0xDC00 < 0x400; }

// What decodeOneSlow did: the bytes it consumed and where the output continues. Returned, not
// passed by reference, so that the callers keep their output pointer in a register.
struct SlowStep {
    size_t bytes;
    char16_t* out;
};

// The slow path of one sequence: lead byte b at in[i], n bytes in all. Writes one unit or a pair
// for a well-formed sequence, or one U+FFFD for the maximal ill-formed subpart.
SlowStep decodeOneSlow(const unsigned char* in, size_t i, size_t n, char16_t* o) {
    const unsigned b = in[i];
    // Second-byte range per lead byte (Unicode table 3-7); later trail bytes are 80..BF.
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    size_t trails;
    if (b >= 0xC2 && b <= 0xDF) {
        trails = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        trails = 2;
        if (b == 0xE0) {
            lo = 0xA0;
        } else if (b == 0xED) {
            hi = 0x9F;
        }
    } else if (b >= 0xF0 && b <= 0xF4) {
        trails = 3;
        if (b == 0xF0) {
            lo = 0x90;
        } else if (b == 0xF4) {
            hi = 0x8F;
        }
    } else {
        *o++ = kReplacement;
        return {1, o};
    }
    uint32_t cp = b & (0x3F >> trails);
    size_t k = 1;
    for (; k <= trails; ++k) {
        if (i + k >= n) {
            break;
        }
        const unsigned t = in[i + k];
        if (k == 1 ? (t < lo || t > hi) : (t < 0x80 || t > 0xBF)) {
            break;
        }
        cp = (cp << 6) | (t & 0x3F);
    }
    if (k <= trails) {
        *o++ = kReplacement;
        return {k, o};
    }
    if (cp >= 0x10000) {
        cp -= 0x10000;
        *o++ = char16_t(0xD800 + (cp >> 10));
        *o++ = char16_t(0xDC00 + (cp & 0x3FF));
    } else {
        *o++ = char16_t(cp);
    }
    return {k, o};
}

} // namespace

size_t decodeUtf8(const unsigned char* in, size_t n, char16_t* out) {
    const unsigned char* p = in;
    const unsigned char* const end = in + n;
    char16_t* o = out;
    // While 16 bytes remain: ASCII goes 16 bytes at a time, widened whole (the units past the run
    // are overwritten next, and o never runs ahead of p, so the store fits); every other
    // character is read from one 4-byte word, with the rare cases and all errors left to
    // decodeOneSlow.
    while (end - p >= 16) {
        const uint64_t high0 = load<uint64_t>(p) & kHighBits;
        const uint64_t high1 = load<uint64_t>(p + 8) & kHighBits;
        store(o, __builtin_convertvector(load<Bytes16>(p), Units16));
        if ((high0 | high1) == 0) {
            p += 16;
            o += 16;
            continue;
        }
        const size_t ascii = high0 != 0 ? size_t(__builtin_ctzll(high0)) / 8 : 8 + size_t(__builtin_ctzll(high1)) / 8;
        p += ascii;
        o += ascii;
        while (end - p >= 4 && *p >= 0x80) {
            const uint32_t w = load<uint32_t>(p);
            if ((w & 0xC0E0) == 0x80C0 && (w & 0x1E) != 0) { // C2..DF, one trail byte
                *o++ = char16_t(((w & 0x1F) << 6) | ((w >> 8) & 0x3F));
                p += 2;
                continue;
            }
            if ((w & 0xC0C0F0) == 0x8080E0) { // E0..EF, two trail bytes: not overlong, not a surrogate
                const uint32_t cp = ((w & 0x0F) << 12) | ((w >> 2) & 0xFC0) | ((w >> 16) & 0x3F);
                if (cp >= 0x800 && (cp & 0xF800) != 0xD800) {
                    *o++ = char16_t(cp);
                    p += 3;
                    continue;
                }
            } else if ((w & 0xC0C0C0F8) == 0x808080F0) { // F0..F7, three trail bytes: U+10000..U+10FFFF
                const uint32_t cp = ((w & 0x07) << 18) | ((w << 4) & 0x3F000) | ((w >> 10) & 0xFC0) | (w >> 24 & 0x3F);
                if (cp - 0x10000 < 0x100000) {
                    o[0] = char16_t(0xD7C0 + (cp >> 10));
                    o[1] = char16_t(0xDC00 | (cp & 0x3FF));
                    o += 2;
                    p += 4;
                    continue;
                }
            }
            const SlowStep step = decodeOneSlow(in, size_t(p - in), n, o);
            p += step.bytes;
            o = step.out;
        }
    }
    while (p < end) {
        if (*p < 0x80) {
            *o++ = char16_t(*p++);
        } else {
            const SlowStep step = decodeOneSlow(in, size_t(p - in), n, o);
            p += step.bytes;
            o = step.out;
        }
    }
    return size_t(o - out);
}

int64_t utf8Length(const char16_t* in, int n) {
    int64_t bytes = 0;
    for (int i = 0; i < n; ++i) {
        const uint32_t u = in[i];
        if (u == 0) {
            break;
        }
        if (u < 0x80) {
            bytes += 1;
        } else if (u < 0x800) {
            bytes += 2;
        } else if (isHighSurrogate(u) && i + 1 < n && isLowSurrogate(in[i + 1])) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

size_t encodeUtf8(const char16_t* in, int n, unsigned char* out, size_t room) {
    const char16_t* p = in;
    const char16_t* const end = in + n;
    unsigned char* o = out;
    unsigned char* const outEnd = out + room;
    // In chunks whose bounds need no check per character: a chunk ends 15 units before the end, so
    // that 16-unit reads fit, and it takes no more units than the room left holds at 4 bytes each
    // besides a 16-byte store (4 bytes per unit is the most any step writes, the overhanging byte
    // of a word store included). Within it, an ASCII run (units 1..7F) of 4 or more is taken 16 units
    // at a time, narrowed whole (the bytes past the run are overwritten next); every other
    // character is one word store of which 2 to 4 bytes count.
    for (;;) {
        const size_t unitsLeft = size_t(end - p);
        const size_t roomLeft = size_t(outEnd - o);
        if (unitsLeft < 16 || roomLeft < 16) {
            break;
        }
        const char16_t* const limit = p + std::min(unitsLeft - 15, (roomLeft - 12) / 4);
        while (p < limit) {
            const uint32_t u = *p;
            if (u - 1 < 0x7F) {
                if ((load<uint64_t>(p) & 0xFF80FF80FF80FF80u) != 0) {
                    // A short run (blanks and punctuation between words of other scripts).
                    *o++ = (unsigned char)u;
                    ++p;
                    continue;
                }
                size_t run;
                do {
                    const SignedUnits8 a = load<SignedUnits8>(p);
                    const SignedUnits8 b = load<SignedUnits8>(p + 8);
                    const uint64_t other0 = ~asciiLanes(a);
                    const uint64_t other1 = ~asciiLanes(b);
                    store(o, __builtin_shufflevector(Bytes16(a), Bytes16(b), 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22,
                                                     24, 26, 28, 30));
                    run = other0 != 0   ? size_t(__builtin_ctzll(other0)) / 8
                          : other1 != 0 ? 8 + size_t(__builtin_ctzll(other1)) / 8
                                        : 16;
                    p += run;
                    o += run;
                } while (run == 16 && p < limit);
            } else if (u - 0x80 < 0x800 - 0x80) {
                // Runs of one script stay in their loop.
                uint32_t v = u;
                do {
                    store(o, uint16_t(0x80C0 | (v >> 6) | ((v & 0x3F) << 8)));
                    o += 2;
                    ++p;
                } while (p < limit && (v = *p) - 0x80 < 0x800 - 0x80);
            } else if (u - 0xD800 >= 0x800 && u != 0) {
                uint32_t v = u;
                do {
                    store(o, uint32_t(0x8080E0 | (v >> 12) | ((v << 2) & 0x3F00) | ((v & 0x3F) << 16)));
                    o += 3;
                    ++p;
                } while (p < limit && (v = *p) >= 0x800 && v - 0xD800 >= 0x800);
            } else if (u == 0) {
                return size_t(o - out);
            } else if (u < 0xDC00 && isLowSurrogate(p[1])) { // p[1] lies inside: 15 units follow p
                const uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00);
                store(o, uint32_t(0x808080F0 | (cp >> 18) | ((cp >> 4) & 0x3F00) | ((cp << 10) & 0x3F0000) |
                                  ((cp & 0x3F) << 24)));
                o += 4;
                p += 2;
            } else { // a lone surrogate
                store(o, uint32_t(0xBDBFEF));
                o += 3;
                ++p;
            }
        }
    }
    while (p < end) {
        const uint32_t u = *p++;
        if (u == 0) {
            break;
        }
        if (u < 0x80) {
            *o++ = (unsigned char)u;
        } else if (u < 0x800) {
            o[0] = (unsigned char)(0xC0 | (u >> 6));
            o[1] = (unsigned char)(0x80 | (u & 0x3F));
            o += 2;
        } else if (isHighSurrogate(u) && p < end && isLowSurrogate(*p)) {
            const uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (uint32_t(*p++) - 0xDC00);
            o[0] = (unsigned char)(0xF0 | (cp >> 18));
            o[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
            o[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
            o[3] = (unsigned char)(0x80 | (cp & 0x3F));
            o += 4;
        } else {
            const uint32_t c = isHighSurrogate(u) || isLowSurrogate(u) ? kReplacement : u;
            o[0] = (unsigned char)(0xE0 | (c >> 12));
            o[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
            o[2] = (unsigned char)(0x80 | (c & 0x3F));
            o += 3;
        }
    }
    return size_t(o - out);
}

void widenSigned(const char* in, size_t n, char16_t* out) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        store(out + i, __builtin_convertvector(load<SignedBytes16>(in + i), SignedUnits16));
    }
    for (; i < n; ++i) {
        out[i] = char16_t(int16_t(static_cast<signed char>(in[i])));
    }
}

} // namespace Detail
} // namespace Ostrel
