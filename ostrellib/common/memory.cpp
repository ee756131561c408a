#include "ostrellib/common/memory.h"

#include "ostrellib/common/badalloc.h"
#include "ostrellib/common/stop.h"
#include "ostrellib/platform/host/heap.h"
#include "ostrellib/thread/lock.h"

#include <atomic>
#include <cstring>
#include <new>

namespace Ostrel {

namespace {

// The header keeps the block size in 48 bits and the offset in 16.
constexpr size_t kMaxBlockSize = (size_t(1) << 48) - 1;
constexpr size_t kHeaderSize = 8;
constexpr size_t kReserveBlockSize = 65536;

// An alignment that is 0, not a power of two, or too large for the header's 16-bit offset is a
// STOP error of this source at this fixed line.
constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\common\\memory.cpp(";
constexpr int kBadAlignmentLine = 58;

// Bytes in use and their peak, each on a cache line of its own: every allocation and release
// writes the counter, while the peak is mostly only read.
struct alignas(64) Counter {
    std::atomic<int64_t> value {0};
};
constinit Counter g_allocated;
constinit Counter g_peak;

constinit std::atomic<Detail::SystemAllocationHook> g_hook {nullptr};

// The out-of-memory reserve and the lock that serialises the out-of-memory path. Both are made by
// the load-time initialiser; before it ran (or after unload) there is no reserve and no lock, and a
// failure just throws.
constinit void* g_reserve[Detail::kMemoryReserveSlots] = {};
constinit SimpleLock* g_reserveLock = nullptr;
alignas(SimpleLock) unsigned char g_reserveLockStorage[sizeof(SimpleLock)];

// Set while this thread builds an out-of-memory report: a failure inside it neither takes the
// reserve lock again (it is not recursive) nor builds another report.
thread_local bool t_buildingReport = false;

// Gives the first filled reserve slot back to the heap. Caller holds the reserve lock.
void releaseOneReserveBlock() {
    for (void*& slot : g_reserve) {
        if (slot) {
            Host::heapFree(slot);
            slot = nullptr;
            return;
        }
    }
}

struct ReportFlag {
    ReportFlag() { t_buildingReport = true; }
    ~ReportFlag() { t_buildingReport = false; }
    ReportFlag(const ReportFlag&) = delete;
    ReportFlag& operator=(const ReportFlag&) = delete;
};

// The failure path: give one reserve block back, then build and throw the report while holding
// the reserve lock (released as the exception leaves). A failure while a report is being built on
// this thread throws a BadAlloc without a report, which ends the outer report too.
[[noreturn]] __attribute__((noinline, cold)) void outOfMemory(size_t blockSize) {
    if (t_buildingReport)
        throw BadAlloc();
    ReportFlag flag;
    if (!g_reserveLock) // before the load-time set-up: no reserve yet
        throw BadAlloc(blockSize);
    ScopedLock guard(*g_reserveLock);
    releaseOneReserveBlock();
    throw BadAlloc(blockSize);
}

[[noreturn]] __attribute__((noinline, cold)) void badAlignment() { throwStop(kStopSource, kBadAlignmentLine); }

// The system allocation when a test hook is set; out of line, so that the usual path keeps nothing
// across the hook's call.
__attribute__((noinline, cold)) void* hookedAllocate(Detail::SystemAllocationHook hook, size_t blockSize) {
    return hook(blockSize) ? nullptr : Host::heapAllocate(blockSize);
}

// The system allocation, through the test hook when one is set; null when it failed.
inline void* systemAllocate(size_t blockSize) {
    const Detail::SystemAllocationHook hook = g_hook.load(std::memory_order_relaxed);
    return hook ? hookedAllocate(hook, blockSize) : Host::heapAllocate(blockSize);
}

// Adds a block taken to the bytes in use and raises the peak when the sum passes it.
inline void countAllocation(size_t blockSize) {
    const int64_t now = g_allocated.value.fetch_add(int64_t(blockSize), std::memory_order_relaxed) + int64_t(blockSize);
    int64_t peak = g_peak.value.load(std::memory_order_relaxed);
    while (peak < now && !g_peak.value.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

} // namespace

void* ostrelMalloc(size_t size, size_t alignment) {
    // Each path keeps a single value across the heap's call, so that the call costs one saved
    // register: alignment 1 the block size, the others the header word with the alignment mask
    // where the offset goes.
    uint64_t header; // (blockSize << 16) | offset
    char* result;
    if (alignment == 1) [[likely]] {
        // What the system heap gives: the header goes right in front of the block.
        if (size > kMaxBlockSize - kHeaderSize) [[unlikely]]
            outOfMemory(size > SIZE_MAX - kHeaderSize ? SIZE_MAX : size + kHeaderSize);
        const size_t blockSize = size + kHeaderSize;
        void* block = systemAllocate(blockSize);
        if (!block) [[unlikely]]
            outOfMemory(blockSize);
        result = static_cast<char*>(block) + kHeaderSize;
        header = (uint64_t(blockSize) << 16) | kHeaderSize;
    } else {
        // 0 wraps round to the largest size, so one comparison refuses both 0 and the alignments
        // that the header's 16-bit offset cannot hold.
        if (alignment - 1 >= 65527 || (alignment & (alignment - 1)) != 0) [[unlikely]]
            badAlignment();
        const size_t extra = kHeaderSize + alignment;
        if (size > kMaxBlockSize - extra) [[unlikely]]
            outOfMemory(size > SIZE_MAX - extra ? SIZE_MAX : size + extra);
        const size_t blockSize = size + extra;
        const uint64_t sizeAndMask = (uint64_t(blockSize) << 16) | (alignment - 1);
        void* block = systemAllocate(blockSize);
        if (!block) [[unlikely]]
            outOfMemory(size_t(sizeAndMask >> 16));
        // offset lies between 9 and alignment + 8: an address + 8 that is already aligned still
        // moves by a whole alignment.
        const size_t mask = size_t(sizeAndMask & 0xFFFF);
        const size_t offset = mask + 1 - ((reinterpret_cast<uintptr_t>(block) + kHeaderSize) & mask) + kHeaderSize;
        result = static_cast<char*>(block) + offset;
        header = (sizeAndMask & ~uint64_t(0xFFFF)) | offset;
    }
    std::memcpy(result - kHeaderSize, &header, sizeof header); // misaligned for alignments 2 and 4
    countAllocation(size_t(header >> 16));
    return result;
}

void ostrelFree(void* pointer) {
    if (!pointer)
        return;
    char* p = static_cast<char*>(pointer);
    uint64_t header;
    std::memcpy(&header, p - kHeaderSize, sizeof header);
    g_allocated.value.fetch_sub(int64_t(header >> 16), std::memory_order_relaxed);
    Host::heapFree(p - (header & 0xFFFF));
}

int64_t getAllocatedMemory() {
    const int64_t value = g_allocated.value.load(std::memory_order_relaxed);
    return value < 1 ? 0 : value;
}

int64_t getPeakAllocatedMemory() { return g_peak.value.load(std::memory_order_relaxed); }

void resetPeakAllocatedMemory() { g_peak.value.exchange(0, std::memory_order_relaxed); }

namespace Detail {

void setSystemAllocationHook(SystemAllocationHook hook) { g_hook.store(hook, std::memory_order_relaxed); }

bool isMemoryReserveSlotFilled(int index) {
    if (index < 0 || index >= kMemoryReserveSlots || !g_reserveLock)
        return false;
    ScopedLock guard(*g_reserveLock);
    return g_reserve[index] != nullptr;
}

void fillMemoryReserve() {
    // The blocks are written so that their pages are committed; they are not counted.
    for (void*& slot : g_reserve) {
        slot = Host::heapAllocate(kReserveBlockSize);
        if (slot)
            std::memset(slot, 0, kReserveBlockSize);
    }
    g_reserveLock = new (g_reserveLockStorage) SimpleLock;
}

void releaseMemoryReserve() {
    if (SimpleLock* lock = g_reserveLock) {
        {
            ScopedLock guard(*lock);
            for (void*& slot : g_reserve) {
                Host::heapFree(slot);
                slot = nullptr;
            }
        }
        g_reserveLock = nullptr;
        lock->~SimpleLock();
    }
}

} // namespace Detail

} // namespace Ostrel
