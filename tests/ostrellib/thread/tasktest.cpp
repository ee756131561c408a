// Tasks on a scheduler of four workers: cancelling, the waits on workers and on other threads with
// their time-outs, errors (also of follow-ups, and rethrown by several threads at once), subtasks,
// a task that returns itself, and the worker index.

#include "ostrellib/common/exception.h"
#include "tests/ostrellib/thread/schedulertesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {

using Clock = std::chrono::steady_clock;

// The cast drops the fraction, so 59.9 ms counts as 59: a check for at least 60 passes only once
// 60 full milliseconds have gone by. The steady clock keeps changes of the wall clock out of it.
int64_t millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The scheduler is a member of the fixture, so it outlives the locals of a test body. Task bodies
// capture latches and atomics of the test by reference, so a test has to wait for its tasks before
// it returns.
class TaskTest : public testing::Test {
protected:
    Scheduler scheduler{String(u"TaskTest"), SchedulerWorkerThreadPriority::NORMAL};
};

// The message of what wait throws.
std::string errorOf(const Task& task) {
    try {
        task.wait();
    } catch (const std::exception& error) {
        // The text is copied into the returned string while the caught exception is still alive.
        return error.what();
    }
    // A missing error becomes a text of its own, so the caller's comparison fails and shows it.
    return "(nothing thrown)";
}

} // namespace

TEST_F(TaskTest, CancelBeforeTheStartSkipsTheBodyAndStillFinishes) {
    // With a single worker, held by the latch, the second task has to stay queued until the latch
    // opens, so cancel surely comes before its start.
    scheduler.setParallelWorkerThreadsCount(1);
    Latch latch;
    std::atomic<int> started{0};
    scheduler.submit(holder(latch, &started), TaskPriority::NORMAL);
    ASSERT_TRUE(eventually([&] { return started.load() == 1; }));
    std::atomic<bool> ran{false};
    const SharedPtr<LambdaTask> skipped = simple([&] { ran = true; });
    scheduler.submit(skipped, TaskPriority::NORMAL);
    EXPECT_TRUE(skipped->cancel());
    // Cancelling again before the start is no error and gives the same answer.
    EXPECT_TRUE(skipped->cancel());
    latch.open();
    skipped->wait();
    EXPECT_TRUE(skipped->isFinished());
    EXPECT_FALSE(ran.load());
    // Finished does not imply started: a skipped body never counts as started, even after wait has
    // returned.
    EXPECT_FALSE(skipped->waitTillStarted(0));
}

TEST_F(TaskTest, CancelWhileTheBodyRunsIsRefused) {
    Latch latch;
    const SharedPtr<LambdaTask> running = holder(latch);
    scheduler.submit(running, TaskPriority::NORMAL);
    // Without this the task might still be queued, and cancel would then rightly answer true.
    EXPECT_TRUE(running->waitTillStarted(20000));
    EXPECT_FALSE(running->cancel());
    latch.open();
    running->wait();
    // The end of the body does not change the answer: only a task that has not started can be
    // cancelled.
    EXPECT_FALSE(running->cancel());
}

TEST_F(TaskTest, ZeroTimeOutAnswersAtOnceEvenForATaskThatWillFail) {
    Latch latch;
    const SharedPtr<LambdaTask> failing = simple([&] {
        // The body cannot reach its throw before the latch opens, so the two waits below surely
        // meet an unfinished task.
        latch.wait();
        throw Exception(String(u"late failure"));
    });
    scheduler.submit(failing, TaskPriority::NORMAL);
    const auto start = Clock::now();
    EXPECT_FALSE(failing->waitFor(0));
    // A negative time-out acts like zero: it neither sleeps nor waits without end.
    EXPECT_FALSE(failing->waitFor(-5));
    EXPECT_LT(millisecondsSince(start), 1000);
    latch.open();
    EXPECT_THAT([&] { failing->wait(); }, testing::ThrowsMessage<Exception>(testing::StrEq("late failure")));
    // Finished now: a zero time-out still does not throw, a real one does.
    EXPECT_TRUE(failing->waitFor(0));
    EXPECT_THROW(failing->waitFor(10), Exception);
}

