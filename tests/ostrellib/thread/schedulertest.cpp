// The scheduler with four presented processors: which task runs next, parallel counts, the
// queues, the workers' names, stacks, floating-point mode and priorities (read back from /proc),
// submits that must be refused or routed to the global queue, destruction with queued tasks, the
// process-wide scheduler's hooks and an idle scheduler's processor time.

#include "ostrellib/common/exception.h"
#include "tests/ostrellib/thread/schedulertesting.h"
#include "tests/support/ostrelmatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <pthread.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xmmintrin.h>

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {

// The kernel threads of this process whose name starts with prefix: name and thread id.
std::vector<std::pair<std::string, int>> threadsNamed(const std::string& prefix) {
    std::vector<std::pair<std::string, int>> found;
    DIR* folder = ::opendir("/proc/self/task");
    if (folder == nullptr)
        return found;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind(prefix, 0) == 0)
            found.emplace_back(name, std::stoi(entry->d_name));
    }
    ::closedir(folder);
    std::sort(found.begin(), found.end());
    return found;
}

// Nice value and scheduling policy of a thread, from /proc/self/task/<tid>/stat (fields 19 and 41).
std::pair<int, int> niceAndPolicy(int tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text;
    std::getline(stat, text);
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> values;
    std::string value;
    while (fields >> value)
        values.push_back(value);
    // values[0] is field 3 (the state)
    return {std::stoi(values.at(19 - 3)), std::stoi(values.at(41 - 3))};
}

// The threads named so once count of them are (a worker names itself just after it starts).
std::vector<std::pair<std::string, int>> workersNamed(const std::string& prefix, size_t count) {
    eventually([&] { return threadsNamed(prefix).size() >= count; });
    return threadsNamed(prefix);
}

double processSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Waits until count workers run one holder each, all of which then wait for the latch.
void holdWorkers(Scheduler& scheduler, const Latch& latch, int count) {
    std::atomic<int> started{0};
    for (int i = 0; i < count; ++i)
        scheduler.submit(holder(latch, &started), TaskPriority::NORMAL);
    ASSERT_TRUE(eventually([&] { return started.load() == count; }));
}

} // namespace

TEST(Scheduler, WhichTaskRunsNext) {
    // Three workers may run. Each holds one task; the three fill their own queues, the main thread
    // fills the global queues, and then worker 0 alone takes everything, one task after the other.
    Scheduler scheduler(String(u"Order"), SchedulerWorkerThreadPriority::NORMAL);
    ASSERT_EQ(scheduler.maxParallelWorkerThreadsCount(), kPresentedProcessors);
    scheduler.setParallelWorkerThreadsCount(3);
    Record order;
    std::atomic<int> ready{0};
    std::atomic<int> pushed{0};
    Latch filled;
    Latch others;
    auto recorder = [&order](std::string name) {
        return task([&order, name](LambdaTask& self) -> SharedPtr<Task> {
            order.add(name + "@" + std::to_string(self.getWorkerThreadIndex()));
            return nullptr;
        });
    };
    for (int i = 0; i < 3; ++i) {
        scheduler.submit(task([&](LambdaTask& self) -> SharedPtr<Task> {
                             ready.fetch_add(1);
                             eventually([&] { return ready.load() == 3; });
                             const int index = self.getWorkerThreadIndex();
                             if (index == 0) {
                                 scheduler.submit(recorder("own-1"), TaskPriority::NORMAL);
                                 scheduler.submit(recorder("own-2"), TaskPriority::NORMAL);
                                 // A priority-3 task whose subtask, submitted with 0, runs at 3.
                                 scheduler.submit(task([&](LambdaTask& self3) -> SharedPtr<Task> {
                                                      order.add("own-3@" + std::to_string(self3.getWorkerThreadIndex()));
                                                      scheduler.submit(recorder("sub-of-3"), TaskPriority::LOW);
                                                      return nullptr;
                                                  }),
                                                  TaskPriority::ABOVE_NORMAL);
                             } else {
                                 const std::string mine = "w" + std::to_string(index) + "-";
                                 scheduler.submit(recorder(mine + "1"), TaskPriority::NORMAL);
                                 scheduler.submit(recorder(mine + "2"), TaskPriority::NORMAL);
                             }
                             pushed.fetch_add(1);
                             filled.wait();
                             if (index != 0)
                                 others.wait();
                             return nullptr;
                         }),
                         TaskPriority::NORMAL);
    }
    ASSERT_TRUE(eventually([&] { return pushed.load() == 3; }));
    // The main thread's tasks go to the global queues.
    scheduler.submit(recorder("global-2a"), TaskPriority::NORMAL);
    scheduler.submit(recorder("global-4"), TaskPriority::HIGH);
    scheduler.submit(recorder("global-2b"), TaskPriority::NORMAL);
    scheduler.submit(recorder("global-0"), TaskPriority::LOW);
    scheduler.submit(recorder("global-3"), TaskPriority::ABOVE_NORMAL);
    filled.open();
    const std::vector<std::string> expected = {
        "global-4@0",  // the highest priority first, wherever it is queued
        "own-3@0",     // priority 3: the own queue first
        "sub-of-3@0",  //   its subtask, submitted with 0, queued at 3 (and newest)
        "global-3@0",  //   then the global queue
        "own-2@0",     // priority 2: the own queue, newest first
        "own-1@0",     //
        "w1-1@0",      //   the other workers' queues from the next index on, oldest first
        "w1-2@0",      //
        "w2-1@0",      //
        "w2-2@0",      //
        "global-2a@0", //   the global queue, oldest first
        "global-2b@0", //
        "global-0@0",  // priority 0
    };
    ASSERT_TRUE(eventually([&] { return order.names().size() == expected.size(); }))
        << testing::PrintToString(order.names());
    others.open();
    EXPECT_EQ(order.names(), expected);
}

