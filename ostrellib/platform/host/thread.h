#pragma once

// Mutexes of the threading runtime, in storage that the caller provides.

#include <cstddef>
#include <system_error>

namespace Ostrel::Host {

// Size and alignment of the storage a mutex needs.
inline constexpr size_t kMutexStorageSize = 64;
inline constexpr size_t kMutexStorageAlignment = 16;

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

} // namespace Ostrel::Host
