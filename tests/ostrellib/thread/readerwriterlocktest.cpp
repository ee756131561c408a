// ReaderWriterLock with real threads: shared reading, exclusive writing and writer preference.

#include "ostrellib/thread/readerwriterlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Ostrel;

namespace {

// The scheduler state of a thread of this process ('R' running, 'S' sleeping...).
char threadState(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

// Waits until the thread has announced (by setting its tid) that it is about to block and then
// went to sleep, so that it is waiting inside the lock call.
void waitUntilBlocked(const std::atomic<pid_t>& tid) {
    while (tid.load() == 0)
        std::this_thread::yield();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (threadState(tid.load()) != 'S' && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A sleeping thread may still be on its way into the lock's wait; give it a moment more.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace

TEST(ReaderWriterLock, ReadersShareTheLock) {
    ReaderWriterLock lock;
    lock.lockRead();
    // A second reader gets in while the first still reads.
    EXPECT_EQ(std::async(std::launch::async, [&] {
                  lock.lockRead();
                  lock.unlockRead();
                  return 1;
              }).wait_for(std::chrono::seconds(10)),
              std::future_status::ready);
    lock.unlockRead();
}

TEST(ReaderWriterLock, ReaderArrivingWhileAWriterWaitsIsHeldBackUntilTheWriterIsDone) {
    ReaderWriterLock lock;
    std::vector<std::string> events;
    std::atomic<int> step{0};
    lock.lockRead(); // the active reader

    std::atomic<pid_t> writerTid{0};
    std::thread writer([&] {
        writerTid = gettid();
        lock.lockWrite();
        step = 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(30)); // the reader must still wait
        events.push_back("writer");
        lock.unlockWrite();
    });
    waitUntilBlocked(writerTid); // the writer waits for the active reader

    std::atomic<pid_t> readerTid{0};
    std::atomic<bool> readerIn{false};
    std::thread reader([&] {
        readerTid = gettid();
        lock.lockRead();
        readerIn = true;
        events.push_back(step == 1 ? "reader after writer" : "reader before writer");
        lock.unlockRead();
    });
    waitUntilBlocked(readerTid);
    EXPECT_FALSE(readerIn) << "a new reader overtook the waiting writer";
    EXPECT_EQ(step.load(), 0);

    lock.unlockRead(); // the writer goes first, then the reader
    writer.join();
    reader.join();
    EXPECT_EQ(events, (std::vector<std::string>{"writer", "reader after writer"}));
}

TEST(ReaderWriterLock, WritersExcludeEachOtherAndReaders) {
    ReaderWriterLock lock;
    long first = 0;
    long second = 0;
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                lock.lockWrite();
                ++first;
                ++second;
                lock.unlockWrite();
            }
        });
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                lock.lockRead();
                if (first != second)
                    torn = true;
                lock.unlockRead();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(first, 4 * 2000);
    EXPECT_EQ(second, 4 * 2000);
    EXPECT_FALSE(torn);
}

TEST(ReaderWriterLock, WriterAskingAgainGetsAnErrorInsteadOfHanging) {
    ReaderWriterLock lock;
    lock.lockWrite();
    try {
        lock.lockWrite();
        ADD_FAILURE() << "second lockWrite by the writer did not throw";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::resource_deadlock_would_occur);
    }
    EXPECT_THROW(lock.lockRead(), std::system_error);
    lock.unlockWrite();
    lock.lockRead(); // free again
    lock.unlockRead();
}
