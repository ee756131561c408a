// The task scheduler against oneTBB, both with the same number of threads at work (printed):
//   empty tasks   1,000,000 empty tasks submitted by one task, then awaited (tbb::task_group)
//   parallel for  2^26 floats halved down to ranges of 4,096, each split submitting one half and
//                 waiting (tbb::parallel_for with a simple_partitioner of the same grain)
//   fib           fib(32), serial below 16, two subtasks and waitForAllSubtasks per level
//                 (tbb::task_group with two runs and a wait per level)
//   50 us roots   20,000 root tasks of about 50 us each submitted by the main thread and awaited;
//                 also with one worker (an arena of one for oneTBB), for the speed-up
// Prints the ratio of the scheduler's time to oneTBB's for each (aims: 3x or less for the first
// three, 1.2x or less for the roots) and the two speed-ups of the roots over one worker (aim: ours
// at least 0.9 of oneTBB's).
//
// The scheduler's workers sleep on the main thread's wait, while oneTBB's waiting main thread
// works in its arena: an arena of the worker count with one slot for the main thread keeps the
// number of threads at work the same.

#include "bench/support/ratioreporter.h"
#include "ostrellib/thread/scheduler.h"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Ostrel;

namespace {

constexpr int kEmptyTasks = 1000000;
constexpr int64_t kFloats = int64_t(1) << 26;
constexpr int64_t kGrain = 4096;
constexpr int kFibN = 32;
constexpr int kFibCutOff = 16;
constexpr int kRootTasks = 20000;
constexpr auto kRootWork = std::chrono::microseconds(50);

Scheduler& scheduler() {
    static Scheduler instance(String(u"Bench"), SchedulerWorkerThreadPriority::NORMAL);
    return instance;
}

int workers() { return scheduler().maxParallelWorkerThreadsCount(); }

tbb::task_arena& arena() {
    static tbb::task_arena instance(workers(), 1);
    return instance;
}

tbb::task_arena& arenaOfOne() {
    static tbb::task_arena instance(1, 1);
    return instance;
}

std::vector<float>& floats() {
    static std::vector<float> values(size_t(kFloats), 1.0f);
    return values;
}

void touch(float* first, float* last) {
    for (float* value = first; value != last; ++value)
        *value = *value * 1.0001f + 0.5f;
}

// About 50 us of work that the compiler cannot drop.
void rootWork() {
    const auto end = std::chrono::steady_clock::now() + kRootWork;
    while (std::chrono::steady_clock::now() < end) {
    }
}

class EmptyTask : public Task {
public:
    SharedPtr<Task> run() override { return nullptr; }
};

class Spawner : public Task {
public:
    SharedPtr<Task> run() override {
        for (int i = 0; i < kEmptyTasks; ++i)
            scheduler().submit(makeShared<EmptyTask>(), TaskPriority::NORMAL);
        waitForAllSubtasks();
        return nullptr;
    }
};

class RangeTask : public Task {
public:
    RangeTask(float* first, float* last) : m_first(first), m_last(last) {}
    SharedPtr<Task> run() override {
        float* last = m_last;
        while (last - m_first > kGrain) {
            float* middle = m_first + (last - m_first) / 2;
            scheduler().submit(makeShared<RangeTask>(middle, last), TaskPriority::NORMAL);
            last = middle;
        }
        touch(m_first, last);
        waitForAllSubtasks();
        return nullptr;
    }

private:
    float* m_first;
    float* m_last;
};

int64_t serialFib(int n) { return n < 2 ? n : serialFib(n - 1) + serialFib(n - 2); }

class FibTask : public Task {
public:
    FibTask(int n, int64_t* result) : m_n(n), m_result(result) {}
    SharedPtr<Task> run() override {
        if (m_n < kFibCutOff) {
            *m_result = serialFib(m_n);
            return nullptr;
        }
        int64_t a = 0;
        int64_t b = 0;
        scheduler().submit(makeShared<FibTask>(m_n - 1, &a), TaskPriority::NORMAL);
        scheduler().submit(makeShared<FibTask>(m_n - 2, &b), TaskPriority::NORMAL);
        waitForAllSubtasks();
        *m_result = a + b;
        return nullptr;
    }

private:
    int m_n;
    int64_t* m_result;
};

int64_t tbbFib(int n) {
    if (n < kFibCutOff)
        return serialFib(n);
    int64_t a = 0;
    int64_t b = 0;
    tbb::task_group group;
    group.run([&] { a = tbbFib(n - 1); });
    group.run([&] { b = tbbFib(n - 2); });
    group.wait();
    return a + b;
}

class WorkTask : public Task {
public:
    SharedPtr<Task> run() override {
        rootWork();
        return nullptr;
    }
};

void runRoot(const SharedPtr<Task>& root) {
    scheduler().submit(root, TaskPriority::NORMAL);
    root->wait();
}

void emptyOstrel(benchmark::State& state) {
    for (auto _ : state)
        runRoot(makeShared<Spawner>());
    state.counters["workers"] = workers();
}

void emptyTbb(benchmark::State& state) {
    for (auto _ : state)
        arena().execute([] {
            tbb::task_group group;
            group.run([&group] {
                for (int i = 0; i < kEmptyTasks; ++i)
                    group.run([] {});
            });
            group.wait();
        });
}

void forOstrel(benchmark::State& state) {
    for (auto _ : state)
        runRoot(makeShared<RangeTask>(floats().data(), floats().data() + kFloats));
}

void forTbb(benchmark::State& state) {
    for (auto _ : state)
        arena().execute([] {
            tbb::parallel_for(
                tbb::blocked_range<int64_t>(0, kFloats, size_t(kGrain)),
                [](const tbb::blocked_range<int64_t>& range) {
                    touch(floats().data() + range.begin(), floats().data() + range.end());
                },
                tbb::simple_partitioner());
        });
}

void fibOstrel(benchmark::State& state) {
    for (auto _ : state) {
        int64_t result = 0;
        runRoot(makeShared<FibTask>(kFibN, &result));
        benchmark::DoNotOptimize(result);
    }
}

void fibTbb(benchmark::State& state) {
    for (auto _ : state) {
        int64_t result = 0;
        arena().execute([&] { result = tbbFib(kFibN); });
        benchmark::DoNotOptimize(result);
    }
}

void rootsOstrel(benchmark::State& state) {
    scheduler().setParallelWorkerThreadsCount(int(state.range(0)) == 1 ? 1 : workers());
    std::vector<SharedPtr<Task>> roots(kRootTasks);
    for (auto _ : state) {
        for (SharedPtr<Task>& root : roots) {
            root = makeShared<WorkTask>();
            scheduler().submit(root, TaskPriority::NORMAL);
        }
        for (const SharedPtr<Task>& root : roots)
            root->wait();
    }
    scheduler().resetParallelWorkerThreadsCount();
}

void rootsTbb(benchmark::State& state) {
    tbb::task_arena& chosen = state.range(0) == 1 ? arenaOfOne() : arena();
    for (auto _ : state)
        chosen.execute([] {
            tbb::task_group group;
            for (int i = 0; i < kRootTasks; ++i)
                group.run([] { rootWork(); });
            group.wait();
        });
}

} // namespace

