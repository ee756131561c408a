// The memory figures the low-memory watcher reads, on the real machine against /proc and free(1),
// and the low level.

#include "ostrellib/platform/host/systemmonitors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using Ostrel::Host::PhysicalMemory;

uint64_t meminfoKiB(const char* name) {
    std::ifstream in("/proc/meminfo");
    std::string key;
    uint64_t value = 0;
    while (in >> key) {
        if (key == std::string(name) + ":") {
            in >> value;
            return value * 1024;
        }
        in.ignore(1 << 10, '\n');
    }
    return 0;
}

// free -b's "Mem:" line: total, used, free, shared, buff/cache, available.
bool freeFigures(uint64_t& total, uint64_t& available) {
    FILE* pipe = ::popen("free -b", "r");
    if (!pipe)
        return false;
    char line[512];
    bool found = false;
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream words(line);
        std::string head;
        uint64_t used, free, shared, cache;
        if (words >> head && head == "Mem:" && words >> total >> used >> free >> shared >> cache >> available)
            found = true;
    }
    return ::pclose(pipe) == 0 && found;
}

TEST(SystemMonitorsHost, MemoryAgreesWithProcAndFree) {
    const uint64_t before = meminfoKiB("MemAvailable");
    const PhysicalMemory memory = Ostrel::Host::physicalMemory();
    uint64_t freeTotal = 0, freeAvailable = 0;
    ASSERT_TRUE(freeFigures(freeTotal, freeAvailable)) << "free -b (procps)";
    const uint64_t after = meminfoKiB("MemAvailable");
    EXPECT_EQ(memory.total, meminfoKiB("MemTotal"));
    EXPECT_EQ(memory.total, freeTotal);
    // What other processes change between the reads: the span of the reads around ours, plus 32 MiB.
    const uint64_t slack = 32u << 20;
    const uint64_t low = std::min({before, after, freeAvailable}) - slack;
    const uint64_t high = std::max({before, after, freeAvailable}) + slack;
    EXPECT_GE(memory.available, low);
    EXPECT_LE(memory.available, high);
}

TEST(SystemMonitorsHost, LowLevelIsWindowsDefault) {
    constexpr uint64_t MiB = 1 << 20;
    EXPECT_EQ(Ostrel::Host::lowMemoryThreshold(4096 * MiB), 32 * MiB);
    EXPECT_EQ(Ostrel::Host::lowMemoryThreshold(2048 * MiB), 16 * MiB);
    EXPECT_EQ(Ostrel::Host::lowMemoryThreshold(8192 * MiB), 64 * MiB);
    EXPECT_EQ(Ostrel::Host::lowMemoryThreshold(65536 * MiB), 64 * MiB);
    EXPECT_EQ(Ostrel::Host::lowMemoryThreshold(0), 0u);
}

} // namespace
