// StandbyThread: the worker made on the first invoke, the hand-over and waits, configuration,
// background mode read back from the kernel, many quick hand-overs and destructions, a destructor
// whose join times out, a call that fails, and objects still alive at exit (in a child program).

#include "ostrellib/thread/standbythread.h"
#include "ostrellib/thread/threadutils.h"

#include "tests/ostrellib/io/streampeers.h"
#include "tests/support/unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Ostrel;
using Ostrel::Test::runCommand;

namespace {

// The threads of this process with the kernel name (sanitizers start threads of their own).
int threadsNamed(const std::string& name) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream file(entry.path() / "comm");
        std::string comm;
        std::getline(file, comm);
        count += comm == name;
    }
    return count;
}

bool threadAlive(uint32_t tid) { return std::filesystem::exists("/proc/self/task/" + std::to_string(tid)); }

std::string kernelName() {
    std::ifstream file("/proc/thread-self/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

size_t stackSize() {
    size_t size = 0;
    pthread_attr_t attributes;
    if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
        ::pthread_attr_getstacksize(&attributes, &size);
        ::pthread_attr_destroy(&attributes);
    }
    return size;
}

// The I/O scheduling class of a thread (3 is idle); the calling thread for 0.
int ioClass(uint32_t tid = 0) { return int(::syscall(SYS_ioprio_get, 1, int(tid))) >> 13; }

// The thread may leave SCHED_IDLE again: root with CAP_SYS_NICE (a container may drop it).
bool mayLeaveIdlePolicy() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("CapEff:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> 23) & 1;
    return false;
}

struct Gate {
    std::atomic<bool> open{false};
    void wait() const {
        while (!open.load())
            Utils::sleep(1);
    }
};

} // namespace

TEST(StandbyThread, MakesItsWorkerOnTheFirstInvoke) {
    const int before = threadsNamed("___OSTREL_stand");
    { StandbyThread unused; }
    StandbyThread standby;
    EXPECT_EQ(threadsNamed("___OSTREL_stand"), before);
    EXPECT_FALSE(standby.isRunning());

    Gate gate;
    std::atomic<bool> ended{false};
    standby.invoke([&] {
        gate.wait();
        ended = true;
    }, false);
    // invoke returned while the call runs.
    EXPECT_EQ(threadsNamed("___OSTREL_stand"), before + 1);
    EXPECT_TRUE(standby.isRunning());
    EXPECT_FALSE(ended.load());
    gate.open = true;
    standby.waitForThis();
    EXPECT_TRUE(ended.load());
    EXPECT_FALSE(standby.isRunning());
}

TEST(StandbyThread, ASecondInvokeWaitsForTheFirstCall) {
    StandbyThread standby;
    std::atomic<int> firstDone{0};
    std::atomic<bool> secondTaken{false};
    std::atomic<bool> secondSawFirstDone{false};
    Gate gate;
    standby.invoke([&] {
        gate.wait();
        firstDone = 1;
    }, false);
    std::atomic<bool> secondReturned{false};
    std::thread second([&] {
        standby.invoke([&] {
            secondTaken = true;
            secondSawFirstDone = firstDone.load() == 1;
            Utils::sleep(50);
        }, false);
        secondReturned = true;
    });
    Utils::sleep(50);
    EXPECT_FALSE(secondReturned.load());
    gate.open = true;
    second.join();
    // invoke returned once the worker had taken the second call.
    EXPECT_TRUE(secondTaken.load());
    EXPECT_TRUE(secondSawFirstDone.load());
    EXPECT_TRUE(standby.isRunning());
    standby.waitForThis();
    EXPECT_FALSE(standby.isRunning());
}

TEST(StandbyThread, ConfigureBeforeTheFirstInvokeNamesAndSizesTheWorker) {
    // glibc may hand a new thread the cached stack of an ended one, up to four times the size
    // asked: a stack is at least the size asked, and a size above the default shows it was used.
    struct Probe {
        std::string name;
        size_t stack = 0;
        uint32_t tid = 0;
    };
    Probe seen;
    const auto probe = [&seen] { seen = {kernelName(), stackSize(), Utils::getThreadId()}; };
    {
        StandbyThread standby;
        standby.invoke(probe, false);
        standby.waitForThis();
        EXPECT_EQ(seen.name, "___OSTREL_stand");
        EXPECT_GE(seen.stack, size_t(5242880));
    }
    StandbyThread standby;
    standby.configure(24 << 20, u"_OSTREL_Standby_7", {});
    standby.invoke(probe, false);
    standby.waitForThis();
    const Probe first = seen;
    EXPECT_EQ(first.name, "_OSTREL_Stand_7");
    EXPECT_GE(first.stack, size_t(24) << 20);

    standby.configure(96 << 20, u"other", {});
    standby.invoke(probe, false);
    standby.waitForThis();
    EXPECT_EQ(seen.tid, first.tid);
    EXPECT_EQ(seen.name, first.name);
    EXPECT_EQ(seen.stack, first.stack);
}