int main(int argc, char** argv) {
    std::printf("threads at work: %d\n", workers());
    benchmark::RegisterBenchmark("empty tasks/oneTBB", emptyTbb)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("empty tasks/Scheduler", emptyOstrel)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("parallel for/oneTBB", forTbb)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("parallel for/Scheduler", forOstrel)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("fib/oneTBB", fibTbb)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("fib/Scheduler", fibOstrel)->UseRealTime()->Unit(benchmark::kMillisecond);
    for (const int64_t width : {int64_t(0), int64_t(1)}) {
        benchmark::RegisterBenchmark("50 us roots/oneTBB", rootsTbb)->Arg(width)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("50 us roots/Scheduler", rootsOstrel)
            ->Arg(width)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("Scheduler time against oneTBB (lower is better; aim 3x or less, 1.2x for the roots):",
                         "/oneTBB", "/Scheduler", 32);
    const auto speedUp = [&](const char* peer) -> double {
        const std::string one = std::string("50 us roots/") + peer + "/1/real_time";
        const std::string all = std::string("50 us roots/") + peer + "/0/real_time";
        const std::optional<double> t1 = reporter.time(one);
        const std::optional<double> tn = reporter.time(all);
        return t1 && tn ? *t1 / *tn : 0;
    };
    const double ours = speedUp("Scheduler");
    const double theirs = speedUp("oneTBB");
    std::printf("\nSpeed-up of the 50 us roots over one worker: Scheduler %.2f, oneTBB %.2f, ratio %.2f (aim 0.9 or more)\n",
                ours, theirs, theirs > 0 ? ours / theirs : 0);
    benchmark::Shutdown();
    return 0;
}
