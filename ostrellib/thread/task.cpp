#include "ostrellib/thread/task.h"

#include "ostrellib/platform/host/spinwait.h"
#include "ostrellib/thread/scheduler.h"
#include "ostrellib/thread/schedulerinternal.h"
#include "ostrellib/utility/timer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace Ostrel {

namespace {

std::atomic<uint64_t> g_nextTaskId{0};

// Longer waits are waits without a deadline (the clock's arithmetic would overflow).
constexpr int64_t kLongestTimedWait = int64_t(1) << 40;
// Some 50 microseconds of looking (8 pauses each) before a thread that is no worker sleeps.
constexpr int kLooksBeforeSleep = 250;

// The mutexes and conditions of the tasks: a task uses the pair its address picks. Waking all
// sleepers of a pair may wake those of another task too; they test their condition again.
struct alignas(64) WaitPair {
    std::mutex mutex;
    std::condition_variable condition;
};
constexpr size_t kWaitPairs = 64;

WaitPair& waitPairOf(const Task* task) {
    static WaitPair pairs[kWaitPairs];
    const uint64_t address = reinterpret_cast<uintptr_t>(task);
    return pairs[((address >> 4) * 0x9E3779B97F4A7C15ull) >> 58];
}

} // namespace

Task::Task() : m_id(g_nextTaskId.fetch_add(1, std::memory_order_relaxed)) {}

Task::~Task() {
    // Each follow-up holds the task it replaced as its parent: a chain of a million would free
    // itself a million calls deep. Take the parents over one by one while this chain owns them.
    SharedPtr<Task> parent = std::move(m_parent);
    // The count is read with acquire: whoever let the parent go before has finished with it.
    while (parent && Detail::PointerAccess::blockOf(parent)->strong.load(std::memory_order_acquire) == 1) {
        SharedPtr<Task> next = std::move(parent->m_parent);
        parent = std::move(next);
    }
}

bool Task::cancel() {
    int32_t state = NEW;
    if (m_state.compare_exchange_strong(state, CANCELLED, std::memory_order_acq_rel))
        return true;
    return state == CANCELLED;
}

bool Task::isFinished() const { return m_pending.load(std::memory_order_acquire) == 0; }

uint64_t Task::rootTaskId() const {
    const Task* task = this;
    while (task->m_parent)
        task = task->m_parent.get();
    return task->m_id;
}

void Task::wait() const {
    if (Detail::WorkerRecord* worker = Detail::currentWorker()) {
        const int minimum = Detail::runningTaskPriority(*worker);
        int misses = 0;
        while (!isFinished())
            Detail::runOrBackOff(*worker, minimum, misses, Detail::kWaitBackOff);
    } else {
        sleepUntil([this] { return m_pending.load() == 0; }, -1);
    }
    rethrowError();
}

bool Task::waitFor(int64_t timeoutMilliseconds) const {
    if (timeoutMilliseconds <= 0)
        return isFinished();
    if (Detail::WorkerRecord* worker = Detail::currentWorker()) {
        const int minimum = Detail::runningTaskPriority(*worker);
        int misses = 0;
        const Timer timer;
        while (!isFinished() && timer.getElapsed() <= timeoutMilliseconds)
            Detail::runOrBackOff(*worker, minimum, misses, Detail::kWaitBackOff);
    } else {
        sleepUntil([this] { return m_pending.load() == 0; }, timeoutMilliseconds);
    }
    rethrowError();
    return isFinished();
}

bool Task::waitTillStarted(int64_t timeoutMilliseconds) const {
    const auto started = [this] { return m_state.load() == STARTED; };
    if (timeoutMilliseconds < 1)
        return started();
    if (Detail::WorkerRecord* worker = Detail::currentWorker()) {
        const int minimum = Detail::runningTaskPriority(*worker);
        int misses = 0;
        const Timer timer;
        while (!started() && timer.getElapsed() <= timeoutMilliseconds)
            Detail::runOrBackOff(*worker, minimum, misses, Detail::kWaitBackOff);
    } else {
        sleepUntil(started, timeoutMilliseconds);
    }
    return started();
}

bool Task::isRoot() const { return !m_parent; }