TEST(Scheduler, YieldRunsOnlyHigherTasks) {
    Scheduler scheduler(String(u"Yield"), SchedulerWorkerThreadPriority::NORMAL);
    scheduler.setParallelWorkerThreadsCount(1);
    Record order;
    std::atomic<bool> queued{false};
    const SharedPtr<LambdaTask> yielding = task([&](LambdaTask& self) -> SharedPtr<Task> {
        eventually([&] { return queued.load(); });
        self.yield();
        order.add("after yield");
        return nullptr;
    });
    scheduler.submit(yielding, TaskPriority::NORMAL);
    ASSERT_TRUE(yielding->waitTillStarted(20000));
    for (const TaskPriority priority :
         {TaskPriority::NORMAL, TaskPriority::HIGH, TaskPriority::LOW, TaskPriority::ABOVE_NORMAL})
        scheduler.submit(simple([&order, priority] { order.add(std::to_string(int(priority))); }), priority);
    queued = true;
    yielding->wait();
    scheduler.resetParallelWorkerThreadsCount(); // waits until the rest has run
    const std::vector<std::string> expected = {"4", "3", "after yield", "2", "0"};
    EXPECT_EQ(order.names(), expected);
}

TEST(Scheduler, ParallelWorkerCountIsClampedAndLimitsTheWorkers) {
    Scheduler scheduler(String(u"Parallel"), SchedulerWorkerThreadPriority::NORMAL);
    EXPECT_EQ(scheduler.parallelWorkerThreadsCount(), kPresentedProcessors);
    scheduler.setParallelWorkerThreadsCount(0);
    EXPECT_EQ(scheduler.parallelWorkerThreadsCount(), 1);
    scheduler.setParallelWorkerThreadsCount(100);
    EXPECT_EQ(scheduler.parallelWorkerThreadsCount(), kPresentedProcessors);
    scheduler.setParallelWorkerThreadsCount(-3);
    EXPECT_EQ(scheduler.parallelWorkerThreadsCount(), 1);

    // With one, only worker 0 runs, also tasks that would take their time.
    std::vector<SharedPtr<LambdaTask>> tasks;
    std::atomic<int> others{0};
    for (int i = 0; i < 64; ++i) {
        tasks.push_back(task([&](LambdaTask& self) -> SharedPtr<Task> {
            if (self.getWorkerThreadIndex() != 0)
                others.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            return nullptr;
        }));
        scheduler.submit(tasks.back(), TaskPriority::NORMAL);
    }
    for (const SharedPtr<LambdaTask>& each : tasks)
        each->wait();
    EXPECT_EQ(others.load(), 0);

    // Reset: all four run again (all held at once).
    scheduler.resetParallelWorkerThreadsCount();
    EXPECT_EQ(scheduler.parallelWorkerThreadsCount(), kPresentedProcessors);
    Latch latch;
    holdWorkers(scheduler, latch, kPresentedProcessors);
    latch.open();
}

