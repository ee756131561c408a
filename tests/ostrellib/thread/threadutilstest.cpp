// Thread utilities: ids, the processor count and placement (against the affinity set Python reads,
// and a presented topology in a child), kernel names, the floating-point mode and sleeping.

#include "ostrellib/thread/thread.h"
#include "ostrellib/thread/threadutils.h"

#include "tests/ostrellib/io/streampeers.h"
#include "tests/support/tempfolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xmmintrin.h>

using namespace Ostrel;
using Ostrel::Test::runCommand;
using Ostrel::Test::TempFolder;

namespace {

// The quotes keep a path with spaces in one piece for the shell, while the mode stays a separate
// argument.
std::string childCommand(const std::string& mode) { return std::string("'") + OSTREL_THREADCHILD + "' " + mode; }

// Reads the name through the calling process's own task list, so the thread must still be running.
// For a thread that has ended the file does not open and the result is empty.
std::string kernelName(uint32_t tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

// Counts the processors the kernel lets the thread run on. The -1 for a failed query can't be
// mistaken for a group size, which is at least 1.
int affinityCount(uint32_t tid) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(pid_t(tid), sizeof set, &set) != 0)
        return -1;
    return CPU_COUNT(&set);
}

} // namespace

TEST(ThreadUtils, ThreadIdsAreTheKernels) {
    EXPECT_EQ(Utils::getThreadId(), uint32_t(::gettid()));
    uint32_t other = 0;
    std::thread([&other] { other = Utils::getThreadId(); }).join();
    EXPECT_NE(other, Utils::getThreadId());
    EXPECT_NE(other, 0u);
}

TEST(ThreadUtils, ProcessorCountIsTheAffinitySet) {
    std::string python;
    ASSERT_EQ(runCommand("/usr/bin/python3 -c 'import os; print(len(os.sched_getaffinity(0)))'", &python), 0);
    EXPECT_EQ(Utils::getLogicalProcessorCount(), std::stoi(python));

    // The affinity set passes to the child through taskset, so a fresh process pinned to processor
    // 0 has to count 1 whatever the machine holds.
    std::string pinned;
    ASSERT_EQ(runCommand("taskset -c 0 " + childCommand("count"), &pinned), 0);
    EXPECT_EQ(pinned, "1\n");
}

TEST(ThreadUtils, PresentedGroupsAreCountedAndFilledInTurn) {
    TempFolder root;
    std::filesystem::create_directories(root / "sys/devices/system/cpu");
    std::ofstream(root / "sys/devices/system/cpu/ostrel-processor-groups") << "32 16\n";
    std::string output;
    ASSERT_EQ(runCommand("OSTREL_TEST_SYSROOT='" + root.path() + "' " + childCommand("placement"), &output), 0);
    std::ostringstream expected;
    // The two groups give 32 + 16 = 48 processors for 50 threads. Threads 0 to 31 fill group 0,
    // threads 32 to 47 take processors 0 to 15 of group 1, and threads 48 and 49 start again at
    // 0:0 and 0:1.
    expected << "count 48\n";
    for (int i = 0; i < 32; ++i)
        expected << "0:" << i << "\n";
    for (int i = 0; i < 16; ++i)
        expected << "1:" << i << "\n";
    expected << "0:0\n0:1\n";
    EXPECT_EQ(output, expected.str());

    // A file that holds anything but group sizes leaves the real set.
    std::string real;
    ASSERT_EQ(runCommand("/usr/bin/python3 -c 'import os; print(len(os.sched_getaffinity(0)))'", &real), 0);
    // The rows are a word after a valid size, a zero before one, a size above 64 and an empty
    // file. One bad entry discards the whole file: "32 x" does not count as 32.
    for (const char* text : {"32 x\n", "0 16\n", "65\n", ""}) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the child starts.
        std::ofstream(root / "sys/devices/system/cpu/ostrel-processor-groups") << text;
        std::string count;
        ASSERT_EQ(runCommand("OSTREL_TEST_SYSROOT='" + root.path() + "' " + childCommand("count"), &count), 0);
        EXPECT_EQ(count, real) << text;
    }
}