void Task::waitForAllSubtasks() const {
    if (Detail::WorkerRecord* worker = Detail::currentWorker()) {
        const int minimum = Detail::runningTaskPriority(*worker);
        int misses = 0;
        while (m_pending.load(std::memory_order_acquire) > 1)
            Detail::runOrBackOff(*worker, minimum, misses, Detail::kWaitBackOff);
    } else {
        while (m_pending.load(std::memory_order_acquire) > 1)
            std::this_thread::yield();
    }
    if (m_hasSubtaskError.load(std::memory_order_acquire)) {
        std::exception_ptr error;
        {
            const std::lock_guard guard(waitPairOf(this).mutex);
            error = m_firstSubtaskError;
        }
        std::rethrow_exception(error);
    }
}

void Task::yield() const { Scheduler::yieldToHigherTasksPriority(); }

int Task::getWorkerThreadIndex() const { return Scheduler::getWorkerThreadIndex().value(); }

void Task::wakeSleepers() const {
    // A sleeper counts itself under the mutex before it tests its condition; this test follows the
    // change it waits for (both sequentially consistent), so one of the two sees the other.
    if (m_sleepers.load() == 0)
        return;
    WaitPair& pair = waitPairOf(this);
    const std::lock_guard guard(pair.mutex);
    pair.condition.notify_all();
}

template <typename Condition>
bool Task::sleepUntil(Condition condition, int64_t timeoutMilliseconds) const {
    // Tasks often end within microseconds: looking for a little while first spares the worker
    // that finishes the task the system call that wakes a sleeper.
    for (int i = 0; i < kLooksBeforeSleep; ++i) {
        if (condition())
            return true;
        for (int pause = 0; pause < 8; ++pause)
            Host::spinPause();
    }
    WaitPair& pair = waitPairOf(this);
    std::unique_lock lock(pair.mutex);
    m_sleepers.fetch_add(1);
    bool met;
    if (timeoutMilliseconds < 0 || timeoutMilliseconds > kLongestTimedWait) {
        pair.condition.wait(lock, condition);
        met = true;
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
        met = pair.condition.wait_until(lock, deadline, condition);
    }
    m_sleepers.fetch_sub(1);
    return met;
}

void Task::rethrowError() const {
    if (!m_hasError.load(std::memory_order_acquire))
        return;
    std::exception_ptr error;
    {
        const std::lock_guard guard(waitPairOf(this).mutex);
        error = m_error;
    }
    std::rethrow_exception(error);
}

} // namespace Ostrel

namespace Ostrel::Detail {

void TaskAccess::startAndRun(Task& task, SharedPtr<Task>& result) {
    int32_t state = Task::NEW;
    if (!task.m_state.compare_exchange_strong(state, Task::STARTED, std::memory_order_acq_rel) &&
        state == Task::CANCELLED)
        return;
    if (state == Task::NEW)
        task.wakeSleepers();
    result = task.run();
}

void TaskAccess::recordError(Task& task, const std::exception_ptr& error) {
    {
        const std::lock_guard guard(waitPairOf(&task).mutex);
        task.m_error = error;
    }
    task.m_hasError.store(true, std::memory_order_release);
    // The error goes up as the parent's first subtask error. A follow-up stands in for the task it
    // replaced, whose body has returned already: its error is that task's own as well, so that a
    // wait on the submitted task reports it, and goes up from there in the same way.
    for (Task* current = &task;;) {
        Task* parent = current->m_parent.get();
        if (parent == nullptr)
            return;
        const bool replaced = current->m_isFollowUp;
        {
            const std::lock_guard guard(waitPairOf(parent).mutex);
            if (!parent->m_firstSubtaskError) {
                parent->m_firstSubtaskError = error;
                parent->m_hasSubtaskError.store(true, std::memory_order_release);
            }
            if (replaced && !parent->m_error) {
                parent->m_error = error;
                parent->m_hasError.store(true, std::memory_order_release);
            }
        }
        if (!replaced)
            return;
        current = parent;
    }
}

void TaskAccess::finish(Task& task) {
    // A loop rather than a recursion: a chain of follow-ups is one parent per step. Every task
    // reached stays alive through the parent link of the one below it, which the caller holds.
    int finished = 0;
    for (Task* current = &task; current != nullptr && current->m_pending.fetch_sub(1) == 1;
         current = current->m_parent.get())
        ++finished;
    // Parents first count as finished, then the waiters of each are woken.
    Task* current = &task;
    for (int i = 0; i < finished; ++i) {
        current->wakeSleepers();
        if (i + 1 < finished)
            current = current->m_parent.get();
    }
}

void TaskAccess::drop(Task& task) {
    task.cancel();
    finish(task);
}

} // namespace Ostrel::Detail
