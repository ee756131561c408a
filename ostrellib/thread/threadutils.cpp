/*
 * Thin layer over the Host functions, which do the system work. Handles pass through toHost on
 * their way down, and placement results come back as the library's own struct. The single piece of
 * shared state is the cached processor count, an atomic, so no lock is taken.
 */
#include "ostrellib/thread/threadutils.h"

#include "ostrellib/platform/host/threads.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace Ostrel {

namespace {

// Only a cast: the handle must have started out as a Host::ThreadObject pointer.
Host::ThreadObject* toHost(ThreadHandle thread) { return reinterpret_cast<Host::ThreadObject*>(thread); }

// All ones until computed.
std::atomic<uint32_t> g_logicalProcessorCount{0xFFFFFFFF};

constexpr uint32_t kFlushToZero = 1u << 15;
constexpr uint32_t kDenormalsAreZero = 1u << 6;

} // namespace

namespace Utils {

uint32_t getThreadId() { return Host::currentThreadId(); }

int getLogicalProcessorCount() {
    // Threads racing on the first call each compute the sum and store it. Relaxed order is enough
    // because no other data is published with the count.
    uint32_t count = g_logicalProcessorCount.load(std::memory_order_relaxed);
    if (count == 0xFFFFFFFF) {
        // The sum must not start from the marker: 0xFFFFFFFF + 8 would wrap to 7.
        count = 0;
        for (const uint32_t group : Host::processorGroups())
            count += group;
        g_logicalProcessorCount.store(count, std::memory_order_relaxed);
    }
    return int(count);
}

void sleep(int64_t milliseconds) { Host::sleepMilliseconds(milliseconds); }

void yield() { Host::yieldThread(); }

void setThreadName(const String& name) {
    std::string ascii;
    ascii.reserve(size_t(name.getLength()));
    for (int i = 0; i < name.getLength(); ++i) {
        const char16_t unit = name[i];
        // A surrogate pair is one character outside ASCII, so one "_".
        if (unit >= 0xDC00 && unit <= 0xDFFF && i > 0 && name[i - 1] >= 0xD800 && name[i - 1] <= 0xDBFF)
            continue;
        // A surrogate half without its partner gets its own "_".
        ascii.push_back(unit < 0x80 ? char(unit) : '_');
    }
    Host::setCurrentThreadName(ascii);
}

void threadSetupFloats() {
    // Each step reads the register back before adding its bit, so the second write keeps the first
    // bit.
    Host::setFloatControlRegister(Host::floatControlRegister() | kFlushToZero);
    Host::setFloatControlRegister(Host::floatControlRegister() | kDenormalsAreZero);
}

void assignThreadsToProcessors(const Stack<ThreadHandle>& threads) {
    const int64_t count = threads.size;
    int64_t next = 0;
    while (next < count) {
        const std::vector<uint32_t> groups = Host::processorGroups();
        if (groups.empty())
            return;
        for (uint32_t group = 0; group < groups.size() && next < count; ++group) {
            // With groups of 64 and 8 and 100 threads, the rounds place 64, 8 and then 28 threads,
            // the last 28 in group 0 again with ideal processors 0 to 27.
            const int64_t inGroup = std::min<int64_t>(groups[group], count - next);
            for (int64_t i = 0; i < inGroup; ++i, ++next) {
                Host::ThreadObject* thread = toHost(threads[next]);
                Host::setThreadGroupAffinity(thread, group, 0);
                Host::setThreadIdealProcessor(thread, group, uint32_t(i));
            }
        }
    }
}

} // namespace Utils

namespace Detail {

ThreadPlacement getThreadPlacement(ThreadHandle thread) {
    const Host::ThreadPlacement placement = Host::threadPlacement(toHost(thread));
    return {placement.group, placement.idealProcessor};
}

uint32_t getThreadIdOf(ThreadHandle thread) { return Host::threadIdOf(toHost(thread)); }

} // namespace Detail

} // namespace Ostrel