TEST(ThreadUtils, PlacementOnTheRealSetPinsNoThreadToOneProcessor) {
    const int processors = Utils::getLogicalProcessorCount();
    ASSERT_GT(processors, 0);
    const int count = processors + 2; // wraps round to group 0
    // The threads spin on this flag so that they are alive while their placement and affinity are
    // queried; it is set after the last check.
    std::atomic<bool> release{false};
    std::vector<Thread> threads;
    Stack<ThreadHandle> handles;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back(size_t(256 * 1024), [](std::atomic<bool>* done) {
            while (!done->load())
                Utils::sleep(1);
        }, &release);
        handles.push(threads.back().handle());
    }
    Utils::assignThreadsToProcessors(handles);
    for (int i = 0; i < count; ++i) {
        const Detail::ThreadPlacement placement = Detail::getThreadPlacement(handles[i]);
        // Groups hold up to 64 processors. With 100 processors, thread 70 belongs to group 1 with
        // ideal processor 6, and that group has min(64, 100 - 64) = 36 members. Thread 100 wraps
        // to group 0, processor 0.
        const int group = i < processors ? i / 64 : (i - processors) / 64;
        EXPECT_EQ(placement.group, group) << i;
        EXPECT_EQ(placement.idealProcessor, (i < processors ? i : i - processors) % 64) << i;
        // The thread may run on every processor of its group.
        const int groupSize = std::min(64, processors - group * 64);
        EXPECT_EQ(affinityCount(Detail::getThreadIdOf(handles[i])), groupSize) << i;
    }
    release = true;
    for (Thread& thread : threads)
        thread.join();
}

TEST(ThreadUtils, NamesReachTheKernelAsAsciiWithinFifteenBytes) {
    struct Row {
        String name;
        const char* kernel;
    };
    // The kernel keeps 15 bytes and a terminator. A long name is cut at its end, but a trailing
    // number survives: "_OSTREL_Global_12" has 17 characters and loses the "al" before "_12". Each
    // character outside ASCII becomes one underscore.
    const Row rows[] = {
        {u"___OSTREL_standbyThread", "___OSTREL_stand"},
        {u"_OSTREL_Global_12", "_OSTREL_Glob_12"},
        {u"\u00dcber\u00e4ll", "_ber_ll"},
        {u"emoji\U0001F600x", "emoji_x"}, // a surrogate pair is one character
        {u"worker", "worker"},
    };
    for (const Row& row : rows) {
        std::string comm;
        // A thread of its own takes each name, so the test runner keeps its own. The name is read
        // back inside it, before the thread and its comm entry are gone.
        std::thread([&] {
            Utils::setThreadName(row.name);
            comm = kernelName(Utils::getThreadId());
        }).join();
        EXPECT_EQ(comm, row.kernel) << row.kernel;
    }
}

TEST(ThreadUtils, FloatSetupFlushesDenormalsAndKeepsTheRoundingMode) {
    uint32_t before = 0;
    uint32_t after = 0;
    float product = 1;
    std::thread([&] {
        // A rounding mode other than the default shows whether the setup resets the whole control
        // register instead of adding its bits. The register belongs to the thread, so the runner's
        // is untouched.
        _MM_SET_ROUNDING_MODE(_MM_ROUND_TOWARD_ZERO);
        before = _mm_getcsr();
        Utils::threadSetupFloats();
        after = _mm_getcsr();
        // The volatile operands force the multiplication to happen at run time under the new mode.
        // 1e-40 is below the smallest normal float, about 1.18e-38, so the product is flushed to
        // zero.
        volatile float denormal = 1e-40f;
        volatile float one = 1.0f;
        product = denormal * one;
    }).join();
    EXPECT_EQ(before & 0x8040u, 0u);
    EXPECT_EQ(after, before | 0x8040u);
    EXPECT_EQ(after & _MM_ROUND_MASK, unsigned(_MM_ROUND_TOWARD_ZERO));
    EXPECT_EQ(product, 0.0f);
}

TEST(ThreadUtils, SleepLastsAtLeastTheTime) {
    for (const int64_t milliseconds : {1, 25}) {
        const auto start = std::chrono::steady_clock::now();
        Utils::sleep(milliseconds);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(milliseconds));
    }
    // Zero and a negative time have to return promptly; a -1 taken as a huge unsigned wait would
    // break the shared 50 ms bound.
    const auto start = std::chrono::steady_clock::now();
    Utils::sleep(0);
    Utils::sleep(-1);
    Utils::yield();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}
