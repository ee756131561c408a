#pragma once

// The system's cryptographic random generator.

#include <cstddef>

namespace Ostrel::Host {

// CryptGenRandom: fills count bytes with cryptographically strong random bytes. False when the
// generator fails; the buffer may then hold some random bytes already.
bool generateRandom(void* buffer, size_t count);

} // namespace Ostrel::Host
