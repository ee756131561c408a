#include "ostrellib/common/memory.h"

#include "ostrellib/common/badalloc.h"
#include "ostrellib/common/stop.h"
#include "ostrellib/containers/stringutils.h"
#include "ostrellib/platform/host/heap.h"
#include "ostrellib/platform/host/stacktrace.h"
#include "ostrellib/platform/systeminfo.h"
#include "ostrellib/thread/lock.h"

#include <atomic>
#include <cstring>
#include <new>
#include <utility>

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
constexpr int kStackTraceFrames = 8;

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

} // namespace

void* ostrelMalloc(size_t size, size_t alignment) {
    if (alignment != 1 && (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment >= 65528)) [[unlikely]]
        badAlignment();
    const size_t extra = alignment == 1 ? kHeaderSize : kHeaderSize + alignment;
    if (size > kMaxBlockSize - extra) [[unlikely]]
        outOfMemory(size > SIZE_MAX - extra ? SIZE_MAX : size + extra);
    const size_t blockSize = size + extra;

    const Detail::SystemAllocationHook hook = g_hook.load(std::memory_order_relaxed);
    void* block = hook && hook(blockSize) ? nullptr : Host::heapAllocate(blockSize);
    if (!block) [[unlikely]]
        outOfMemory(blockSize);

    // offset lies between 9 and alignment + 8 for alignments above 1: an address + 8 that is
    // already aligned still moves by a whole alignment.
    const size_t offset =
        alignment == 1 ? kHeaderSize : alignment - ((reinterpret_cast<uintptr_t>(block) + kHeaderSize) & (alignment - 1)) + kHeaderSize;
    char* result = static_cast<char*>(block) + offset;
    const uint64_t header = (uint64_t(blockSize) << 16) | offset;
    std::memcpy(result - kHeaderSize, &header, sizeof header); // misaligned for alignments 2 and 4

    const int64_t now = g_allocated.value.fetch_add(int64_t(blockSize), std::memory_order_relaxed) + int64_t(blockSize);
    int64_t peak = g_peak.value.load(std::memory_order_relaxed);
    while (peak < now && !g_peak.value.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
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

BadAlloc::BadAlloc(size_t blockSize) {
    const String trace = getStackTrace();
    String text = String::fromAscii(
        "Bad allocation Exception!\n"
        "Ostrel ran out of RAM an was unable to allocate memory it needs for rendering. This can be "
        "caused by rendering too big scene with not enough RAM, or an internal bug in Ostrel. Contact our "
        "support for more info.\n\nDebugging details:\nWanted to allocate: ");
    text += Str::getFormattedMemorySize(blockSize);
    text += String::fromAscii("\n\n");
    text += getFormattedMemoryStatistics(String::fromAscii("application"));
    text += String::fromAscii("\n");
    if (!trace.isEmpty()) {
        text += String::fromAscii("Stack trace:\n");
        text += trace;
    }
    m_message = text.toUtf8();
}

BadAlloc::BadAlloc() noexcept = default;

BadAlloc::BadAlloc(const BadAlloc& other) : std::bad_alloc(other), Polymorphic(other), m_message(other.m_message) {}

BadAlloc::BadAlloc(BadAlloc&& other) noexcept
    : std::bad_alloc(other), Polymorphic(other), m_message(std::move(other.m_message)) {}

BadAlloc& BadAlloc::operator=(const BadAlloc& other) {
    if (this != &other) {
        std::bad_alloc::operator=(other);
        m_message = other.m_message;
    }
    return *this;
}

BadAlloc::~BadAlloc() = default;

const char* BadAlloc::what() const noexcept { return m_message.get(); }

__attribute__((noinline)) String getStackTrace() {
    void* frames[kStackTraceFrames];
    const int count = Host::captureStackBackTrace(frames, kStackTraceFrames);
    if (count < 2)
        return {};
    String trace;
    for (int i = 1; i < count; ++i) {
        // A return address may lie just past the end of its caller (after a call that does not
        // return); the byte before it is always inside the caller.
        Host::SymbolInfo symbol;
        const bool found = Host::symbolFromAddress(static_cast<const char*>(frames[i]) - 1, symbol);
        trace += String::fromAscii(" ");
        trace += toString(count - 1 - i);
        trace += String::fromAscii(" ");
        trace += String::fromAscii(found && symbol.name[0] ? symbol.name : "Unknown symbol");
        trace += String::fromAscii("  ");
        trace += toHexString(symbol.address, true);
        trace += String::fromAscii("\n");
    }
    return trace;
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
