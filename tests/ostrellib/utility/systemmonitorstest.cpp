// The low-memory watcher and the processor-speed monitor over presented machines: hardware files
// written below OSTREL_TEST_SYSROOT, replaced by a rename while the watcher runs.

#include "ostrellib/utility/systemmonitors.h"

#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using Ostrel::LowSystemMemoryChecker;
using Ostrel::Test::ScopedEnv;
using Ostrel::Test::TempFolder;
using namespace std::chrono_literals;

// Writes the file below the root by a rename, so a reader sees the old or the new text, whole.
void present(const TempFolder& root, const std::string& path, const std::string& text) {
    const std::filesystem::path target = root.path() + "/" + path;
    std::filesystem::create_directories(target.parent_path());
    const std::filesystem::path temporary = target.string() + ".new";
    std::ofstream(temporary) << text;
    std::filesystem::rename(temporary, target);
}

// 8 GiB of memory: the low level is 64 MiB.
std::string meminfo(uint64_t availableKiB) {
    return "MemTotal:        8388608 kB\nMemFree:          100000 kB\nMemAvailable:   " + std::to_string(availableKiB) +
           " kB\nBuffers:           1000 kB\n";
}
constexpr uint64_t kFineKiB = 4 << 20;   // 4 GiB
constexpr uint64_t kLowKiB = 60 << 10;   // 60 MiB, below 64

std::atomic<int> g_callsA{0};
std::atomic<int> g_callsB{0};
void callbackA() { g_callsA.fetch_add(1); }
void callbackB() { g_callsB.fetch_add(1); }

bool waitFor(const std::atomic<int>& calls, int atLeast, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (calls.load() < atLeast && Clock::now() < end)
        std::this_thread::sleep_for(5ms);
    return calls.load() >= atLeast;
}

int threadCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// A joined thread may stay listed for a moment while the kernel finishes its exit: the count once
// it has not fallen for 50 ms (at most 2 s).
int settledThreadCount() {
    int count = threadCount();
    for (const auto end = Clock::now() + 2000ms; Clock::now() < end;) {
        std::this_thread::sleep_for(50ms);
        const int now = threadCount();
        if (now >= count)
            return now;
        count = now;
    }
    return count;
}

class LowMemoryWatcher : public testing::Test {
protected:
    void SetUp() override {
        g_callsA = 0;
        g_callsB = 0;
        present(root, "proc/meminfo", meminfo(kFineKiB));
    }

    TempFolder root;
    // Set before any watcher starts and restored after the last one ended (the fixture's members
    // outlive the checkers of the test bodies).
    ScopedEnv sysroot{"OSTREL_TEST_SYSROOT", root.path()};
};

TEST_F(LowMemoryWatcher, CallsOncePerIntervalWhileLowAndNeverOtherwise) {
    LowSystemMemoryChecker checker(100);
    checker.start(&callbackA);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(g_callsA.load(), 0) << "memory is fine";

    present(root, "proc/meminfo", meminfo(kLowKiB));
    ASSERT_TRUE(waitFor(g_callsA, 1, 2000ms));
    const int first = g_callsA.load();
    std::this_thread::sleep_for(1000ms);
    const int inASecond = g_callsA.load() - first;
    EXPECT_GE(inASecond, 1);
    EXPECT_LE(inASecond, 11);

    present(root, "proc/meminfo", meminfo(kFineKiB));
    std::this_thread::sleep_for(300ms); // a call under way when the file changed may still end
    const int settled = g_callsA.load();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(g_callsA.load(), settled) << "no call after the low memory ended";
}

TEST_F(LowMemoryWatcher, StopEndsEitherWaitAtOnce) {
    // The default interval is 10 s; stop must not wait it out, nor the notification's poll.
    {
        LowSystemMemoryChecker checker;
        checker.start(&callbackA);
        std::this_thread::sleep_for(150ms);
        const auto before = Clock::now();
        checker.stop();
        EXPECT_LT(Clock::now() - before, 500ms) << "while waiting for the notification";
        EXPECT_EQ(g_callsA.load(), 0);
    }
    present(root, "proc/meminfo", meminfo(kLowKiB));
    LowSystemMemoryChecker checker;
    checker.start(&callbackA);
    ASSERT_TRUE(waitFor(g_callsA, 1, 2000ms));
    const auto before = Clock::now();
    checker.stop();
    EXPECT_LT(Clock::now() - before, 500ms) << "right after the first call";
    EXPECT_EQ(g_callsA.load(), 1);
    checker.stop(); // a second stop does nothing
}

TEST_F(LowMemoryWatcher, NullCallbackStartsNoThreadAndStopWithoutStartDoesNothing) {
    LowSystemMemoryChecker checker(100);
    checker.stop();
    // A first thread makes the sanitizers start their own helper thread now, not during the count.
    std::thread([] {}).join();
    const int threads = settledThreadCount();
    checker.start(nullptr);
    EXPECT_EQ(settledThreadCount(), threads);
    checker.start(&callbackA);
    EXPECT_EQ(threadCount(), threads + 1);
    checker.start(nullptr); // stops the running one
    EXPECT_EQ(settledThreadCount(), threads);
}

TEST_F(LowMemoryWatcher, SecondStartReplacesTheFirst) {
    present(root, "proc/meminfo", meminfo(kLowKiB));
    LowSystemMemoryChecker checker(50);
    checker.start(&callbackA);
    ASSERT_TRUE(waitFor(g_callsA, 1, 2000ms));
    checker.start(&callbackB);
    const int a = g_callsA.load();
    ASSERT_TRUE(waitFor(g_callsB, 3, 2000ms));
    EXPECT_EQ(g_callsA.load(), a);
}

