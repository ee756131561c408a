#pragma once

// A file that several processes append to at once (a log): every write is one append at the end
// of the file, unbuffered, so that it has reached the file when the call returns and no other
// process's write lands inside it; the exclusive file lock serialises the decisions that depend on
// the file's size (whether to write a header). Paths are UTF-8 text in any form drivepath.h
// accepts; failures leave a Windows error code in lastError().
//
// Opening follows openFile's rules for writing (files.h): a folder, pipe or socket is refused, a
// read-only file is refused whoever the caller is, a missing file is created. A write past the
// process's file-size limit fails (ERROR_HANDLE_DISK_FULL) instead of ending the process, as a
// Windows write would: the first open makes the process ignore the size-limit signal.

#include <cstdint>
#include <string_view>

namespace Ostrel::Host {

struct AppendFile;

AppendFile* openAppendFile(std::string_view path);
// The bytes appended in one write; false (nothing or a part written) on a failure.
bool appendToFile(AppendFile& file, const void* data, int64_t count);
// Under the file's exclusive lock: appends the bytes when the file is an empty regular file (a
// device is never empty). written tells whether it did; false on a failure.
bool appendIfEmpty(AppendFile& file, const void* data, int64_t count, bool& written);
// Closes and frees the file; false when closing failed.
bool closeAppendFile(AppendFile* file);

} // namespace Ostrel::Host