TEST(Scheduler, QueuesGrowFromSixteenByDoublingAndKeepTheirOrder) {
    struct Row {
        int count;
        int capacity;
    };
    for (const Row row : {Row{0, 0}, Row{1, 16}, Row{16, 16}, Row{17, 32}, Row{33, 64}, Row{1000, 1024}}) {
        SCOPED_TRACE(row.count);
        const Detail::TaskQueueProbe probe = Detail::probeTaskQueue(row.count);
        EXPECT_EQ(probe.capacity, row.capacity);
        EXPECT_TRUE(probe.inOrder);
    }
}

TEST(Scheduler, WorkersAreNamedAndSetUpForTheirWork) {
    Scheduler scheduler(String(u"Setup\u00e9"), SchedulerWorkerThreadPriority::NORMAL);
    // Kernel names are ASCII of at most 15 bytes ("_" for other characters).
    const auto workers = workersNamed("Setup_", kPresentedProcessors);
    ASSERT_EQ(workers.size(), size_t(kPresentedProcessors));
    for (int i = 0; i < kPresentedProcessors; ++i)
        EXPECT_EQ(workers[size_t(i)].first, "Setup__" + std::to_string(i));

    std::atomic<size_t> stackBytes{0};
    std::atomic<unsigned> csr{0};
    std::atomic<int> ioClass{-1};
    std::atomic<int> policy{-1};
    std::atomic<int> nice{99};
    const SharedPtr<LambdaTask> probe = simple([&] {
        pthread_attr_t attributes;
        ::pthread_getattr_np(::pthread_self(), &attributes);
        size_t size = 0;
        ::pthread_attr_getstacksize(&attributes, &size);
        ::pthread_attr_destroy(&attributes);
        stackBytes = size;
        csr = _mm_getcsr();
        ioClass = int(::syscall(SYS_ioprio_get, 1, 0)) >> 13;
        policy = ::sched_getscheduler(0);
        nice = ::getpriority(PRIO_PROCESS, 0);
    });
    scheduler.submit(probe, TaskPriority::NORMAL);
    probe->wait();
    EXPECT_EQ(stackBytes.load(), size_t(8388608));
    EXPECT_EQ(csr.load() & 0x8040u, 0x8040u);
    EXPECT_EQ(ioClass.load(), 3); // idle: background mode
    EXPECT_EQ(policy.load(), SCHED_OTHER);
    EXPECT_EQ(nice.load(), 0);
}

TEST(Scheduler, DefaultNameAndTheProcessWideScheduler) {
    {
        Scheduler scheduler;
        EXPECT_EQ(workersNamed("_OSTREL_Sched_", kPresentedProcessors).size(), size_t(kPresentedProcessors));
        EXPECT_EQ(scheduler.workerThreadsPriority(), SchedulerWorkerThreadPriority::NORMAL);
    }
    EXPECT_TRUE(threadsNamed("_OSTREL_Sched_").empty());

    EXPECT_THAT([] { Scheduler::highPriorityInstance(); },
                ThrowsOstrelException(testing::HasSubstr("Lib::startup() was probably not called")));
    Detail::startGlobalScheduler();
    Detail::startGlobalScheduler(); // a second start keeps the first
    const auto workers = workersNamed("_OSTREL_Globa_", kPresentedProcessors);
    ASSERT_EQ(workers.size(), size_t(kPresentedProcessors));
    EXPECT_EQ(workers.front().first, "_OSTREL_Globa_0"); // "_OSTREL_Global_Scheduler_WorkerThread_0"
    Scheduler& global = Scheduler::highPriorityInstance();
    std::atomic<Scheduler*> owner{nullptr};
    const SharedPtr<LambdaTask> probe = simple([&] { owner = Scheduler::getWorkerThreadScheduler(); });
    global.submit(probe, TaskPriority::HIGH);
    probe->wait();
    EXPECT_EQ(owner.load(), &global);
    Detail::stopGlobalScheduler();
    Detail::stopGlobalScheduler();
    EXPECT_TRUE(threadsNamed("_OSTREL_Globa_").empty());
    EXPECT_THROW(Scheduler::highPriorityInstance(), Exception);
}

