#pragma once

// The recursive mutex and the reader/writer lock of the threading runtime, in storage that the
// caller provides. Each call answers an empty error_code on success.

#include <cstddef>
#include <system_error>

namespace Ostrel::Host {

// Size and alignment of the storage either lock needs.
inline constexpr size_t kLockStorageSize = 64;
inline constexpr size_t kLockStorageAlignment = 16;

// std::recursive_mutex of the Windows runtime: the owner may lock again; each lock needs its unlock.
std::error_code recursiveMutexCreate(void* storage);
std::error_code recursiveMutexLock(void* storage);
std::error_code recursiveMutexUnlock(void* storage);
void recursiveMutexDestroy(void* storage);

// std::shared_timed_mutex of the Windows runtime, which prefers writers: once a writer waits for
// the current readers to leave, new readers wait behind it, so writers are never starved. The
// writer asking for the lock again gets resource_deadlock_would_occur instead of hanging.
std::error_code readerWriterLockCreate(void* storage);
std::error_code readerWriterLockRead(void* storage);
std::error_code readerWriterLockWrite(void* storage);
std::error_code readerWriterLockUnlock(void* storage);
void readerWriterLockDestroy(void* storage);

} // namespace Ostrel::Host