TEST_F(LowMemoryWatcher, StopFromAnotherThread) {
    // Windows needed stop on the thread that called start; here any thread may.
    present(root, "proc/meminfo", meminfo(kLowKiB));
    LowSystemMemoryChecker checker(10'000);
    checker.start(&callbackA);
    ASSERT_TRUE(waitFor(g_callsA, 1, 2000ms));
    std::thread([&] { checker.stop(); }).join();
    EXPECT_EQ(g_callsA.load(), 1);
}

// --- Processor speed ---------------------------------------------------------------------------

class CpuSpeed : public testing::Test {
protected:
    void presentSysfs(const std::string& kiloHertz) {
        for (const char* cpu : {"cpu0", "cpu1", "cpu2"})
            present(root, std::string("sys/devices/system/cpu/") + cpu + "/cpufreq/scaling_cur_freq", kiloHertz + "\n");
    }

    TempFolder root;
    ScopedEnv sysroot{"OSTREL_TEST_SYSROOT", root.path()};
};

TEST_F(CpuSpeed, SamplerReadsTheMeanOfTheProcessors) {
    present(root, "sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "1000000\n");
    present(root, "sys/devices/system/cpu/cpu1/cpufreq/scaling_cur_freq", "3000000\n");
    present(root, "sys/devices/system/cpu/cpufreq/policy0/scaling_cur_freq", "9000000\n"); // not a processor
    Ostrel::Utils::CpuSpeedSampler sampler;
    EXPECT_EQ(sampler.getCurrent(), 2000.0);
}

TEST_F(CpuSpeed, SamplerFallsBackToCpuinfoAndGivesZeroWithoutASource) {
    Ostrel::Utils::CpuSpeedSampler sampler;
    EXPECT_EQ(sampler.getCurrent(), 0.0) << "no source";
    present(root, "proc/cpuinfo",
            "processor\t: 0\ncpu MHz\t\t: 1400.000\ncache size\t: 512 KB\n\nprocessor\t: 1\ncpu MHz\t\t: 1600.000\n");
    EXPECT_EQ(sampler.getCurrent(), 1500.0);
    presentSysfs("0");
    EXPECT_EQ(sampler.getCurrent(), 0.0) << "a counter at 0";
}

TEST_F(CpuSpeed, MonitorSamplesFirstThenOncePerInterval) {
    presentSysfs("2000000");
    Ostrel::Utils::CpuSpeedMonitor monitor(200);
    EXPECT_EQ(monitor.getCurrentAverage(), 0.0);
    monitor.update();
    EXPECT_EQ(Ostrel::Utils::getCpuSpeedSampleCount(monitor), 1u) << "the first update samples";
    const auto end = Clock::now() + 1000ms;
    while (Clock::now() < end)
        monitor.update();
    const uint32_t samples = Ostrel::Utils::getCpuSpeedSampleCount(monitor);
    EXPECT_GE(samples, 5u);
    EXPECT_LE(samples, 6u);
    EXPECT_EQ(monitor.getCurrentAverage(), 2000.0);

    monitor.reset();
    EXPECT_EQ(monitor.getCurrentAverage(), 0.0);
    EXPECT_EQ(Ostrel::Utils::getCpuSpeedSampleCount(monitor), 0u);
}

TEST_F(CpuSpeed, ZeroSampleLeavesTheTimerExpired) {
    presentSysfs("0");
    Ostrel::Utils::CpuSpeedMonitor monitor(10'000);
    monitor.update();
    monitor.update();
    EXPECT_EQ(Ostrel::Utils::getCpuSpeedSampleCount(monitor), 0u);
    EXPECT_EQ(monitor.getCurrentAverage(), 0.0);
    presentSysfs("3000000");
    monitor.update(); // well within the interval: the timer was left expired
    EXPECT_EQ(Ostrel::Utils::getCpuSpeedSampleCount(monitor), 1u);
    EXPECT_EQ(monitor.getCurrentAverage(), 3000.0);
    presentSysfs("1000000");
    monitor.update(); // now the interval runs
    EXPECT_EQ(monitor.getCurrentAverage(), 3000.0);
}

// The mean current frequency as the tests read it: sysfs, else /proc/cpuinfo.
double meanSysfsMhz() {
    double sum = 0;
    int count = 0;
    for (int cpu = 0; cpu < 4096; ++cpu) {
        std::ifstream in("/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/scaling_cur_freq");
        double khz = 0;
        if (in >> khz) {
            sum += khz / 1000;
            ++count;
        }
    }
    if (count > 0)
        return sum / count;
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line))
        if (line.rfind("cpu MHz", 0) == 0) {
            sum += std::atof(line.c_str() + line.find(':') + 1);
            ++count;
        }
    return count > 0 ? sum / count : 0.0;
}

TEST(CpuSpeedOnThisMachine, SamplerIsTheMeanOfTheSameSource) {
    const double before = meanSysfsMhz();
    Ostrel::Utils::CpuSpeedSampler sampler;
    const double ours = sampler.getCurrent();
    const double after = meanSysfsMhz();
    if (before == 0 && after == 0) {
        EXPECT_EQ(ours, 0.0);
        std::printf("this machine reports no processor frequency\n");
        return;
    }
    const double mean = (before + after) / 2;
    EXPECT_NEAR(ours, mean, mean * 0.1);
}

} // namespace
