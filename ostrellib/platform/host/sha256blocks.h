#pragma once

// SHA-256's compression function on the processor's SHA extensions, where it has them.

#include <cstddef>
#include <cstdint>

namespace Ostrel::Host {

// Whether the processor has the SHA extensions (with the SSSE3 and SSE4.1 shuffles the code
// around them uses). Asked once; later calls answer the same.
bool hasShaExtensions();

// Runs the compression function of FIPS 180-4 over count 64-byte blocks (message words read
// big-endian) on state, with the SHA instructions. Only when hasShaExtensions() is true.
void sha256BlocksWithShaExtensions(uint32_t state[8], const uint8_t* blocks, size_t count);

} // namespace Ostrel::Host
