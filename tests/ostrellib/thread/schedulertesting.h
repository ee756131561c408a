#pragma once

// Helpers of the scheduler tests: tasks made of lambdas, latches that hold workers, a counted task
// type, and waiting with a time limit so that a fault fails a test instead of hanging it.
//
// The scheduler test program presents four processors (schedulertopology.cpp), so every scheduler
// it makes has four workers whatever the machine has.

#include "ostrellib/common/sharedptr.h"
#include "ostrellib/thread/scheduler.h"
#include "ostrellib/thread/task.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Ostrel::Test {

inline constexpr int kPresentedProcessors = 4;

// A task whose body is a function; it may reach the task's protected calls through the task.
class LambdaTask : public Task {
public:
    using Body = std::function<SharedPtr<Task>(LambdaTask&)>;
    explicit LambdaTask(Body body) : m_body(std::move(body)) {}

    SharedPtr<Task> run() override { return m_body(*this); }

    using Task::getWorkerThreadIndex;
    using Task::isRoot;
    using Task::waitForAllSubtasks;
    using Task::yield;

private:
    Body m_body;
};

inline SharedPtr<LambdaTask> task(LambdaTask::Body body) { return makeShared<LambdaTask>(std::move(body)); }
// A task whose body only runs work and returns nothing.
inline SharedPtr<LambdaTask> simple(std::function<void()> work) {
    return task([work = std::move(work)](LambdaTask&) -> SharedPtr<Task> {
        work();
        return nullptr;
    });
}

// Polls condition until it holds or seconds pass; true when it held.
template <typename Condition>
bool eventually(Condition condition, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Holds whoever waits on it until it is opened (at the latest after a minute, so that a fault
// fails the test instead of hanging it).
class Latch {
public:
    void open() { m_open.store(true); }
    void wait() const { eventually([this] { return m_open.load(); }, 60); }
    bool isOpen() const { return m_open.load(); }

private:
    std::atomic<bool> m_open{false};
};

// A task that holds its worker until the latch opens; started tells that it runs.
inline SharedPtr<LambdaTask> holder(const Latch& latch, std::atomic<int>* started = nullptr) {
    return simple([&latch, started] {
        if (started)
            started->fetch_add(1);
        latch.wait();
    });
}

// The names of what ran, in order, from any thread.
class Record {
public:
    void add(const std::string& name) {
        const std::lock_guard guard(m_mutex);
        m_names.push_back(name);
    }
    std::vector<std::string> names() const {
        const std::lock_guard guard(m_mutex);
        return m_names;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_names;
};

// Counts its live instances, so a test can see that every task was freed.
class CountedTask : public Task {
public:
    static inline std::atomic<int64_t> live{0};
    CountedTask() { live.fetch_add(1, std::memory_order_relaxed); }
    ~CountedTask() override { live.fetch_sub(1, std::memory_order_relaxed); }
};

} // namespace Ostrel::Test