TEST_F(TaskTest, WaitRethrowsOnEveryCallAndOnSeveralThreadsAtOnce) {
    const SharedPtr<LambdaTask> failing = simple([] { throw std::runtime_error("body failed"); });
    scheduler.submit(failing, TaskPriority::NORMAL);
    // The error stays with the task, so the first wait does not use it up for later ones.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(errorOf(*failing), "body failed");
    std::vector<std::thread> waiters;
    // Each thread writes only its own element, and the vector is read after the joins, so no lock
    // is needed.
    std::vector<std::string> messages(8);
    for (int i = 0; i < 8; ++i)
        waiters.emplace_back([&, i] {
            // Eight threads with 50 rounds each make 400 rethrows of one task's error, many of
            // them likely to overlap.
            for (int k = 0; k < 50; ++k)
                messages[i] = errorOf(*failing);
        });
    for (std::thread& waiter : waiters)
        waiter.join();
    for (const std::string& message : messages)
        EXPECT_EQ(message, "body failed");
}

TEST_F(TaskTest, WaitOnOtherThreadsSleepsUntilTheEndOrTheTimeOut) {
    Latch latch;
    const SharedPtr<LambdaTask> held = holder(latch);
    scheduler.submit(held, TaskPriority::NORMAL);
    auto start = Clock::now();
    // The result is the same whether the body is still queued or already blocked on the latch: the
    // task has not finished.
    EXPECT_FALSE(held->waitFor(60));
    EXPECT_GE(millisecondsSince(start), 60);
    EXPECT_TRUE(held->waitTillStarted(20000));

    // Threads sleeping in each kind of wait are all woken by the end.
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            held->wait();
            woken.fetch_add(1);
        });
    waiters.emplace_back([&] {
        if (held->waitFor(60000))
            woken.fetch_add(1);
    });
    // Gives the four threads time to fall asleep. One that comes late does no harm, as a wait on a
    // finished task returns as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(woken.load(), 0);
    latch.open();
    for (std::thread& waiter : waiters)
        waiter.join();
    // Three threads in wait and one in waitFor make four. The last counts only if it was woken by
    // the end and not by its time-out.
    EXPECT_EQ(woken.load(), 4);

    // A task that never starts: waitTillStarted gives up after its time-out.
    scheduler.setParallelWorkerThreadsCount(1);
    Latch second;
    scheduler.submit(holder(second), TaskPriority::NORMAL);
    const SharedPtr<LambdaTask> queued = simple([] {});
    scheduler.submit(queued, TaskPriority::NORMAL);
    start = Clock::now();
    // The only worker is blocked in the task holding the second latch, so this one cannot start
    // however long the wait is.
    EXPECT_FALSE(queued->waitTillStarted(50));
    EXPECT_GE(millisecondsSince(start), 50);
    EXPECT_FALSE(queued->waitTillStarted(0));
    // This has to come before the wait below, which would otherwise never return.
    second.open();
    queued->wait();
}

TEST_F(TaskTest, WaitsOnAWorkerRunOtherTasksMeanwhile) {
    // One worker: the task it waits for can only run inside the wait.
    scheduler.setParallelWorkerThreadsCount(1);
    std::atomic<bool> innerRan{false};
    const SharedPtr<LambdaTask> inner = simple([&] { innerRan = true; });
    const SharedPtr<LambdaTask> never = simple([] {}); // never submitted
    std::atomic<int64_t> timedOutAfter{-1};
    std::atomic<bool> startedTimedOut{false};
    std::atomic<int> waiterIndex{-1};
    const SharedPtr<LambdaTask> waiter = task([&](LambdaTask& self) -> SharedPtr<Task> {
        waiterIndex = self.getWorkerThreadIndex();
        scheduler.submit(inner, TaskPriority::NORMAL);
        // A wait that merely slept would block the only worker for good. It has to run the inner
        // task on this same thread, nested in the waiter's body.
        inner->wait();
        const auto start = Clock::now();
        // Nothing is left to run and the task never ends, so a waiting worker must also notice its
        // time-out when idle.
        never->waitFor(40);
        timedOutAfter = millisecondsSince(start);
        startedTimedOut = !never->waitTillStarted(30);
        return nullptr;
    });
    scheduler.submit(waiter, TaskPriority::NORMAL);
    // The limit turns a worker stuck in one of its waits into a failed assertion instead of a
    // hanging test.
    ASSERT_TRUE(waiter->waitFor(30000));
    EXPECT_TRUE(innerRan.load());
    EXPECT_EQ(waiterIndex.load(), 0);
    EXPECT_GE(timedOutAfter.load(), 40);
    EXPECT_TRUE(startedTimedOut.load());
}

