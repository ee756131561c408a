// Ostrel::Thread: the start hand-shake, the stack size, joins with and without a time-out, detach,
// moves, the end of the program for a Thread dropped while joinable, and a thread the system
// refuses.

#include "ostrellib/thread/thread.h"
#include "ostrellib/thread/threadutils.h"

#include "tests/ostrellib/io/streampeers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <pthread.h>
#include <string>

using namespace Ostrel;
using Ostrel::Test::runCommand;

namespace {

// Holds a thread back until the test sets open. Threads poll it by reference or pointer, so a Gate
// has to outlive every thread that waits on it.
struct Gate {
    std::atomic<bool> open{false};
    void wait() const {
        while (!open.load())
            Utils::sleep(1);
    }
};

} // namespace

TEST(Thread, StartsOnceTheRoutineHoldsItsOwnArgument) {
    Gate gate;
    std::string seen;
    Thread thread;
    {
        std::string argument(1000, 'a'); // a local of the creator, gone before the thread reads its copy
        auto routine = [&gate, &seen](std::string copy) {
            gate.wait();
            seen = copy;
        };
        thread = Thread(64 * 1024, routine, argument);
        // The creator's text is overwritten while the gate still holds the routine back. A thread
        // that kept a reference would record x's or freed memory instead of 1000 a's.
        std::memset(argument.data(), 'x', argument.size());
    }
    EXPECT_TRUE(thread.isJoinable());
    gate.open = true;
    EXPECT_TRUE(thread.join());
    EXPECT_FALSE(thread.isJoinable());
    EXPECT_EQ(seen, std::string(1000, 'a'));
}

TEST(Thread, HasTheStackSizeAsked) {
    for (const size_t asked : {size_t(256) << 10, size_t(5) << 20}) {
        size_t size = 0;
        Thread thread(asked, [&size](int) {
            pthread_attr_t attributes;
            if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
                ::pthread_attr_getstacksize(&attributes, &size);
                ::pthread_attr_destroy(&attributes);
            }
        }, 0);
        // The join comes before size is read, so the thread's write is complete. If the attributes
        // could not be read, size stays 0 and the lower bound fails.
        ASSERT_TRUE(thread.join());
        EXPECT_GE(size, asked);
        // The system may round the stack up, by less than 64 KiB: a request for 256 KiB has to
        // give less than 320 KiB.
        EXPECT_LT(size, asked + (64u << 10));
    }
}

TEST(Thread, JoinWithATimeOutKeepsARunningThread) {
    Gate gate;
    Thread thread(64 * 1024, [](Gate* g) { g->wait(); }, &gate);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(thread.join(10));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
    EXPECT_TRUE(thread.isJoinable());
    EXPECT_FALSE(thread.join(0));
    gate.open = true;
    EXPECT_TRUE(thread.join(10000));
    EXPECT_FALSE(thread.isJoinable());
    EXPECT_FALSE(thread.join()); // nothing left to join
}

TEST(Thread, MovesAndDetaches) {
    Gate gate;
    std::atomic<bool> ended{false};
    Thread first(64 * 1024, [&gate, &ended](int) {
        gate.wait();
        ended = true;
    }, 0);
    const ThreadHandle handle = first.handle();
    Thread second(std::move(first));
    EXPECT_FALSE(first.isJoinable());
    EXPECT_EQ(second.handle(), handle);
    Thread third;
    third = std::move(second);
    EXPECT_EQ(third.handle(), handle);
    third.detach();
    EXPECT_FALSE(third.isJoinable());
    gate.open = true; // the detached thread runs on by itself
    // The detached routine uses gate and ended by reference and can no longer be joined. Waiting
    // for its last write keeps both locals alive for as long as it needs them.
    while (!ended.load())
        Utils::sleep(1);
}

TEST(ThreadDeathTest, DroppingAJoinableThreadEndsTheProgram) {
    // The gate stays shut, so the thread is still joinable when the scope ends. The empty pattern
    // accepts whatever the dying process prints.
    EXPECT_DEATH(
        {
            Gate gate;
            Thread thread(64 * 1024, [](Gate* g) { g->wait(); }, &gate);
        },
        "");
    // Here the running thread is dropped by assigning over it, not by its destructor.
    EXPECT_DEATH(
        {
            Gate gate;
            Thread thread(64 * 1024, [](Gate* g) { g->wait(); }, &gate);
            thread = Thread();
        },
        "");
}

TEST(Thread, ARefusedThreadThrowsInsteadOfWaiting) {
    std::string output;
    // If the child hangs, timeout kills it after 20 seconds and returns a non-zero status, so
    // waiting for memory fails the test.
    ASSERT_EQ(runCommand(std::string("timeout 20 '") + OSTREL_THREADCHILD + "' refused", &output), 0);
    EXPECT_EQ(output, "system_error 11\n"); // EAGAIN, as pthread_create reports it
}
