// Real workloads on four workers and, in a child under taskset -c 0, on one: random trees lose no
// task, run each body once and free every task; a million follow-ups finish and free without
// deep recursion; a task dropped as soon as it counts as finished is not touched afterwards (the
// AddressSanitizer build sees that). Also the child's elapsed-time lines and its priority calls as
// an unprivileged user.

#include "tests/ostrellib/io/streampeers.h"
#include "tests/ostrellib/thread/schedulerworkloads.h"
#include "tests/support/tempfolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {

std::string child(const std::string& mode) { return std::string("'") + OSTREL_SCHEDULERCHILD + "' " + mode; }

} // namespace

TEST(SchedulerWorkload, RandomTreesLoseNoTaskAndFreeEveryTask) {
    Scheduler scheduler(String(u"Trees"), SchedulerWorkerThreadPriority::NORMAL);
    const int64_t liveBefore = CountedTask::live.load();
    {
        TreeWorkload workload(scheduler, kTreeTasks);
        EXPECT_TRUE(workload.run(12345));
    }
    // The scheduler still stands: none of its queue slots or running-task slots keeps one alive
    // (a worker lets its last task go just after the task counts as finished).
    EXPECT_TRUE(eventually([&] { return CountedTask::live.load() == liveBefore; })) << CountedTask::live.load();
}

TEST(SchedulerWorkload, AMillionFollowUpsFinishAndFreeWithoutRecursion) {
    Scheduler scheduler(String(u"Chain"), SchedulerWorkerThreadPriority::NORMAL);
    const int64_t liveBefore = CountedTask::live.load();
    std::atomic<int64_t> ran{0};
    {
        const SharedPtr<Task> first = makeShared<ChainTask>(kChainLength, ran);
        scheduler.submit(first, TaskPriority::NORMAL);
        first->wait();
        EXPECT_TRUE(first->isFinished());
    }
    EXPECT_EQ(ran.load(), kChainLength + 1);
    EXPECT_TRUE(eventually([&] { return CountedTask::live.load() == liveBefore; })) << CountedTask::live.load();
}

TEST(SchedulerWorkload, TaskDroppedAsSoonAsItIsFinishedIsNotTouchedAgain) {
    Scheduler scheduler(String(u"Drop"), SchedulerWorkerThreadPriority::NORMAL);
    for (int i = 0; i < 20000; ++i) {
        // A root that ends alone, and a root that is finished by its subtask on another worker.
        SharedPtr<LambdaTask> root = (i % 2 == 0) ? simple([] {}) : task([&scheduler](LambdaTask&) -> SharedPtr<Task> {
            scheduler.submit(simple([] {}), TaskPriority::NORMAL);
            return nullptr;
        });
        scheduler.submit(root, TaskPriority(i % 5));
        while (!root->isFinished()) {
        }
        root = nullptr; // the last reference goes while the worker may still be finishing
    }
}

TEST(SchedulerWorkload, OneProcessorRunsTheWorkloadsWithOneWorker) {
    std::string output;
    ASSERT_EQ(runCommand("env -u OSTREL_TEST_SYSROOT taskset -c 0 " + child("workloads") + " 2>&1", &output), 0)
        << output;
    EXPECT_EQ(output, "workers 1\ntrees ok\nchain ok\nlive 0\n");
}

TEST(SchedulerWorkload, PriorityCallsOfAnUnprivilegedUserNeverFail) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as the unprivileged user through setpriv, which needs root";
    // A machine prefix the user may write, for the debug output's flag.
    TempFolder prefix;
    std::filesystem::permissions(prefix.path(), std::filesystem::perms::all);
    std::string output;
    ASSERT_EQ(runCommand("OSTREL_PREFIX='" + prefix.path() + "' setpriv --reuid=65534 --regid=65534 --clear-groups " +
                             child("priorities") + " 2>&1",
                         &output),
              0)
        << output;
    // Every level is recorded and answered; none is applied, as none could be undone.
    EXPECT_EQ(output, "-2 nice 0 policy 0\n"
                      "-1 nice 0 policy 0\n"
                      "1 nice 0 policy 0\n"
                      "2 nice 0 policy 0\n"
                      "0 nice 0 policy 0\n"
                      "3 STOP\n");
}

TEST(SchedulerWorkload, ConstructorAndPriorityCallReportTheirTimes) {
    // The development flag is a registry value of the machine.
    TempFolder prefix;
    std::filesystem::create_directories(prefix.path() + "/registry");
    std::ofstream(prefix.path() + "/registry/HKEY_LOCAL_MACHINE.reg", std::ios::binary)
        << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer]\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer\\Internal]\r\n"
           "\"DevelopmentStation\"=dword:4f5d2c61\r\n\r\n";
    std::string output;
    const std::string environment = "OSTREL_PREFIX='" + prefix.path() + "' OSTREL_DEBUG_OUTPUT= ";
    ASSERT_EQ(runCommand(environment + child("elapsed") + " 2>&1", &output), 0) << output;
    const std::string head = "#OSTREL \\(\\d+:\\d+:\\d+\\)  >>>  Function call:  Ostrel::Scheduler::";
    EXPECT_TRUE(std::regex_match(output, std::regex(head + "setWorkerThreadsPriority took \\d+ ms\\.\n" + head +
                                                    "Scheduler took \\d+ ms\\.\n" + head +
                                                    "setWorkerThreadsPriority took \\d+ ms\\.\n")))
        << output;

    // Without the flag: nothing.
    std::filesystem::remove_all(prefix.path() + "/registry");
    ASSERT_EQ(runCommand(environment + child("elapsed") + " 2>&1", &output), 0) << output;
    EXPECT_EQ(output, "");
}
