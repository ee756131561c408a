#pragma once

// Simple jobs without stream code: a new file or folder under a unique name that the system picks
// inside a folder, and reading or writing a whole file in one call.
//
//     Expected<Path> download = createRandomNamedFile(*StandardPaths::temporary(), u"zip");
//     Expected<Array<uint8_t>> bytes = readBinaryFile(*download);
//     if (!bytes) report(bytes.error());
//
// The creating functions and the readers never throw for file-system errors: they answer the
// error side with an English message. The writers throw what the streams throw
// (Exception::fileAccess when the file cannot be created or written).
//
// Names are unique between threads and processes: the system creates each temporary file at once
// and exclusively. createRandomNamedFile's change of extension is a second step, which fails when
// a file of the target name appears in between.
//
// Beyond the plain form of these jobs:
// - The writers close the file themselves and report a failed close: bytes that never reached the
//   disk (a full disk) are an error, not a short file.
// - readBinaryFile refuses files of 2 GiB or more (the Array's size is 32-bit) and files whose size
//   cannot be read, and counts only the bytes actually read when the file shrinks under it.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/array.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/expected.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"
#include "ostrellib/io/textstream.h"

#include <cstdint>

namespace Ostrel::Io {

// A new, empty folder named by hexadecimal digits and ".tmp" inside folder.
OSTRELLIB_API Expected<Path, String> createRandomNamedDirectory(const Path& folder);
// A new, empty file named by hexadecimal digits inside folder, with the extension given (without
// the dot; "tmp" keeps the system's own name, an empty one gives a name without extension).
OSTRELLIB_API Expected<Path, String> createRandomNamedFile(const Path& folder, const String& extension);

OSTRELLIB_API Expected<Array<uint8_t>, String> readBinaryFile(const Path& path);
// The whole file as text, CR LF and lone CR read as LF.
OSTRELLIB_API Expected<String, String> readTextFile(const Path& path, TextEncoding encoding);

// Creates or truncates the file and writes the bytes.
OSTRELLIB_API void writeBinaryFile(const Path& path, ArrayView<const uint8_t> bytes);
// Writes the text through a text output stream opened with that encoding and those flags.
OSTRELLIB_API void writeTextFile(const Path& path, const String& text, TextEncoding encoding,
                                 Flags<TextOutputStream::Open> flags);

} // namespace Ostrel::Io
