#pragma once

// Unique names for temporary files, as the kernel hands them out: "<prefix><hex digits>.tmp" in a
// given folder, the file created at once and exclusively, so that no two callers (threads or
// processes) are ever given the same name.

#include <string>
#include <string_view>

namespace Ostrel::Host {

// GetTempFileNameW(folder, prefix, unique, buffer of MAX_PATH units). With unique 0: tries numbers
// from a random start, each as upper-case hexadecimal without leading zeros, creating the file with
// exclusive creation (a name that exists in any case counts as taken) until one is free, and returns
// that number; with another unique, makes the name of its low 16 bits without creating anything.
// The name is the folder's text, "\" unless it ends in a separator, up to three characters of the
// prefix, the digits and ".tmp". Returns 0 on failure: ERROR_DIRECTORY (267) when the folder does
// not exist, ERROR_FILENAME_EXCED_RANGE (206) when the name would not fit in MAX_PATH units,
// ERROR_FILE_EXISTS (80) when every number is taken, else the error of the creation.
unsigned getTempFileName(std::string_view folder, std::string_view prefix, unsigned unique, std::string& result);

} // namespace Ostrel::Host
