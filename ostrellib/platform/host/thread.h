#pragma once

// Mutexes of the threading runtime, in storage that the caller provides.

#include <cstddef>
#include <system_error>

namespace Ostrel::Host {

// Size and alignment of the storage a mutex needs.
inline constexpr size_t kMutexStorageSize = 64;
inline constexpr size_t kMutexStorageAlignment = 16;

// A non-recursive mutex with the checks of the Windows runtime's std::mutex: the owner locking it
// again gets device_or_resource_busy instead of a deadlock, an unlock by a thread that does not hold
// it gets operation_not_permitted. mutexTryLock answers device_or_resource_busy when the mutex is
// held, also by the calling thread. Each call answers an empty error_code on success.
std::error_code mutexCreate(void* storage);
std::error_code mutexLock(void* storage);
std::error_code mutexTryLock(void* storage);
std::error_code mutexUnlock(void* storage);
void mutexDestroy(void* storage);

} // namespace Ostrel::Host
