#pragma once

// Fingerprints and identifiers: a 256-bit hash, MD5 digests as text and random UUIDs.
//
//     String id = getOstrelHash256AsString(data, size);   // 64 lower-case hex digits
//     String sum = getMd5AsString(folder / u"payload.bin"); // "" when the file cannot be read
//     String uuid = generateUuidAsString();               // "1b4e28ba-2fa1-41d2-883f-0016d3cca427"
//
// The 256-bit hash is SHA-256 (FIPS 180-4) with its digest laid out word by word little-endian:
// each group of four bytes is the reverse of the standard digest's ("abc" gives bf1678ba... where
// SHA-256 gives ba7816bf...). Values compared with it must use the same layout. A UUID here is a
// random one (version 4 of RFC 4122) from the system's cryptographic random generator.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/array.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"

#include <cstdint>

namespace Ostrel {

// The hash of length bytes at data. A negative length is a STOP error; nothing is read.
OSTRELLIB_API Array<uint8_t> getOstrelHash256AsBinary(const void* data, int length);
// Of the bytes before the terminating zero.
OSTRELLIB_API Array<uint8_t> getOstrelHash256AsBinary(const char* text);
// Two lower-case hexadecimal digits per byte of the binary form, in its order.
OSTRELLIB_API String getOstrelHash256AsString(const void* data, int length);
OSTRELLIB_API String getOstrelHash256AsString(const char* text);

// The digest as 32 lower-case hexadecimal digits, in the standard byte order.
OSTRELLIB_API String getMd5AsString(ArrayView<const uint8_t> data);
OSTRELLIB_API String getMd5AsString(const char* text);
// Of the file's bytes, read in chunks of at most 64 KiB; "" for any failure (a missing file, a
// folder, a file that cannot be read or that ends before the size it reported).
OSTRELLIB_API String getMd5AsString(const Io::Path& file);

// A new random UUID: 36 characters, lower-case hexadecimal digits in groups 8-4-4-4-12 separated
// by "-", no braces.
OSTRELLIB_API String generateUuidAsString();

} // namespace Ostrel

namespace Ostrel::Detail {

// Which compression function the 256-bit hash uses; by default the SHA instructions when the
// processor has them. For the tests of both.
enum class Hash256Path { AUTOMATIC, PORTABLE, SHA_EXTENSIONS };
// False (and nothing changes) when the processor cannot take the path.
OSTRELLIB_API bool setHash256Path(Hash256Path path);

} // namespace Ostrel::Detail