TEST(Scheduler, WorkerPrioritiesMapToNiceValuesWhereTheyCanBeUndone) {
    Scheduler scheduler(String(u"Prio"), SchedulerWorkerThreadPriority::NORMAL);
    struct Row {
        SchedulerWorkerThreadPriority level;
        int nice;
        int policy;
    };
    const Row rows[] = {
        {SchedulerWorkerThreadPriority::LOW, 0, SCHED_IDLE},
        {SchedulerWorkerThreadPriority::BELOW_NORMAL, 1, SCHED_OTHER},
        {SchedulerWorkerThreadPriority::HIGH, -2, SCHED_OTHER},
        {SchedulerWorkerThreadPriority::ABOVE_NORMAL, -1, SCHED_OTHER},
        {SchedulerWorkerThreadPriority::NORMAL, 0, SCHED_OTHER},
    };
    const bool root = ::geteuid() == 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.level));
        scheduler.setWorkerThreadsPriority(row.level);
        EXPECT_EQ(scheduler.workerThreadsPriority(), row.level);
        const auto workers = workersNamed("Prio_", kPresentedProcessors);
        ASSERT_EQ(workers.size(), size_t(kPresentedProcessors));
        for (const auto& [name, tid] : workers) {
            const auto [nice, policy] = niceAndPolicy(tid);
            // As root the level is applied; otherwise it is only recorded (see the child test).
            EXPECT_EQ(nice, root ? row.nice : 0) << name;
            EXPECT_EQ(policy, root ? row.policy : SCHED_OTHER) << name;
        }
    }
    // Outside the table: the STOP error, and nothing changes.
    scheduler.setWorkerThreadsPriority(SchedulerWorkerThreadPriority::BELOW_NORMAL);
    EXPECT_THAT([&] { scheduler.setWorkerThreadsPriority(SchedulerWorkerThreadPriority(3)); },
                ThrowsOstrelException(IsStopError("thread\\scheduler", 382)));
    EXPECT_THAT([&] { scheduler.setWorkerThreadsPriority(SchedulerWorkerThreadPriority(-3)); },
                ThrowsOstrelException(IsStopError("thread\\scheduler", 382)));
    EXPECT_EQ(scheduler.workerThreadsPriority(), SchedulerWorkerThreadPriority::BELOW_NORMAL);
    for (const auto& [name, tid] : threadsNamed("Prio_"))
        EXPECT_EQ(niceAndPolicy(tid).first, root ? 1 : 0) << name;
}

TEST(Scheduler, TaskPriorityOutsideTheTableIsRefusedBeforeAnythingIsQueued) {
    Scheduler scheduler(String(u"Refuse"), SchedulerWorkerThreadPriority::NORMAL);
    std::atomic<bool> ran{false};
    const SharedPtr<LambdaTask> refused = simple([&] { ran = true; });
    for (const int priority : {5, -1, 100}) {
        SCOPED_TRACE(priority);
        EXPECT_THAT([&] { scheduler.submit(refused, TaskPriority(priority)); },
                    ThrowsOstrelException(IsStopError("thread\\scheduler", 211)));
    }
    // Nothing was counted as queued: the workers can all go to sleep.
    scheduler.setParallelWorkerThreadsCount(1);
    scheduler.resetParallelWorkerThreadsCount();
    EXPECT_FALSE(ran.load());
    EXPECT_FALSE(refused->isFinished());
    EXPECT_THROW(scheduler.submit(SharedPtr<Task>(), TaskPriority::NORMAL), Exception);
}

