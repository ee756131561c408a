#pragma once

// The locks of the threading runtime: the mutex, the recursive mutex and the reader/writer lock,
// each in storage that the caller provides.

#include <cstddef>
#include <system_error>

namespace Ostrel::Host {

// Size and alignment of the storage any of the locks needs.
inline constexpr size_t kLockStorageSize = 64;
inline constexpr size_t kLockStorageAlignment = 16;

// A non-recursive mutex with the checks of the Windows runtime's std::mutex: the owner locking it
// again gets EBUSY (device_or_resource_busy) instead of a deadlock, an unlock by a thread that does
// not hold it gets EPERM (operation_not_permitted). mutexTryLock answers EBUSY when the mutex is
// held, also by the calling thread. The lock calls answer 0 on success and an errno value
// otherwise (they sit on every lock's hot path, so no error_code is made on success).
std::error_code mutexCreate(void* storage);
int mutexLock(void* storage);
int mutexTryLock(void* storage);
int mutexUnlock(void* storage);
void mutexDestroy(void* storage);

// std::recursive_mutex of the Windows runtime: the owner may lock again; each lock needs its unlock.
// Each call answers an empty error_code on success.
std::error_code recursiveMutexCreate(void* storage);
std::error_code recursiveMutexLock(void* storage);
std::error_code recursiveMutexUnlock(void* storage);
void recursiveMutexDestroy(void* storage);

// std::shared_timed_mutex of the Windows runtime, which prefers writers: once a writer waits for
// the current readers to leave, new readers wait behind it, so writers are never starved. The
// writer asking for the lock again gets resource_deadlock_would_occur instead of hanging. Each call
// answers an empty error_code on success.
std::error_code readerWriterLockCreate(void* storage);
std::error_code readerWriterLockRead(void* storage);
std::error_code readerWriterLockWrite(void* storage);
std::error_code readerWriterLockUnlock(void* storage);
void readerWriterLockDestroy(void* storage);

} // namespace Ostrel::Host
