#pragma once

// The one allocator of every deliverable. Each block carries a header word in front of it
// ((blockSize << 16) | offset), so ostrelFree needs no size and a block may be freed by another
// module than the one that took it. Bytes in use and their peak are counted atomically.

#include "ostrellib/common/api.h"

#include <cstddef>
#include <cstdint>

namespace Ostrel {

// Never returns null: failure throws BadAlloc (ostrellib/common/badalloc.h). alignment 1 means what
// the system heap gives; any other value must be a power of two below 65528.
OSTRELLIB_API void* ostrelMalloc(size_t size, size_t alignment);
OSTRELLIB_API void ostrelFree(void* pointer);

OSTRELLIB_API int64_t getAllocatedMemory();
OSTRELLIB_API int64_t getPeakAllocatedMemory();
OSTRELLIB_API void resetPeakAllocatedMemory();

namespace Detail {
// Test hook on the system allocation of ostrelMalloc: called with the block size before each one;
// answering true makes that allocation fail as if the heap were exhausted. Null removes it.
using SystemAllocationHook = bool (*)(size_t blockSize);
OSTRELLIB_API void setSystemAllocationHook(SystemAllocationHook hook);

// Number of slots of the out-of-memory reserve, and whether slot index still holds its block.
inline constexpr int kMemoryReserveSlots = 128;
OSTRELLIB_API bool isMemoryReserveSlotFilled(int index);

// Load and unload steps (ostrellib/common/libinit.cpp): fill the reserve and create its lock;
// give back what is left of the reserve.
void fillMemoryReserve();
void releaseMemoryReserve();
} // namespace Detail

// The allocator argument of the containers: n elements of T, aligned for T.
struct HeapAllocator {
    template <typename T>
    static T* allocate(int64_t count) {
        return static_cast<T*>(ostrelMalloc(size_t(count) * sizeof(T), alignof(T)));
    }
    static void free(void* pointer) { ostrelFree(pointer); }
};

} // namespace Ostrel
