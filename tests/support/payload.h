#pragma once

// Deterministic payloads for the stream tests and the benchmarks: text-like runs, random bytes,
// runs of one byte and short repeats, so that every deflate block type and match length turns up;
// the same seed gives the same bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ostrel::Test {

inline std::vector<uint8_t> mixedPayload(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    static const char* const words[] = {"render ", "pass ", "light ", "shader ", "sample ", "\r\n", "0.5 ", "texture "};
    size_t at = 0;
    while (at < size) {
        const uint32_t kind = next() % 4;
        const size_t end = std::min(size, at + 1 + next() % 3000);
        switch (kind) {
        case 0:
            while (at < end)
                for (const char* word = words[next() % 8]; *word && at < end; ++word)
                    out[at++] = uint8_t(*word);
            break;
        case 1:
            while (at < end)
                out[at++] = uint8_t(next());
            break;
        case 2: std::fill(out.begin() + long(at), out.begin() + long(end), uint8_t(next())), at = end; break;
        default:
            for (size_t i = 0; at < end; ++i)
                out[at++] = uint8_t("abcabd"[i % 6]);
            break;
        }
    }
    return out;
}

} // namespace Ostrel::Test
