#pragma once

// Scheduler: a pool of worker threads, one per logical processor, that runs Tasks (task.h) by
// priority.
//
//     Scheduler scheduler(u"Render", SchedulerWorkerThreadPriority::BELOW_NORMAL);
//     scheduler.submit(makeShared<TileTask>(tile), TaskPriority::NORMAL);
//     Scheduler::highPriorityInstance().submit(job, TaskPriority::HIGH);   // after Lib::startup
//
// A task submitted from any thread other than one of this scheduler's own workers goes to the
// global queue of its priority. A task submitted from a task's body on one of this scheduler's
// workers becomes that task's subtask, with at least its priority, and goes to the worker's own
// queue. A worker looking for work takes, for each priority from the highest down, the newest task
// of its own queue, else the oldest of the other workers' queues (from the next index on), else the
// oldest of the global queue. Workers sleep while nothing is queued.
//
// The workers are named name + "_" + index, have stacks of 8 MiB, flush denormal floats to zero,
// and run with the I/O class of background mode at normal processor priority (then as
// setWorkerThreadsPriority sets). Their processor priorities on this machine:
//
//     SchedulerWorkerThreadPriority   Windows thread priority   here
//     LOW (-2)                         -15 (idle)                SCHED_IDLE
//     BELOW_NORMAL (-1)                -1                        nice 1
//     NORMAL (0)                       0                         nice 0
//     ABOVE_NORMAL (1)                 1                         nice -1
//     HIGH (2)                         2                         nice -2
//
// A level is applied only where the kernel would also let the workers return to normal (with
// CAP_SYS_NICE, as root, or a RLIMIT_NICE that allows it); otherwise it is only recorded. Either
// way workerThreadsPriority answers the level set. A level outside the table is the STOP error
// thread\scheduler line 382, and a task priority outside 0 to 4 in submit the STOP error
// thread\scheduler line 211; neither changes anything.
//
// Destroying a scheduler lets each worker complete the task it is running, then drops the tasks
// still queued: they never run, but are cancelled and finish, so their waiters and parents go on.
// setParallelWorkerThreadsCount waits until every worker sleeps: call it from a thread that is no
// worker of this scheduler, while nothing else keeps it busy for ever.

#include "ostrellib/common/api.h"
#include "ostrellib/common/object.h"
#include "ostrellib/common/sharedptr.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/thread/task.h"

#include <cstdint>

namespace Ostrel {

enum class SchedulerWorkerThreadPriority : int32_t {
    LOW = -2,
    BELOW_NORMAL = -1,
    NORMAL = 0,
    ABOVE_NORMAL = 1,
    HIGH = 2,
};

class OSTRELLIB_API Scheduler : public Noncopyable {
public:
    // The name "_OSTREL_Scheduler_WorkerThread" and NORMAL.
    Scheduler();
    // Starts the workers; returns once they run.
    Scheduler(const String& name, SchedulerWorkerThreadPriority priority);
    ~Scheduler();

    void submit(const SharedPtr<Task>& task, TaskPriority priority);

    // The number of workers.
    int maxParallelWorkerThreadsCount() const;
    // How many workers (those with an index below it) may run tasks.
    int parallelWorkerThreadsCount() const;
    // Nothing when n is the current count. Otherwise waits until no worker is busy, then sets the
    // count to n, at least 1 and at most the number of workers.
    void setParallelWorkerThreadsCount(int n);
    void resetParallelWorkerThreadsCount();

    SchedulerWorkerThreadPriority workerThreadsPriority() const;
    void setWorkerThreadsPriority(SchedulerWorkerThreadPriority priority);

    // Whether the calling thread is a worker of some scheduler, its index, and that scheduler
    // (absent and null on other threads).
    static bool isWorkerThread();
    static Optional<int> getWorkerThreadIndex();
    static Scheduler* getWorkerThreadScheduler();

    // The process-wide scheduler that Lib::startup creates; before that (or after Lib::shutdown)
    // this throws an Exception.
    static Scheduler& highPriorityInstance();

    // On a worker: runs queued tasks of a higher priority than the task it is running, one after
    // the other, until there are none.
    static void yieldToHigherTasksPriority();

    struct Record;

private:
    Record* m_record;
};

} // namespace Ostrel

namespace Ostrel::Detail {

// Start and stop hooks of Lib::startup and Lib::shutdown: the process-wide scheduler,
// "_OSTREL_Global_Scheduler_WorkerThread" at NORMAL. Starting twice or stopping without one does
// nothing.
OSTRELLIB_API void startGlobalScheduler();
OSTRELLIB_API void stopGlobalScheduler();

// For tests of the queues: the capacity of a new queue after count pushes, and whether the tasks
// come out oldest first in the order pushed.
struct TaskQueueProbe {
    int capacity;
    bool inOrder;
};
OSTRELLIB_API TaskQueueProbe probeTaskQueue(int count);

} // namespace Ostrel::Detail
