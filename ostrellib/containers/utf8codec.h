#pragma once

// The UTF-8 codec behind String's conversions, over counted ranges (no terminators needed).
//
// decodeUtf8: each well-formed sequence becomes one UTF-16 unit or a surrogate pair; each maximal
// ill-formed subsequence (as Unicode defines it: the longest prefix of a sequence that could still
// have become well formed, or else one byte) becomes one U+FFFD. A zero byte decodes to a zero unit:
// callers that stop at the terminator measure the text first.
//
// encodeUtf8: stops at the first zero unit; a surrogate pair becomes four bytes, a lone surrogate
// U+FFFD (EF BF BD).
//
// Output never runs ahead of input in units (decoding writes at most one unit per byte), so a
// decoding buffer of n units always suffices; the fast paths never write past the room the contract
// gives, so they need no slack beyond it.

#include <cstddef>
#include <cstdint>

namespace Ostrel {
namespace Detail {

// Decodes the n bytes at in into out, which holds at least n units. Returns the units written.
size_t decodeUtf8(const unsigned char* in, size_t n, char16_t* out);

// Bytes the UTF-8 form of the units before the first zero among the n at in takes, without a
// terminator.
int64_t utf8Length(const char16_t* in, int n);

// Encodes the units before the first zero among the n at in into out, which has room for room
// bytes, at least utf8Length(in, n). Returns the bytes written (no terminator).
size_t encodeUtf8(const char16_t* in, int n, unsigned char* out, size_t room);

// Widens n bytes to units with sign extension (0x80..0xFF become 0xFF80..0xFFFF), as the 7-bit
// entry points do.
void widenSigned(const char* in, size_t n, char16_t* out);

} // namespace Detail
} // namespace Ostrel
