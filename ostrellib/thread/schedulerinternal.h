#pragma once

// What the task and the scheduler know of each other, inside the library only.

#include "ostrellib/thread/task.h"

#include <exception>

namespace Ostrel::Detail {

struct WorkerRecord;

// The calling thread's worker record; null on threads that are no scheduler worker.
WorkerRecord* currentWorker() noexcept;
// The priority of the task the worker is running (0 when none).
int runningTaskPriority(const WorkerRecord& worker) noexcept;
// Runs one queued task of at least minimumPriority on the worker, with its follow-ups; false when
// none was found.
bool runOneTask(WorkerRecord& worker, int minimumPriority);
// The same in a loop that looks for work again and again: after each look that found nothing
// (counted in misses) the processor pauses, longer and longer, up to 2^longestBackOff pauses: a
// worker without work looks less often (kIdleBackOff, some 30 microseconds) than one waiting for a
// task, which tests its condition between looks (kWaitBackOff, a microsecond or two).
inline constexpr int kIdleBackOff = 10;
inline constexpr int kWaitBackOff = 5;
bool runOrBackOff(WorkerRecord& worker, int minimumPriority, int& misses, int longestBackOff);

struct TaskAccess {
    static TaskPriority priority(const Task& task) noexcept { return task.m_priority; }
    static void setPriority(Task& task, TaskPriority priority) noexcept { task.m_priority = priority; }
    static void setParent(Task& task, const SharedPtr<Task>& parent) { task.m_parent = parent; }
    static void markFollowUp(Task& task) noexcept { task.m_isFollowUp = true; }
    static void addSubtask(Task& task) noexcept { task.m_pending.fetch_add(1, std::memory_order_relaxed); }

    // Runs the body unless the task was cancelled (then result stays empty).
    static void startAndRun(Task& task, SharedPtr<Task>& result);
    static void recordError(Task& task, const std::exception_ptr& error);
    // One less pending on the task; at 0 the same for its parent, and so on up, then the sleeping
    // waiters of each task that finished are woken.
    static void finish(Task& task);
    // A queued task that will never run: cancelled, then finished.
    static void drop(Task& task);
};

} // namespace Ostrel::Detail
