#pragma once

// Files that only the calling user can reach, for a program that writes programs and then starts
// them (the launcher): a new folder in a shared temporary folder (CreateDirectoryW with a security
// descriptor that grants the caller's user alone), new files in it (CreateFileW with CREATE_NEW and
// FILE_FLAG_OPEN_REPARSE_POINT under that descriptor, WriteFile, CloseHandle), and their removal
// (DeleteFileW of a file that may be a running program). Paths are UTF-8 in any form drivepath.h
// accepts; a failing call leaves a Windows error code in lastError().
//
// - The folder's name is namePrefix followed by six random characters, and it is created
//   exclusively: an existing entry of that name, a link included, is never taken over. It has mode
//   0700 and belongs to the effective user, so in a sticky folder (/tmp) no other user can move,
//   replace or remove it, nor anything in it.
// - A file is created only where no entry of its name exists (a link counts as one and is never
//   followed), with mode 0700 (its owner may run it). All its bytes are written and the close is
//   checked, so a full disk or a file-size limit is reported, and a file whose write failed is
//   removed again.
// - A file that a running process executes (its /proc/<pid>/exe) cannot be deleted
//   (ERROR_ACCESS_DENIED), as Windows keeps a running program's image; any other file or link is
//   deleted as files.h deletes it.

#include <cstddef>
#include <string>
#include <string_view>

namespace Ostrel::Host {

// The new folder's path (in drive form when parent lies on a drive) goes to folder.
bool createPrivateFolder(std::string_view parent, std::string_view namePrefix, std::string& folder);

bool writeNewPrivateFile(std::string_view path, const void* data, size_t size);

bool deleteFileUnlessRunning(std::string_view path);

} // namespace Ostrel::Host