TEST(StandbyThread, BackgroundModeIsTheIdleClassAndBack) {
    StandbyThread standby;
    struct Seen {
        int ioClass = -1;
        int policy = -1;
    };
    Seen seen[4];
    uint32_t worker = 0;
    const bool modes[] = {true, true, false, true};
    for (int i = 0; i < 4; ++i) {
        standby.invoke([&, i] {
            worker = Utils::getThreadId();
            seen[i] = {ioClass(), ::sched_getscheduler(0)};
        }, modes[i]);
        standby.waitForThis();
        if (i == 0) {
            EXPECT_EQ(ioClass(worker), 3); // idle between the two background calls too
        }
    }
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        if (modes[i])
            EXPECT_EQ(seen[i].ioClass, 3);
        else
            EXPECT_NE(seen[i].ioClass, 3);
        EXPECT_EQ(seen[i].policy, modes[i] && mayLeaveIdlePolicy() ? SCHED_IDLE : SCHED_OTHER);
    }
}

TEST(StandbyThread, BackgroundModeAsAnUnprivilegedUser) {
    if (!Ostrel::Test::runningAsRoot())
        GTEST_SKIP() << "runs as an ordinary user already: the case above shows it";
    std::string output;
    ASSERT_EQ(runCommand("setpriv --reuid=65534 --regid=65534 --clear-groups '" + std::string(OSTREL_THREADCHILD) +
                             "' background",
                         &output),
              0)
        << output;
    // The I/O class and policy of each call: background, background, normal, background; never
    // SCHED_IDLE, which this user could not leave.
    std::istringstream lines(output);
    for (const bool background : {true, true, false, true}) {
        int ioClassSeen = -1;
        int policy = -1;
        ASSERT_TRUE(lines >> ioClassSeen >> policy) << output;
        EXPECT_EQ(ioClassSeen == 3, background) << output;
        EXPECT_EQ(policy, SCHED_OTHER) << output;
    }
}

TEST(StandbyThread, ManyQuickHandOversAndDestructionsNeitherHangNorRace) {
    {
        StandbyThread standby;
        int64_t counter = 0;
        std::atomic<int> runningSeen{0};
        std::thread watcher([&] {
            for (int i = 0; i < 20000; ++i)
                if (standby.isRunning())
                    runningSeen.fetch_add(1);
        });
        for (int i = 0; i < 100000; ++i)
            standby.invoke([&counter] { ++counter; }, (i & 1023) == 0);
        standby.waitForThis();
        watcher.join();
        EXPECT_EQ(counter, 100000);
    }
    // Destroyed right after handing over a call, or before the worker sleeps at all.
    std::atomic<int> calls{0};
    for (int i = 0; i < 300; ++i) {
        StandbyThread standby;
        standby.invoke([&calls] { calls.fetch_add(1); }, false);
    }
    EXPECT_EQ(calls.load(), 300);
}

TEST(StandbyThread, DestroyingWaitsForTheCallThenEndsTheWorker) {
    std::atomic<bool> ended{false};
    uint32_t worker = 0;
    const auto start = std::chrono::steady_clock::now();
    {
        StandbyThread standby;
        standby.invoke([&] {
            worker = Utils::getThreadId();
            Utils::sleep(100);
            ended = true;
        }, false);
    }
    EXPECT_TRUE(ended.load());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_FALSE(threadAlive(worker));
}

TEST(StandbyThread, AJoinThatTimesOutLeavesTheWorkerToEndAndFreeByItself) {
    for (int i = 0; i < 20; ++i) {
        uint32_t worker = 0;
        {
            StandbyThread standby;
            standby.configure(256 << 10, u"timeout", int64_t(0));
            standby.invoke([&worker] { worker = Utils::getThreadId(); }, false);
        }
        // The record goes with the worker: the sanitizers see it freed once, after its last use.
        const auto start = std::chrono::steady_clock::now();
        while (threadAlive(worker) && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
            Utils::sleep(1);
        EXPECT_FALSE(threadAlive(worker));
    }
}

TEST(StandbyThreadDeathTest, ACallThatThrowsIsShownAndEndsTheProgram) {
    EXPECT_DEATH(
        {
            StandbyThread standby;
            standby.invoke([] { throw std::runtime_error("disk on fire"); }, false);
            standby.waitForThis();
            Utils::sleep(10000);
        },
        "Error: disk on fire\n(.|\n)*STOP@c:\\\\ostrel\\\\src\\\\ostrellib\\\\thread\\\\standbythread\\(93\\)");
}

TEST(StandbyThread, ObjectsAliveAtExitLetTheProcessEnd) {
    std::string output;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runCommand("timeout 20 '" + std::string(OSTREL_THREADCHILD) + "' standby 2>&1", &output), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Standard error is in the output: the sanitizers report nothing.
    EXPECT_EQ(output, "leaked ran\nglobal ran\n");
}
