// schedulerchild: scheduler runs that need a process of their own, one mode per run, findings on
// standard output.
//   workloads   the worker count, then the random trees and the follow-up chain (run it under
//               taskset -c 0 to see them on one worker)
//   priorities  each worker priority level set in turn, with worker 0's nice value and policy
//               from /proc, then the level outside the table (run it as an unprivileged user)
//   elapsed     a scheduler made and its priority set, for the elapsed-time lines of the debug
//               output

#include "ostrellib/common/exception.h"
#include "tests/ostrellib/thread/schedulerworkloads.h"

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {

int workloadsMode() {
    Scheduler scheduler(String(u"Single"), SchedulerWorkerThreadPriority::NORMAL);
    std::printf("workers %d\n", scheduler.maxParallelWorkerThreadsCount());
    {
        TreeWorkload trees(scheduler, kTreeTasks / 4);
        std::printf("trees %s\n", trees.run(777) ? "ok" : "lost or repeated a task");
    }
    std::atomic<int64_t> ran{0};
    {
        const SharedPtr<Task> first = makeShared<ChainTask>(kChainLength, ran);
        scheduler.submit(first, TaskPriority::NORMAL);
        first->wait();
    }
    std::printf("chain %s\n", ran.load() == kChainLength + 1 ? "ok" : "short");
    // The worker lets the chain go just after its first task counts as finished.
    eventually([] { return CountedTask::live.load() == 0; });
    std::printf("live %lld\n", static_cast<long long>(CountedTask::live.load()));
    return 0;
}

// The thread id of the first thread whose kernel name is name.
int threadNamed(const std::string& name) {
    int found = -1;
    DIR* folder = ::opendir("/proc/self/task");
    while (const dirent* entry = folder ? ::readdir(folder) : nullptr) {
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string text;
        if (std::getline(comm, text) && text == name)
            found = std::atoi(entry->d_name);
    }
    if (folder)
        ::closedir(folder);
    return found;
}

int prioritiesMode() {
    Scheduler scheduler(String(u"Levels"), SchedulerWorkerThreadPriority::NORMAL);
    eventually([] { return threadNamed("Levels_0") >= 0; });
    const int worker = threadNamed("Levels_0");
    for (const int level : {-2, -1, 1, 2, 0}) {
        scheduler.setWorkerThreadsPriority(SchedulerWorkerThreadPriority(level));
        std::ifstream stat("/proc/self/task/" + std::to_string(worker) + "/stat");
        std::string text;
        std::getline(stat, text);
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::vector<std::string> values;
        for (std::string value; fields >> value;)
            values.push_back(value);
        std::printf("%d nice %s policy %s\n", int(scheduler.workerThreadsPriority()), values.at(16).c_str(),
                    values.at(38).c_str());
    }
    try {
        scheduler.setWorkerThreadsPriority(SchedulerWorkerThreadPriority(3));
        std::printf("3 accepted\n");
    } catch (const Exception&) {
        std::printf("%d STOP\n", 3);
    }
    return 0;
}

int elapsedMode() {
    Scheduler scheduler(String(u"Timed"), SchedulerWorkerThreadPriority::BELOW_NORMAL);
    scheduler.setWorkerThreadsPriority(SchedulerWorkerThreadPriority::NORMAL);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "workloads")
        return workloadsMode();
    if (mode == "priorities")
        return prioritiesMode();
    if (mode == "elapsed")
        return elapsedMode();
    std::fprintf(stderr, "schedulerchild: unknown mode \"%s\"\n", mode.c_str());
    return 2;
}