TEST_F(TaskTest, ParentReturnsFromWaitForAllSubtasksOnlyAfterBoth) {
    std::atomic<int> done{0};
    std::atomic<int> seenAfterWait{-1};
    const SharedPtr<LambdaTask> parent = task([&](LambdaTask& self) -> SharedPtr<Task> {
        for (int i = 0; i < 2; ++i)
            scheduler.submit(simple([&] {
                                 // The sleep keeps both subtasks unfinished for a while, so a wait
                                 // that returned too early would read 0 or 1 instead of 2.
                                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                 done.fetch_add(1);
                             }),
                             TaskPriority::NORMAL);
        self.waitForAllSubtasks();
        // Read inside the body on purpose: the parent finishes only after its subtasks, so a count
        // taken after parent->wait() would be 2 even if waitForAllSubtasks had not waited.
        seenAfterWait = done.load();
        return nullptr;
    });
    scheduler.submit(parent, TaskPriority::NORMAL);
    parent->wait();
    EXPECT_EQ(seenAfterWait.load(), 2);
}

TEST_F(TaskTest, SubtaskErrorReachesTheParentsWaitForAllSubtasks) {
    const SharedPtr<LambdaTask> parent = task([&](LambdaTask& self) -> SharedPtr<Task> {
        scheduler.submit(simple([] {}), TaskPriority::NORMAL);
        scheduler.submit(simple([] { throw Exception(String(u"subtask failed")); }), TaskPriority::NORMAL);
        self.waitForAllSubtasks(); // throws, so the parent's body fails with it
        return nullptr;
    });
    scheduler.submit(parent, TaskPriority::NORMAL);
    // The error travels from the subtask through waitForAllSubtasks into the parent's body, and
    // from there to the thread that waits for the parent.
    EXPECT_EQ(errorOf(*parent), "subtask failed");
}

TEST_F(TaskTest, FollowUpErrorsReachTheWaiterOfTheSubmittedTask) {
    // A chain of follow-ups whose last body fails, awaited directly and by a parent.
    auto chain = [](int length) {
        SharedPtr<Task> next = simple([] { throw Exception(String(u"follow-up failed")); });
        // Built from the end: for length 3 the loop wraps the failing task twice, so two bodies
        // return a follow-up and the third throws. Each wrapper moves its reference out, so it can
        // hand over its follow-up only once.
        for (int i = 1; i < length; ++i)
            next = task([next](LambdaTask&) mutable { return std::move(next); }); // no cycle through the parent link
        return next;
    };
    for (int length : {2, 3, 10}) {
        SCOPED_TRACE("chain of " + std::to_string(length));
        const SharedPtr<Task> first = chain(length);
        scheduler.submit(first, TaskPriority::NORMAL);
        EXPECT_EQ(errorOf(*first), "follow-up failed");
        EXPECT_TRUE(first->isFinished());

        // Written on a worker and read after parent->wait() has returned, so a plain string is
        // enough.
        std::string fromSubtasks = "(nothing thrown)";
        const SharedPtr<LambdaTask> parent = task([&](LambdaTask& self) -> SharedPtr<Task> {
            scheduler.submit(chain(length), TaskPriority::NORMAL);
            try {
                self.waitForAllSubtasks();
            } catch (const Exception& error) {
                fromSubtasks = error.what();
            }
            return nullptr;
        });
        scheduler.submit(parent, TaskPriority::NORMAL);
        // The body caught the error of its subtask, so the parent itself ends well and this wait
        // must not throw.
        parent->wait();
        EXPECT_EQ(fromSubtasks, "follow-up failed");
    }
    // A follow-up that succeeds leaves no error.
    const SharedPtr<Task> fine = task([](LambdaTask&) -> SharedPtr<Task> { return simple([] {}); });
    scheduler.submit(fine, TaskPriority::NORMAL);
    EXPECT_NO_THROW(fine->wait());
}

TEST_F(TaskTest, FollowUpRunsInThePlaceOfItsTaskWhichFinishesWithIt) {
    Latch latch;
    std::atomic<int> followUpWorker{-1};
    std::atomic<uint64_t> followUpRoot{0};
    SharedPtr<LambdaTask> followUp;
    followUp = task([&](LambdaTask& self) -> SharedPtr<Task> {
        followUpWorker = self.getWorkerThreadIndex();
        followUpRoot = self.rootTaskId();
        latch.wait();
        return nullptr;
    });
    // Starts at a different value than followUpWorker, so the comparison at the end cannot pass if
    // neither body ran.
    std::atomic<int> firstWorker{-2};
    const SharedPtr<LambdaTask> first = task([&](LambdaTask& self) -> SharedPtr<Task> {
        firstWorker = self.getWorkerThreadIndex();
        return followUp;
    });
    scheduler.submit(first, TaskPriority::ABOVE_NORMAL);
    ASSERT_TRUE(followUp->waitTillStarted(20000));
    // The follow-up starts only after the first body has returned it, so that body is over by now,
    // yet its task stays unfinished until the follow-up ends.
    EXPECT_FALSE(first->isFinished());
    latch.open();
    first->wait();
    EXPECT_TRUE(followUp->isFinished());
    EXPECT_EQ(followUpWorker.load(), firstWorker.load());
    EXPECT_EQ(followUpRoot.load(), first->rootTaskId());
}

