#include "ostrellib/containers/utf8codec.h"

#include <algorithm>
#include <cstring>

namespace Ostrel {
namespace Detail {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The compiler's portable vector types: SSE2 code on x86-64, NEON on ARM, plain words elsewhere.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef int8_t SignedBytes16 __attribute__((vector_size(16)));
typedef uint16_t Units16 __attribute__((vector_size(32)));
typedef int16_t SignedUnits8 __attribute__((vector_size(16)));
typedef int16_t SignedUnits16 __attribute__((vector_size(32)));

constexpr uint64_t kHighBits = 0x8080808080808080u;

bool isHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The slow path of one sequence: lead byte b at in[i], n bytes in all. Writes one unit or a pair
// for a well-formed sequence, or one U+FFFD for the maximal ill-formed subpart, and returns the
// bytes it consumed.
size_t decodeOneSlow(const unsigned char* in, size_t i, size_t n, char16_t*& o) {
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
        return 1;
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
        return k;
    }
    if (cp >= 0x10000) {
        cp -= 0x10000;
        *o++ = char16_t(0xD800 + (cp >> 10));
        *o++ = char16_t(0xDC00 + (cp & 0x3FF));
    } else {
        *o++ = char16_t(cp);
    }
    return k;
}

} // namespace

size_t decodeUtf8(const unsigned char* in, size_t n, char16_t* out) {
    size_t i = 0;
    char16_t* o = out;
    while (i < n) {
        const unsigned b = in[i];
        if (b < 0x80) {
            // Short ASCII runs (blanks and punctuation between words of other scripts) go byte by
            // byte; past a few bytes the run is taken 16 at a time. Output never runs ahead of input,
            // so a full 16-unit store always fits.
            const size_t shortRun = std::min(n, i + 4);
            do {
                *o++ = char16_t(in[i]);
                ++i;
            } while (i < shortRun && in[i] < 0x80);
            if (i == shortRun) {
                while (i + 16 <= n) {
                    Bytes16 v;
                    std::memcpy(&v, in + i, sizeof v);
                    const Units16 wide = __builtin_convertvector(v, Units16);
                    std::memcpy(o, &wide, sizeof wide);
                    uint64_t lo;
                    uint64_t hi;
                    std::memcpy(&lo, in + i, sizeof lo);
                    std::memcpy(&hi, in + i + 8, sizeof hi);
                    lo &= kHighBits;
                    hi &= kHighBits;
                    if ((lo | hi) != 0) {
                        const size_t ascii = lo != 0 ? size_t(__builtin_ctzll(lo)) / 8 : 8 + size_t(__builtin_ctzll(hi)) / 8;
                        i += ascii;
                        o += ascii;
                        break;
                    }
                    i += 16;
                    o += 16;
                }
            }
            continue;
        }
        // Runs of well-formed two- or three-byte sequences (one script) stay in a tight loop;
        // four-byte sequences, errors and the end of the text go through the table.
        const size_t runStart = i;
        if (b - 0xC2 <= 0xDF - 0xC2) {
            // Two characters per step while four bytes read as two well-formed pairs (leads C2..DF).
            while (i + 4 <= n) {
                uint32_t w;
                std::memcpy(&w, in + i, sizeof w);
                if ((w & 0xC0E0C0E0u) != 0x80C080C0u || (w & 0x001E0000u) == 0 || (w & 0x0000001Eu) == 0) {
                    break;
                }
                o[0] = char16_t(((w & 0x1F) << 6) | ((w >> 8) & 0x3F));
                o[1] = char16_t((((w >> 16) & 0x1F) << 6) | ((w >> 24) & 0x3F));
                o += 2;
                i += 4;
            }
            while (i + 1 < n) {
                const unsigned lead = in[i];
                const unsigned t = in[i + 1];
                if (lead - 0xC2 > 0xDF - 0xC2 || (t & 0xC0) != 0x80) {
                    break;
                }
                *o++ = char16_t(((lead & 0x1F) << 6) | (t & 0x3F));
                i += 2;
            }
        } else if ((b & 0xF0) == 0xE0) {
            while (i + 2 < n) {
                const unsigned lead = in[i];
                const unsigned t1 = in[i + 1];
                const unsigned t2 = in[i + 2];
                const uint32_t cp = ((lead & 0x0F) << 12) | ((t1 & 0x3F) << 6) | (t2 & 0x3F);
                if ((lead & 0xF0) != 0xE0 || ((t1 & 0xC0) | ((t2 & 0xC0) << 8)) != 0x8080 || cp < 0x800 ||
                    cp - 0xD800 < 0x800) {
                    break;
                }
                *o++ = char16_t(cp);
                i += 3;
            }
        }
        if (i != runStart) {
            continue;
        }
        i += decodeOneSlow(in, i, n, o);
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

size_t encodeUtf8(const char16_t* in, int n, unsigned char* out) {
    int i = 0;
    unsigned char* o = out;
    while (i < n) {
        uint32_t u = in[i];
        if (u - 1 < 0x7F) {
            // Units 1..7F: short runs one by one, then 16 at a time (a zero unit ends the text, so it
            // leaves this path); a block that does not qualify is finished unit by unit.
            const int shortRun = n - i > 4 ? i + 4 : n;
            do {
                *o++ = (unsigned char)u;
                ++i;
            } while (i < shortRun && (u = in[i]) - 1 < 0x7F);
            if (i != shortRun) {
                continue;
            }
            while (n - i >= 16) {
                SignedUnits8 a;
                SignedUnits8 b;
                std::memcpy(&a, in + i, sizeof a);
                std::memcpy(&b, in + i + 8, sizeof b);
                const SignedUnits8 ok = (a > 0) & (a < 0x80) & (b > 0) & (b < 0x80);
                uint64_t halves[2];
                std::memcpy(halves, &ok, sizeof halves);
                if ((halves[0] & halves[1]) != ~uint64_t(0)) {
                    break;
                }
                const Bytes16 packed = __builtin_shufflevector(Bytes16(a), Bytes16(b), 0, 2, 4, 6, 8, 10, 12, 14, 16, 18,
                                                               20, 22, 24, 26, 28, 30);
                std::memcpy(o, &packed, sizeof packed);
                i += 16;
                o += 16;
            }
            while (i < n && (u = in[i]) - 1 < 0x7F) {
                *o++ = (unsigned char)u;
                ++i;
            }
            continue;
        }
        if (u == 0) {
            break;
        }
        if (u < 0x800) {
            // A run of two-byte characters (one script).
            do {
                o[0] = (unsigned char)(0xC0 | (u >> 6));
                o[1] = (unsigned char)(0x80 | (u & 0x3F));
                o += 2;
                ++i;
            } while (i < n && (u = in[i]) - 0x80 < 0x800 - 0x80);
            continue;
        }
        if (u - 0xD800 >= 0x800) {
            // A run of three-byte characters.
            do {
                o[0] = (unsigned char)(0xE0 | (u >> 12));
                o[1] = (unsigned char)(0x80 | ((u >> 6) & 0x3F));
                o[2] = (unsigned char)(0x80 | (u & 0x3F));
                o += 3;
                ++i;
            } while (i < n && (u = in[i]) >= 0x800 && u - 0xD800 >= 0x800);
            continue;
        }
        // A surrogate: a pair gives four bytes, a lone one U+FFFD.
        ++i;
        if (u < 0xDC00 && i < n && uint32_t(in[i]) - 0xDC00 < 0x400) {
            const uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (uint32_t(in[i]) - 0xDC00);
            ++i;
            o[0] = (unsigned char)(0xF0 | (cp >> 18));
            o[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
            o[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
            o[3] = (unsigned char)(0x80 | (cp & 0x3F));
            o += 4;
        } else {
            o[0] = 0xEF;
            o[1] = 0xBF;
            o[2] = 0xBD;
            o += 3;
        }
    }
    return size_t(o - out);
}

void widenSigned(const char* in, size_t n, char16_t* out) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        SignedBytes16 v;
        std::memcpy(&v, in + i, sizeof v);
        const SignedUnits16 wide = __builtin_convertvector(v, SignedUnits16);
        std::memcpy(out + i, &wide, sizeof wide);
    }
    for (; i < n; ++i) {
        out[i] = char16_t(int16_t(static_cast<signed char>(in[i])));
    }
}

} // namespace Detail
} // namespace Ostrel
