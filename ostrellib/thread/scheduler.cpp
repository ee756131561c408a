#include "ostrellib/thread/scheduler.h"

#include "ostrellib/common/autoptr.h"
#include "ostrellib/common/exception.h"
#include "ostrellib/common/memory.h"
#include "ostrellib/common/stop.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/platform/host/spinwait.h"
#include "ostrellib/platform/host/threadpriority.h"
#include "ostrellib/platform/host/threads.h"
#include "ostrellib/thread/schedulerinternal.h"
#include "ostrellib/thread/thread.h"
#include "ostrellib/thread/threadutils.h"
#include "ostrellib/utility/functiontracer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

namespace Ostrel {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\thread\\scheduler.cpp(";
constexpr int kBadTaskPriorityLine = 211;
constexpr int kBadWorkerPriorityLine = 382;

constexpr int kPriorities = 5;
constexpr size_t kWorkerStackBytes = 8388608;
// About 50 to 100 microseconds of spinning (times 8 pauses).
constexpr int kSpinsBeforeSleep = 250;

// The lock of a queue. Every worker looking for work tries the queues of all others, so a
// SimpleLock (a mutex that puts a waiting thread to sleep in the kernel) would have the workers
// spend their time in system calls as soon as a few steal from one queue: this one spins, and
// stealing only tries it. It is held for a few instructions only; a holder that lost its
// processor is waited for by giving up the time slice.
class QueueLock {
public:
    void lock() noexcept {
        int spins = 0;
        while (m_locked.exchange(true, std::memory_order_acquire)) {
            while (m_locked.load(std::memory_order_relaxed)) {
                if (++spins < 64)
                    Host::spinPause();
                else
                    Utils::yield();
            }
        }
    }
    bool tryLock() noexcept {
        return !m_locked.load(std::memory_order_relaxed) && !m_locked.exchange(true, std::memory_order_acquire);
    }
    void unlock() noexcept { m_locked.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_locked{false};
};

class QueueGuard {
public:
    explicit QueueGuard(QueueLock& lock) : m_lock(lock) { m_lock.lock(); }
    QueueGuard(const QueueGuard&) = delete;
    QueueGuard& operator=(const QueueGuard&) = delete;
    ~QueueGuard() { m_lock.unlock(); }

private:
    QueueLock& m_lock;
};

// A ring of tasks with a power-of-two capacity: element i (0 the oldest) lies at
// (head + i) & (capacity - 1). The count is also readable without the lock, so that a worker
// looking for work passes empty queues by without touching their locks. Each queue has cache
// lines of its own.
class alignas(64) TaskQueue : public Noncopyable {
public:
    TaskQueue() = default;
    ~TaskQueue() { release(); }

    void push(const SharedPtr<Task>& task) {
        QueueGuard guard(m_lock);
        const uint32_t count = m_count.load(std::memory_order_relaxed);
        if (count == m_capacity)
            grow();
        m_slots[(m_head + count) & (m_capacity - 1)] = task;
        m_count.store(count + 1);
    }

    // The queued count; read without the lock.
    uint32_t size() const { return m_count.load(); }

    // Oldest first; empty when the queue is.
    SharedPtr<Task> takeFront() {
        if (m_count.load(std::memory_order_relaxed) == 0)
            return nullptr;
        QueueGuard guard(m_lock);
        return takeFrontLocked();
    }

    // Oldest first, unless another thread holds the queue just now (a steal moves on then).
    SharedPtr<Task> tryTakeFront() {
        if (m_count.load(std::memory_order_relaxed) == 0 || !m_lock.tryLock())
            return nullptr;
        SharedPtr<Task> task = takeFrontLocked();
        m_lock.unlock();
        return task;
    }

    // Newest first (a worker's own queue).
    SharedPtr<Task> takeBack() {
        if (m_count.load(std::memory_order_relaxed) == 0)
            return nullptr;
        QueueGuard guard(m_lock);
        const uint32_t count = m_count.load(std::memory_order_relaxed);
        if (count == 0)
            return nullptr;
        SharedPtr<Task> task = std::move(m_slots[(m_head + count - 1) & (m_capacity - 1)]);
        m_count.store(count - 1, std::memory_order_relaxed);
        return task;
    }

    uint32_t capacity() const { return m_capacity; }

private:
    SharedPtr<Task> takeFrontLocked() {
        const uint32_t count = m_count.load(std::memory_order_relaxed);
        if (count == 0)
            return nullptr;
        // Moving the task out clears its slot, so the ring keeps no task alive.
        SharedPtr<Task> task = std::move(m_slots[m_head]);
        m_head = (m_head + 1) & (m_capacity - 1);
        m_count.store(count - 1, std::memory_order_relaxed);
        return task;
    }

    // max(16, 2 x capacity) slots, the tasks moved over oldest first to positions 0, 1, ...
    void grow() {
        const uint32_t capacity = std::max<uint32_t>(16, 2 * m_capacity);
        auto* slots = static_cast<SharedPtr<Task>*>(ostrelMalloc(sizeof(SharedPtr<Task>) * capacity,
                                                                 alignof(SharedPtr<Task>)));
        const uint32_t count = m_count.load(std::memory_order_relaxed);
        for (uint32_t i = 0; i < capacity; ++i)
            new (&slots[i]) SharedPtr<Task>(i < count ? std::move(m_slots[(m_head + i) & (m_capacity - 1)]) : nullptr);
        release();
        m_slots = slots;
        m_capacity = capacity;
        m_head = 0;
    }

    void release() noexcept {
        for (uint32_t i = 0; i < m_capacity; ++i)
            m_slots[i].~SharedPtr<Task>();
        ostrelFree(m_slots);
        m_slots = nullptr;
        m_capacity = 0;
    }

    SharedPtr<Task>* m_slots = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_head = 0;
    std::atomic<uint32_t> m_count{0};
    QueueLock m_lock;
};

} // namespace

namespace Detail {

struct alignas(64) WorkerRecord {
    AutoPtr<TaskQueue> queues[kPriorities];
    int32_t index = 0;
    Scheduler* scheduler = nullptr;
    Scheduler::Record* record = nullptr;
    SharedPtr<Task> running;
    // Under the scheduler's mutex: counted in the record's sleeping workers.
    bool countedAsSleeping = false;
};

} // namespace Detail

struct Scheduler::Record : public Object {
    std::atomic<int32_t> workerPriority{0};
    std::atomic<int32_t> parallelCount{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable workerIdle;
    // Under the mutex.
    int32_t activeWorkers = 0;
    // Workers that have named themselves and set their priorities.
    std::atomic<int32_t> workersSetUp{0};
    // Workers that may run tasks (index below the parallel count) sleeping on work available;
    // changed under the mutex, read without it.
    std::atomic<int32_t> sleeping{0};
    // The queued count of a priority is what its queues hold, and the total their sum: with
    // counters of their own, every submit and take of every worker would write the same cache
    // lines, and a worker running its own subtasks would wait for them like everyone else.
    TaskQueue globalQueues[kPriorities];
    Stack<Detail::WorkerRecord> workers;
    Stack<Thread> threads;
    String name;
};

namespace {

using Detail::TaskAccess;
using Detail::WorkerRecord;

constinit thread_local WorkerRecord* t_currentWorker = nullptr;
constinit Scheduler* g_globalScheduler = nullptr;

// Whether any queue of the scheduler holds a task (the total of the queued counts is above 0).
bool anyQueued(const Scheduler::Record& record) {
    for (const TaskQueue& queue : record.globalQueues)
        if (queue.size() > 0)
            return true;
    for (const WorkerRecord& worker : record.workers)
        for (const AutoPtr<TaskQueue>& queue : worker.queues)
            if (queue->size() > 0)
                return true;
    return false;
}

// Takes a task for the worker, highest priority first, passing the queues that are empty by: the
// newest of its own queue, else the oldest of the other workers' queues from the next index on,
// else the oldest of the global queue.
SharedPtr<Task> findTask(WorkerRecord& worker, int minimumPriority) {
    Scheduler::Record& record = *worker.record;
    for (int q = kPriorities - 1; q >= minimumPriority; --q) {
        if (SharedPtr<Task> task = worker.queues[q]->takeBack())
            return task;
        const int parallel = record.parallelCount.load(std::memory_order_relaxed);
        for (int k = 1; k < parallel; ++k) {
            WorkerRecord& other = record.workers[(worker.index + k) % parallel];
            if (SharedPtr<Task> task = other.queues[q]->tryTakeFront())
                return task;
        }
        if (SharedPtr<Task> task = record.globalQueues[q].takeFront())
            return task;
    }
    return nullptr;
}

void workerMain(WorkerRecord& worker) {
    Scheduler::Record& record = *worker.record;
    Utils::setThreadName(record.name + String(u"_") + toString(worker.index));
    Utils::threadSetupFloats();
    // Background mode lowers the I/O priority; the processor priority goes back to normal.
    Host::setCurrentThreadBackground(true);
    Host::setThreadPriority(Host::currentThreadId(), 0);
    t_currentWorker = &worker;
    record.workersSetUp.fetch_add(1);
    while (!record.stop.load()) {
        // Work often follows soon after the queues ran empty (a task about to submit the next
        // subtasks): look again for a little while before going to sleep.
        for (int i = 0; i < kSpinsBeforeSleep && worker.index < record.parallelCount.load(std::memory_order_relaxed) &&
                        !anyQueued(record);
             ++i)
            for (int pause = 0; pause < 8; ++pause)
                Host::spinPause();
        if (worker.index >= record.parallelCount.load() || !anyQueued(record)) {
            std::unique_lock lock(record.mutex);
            --record.activeWorkers;
            record.workerIdle.notify_all();
            const auto mayRun = [&] {
                return record.stop.load() ||
                       (worker.index < record.parallelCount.load(std::memory_order_relaxed) && anyQueued(record));
            };
            while (!mayRun()) {
                // A worker that may run tasks counts itself as sleeping, then tests its condition
                // again: a submit that found the count at 0 (both sequentially consistent) had
                // queued its task before this test. A submit that wakes the sleepers takes them
                // off the count, so that the next submits leave the mutex alone.
                if (!worker.countedAsSleeping && worker.index < record.parallelCount.load(std::memory_order_relaxed)) {
                    worker.countedAsSleeping = true;
                    record.sleeping.fetch_add(1);
                    if (mayRun())
                        break;
                }
                record.workAvailable.wait(lock);
            }
            if (worker.countedAsSleeping)
                record.sleeping.fetch_sub(1);
            worker.countedAsSleeping = false;
            ++record.activeWorkers;
        }
        // Runs tasks while any is queued; the queues are added up only after a look in vain.
        int misses = 0;
        while (!record.stop.load(std::memory_order_relaxed))
            if (!Detail::runOrBackOff(worker, 0, misses, Detail::kIdleBackOff) && !anyQueued(record))
                break;
    }
    t_currentWorker = nullptr;
}

// Stops the workers, lets them complete what they are running, drops the queued tasks and frees
// the record.
void shutDown(Scheduler::Record* record) {
    {
        const std::lock_guard guard(record->mutex);
        record->stop.store(true);
        record->workAvailable.notify_all();
    }
    for (Thread& thread : record->threads)
        if (thread.isJoinable())
            thread.join();
    // The dropped tasks never run, but they finish, so that no waiter or parent waits for ever.
    auto dropAll = [](TaskQueue& queue) {
        while (SharedPtr<Task> task = queue.takeFront())
            TaskAccess::drop(*task);
    };
    for (WorkerRecord& worker : record->workers)
        for (AutoPtr<TaskQueue>& queue : worker.queues)
            if (queue)
                dropAll(*queue);
    for (TaskQueue& queue : record->globalQueues)
        dropAll(queue);
    delete record;
}

} // namespace

namespace Detail {

WorkerRecord* currentWorker() noexcept { return t_currentWorker; }

int runningTaskPriority(const WorkerRecord& worker) noexcept {
    return worker.running ? int(TaskAccess::priority(*worker.running)) : 0;
}

bool runOneTask(WorkerRecord& worker, int minimumPriority) {
    if (minimumPriority >= kPriorities)
        return false;
    SharedPtr<Task> task = findTask(worker, minimumPriority);
    if (!task)
        return false;
    SharedPtr<Task> outer = std::exchange(worker.running, std::move(task));
    for (;;) {
        SharedPtr<Task> next;
        try {
            TaskAccess::startAndRun(*worker.running, next);
        } catch (...) {
            TaskAccess::recordError(*worker.running, std::current_exception());
            next = nullptr;
        }
        if (!next)
            break;
        // A follow-up runs in the running task's place (a task that returns itself runs again).
        if (next != worker.running) {
            TaskAccess::setParent(*next, worker.running);
            TaskAccess::setPriority(*next, TaskAccess::priority(*worker.running));
            TaskAccess::markFollowUp(*next);
            worker.running = std::move(next);
        }
    }
    TaskAccess::finish(*worker.running);
    worker.running = std::move(outer);
    return true;
}

bool runOrBackOff(WorkerRecord& worker, int minimumPriority, int& misses, int longestBackOff) {
    if (runOneTask(worker, minimumPriority)) {
        misses = 0;
        return true;
    }
    // Each look reads the counters and queues that every other worker writes: the longer there
    // was nothing, the longer the pause before the next look.
    const int pauses = 1 << std::min(misses, longestBackOff);
    for (int i = 0; i < pauses; ++i)
        Host::spinPause();
    ++misses;
    return false;
}

TaskQueueProbe probeTaskQueue(int count) {
    TaskQueue queue;
    struct Marker : Task {
        SharedPtr<Task> run() override { return nullptr; }
    };
    Stack<SharedPtr<Task>> tasks;
    for (int i = 0; i < count; ++i) {
        tasks.push(makeShared<Marker>());
        queue.push(tasks.back());
    }
    TaskQueueProbe probe{int(queue.capacity()), true};
    for (int i = 0; i < count; ++i) {
        const SharedPtr<Task> task = queue.takeFront();
        // In order, and no longer held by the ring.
        probe.inOrder = probe.inOrder && task == tasks[i] && tasks[i].getUseCount() == 2;
    }
    probe.inOrder = probe.inOrder && !queue.takeFront();
    return probe;
}

void startGlobalScheduler() {
    if (g_globalScheduler == nullptr)
        g_globalScheduler =
            new Scheduler(String(u"_OSTREL_Global_Scheduler_WorkerThread"), SchedulerWorkerThreadPriority::NORMAL);
}

void stopGlobalScheduler() { delete std::exchange(g_globalScheduler, nullptr); }

} // namespace Detail

Scheduler::Scheduler() : Scheduler(String(u"_OSTREL_Scheduler_WorkerThread"), SchedulerWorkerThreadPriority::NORMAL) {}

Scheduler::Scheduler(const String& name, SchedulerWorkerThreadPriority priority) : m_record(new Record) {
    const Detail::FunctionElapsedTime timing("Function call: ", "Ostrel::Scheduler::Scheduler");
    Record& record = *m_record;
    record.name = name;
    try {
        // Without a reported processor there is still one worker, so that submitted tasks run.
        const int count = std::max(1, Utils::getLogicalProcessorCount());
        record.activeWorkers = count;
        record.parallelCount.store(count);
        record.workers.reserve(count);
        for (int i = 0; i < count; ++i) {
            WorkerRecord& worker = record.workers.emplace();
            for (AutoPtr<TaskQueue>& queue : worker.queues)
                queue = AutoPtr<TaskQueue>(new TaskQueue);
            worker.index = i;
            worker.scheduler = this;
            worker.record = m_record;
        }
        record.threads.reserve(count);
        Stack<ThreadHandle> handles;
        for (WorkerRecord& worker : record.workers) {
            record.threads.push(Thread(kWorkerStackBytes, [](WorkerRecord* self) { workerMain(*self); }, &worker));
            handles.push(record.threads.back().handle());
        }
        Utils::assignThreadsToProcessors(handles);
        // A worker sets its own priority to normal as it starts: the requested one comes after.
        while (record.workersSetUp.load() < count)
            Utils::yield();
        setWorkerThreadsPriority(priority);
    } catch (...) {
        shutDown(std::exchange(m_record, nullptr));
        throw;
    }
}

Scheduler::~Scheduler() {
    if (m_record != nullptr)
        shutDown(std::exchange(m_record, nullptr));
}

void Scheduler::submit(const SharedPtr<Task>& task, TaskPriority priority) {
    const int p = int(priority);
    if (p < 0 || p >= kPriorities)
        throwStop(kStopSource, kBadTaskPriorityLine);
    if (!task)
        throw Exception(String(u"Scheduler::submit() - the task is null"));
    Record& record = *m_record;
    WorkerRecord* worker = t_currentWorker;
    // Only this scheduler's own workers make subtasks: a worker of another scheduler submits as
    // any other thread does.
    if (worker != nullptr && worker->scheduler == this && worker->running) {
        const SharedPtr<Task>& running = worker->running;
        const int effective = std::max(p, int(TaskAccess::priority(*running)));
        TaskAccess::addSubtask(*running);
        TaskAccess::setParent(*task, running);
        TaskAccess::setPriority(*task, TaskPriority(effective));
        worker->queues[effective]->push(task);
    } else {
        TaskAccess::setPriority(*task, priority);
        record.globalQueues[p].push(task);
    }
    // Sleeping workers that may run are woken; while none sleeps (they all run or look for work)
    // the mutex is left alone. A worker counts itself as sleeping before it tests the queued
    // counts, and the count rose before this test (both sequentially consistent): one sees the
    // other.
    if (record.sleeping.load() > 0) {
        const std::lock_guard guard(record.mutex);
        if (record.sleeping.load() > 0) {
            for (WorkerRecord& each : record.workers)
                each.countedAsSleeping = false;
            record.sleeping.store(0);
            record.workAvailable.notify_all();
        }
    }
}

int Scheduler::maxParallelWorkerThreadsCount() const { return int(m_record->workers.size); }

int Scheduler::parallelWorkerThreadsCount() const { return m_record->parallelCount.load(); }

void Scheduler::setParallelWorkerThreadsCount(int n) {
    Record& record = *m_record;
    if (n == record.parallelCount.load())
        return;
    std::unique_lock lock(record.mutex);
    record.workerIdle.wait(lock, [&] { return record.activeWorkers == 0; });
    const int count = std::clamp(n, 1, int(record.workers.size));
    record.parallelCount.store(count);
    // Every worker sleeps: those that may run now are the ones a submit must wake.
    for (WorkerRecord& worker : record.workers)
        worker.countedAsSleeping = worker.index < count;
    record.sleeping.store(count);
}

void Scheduler::resetParallelWorkerThreadsCount() { setParallelWorkerThreadsCount(int(m_record->workers.size)); }

SchedulerWorkerThreadPriority Scheduler::workerThreadsPriority() const {
    return SchedulerWorkerThreadPriority(m_record->workerPriority.load());
}

void Scheduler::setWorkerThreadsPriority(SchedulerWorkerThreadPriority priority) {
    const Detail::FunctionElapsedTime timing("Function call: ", "Ostrel::Scheduler::setWorkerThreadsPriority");
    Record& record = *m_record;
    if (int(priority) == record.workerPriority.load() || record.threads.isEmpty())
        return;
    int systemPriority = 0;
    switch (priority) {
    case SchedulerWorkerThreadPriority::LOW:
        systemPriority = -15;
        break;
    case SchedulerWorkerThreadPriority::BELOW_NORMAL:
    case SchedulerWorkerThreadPriority::NORMAL:
    case SchedulerWorkerThreadPriority::ABOVE_NORMAL:
    case SchedulerWorkerThreadPriority::HIGH:
        systemPriority = int(priority);
        break;
    default:
        throwStop(kStopSource, kBadWorkerPriorityLine);
    }
    for (const Thread& thread : record.threads)
        Host::setThreadPriority(Detail::getThreadIdOf(thread.handle()), systemPriority);
    record.workerPriority.store(int(priority));
}

bool Scheduler::isWorkerThread() { return t_currentWorker != nullptr; }

Optional<int> Scheduler::getWorkerThreadIndex() {
    if (t_currentWorker == nullptr)
        return Optional<int>();
    return Optional<int>(t_currentWorker->index);
}

Scheduler* Scheduler::getWorkerThreadScheduler() {
    return t_currentWorker != nullptr ? t_currentWorker->scheduler : nullptr;
}

Scheduler& Scheduler::highPriorityInstance() {
    if (g_globalScheduler == nullptr)
        throw Exception(String(u"Scheduler::highPriorityInstance() - Lib::startup() was probably not called"));
    return *g_globalScheduler;
}

void Scheduler::yieldToHigherTasksPriority() {
    WorkerRecord* worker = t_currentWorker;
    if (worker == nullptr)
        return;
    const int above = Detail::runningTaskPriority(*worker) + 1;
    while (Detail::runOneTask(*worker, above)) {
    }
}

} // namespace Ostrel
