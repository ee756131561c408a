// Thread names as the kernel keeps them, and Sleep on the monotonic clock.

#include "ostrellib/platform/host/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace Ostrel::Host;

// Checks how thread names are shortened for the kernel, that a name set by a thread arrives there,
// and that a sleep lasts its full time through signals. The signal test lets a second thread
// interrupt the sleeping test thread, and the handler counts the hits in a shared atomic.
TEST(HostThreadName, KeepsTheStartAndATrailingNumberWithinFifteenBytes) {
    struct Row {
        const char* name;
        const char* kernel;
    };
    // The number is kept with its underscore and the start gets the rest: "_12" takes 3 of the 15
    // bytes, which leaves 12 for "_OSTREL_Glob".
    const Row rows[] = {
        {"___OSTREL_standbyThread", "___OSTREL_stand"},
        {"_OSTREL_Global_12", "_OSTREL_Glob_12"},
        {"_OSTREL_GlobalScheduler_3", "_OSTREL_Globa_3"},
        {"short", "short"},
        {"exactly15bytes_", "exactly15bytes_"},
        {"tab\there\nand\x7f", "tab_here_and_"},
        {"name_12345678901234567", "name_1234567890"}, // the number alone is too long to keep
        {"trailing_digits_only9", "trailing_digits"}, // no "_" right before the number
        {"", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(kernelThreadName(row.name), row.kernel) << row.name;
}

TEST(HostThreadName, GoesToTheKernel) {
    std::string comm;
    // A thread of its own keeps the test runner's name unchanged. The file is read inside it,
    // because the task's entry in /proc goes when the thread ends.
    std::thread([&comm] {
        ASSERT_TRUE(setCurrentThreadName("___OSTREL_standbyThread"));
        std::ifstream file("/proc/self/task/" + std::to_string(currentThreadId()) + "/comm");
        std::getline(file, comm);
        EXPECT_EQ(currentThreadId(), uint32_t(::gettid()));
    }).join();
    EXPECT_EQ(comm, "___OSTREL_stand");
}

namespace {
std::atomic<int> g_signals{0};
void countSignal(int) { g_signals.fetch_add(1); }
} // namespace

TEST(HostSleep, LastsTheTimeAlsoThroughSignals) {
    struct sigaction action{};
    struct sigaction previous{};
    action.sa_handler = countSignal; // no SA_RESTART: the signal interrupts the wait
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    const pthread_t sleeper = ::pthread_self();
    std::atomic<bool> done{false};
    std::thread interrupter([&] {
        // Five signals 15 ms apart arrive from about 15 to 75 ms, well within the sleep of 120 ms.
        for (int i = 0; i < 5 && !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            ::pthread_kill(sleeper, SIGUSR1);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    sleepMilliseconds(120);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    done = true;
    // The sender must have ended before the old handler comes back, since a late SIGUSR1 with the
    // default action would end the process.
    interrupter.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_GE(g_signals.load(), 1);
    EXPECT_GE(elapsed, std::chrono::milliseconds(120));

    const auto before = std::chrono::steady_clock::now();
    sleepMilliseconds(0);
    sleepMilliseconds(-5);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
}