TEST(Scheduler, SubmitFromAWorkerOfAnotherSchedulerGoesToTheGlobalQueue) {
    Scheduler first(String(u"First"), SchedulerWorkerThreadPriority::NORMAL);
    Scheduler second(String(u"Second"), SchedulerWorkerThreadPriority::NORMAL);
    std::atomic<Scheduler*> ranOn{nullptr};
    std::atomic<bool> isRoot{false};
    SharedPtr<LambdaTask> inner = task([&](LambdaTask& self) -> SharedPtr<Task> {
        ranOn = Scheduler::getWorkerThreadScheduler();
        isRoot = self.isRoot();
        return nullptr;
    });
    const SharedPtr<LambdaTask> outer = task([&](LambdaTask& self) -> SharedPtr<Task> {
        second.submit(inner, TaskPriority::NORMAL);
        inner->wait();
        self.waitForAllSubtasks(); // no subtask was added to this task
        return nullptr;
    });
    first.submit(outer, TaskPriority::NORMAL);
    ASSERT_TRUE(outer->waitFor(30000));
    EXPECT_EQ(ranOn.load(), &second);
    EXPECT_TRUE(isRoot.load());
    // Neither scheduler keeps a count of a task it does not hold: both go idle.
    first.setParallelWorkerThreadsCount(1);
    second.setParallelWorkerThreadsCount(1);
}

TEST(Scheduler, DestructionCompletesRunningTasksAndFinishesTheDroppedOnes) {
    auto scheduler = std::make_unique<Scheduler>(String(u"Drop"), SchedulerWorkerThreadPriority::NORMAL);
    Scheduler* const raw = scheduler.get();
    scheduler->setParallelWorkerThreadsCount(1);
    Latch latch;
    std::atomic<bool> subtaskRan{false};
    std::atomic<bool> subtaskQueued{false};
    std::atomic<bool> holderEnded{false};
    // The running task leaves a subtask queued behind it.
    const SharedPtr<LambdaTask> running = simple([&] {
        raw->submit(simple([&] { subtaskRan = true; }), TaskPriority::NORMAL);
        subtaskQueued = true;
        latch.wait();
        holderEnded = true;
    });
    scheduler->submit(running, TaskPriority::NORMAL);
    ASSERT_TRUE(eventually([&] { return subtaskQueued.load(); }));
    std::vector<SharedPtr<LambdaTask>> queued;
    std::atomic<int> ranQueued{0};
    for (int i = 0; i < 5; ++i) {
        queued.push_back(simple([&] { ranQueued.fetch_add(1); }));
        scheduler->submit(queued.back(), TaskPriority(i));
    }
    // Waiters on other threads: on a dropped task and on the task whose subtask is dropped.
    std::atomic<int> released{0};
    std::thread waitDropped([&] {
        queued[2]->wait();
        released.fetch_add(1);
    });
    std::thread waitParent([&] {
        running->wait();
        released.fetch_add(1);
    });
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        scheduler.reset();
        destroyed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(destroyed.load()); // the running task has not ended
    latch.open();
    destroyer.join();
    waitDropped.join();
    waitParent.join();
    EXPECT_TRUE(holderEnded.load());
    EXPECT_EQ(released.load(), 2);
    EXPECT_EQ(ranQueued.load(), 0);
    EXPECT_FALSE(subtaskRan.load());
    for (const SharedPtr<LambdaTask>& each : queued) {
        EXPECT_TRUE(each->isFinished());
        EXPECT_TRUE(each->cancel());
        EXPECT_FALSE(each->waitTillStarted(0));
    }
    EXPECT_TRUE(running->isFinished());
}

TEST(Scheduler, IdleSchedulerSleeps) {
    Scheduler scheduler(String(u"Idle"), SchedulerWorkerThreadPriority::NORMAL);
    auto idleSecond = [] {
        const double before = processSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return processSeconds() - before;
    };
    EXPECT_LT(idleSecond(), 0.010);
    // Right after a burst.
    std::vector<SharedPtr<LambdaTask>> burst;
    for (int i = 0; i < 2000; ++i) {
        burst.push_back(simple([] {}));
        scheduler.submit(burst.back(), TaskPriority(i % 5));
    }
    for (const SharedPtr<LambdaTask>& each : burst)
        each->wait();
    EXPECT_LT(idleSecond(), 0.010);
}