TEST_F(TaskTest, TaskReturningItselfRunsAgain) {
    std::atomic<int> runs{0};
    const SharedPtr<LambdaTask> again = task([&](LambdaTask& self) -> SharedPtr<Task> {
        // fetch_add answers the old count: 0 and 1 return the task itself, 2 ends it, which makes
        // three runs.
        if (runs.fetch_add(1) < 2)
            return self.sharedFromThis();
        return nullptr;
    });
    scheduler.submit(again, TaskPriority::NORMAL);
    again->wait();
    EXPECT_EQ(runs.load(), 3);
}

TEST_F(TaskTest, RootTaskIdAndRootness) {
    std::atomic<uint64_t> grandchildRoot{0};
    // Both flags start at the opposite of the expected value, so a body that never ran fails the
    // test.
    std::atomic<bool> childIsRoot{true};
    std::atomic<bool> parentIsRoot{false};
    const SharedPtr<LambdaTask> parent = task([&](LambdaTask& self) -> SharedPtr<Task> {
        parentIsRoot = self.isRoot();
        // No parent is named anywhere: submitting from inside a running body is what makes the new
        // task a subtask.
        scheduler.submit(task([&](LambdaTask& child) -> SharedPtr<Task> {
                             childIsRoot = child.isRoot();
                             scheduler.submit(task([&](LambdaTask& grandchild) -> SharedPtr<Task> {
                                                  grandchildRoot = grandchild.rootTaskId();
                                                  return nullptr;
                                              }),
                                              TaskPriority::NORMAL);
                             child.waitForAllSubtasks();
                             return nullptr;
                         }),
                         TaskPriority::NORMAL);
        self.waitForAllSubtasks();
        return nullptr;
    });
    scheduler.submit(parent, TaskPriority::NORMAL);
    parent->wait();
    EXPECT_TRUE(parentIsRoot.load());
    EXPECT_FALSE(childIsRoot.load());
    // The id is handed down through both levels: the grandchild reports the id of the outermost
    // task, not that of its direct parent.
    EXPECT_EQ(grandchildRoot.load(), parent->rootTaskId());
    // Ids grow by one per task.
    const SharedPtr<LambdaTask> a = simple([] {});
    const SharedPtr<LambdaTask> b = simple([] {});
    // Neither task was submitted, so each is its own root. The difference is exactly one only
    // because nothing else makes a task between the two lines.
    EXPECT_EQ(b->rootTaskId(), a->rootTaskId() + 1);
}

TEST_F(TaskTest, WorkerIndexOnlyOnWorkers) {
    const SharedPtr<LambdaTask> probe = simple([] {});
    EXPECT_THAT([&] { static_cast<LambdaTask&>(*probe).getWorkerThreadIndex(); },
                testing::ThrowsMessage<Exception>(testing::StrEq("bad_optional_access")));
    // The static calls may be used on any thread: off the workers they answer with an empty value,
    // false or null, where the task's own method above throws.
    EXPECT_FALSE(Scheduler::getWorkerThreadIndex().hasValue());
    EXPECT_FALSE(Scheduler::isWorkerThread());
    EXPECT_EQ(Scheduler::getWorkerThreadScheduler(), nullptr);

    std::atomic<int> index{-1};
    std::atomic<bool> isWorker{false};
    std::atomic<Scheduler*> owner{nullptr};
    const SharedPtr<LambdaTask> body = task([&](LambdaTask& self) -> SharedPtr<Task> {
        index = self.getWorkerThreadIndex();
        // The index reached through the task and the one reached through the scheduler have to
        // agree on the same worker.
        isWorker = Scheduler::isWorkerThread() && Scheduler::getWorkerThreadIndex().value() == index.load();
        owner = Scheduler::getWorkerThreadScheduler();
        return nullptr;
    });
    scheduler.submit(body, TaskPriority::NORMAL);
    body->wait();
    EXPECT_GE(index.load(), 0);
    // Indices start at 0, so the number of processors itself is already out of range.
    EXPECT_LT(index.load(), kPresentedProcessors);
    EXPECT_TRUE(isWorker.load());
    EXPECT_EQ(owner.load(), &scheduler);
}
