#pragma once

// Task: the unit of work of the task scheduler (scheduler.h). A program derives from it and
// supplies the body; the scheduler runs it on one of its workers.
//
//     class Sum : public Task {
//         SharedPtr<Task> run() override {
//             scheduler.submit(left, TaskPriority::NORMAL);   // subtasks of this task
//             scheduler.submit(right, TaskPriority::NORMAL);
//             waitForAllSubtasks();                           // runs other tasks meanwhile
//             return nullptr;                                 // nothing follows
//         }
//     };
//     scheduler.submit(task, TaskPriority::HIGH);
//     task->wait();                                           // rethrows the body's error
//
// Tasks form trees: a task submitted from inside another task's body (on a worker of the same
// scheduler) is its subtask, and a task counts as finished only once it and all its subtasks have
// finished. A body may return a follow-up task, which the same worker runs next in its place: the
// task then finishes when the follow-up does, and an error of the follow-up's body becomes the
// task's own error (so that wait on the submitted task reports it) as well as its parent's first
// subtask error.
//
// Any thread may cancel, wait for and ask about a task. A scheduler worker that waits runs other
// queued tasks of at least the priority of the task it is running (busy waiting); any other thread
// sleeps until the task starts or finishes. The protected calls are for bodies running on a worker.
//
// The mutex and condition of a task are one of a fixed set of pairs, picked by the task's
// address, that many tasks share: so a task stays small enough for the system heap's fast lists,
// and tasks made on one worker and freed on others do not all meet at the heap's lock.

#include "ostrellib/common/api.h"
#include "ostrellib/common/object.h"
#include "ostrellib/common/sharedptr.h"

#include <atomic>
#include <cstdint>
#include <exception>

namespace Ostrel {

// Higher values are served first.
enum class TaskPriority : int32_t {
    LOW = 0,
    BELOW_NORMAL = 1,
    NORMAL = 2,
    ABOVE_NORMAL = 3,
    HIGH = 4,
};

class Scheduler;

namespace Detail {
struct TaskAccess;
}

class OSTRELLIB_API Task : public Polymorphic, public Noncopyable, public EnableSharedFromThis<Task> {
public:
    Task();
    // Releases the parent links of a chain of follow-ups one by one, so that a long chain is not
    // freed by recursion.
    ~Task() override;

    // The body: the task to run next in this task's place, or nothing.
    virtual SharedPtr<Task> run() = 0;

    // Before the task has started: it will never run, and counts as finished once the scheduler
    // takes it (or drops it). True when the task is cancelled, false when it had started already.
    bool cancel();
    bool isFinished() const;
    // The id of the outermost task reached through the parents (this task's own for a root task).
    uint64_t rootTaskId() const;
    // Returns once the task has finished, then throws its body's error again, on every call.
    void wait() const;
    // With 0 or less: whether the task has finished, at once, never throwing. Otherwise waits
    // until it has finished or timeoutMilliseconds have passed, throws its error again if there is
    // one, else answers whether it has finished.
    bool waitFor(int64_t timeoutMilliseconds) const;
    // With less than 1: whether the task has started, at once. Otherwise waits until it has started
    // or timeoutMilliseconds have passed, and answers whether it has started.
    bool waitTillStarted(int64_t timeoutMilliseconds) const;

protected:
    bool isRoot() const;
    // Runs other tasks until all subtasks of this task have finished, then throws the first
    // subtask error again if there is one.
    void waitForAllSubtasks() const;
    // Scheduler::yieldToHigherTasksPriority.
    void yield() const;
    // The index of the worker running the call; throws "bad_optional_access" on any other thread.
    int getWorkerThreadIndex() const;

private:
    friend struct Detail::TaskAccess;

    enum State : int32_t { NEW = 0, STARTED = 1, CANCELLED = 2 };

    // Wakes the threads sleeping in a wait on this task, if there are any.
    void wakeSleepers() const;
    template <typename Condition>
    bool sleepUntil(Condition condition, int64_t timeoutMilliseconds) const;
    void rethrowError() const;

    SharedPtr<Task> m_parent;
    // The task's own error is set before it finishes; both errors are written under the lock.
    std::exception_ptr m_error;
    std::exception_ptr m_firstSubtaskError;
    uint64_t m_id;
    // 1 for the task itself plus 1 for each subtask that has not finished.
    std::atomic<int32_t> m_pending{1};
    TaskPriority m_priority = TaskPriority::NORMAL;
    // Started and cancelled: each set at most once, never both.
    std::atomic<int32_t> m_state{NEW};
    // Threads other than workers sleeping until the task starts or finishes.
    mutable std::atomic<int32_t> m_sleepers{0};
    std::atomic<bool> m_hasError{false};
    std::atomic<bool> m_hasSubtaskError{false};
    // A follow-up of its parent (runs in the parent's place) rather than a subtask.
    bool m_isFollowUp = false;
};

} // namespace Ostrel
