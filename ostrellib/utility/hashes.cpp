/*
 * Computes SHA-256 and MD5 digests of memory, C strings and, for MD5, files, and makes random
 * UUIDs. The SHA-256 functions share one path: sha256 pads the message and hands its 64-byte
 * blocks to a block function held in an atomic pointer, chosen at first use or by setHash256Path.
 * MD5 runs as a stream instead, so that a file can be fed in chunks: any number of update calls,
 * then one finish. Both kinds of digest become text through hexText.
 */
#include "ostrellib/utility/hashes.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/common/stop.h"
#include "ostrellib/io/filestream.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/platform/host/random.h"
#include "ostrellib/platform/host/sha256blocks.h"
#include "ostrellib/platform/winapi.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>

namespace Ostrel {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\utility\\hashes.cpp(";
constexpr int kNegativeLengthLine = 38;

// n must be 1 to 31 in both rotations: with 0 the opposite shift would be by 32 bits, which is
// undefined for a 32-bit value. The callers pass constants within that range.
inline uint32_t rotateRight(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
inline uint32_t rotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t loadBigEndian(const uint8_t* p) {
    // Widened before shifting, since a byte promotes to int and a high bit shifted by 24 would not
    // fit it. The bytes 61 62 63 80 give 0x61626380.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Copied rather than read through a cast pointer, because the message may start at an address that
// is not a multiple of four.
inline uint32_t loadLittleEndian(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "MD5 reads its words in the machine's order");

// --- SHA-256 -------------------------------------------------------------------------------------

constexpr uint32_t kSha256Constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Folds count blocks of 64 bytes into state, in place, so a message can be continued by a second
// call with the same state. The bytes are read one at a time, so blocks needs no alignment.
void sha256BlocksPortable(uint32_t state[8], const uint8_t* blocks, size_t count) {
    for (; count > 0; --count, blocks += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = loadBigEndian(blocks + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
#pragma GCC unroll 64
        for (int t = 0; t < 64; ++t) {
            // The 64-word schedule lives in a ring of 16 words. Slot t & 15 still holds word t -
            // 16, which is why the new word is formed with +=. For t = 16, slot 0 adds terms from
            // slots 1, 9 and 14.
            if (t >= 16) {
                const uint32_t w15 = w[(t - 15) & 15];
                const uint32_t w2 = w[(t - 2) & 15];
                const uint32_t s0 = rotateRight(w15, 7) ^ rotateRight(w15, 18) ^ (w15 >> 3);
                const uint32_t s1 = rotateRight(w2, 17) ^ rotateRight(w2, 19) ^ (w2 >> 10);
                w[t & 15] += s0 + w[(t - 7) & 15] + s1;
            }
            const uint32_t sum1 = rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25);
            // Takes the bit of f where e has a 1 and the bit of g where it has a 0, without
            // needing the complement of e.
            const uint32_t choose = g ^ (e & (f ^ g));
            const uint32_t t1 = h + sum1 + choose + kSha256Constants[t] + w[t & 15];
            const uint32_t sum0 = rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22);
            // Each bit is the value that at least two of a, b and c share.
            const uint32_t majority = (a & b) | (c & (a | b));
            // The variables shift down from the last to the first, so each is read before it is
            // overwritten; e needs the old d, and a comes last because b takes its old value.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + sum0 + majority;
        }
        // The block's result is added to the state it started from, and the next block starts from
        // that sum.
        state[0] += a, state[1] += b, state[2] += c, state[3] += d;
        state[4] += e, state[5] += f, state[6] += g, state[7] += h;
    }
}

using BlockFunction = void (*)(uint32_t*, const uint8_t*, size_t);

// The processor decides: the portable code is the fallback where the SHA instructions are absent.
BlockFunction automaticBlocks() {
    return Host::hasShaExtensions() ? &Host::sha256BlocksWithShaExtensions : &sha256BlocksPortable;
}

// Null until the first hash or the first successful setHash256Path call.
std::atomic<BlockFunction> g_sha256Blocks{nullptr};

BlockFunction sha256Blocks() {
    // Relaxed order is enough, as the pointer refers to code and publishes no other data. Threads
    // that find null together each make the choice and store it.
    BlockFunction blocks = g_sha256Blocks.load(std::memory_order_relaxed);
    if (!blocks) {
        blocks = automaticBlocks();
        g_sha256Blocks.store(blocks, std::memory_order_relaxed);
    }
    return blocks;
}

// The eight state words after the whole message, padded as the standard says.
void sha256(const uint8_t* data, int length, uint32_t state[8]) {
    // Checked before the casts below, where -1 would turn into an enormous size_t.
    if (length < 0)
        throwStop(kStopSource, kNegativeLengthLine);
    static constexpr uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(state, kInitial, sizeof kInitial);
    // Fetched once, so the whole blocks and the tail of one message go through the same function
    // even if the path is switched meanwhile.
    const BlockFunction blocks = sha256Blocks();
    const size_t whole = size_t(length) / 64;
    if (whole > 0)
        blocks(state, data, whole);
    // Holds the unfinished end of the message plus padding, two blocks at most. The zero fill
    // supplies the padding bytes between the 0x80 mark and the length.
    uint8_t tail[128] = {};
    const size_t rest = size_t(length) % 64;
    // Skipped for an empty remainder, so an empty message never touches its data pointer.
    if (rest > 0)
        std::memcpy(tail, data + whole * 64, rest);
    tail[rest] = 0x80;
    // The mark and the eight length bytes need nine bytes: a rest of 55 just fills one block (55 +
    // 1 + 8 = 64), while 56 needs a second.
    const size_t tailBlocks = rest < 56 ? 1 : 2;
    // Widened before multiplying, since an int would overflow from 256 MiB on. The loop stores the
    // count with its lowest byte last: three message bytes give 24 in tail[63].
    const uint64_t bits = uint64_t(length) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailBlocks * 64 - 1 - i] = uint8_t(bits >> (8 * i));
    blocks(state, tail, tailBlocks);
}

// The bytes within each word are reversed compared with the standard digest. The empty message's
// first state word, 0xe3b0c442, is stored as 42 c4 b0 e3, and the text form follows the same
// order.
Array<uint8_t> hash256Binary(const void* data, int length) {
    uint32_t state[8];
    sha256(static_cast<const uint8_t*>(data), length, state);
    Array<uint8_t> result(32);
    // Each state word least significant byte first.
    for (int word = 0; word < 8; ++word)
        for (int i = 0; i < 4; ++i)
            result[4 * word + i] = uint8_t(state[word] >> (8 * i));
    return result;
}

// count may be at most 32: the buffer holds 64 digits and the terminating zero. The high half of
// each byte comes first, so 0xc4 becomes "c4".
String hexText(const uint8_t* bytes, int count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char text[65];
    for (int i = 0; i < count; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    text[2 * count] = 0;
    return String::fromAscii(text);
}

// --- MD5 -----------------------------------------------------------------------------------------

class Md5 {
public:
    void update(const uint8_t* data, size_t size) {
        if (size == 0)
            return; // an empty view may have no data pointer
        // Taken before m_length grows, as it tells where in the buffer the new bytes go.
        const size_t buffered = size_t(m_length % 64);
        m_length += size;
        if (buffered > 0) {
            // Tops up the partial block first. With 60 bytes buffered and 10 arriving, 4 complete
            // the block and the other 6 end up at the start of the buffer.
            const size_t take = std::min(size, 64 - buffered);
            std::memcpy(m_buffer + buffered, data, take);
            data += take;
            size -= take;
            if (buffered + take < 64)
                return;
            blocks(m_buffer, 1);
        }
        // Whole blocks are processed straight from the caller's memory, without passing through
        // the buffer.
        if (size >= 64) {
            blocks(data, size / 64);
            data += size / 64 * 64;
            size %= 64;
        }
        // The buffer has no pending bytes at this point, so the remainder, 0 to 63 bytes, goes to
        // its start.
        std::memcpy(m_buffer, data, size);
    }

    // Pads through update itself, which changes the state and the length, so it can be called only
    // once per message.
    void finish(uint8_t digest[16]) {
        // Saved now because the padding passed to update also counts towards m_length.
        const uint64_t bits = m_length * 8;
        static constexpr uint8_t kPadding[64] = {0x80};
        const size_t buffered = size_t(m_length % 64);
        // Pads to 56 bytes past a block boundary, with at least one byte for the 0x80 mark. 3
        // buffered bytes get 53; 56 get 64, the whole array; 60 get 60, reaching 120.
        update(kPadding, buffered < 56 ? 56 - buffered : 120 - buffered);
        uint8_t count[8];
        for (int i = 0; i < 8; ++i)
            count[i] = uint8_t(bits >> (8 * i));
        // These eight bytes, lowest first, complete the last block, so update processes it and
        // m_state is final.
        update(count, 8);
        for (int word = 0; word < 4; ++word)
            for (int i = 0; i < 4; ++i)
                digest[4 * word + i] = uint8_t(m_state[word] >> (8 * i));
    }

private:
    void blocks(const uint8_t* data, size_t count) {
        uint32_t a0 = m_state[0], b0 = m_state[1], c0 = m_state[2], d0 = m_state[3];
        for (; count > 0; --count, data += 64) {
            uint32_t x[16];
            for (int i = 0; i < 16; ++i)
                x[i] = loadLittleEndian(data + 4 * i);
            uint32_t a = a0, b = b0, c = c0, d = d0;
// Each step overwrites only its first variable. The calls rotate the names a, d, c, b instead of
// moving values between variables. The arguments are pasted without parentheses, so they must stay
// simple names or constants.
#define OSTREL_MD5_STEP(f, a, b, c, d, k, s, t) a = b + rotateLeft(a + f(b, c, d) + x[k] + t, s)
// F picks y where x has a 1 and z elsewhere; G below picks x where z has a 1 and y elsewhere.
#define OSTREL_MD5_F(x, y, z) (z ^ (x & (y ^ z)))
#define OSTREL_MD5_G(x, y, z) (y ^ (z & (x ^ y)))
#define OSTREL_MD5_H(x, y, z) (x ^ y ^ z)
#define OSTREL_MD5_I(x, y, z) (y ^ (x | ~z))
            // Four rounds of 16 steps follow, and their order matters because each step uses the
            // result of the one before. The first round takes the message words in order.
            OSTREL_MD5_STEP(OSTREL_MD5_F, a, b, c, d, 0, 7, 0xd76aa478);
            OSTREL_MD5_STEP(OSTREL_MD5_F, d, a, b, c, 1, 12, 0xe8c7b756);
            OSTREL_MD5_STEP(OSTREL_MD5_F, c, d, a, b, 2, 17, 0x242070db);
            OSTREL_MD5_STEP(OSTREL_MD5_F, b, c, d, a, 3, 22, 0xc1bdceee);
            OSTREL_MD5_STEP(OSTREL_MD5_F, a, b, c, d, 4, 7, 0xf57c0faf);
            OSTREL_MD5_STEP(OSTREL_MD5_F, d, a, b, c, 5, 12, 0x4787c62a);
            OSTREL_MD5_STEP(OSTREL_MD5_F, c, d, a, b, 6, 17, 0xa8304613);
            OSTREL_MD5_STEP(OSTREL_MD5_F, b, c, d, a, 7, 22, 0xfd469501);
            OSTREL_MD5_STEP(OSTREL_MD5_F, a, b, c, d, 8, 7, 0x698098d8);
            OSTREL_MD5_STEP(OSTREL_MD5_F, d, a, b, c, 9, 12, 0x8b44f7af);
            OSTREL_MD5_STEP(OSTREL_MD5_F, c, d, a, b, 10, 17, 0xffff5bb1);
            OSTREL_MD5_STEP(OSTREL_MD5_F, b, c, d, a, 11, 22, 0x895cd7be);
            OSTREL_MD5_STEP(OSTREL_MD5_F, a, b, c, d, 12, 7, 0x6b901122);
            OSTREL_MD5_STEP(OSTREL_MD5_F, d, a, b, c, 13, 12, 0xfd987193);
            OSTREL_MD5_STEP(OSTREL_MD5_F, c, d, a, b, 14, 17, 0xa679438e);
            OSTREL_MD5_STEP(OSTREL_MD5_F, b, c, d, a, 15, 22, 0x49b40821);
            // Second round: the word index advances by 5 modulo 16, giving 1, 6, 11, 0 and so on.
            OSTREL_MD5_STEP(OSTREL_MD5_G, a, b, c, d, 1, 5, 0xf61e2562);
            OSTREL_MD5_STEP(OSTREL_MD5_G, d, a, b, c, 6, 9, 0xc040b340);
            OSTREL_MD5_STEP(OSTREL_MD5_G, c, d, a, b, 11, 14, 0x265e5a51);
            OSTREL_MD5_STEP(OSTREL_MD5_G, b, c, d, a, 0, 20, 0xe9b6c7aa);
            OSTREL_MD5_STEP(OSTREL_MD5_G, a, b, c, d, 5, 5, 0xd62f105d);
            OSTREL_MD5_STEP(OSTREL_MD5_G, d, a, b, c, 10, 9, 0x02441453);
            OSTREL_MD5_STEP(OSTREL_MD5_G, c, d, a, b, 15, 14, 0xd8a1e681);
            OSTREL_MD5_STEP(OSTREL_MD5_G, b, c, d, a, 4, 20, 0xe7d3fbc8);
            OSTREL_MD5_STEP(OSTREL_MD5_G, a, b, c, d, 9, 5, 0x21e1cde6);
            OSTREL_MD5_STEP(OSTREL_MD5_G, d, a, b, c, 14, 9, 0xc33707d6);
            OSTREL_MD5_STEP(OSTREL_MD5_G, c, d, a, b, 3, 14, 0xf4d50d87);
            OSTREL_MD5_STEP(OSTREL_MD5_G, b, c, d, a, 8, 20, 0x455a14ed);
            OSTREL_MD5_STEP(OSTREL_MD5_G, a, b, c, d, 13, 5, 0xa9e3e905);
            OSTREL_MD5_STEP(OSTREL_MD5_G, d, a, b, c, 2, 9, 0xfcefa3f8);
            OSTREL_MD5_STEP(OSTREL_MD5_G, c, d, a, b, 7, 14, 0x676f02d9);
            OSTREL_MD5_STEP(OSTREL_MD5_G, b, c, d, a, 12, 20, 0x8d2a4c8a);
            // Third round: the index starts at 5 and advances by 3 modulo 16.
            OSTREL_MD5_STEP(OSTREL_MD5_H, a, b, c, d, 5, 4, 0xfffa3942);
            OSTREL_MD5_STEP(OSTREL_MD5_H, d, a, b, c, 8, 11, 0x8771f681);
            OSTREL_MD5_STEP(OSTREL_MD5_H, c, d, a, b, 11, 16, 0x6d9d6122);
            OSTREL_MD5_STEP(OSTREL_MD5_H, b, c, d, a, 14, 23, 0xfde5380c);
            OSTREL_MD5_STEP(OSTREL_MD5_H, a, b, c, d, 1, 4, 0xa4beea44);
            OSTREL_MD5_STEP(OSTREL_MD5_H, d, a, b, c, 4, 11, 0x4bdecfa9);
            OSTREL_MD5_STEP(OSTREL_MD5_H, c, d, a, b, 7, 16, 0xf6bb4b60);
            OSTREL_MD5_STEP(OSTREL_MD5_H, b, c, d, a, 10, 23, 0xbebfbc70);
            OSTREL_MD5_STEP(OSTREL_MD5_H, a, b, c, d, 13, 4, 0x289b7ec6);
            OSTREL_MD5_STEP(OSTREL_MD5_H, d, a, b, c, 0, 11, 0xeaa127fa);
            OSTREL_MD5_STEP(OSTREL_MD5_H, c, d, a, b, 3, 16, 0xd4ef3085);
            OSTREL_MD5_STEP(OSTREL_MD5_H, b, c, d, a, 6, 23, 0x04881d05);
            OSTREL_MD5_STEP(OSTREL_MD5_H, a, b, c, d, 9, 4, 0xd9d4d039);
            OSTREL_MD5_STEP(OSTREL_MD5_H, d, a, b, c, 12, 11, 0xe6db99e5);
            OSTREL_MD5_STEP(OSTREL_MD5_H, c, d, a, b, 15, 16, 0x1fa27cf8);
            OSTREL_MD5_STEP(OSTREL_MD5_H, b, c, d, a, 2, 23, 0xc4ac5665);
            // Fourth round: the index starts at 0 and advances by 7 modulo 16.
            OSTREL_MD5_STEP(OSTREL_MD5_I, a, b, c, d, 0, 6, 0xf4292244);
            OSTREL_MD5_STEP(OSTREL_MD5_I, d, a, b, c, 7, 10, 0x432aff97);
            OSTREL_MD5_STEP(OSTREL_MD5_I, c, d, a, b, 14, 15, 0xab9423a7);
            OSTREL_MD5_STEP(OSTREL_MD5_I, b, c, d, a, 5, 21, 0xfc93a039);
            OSTREL_MD5_STEP(OSTREL_MD5_I, a, b, c, d, 12, 6, 0x655b59c3);
            OSTREL_MD5_STEP(OSTREL_MD5_I, d, a, b, c, 3, 10, 0x8f0ccc92);
            OSTREL_MD5_STEP(OSTREL_MD5_I, c, d, a, b, 10, 15, 0xffeff47d);
            OSTREL_MD5_STEP(OSTREL_MD5_I, b, c, d, a, 1, 21, 0x85845dd1);
            OSTREL_MD5_STEP(OSTREL_MD5_I, a, b, c, d, 8, 6, 0x6fa87e4f);
            OSTREL_MD5_STEP(OSTREL_MD5_I, d, a, b, c, 15, 10, 0xfe2ce6e0);
            OSTREL_MD5_STEP(OSTREL_MD5_I, c, d, a, b, 6, 15, 0xa3014314);
            OSTREL_MD5_STEP(OSTREL_MD5_I, b, c, d, a, 13, 21, 0x4e0811a1);
            OSTREL_MD5_STEP(OSTREL_MD5_I, a, b, c, d, 4, 6, 0xf7537e82);
            OSTREL_MD5_STEP(OSTREL_MD5_I, d, a, b, c, 11, 10, 0xbd3af235);
            OSTREL_MD5_STEP(OSTREL_MD5_I, c, d, a, b, 2, 15, 0x2ad7d2bb);
            OSTREL_MD5_STEP(OSTREL_MD5_I, b, c, d, a, 9, 21, 0xeb86d391);
#undef OSTREL_MD5_STEP
#undef OSTREL_MD5_F
#undef OSTREL_MD5_G
#undef OSTREL_MD5_H
#undef OSTREL_MD5_I
            a0 += a, b0 += b, c0 += c, d0 += d;
        }
        m_state[0] = a0, m_state[1] = b0, m_state[2] = c0, m_state[3] = d0;
    }

    // The standard's starting values, so each message needs a fresh object.
    uint32_t m_state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    uint64_t m_length = 0; // bytes so far: files pass 4 GiB
    uint8_t m_buffer[64];
};

String md5Text(const uint8_t* data, size_t size) {
    Md5 md5;
    md5.update(data, size);
    uint8_t digest[16];
    md5.finish(digest);
    return hexText(digest, 16);
}

} // namespace

Array<uint8_t> getOstrelHash256AsBinary(const void* data, int length) { return hash256Binary(data, length); }

// The terminating zero is not hashed, so the result equals that of the same bytes passed with
// their length.
Array<uint8_t> getOstrelHash256AsBinary(const char* text) { return hash256Binary(text, int(std::strlen(text))); }

String getOstrelHash256AsString(const void* data, int length) {
    const Array<uint8_t> binary = hash256Binary(data, length);
    return hexText(binary.data, binary.size);
}

String getOstrelHash256AsString(const char* text) { return getOstrelHash256AsString(text, int(std::strlen(text))); }

String getMd5AsString(ArrayView<const uint8_t> data) { return md5Text(data.data, size_t(data.count)); }

String getMd5AsString(const char* text) { return md5Text(reinterpret_cast<const uint8_t*>(text), std::strlen(text)); }

// Hashes the file in chunks, so memory use does not grow with its size. An empty String means
// failure; an empty file still gives the 32 digits of the MD5 of no bytes.
String getMd5AsString(const Io::Path& file) {
    constexpr int64_t kChunk = 65536;
    try {
        const int64_t size = Io::fileSize(file);
        if (size < 0)
            return String();
        Io::FileInputStream stream(file);
        Array<uint8_t> buffer(kChunk);
        Md5 md5;
        // Counts down from the size taken at the start, so bytes appended to the file meanwhile
        // are not read. A read may return less than asked; the loop goes on with what is left.
        for (int64_t left = size; left > 0;) {
            const int64_t got = stream.read(buffer.data, std::min(left, kChunk));
            if (got <= 0)
                return String(); // the file ended before its size
            md5.update(buffer.data, size_t(got));
            left -= got;
        }
        uint8_t digest[16];
        md5.finish(digest);
        return hexText(digest, 16);
    } catch (const std::exception&) {
        return String();
    }
}

String generateUuidAsString() {
    GUID guid;
    // Fills all 16 bytes at random, and throws on failure so that no UUID is made from an unfilled
    // GUID.
    if (!Host::generateRandom(&guid, sizeof guid))
        throw Exception(String::fromAscii("The system's random generator failed."));
    // Fixes the top four bits and keeps twelve random ones: 0xabcd becomes 0x4bcd.
    guid.Data3 = uint16_t((guid.Data3 & 0x0fff) | 0x4000);       // version 4: random
    // Sets the top two bits to binary 10 and keeps six: 0x12 becomes 0x92. With the version bits,
    // that leaves 122 random bits.
    guid.Data4[0] = uint8_t((guid.Data4[0] & 0x3f) | 0x80);      // variant of RFC 4122
    return WinApi::guidToString(guid);
}

} // namespace Ostrel

namespace Ostrel::Detail {

// Selects the block function for SHA-256 hashes that start afterwards; MD5 is unaffected. Returns
// whether the path was set.
bool setHash256Path(Hash256Path path) {
    switch (path) {
    case Hash256Path::AUTOMATIC: g_sha256Blocks.store(automaticBlocks()); return true;
    case Hash256Path::PORTABLE: g_sha256Blocks.store(&sha256BlocksPortable); return true;
    case Hash256Path::SHA_EXTENSIONS:
        // Refused without the instructions, leaving the earlier selection in force.
        if (!Host::hasShaExtensions())
            return false;
        g_sha256Blocks.store(&Host::sha256BlocksWithShaExtensions);
        return true;
    }
    // Reached only by a value outside the listed paths, which changes nothing.
    return false;
}

} // namespace Ostrel::Detail
