// SimpleLock against std::mutex: lock and unlock on one thread with nobody else asking
// ("uncontended"), and 8 threads taking turns at one lock around a shared counter ("contended").
// Prints the ratio of SimpleLock's time to std::mutex's for each (lower is better; 1.3x or less is
// the aim).
//
// The uncontended case runs twice. glibc skips the atomic instructions of a plain mutex while the
// process has never had a second thread; std::mutex then costs a few nanoseconds. The programs of
// this library always have other threads (scheduler workers, the standby thread), so the case that
// counts is the second one, measured after the 8-thread runs ("uncontended/after threads").
//
// What SimpleLock adds: a call into the library and a check of the owner word beside the mutex (so
// that the owner's second lock is an error instead of a deadlock). Both wait in the same kind of
// futex when contended.

#include "bench/support/ratioreporter.h"
#include "ostrellib/thread/lock.h"

#include <benchmark/benchmark.h>

#include <mutex>

namespace {

constexpr int kTurns = 1000;

struct StdMutex {
    std::mutex mutex;
    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }
};

struct OstrelLock {
    Ostrel::SimpleLock mutex;
    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }
};

// The counter has a cache line of its own for both kinds of lock: a std::mutex would otherwise
// share its line with the counter, while SimpleLock's mutex lies in a block of its own, and the
// contended runs would measure that difference of layout rather than the locks.
template <typename Lock>
struct Shared {
    alignas(64) static Lock lock;
    alignas(64) static long counter;
};
template <typename Lock>
alignas(64) Lock Shared<Lock>::lock;
template <typename Lock>
alignas(64) long Shared<Lock>::counter = 0;

template <typename Lock>
void turns(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < kTurns; ++i) {
            Shared<Lock>::lock.lock();
            ++Shared<Lock>::counter;
            Shared<Lock>::lock.unlock();
        }
    }
    benchmark::DoNotOptimize(Shared<Lock>::counter);
    state.SetItemsProcessed(state.iterations() * kTurns);
}

} // namespace

int main(int argc, char** argv) {
    // Run in this order: the first pair while the process has only its main thread.
    benchmark::RegisterBenchmark("uncontended/single-threaded process/std::mutex", turns<StdMutex>)->UseRealTime();
    benchmark::RegisterBenchmark("uncontended/single-threaded process/SimpleLock", turns<OstrelLock>)->UseRealTime();
    benchmark::RegisterBenchmark("contended/std::mutex", turns<StdMutex>)->Threads(8)->UseRealTime();
    benchmark::RegisterBenchmark("contended/SimpleLock", turns<OstrelLock>)->Threads(8)->UseRealTime();
    benchmark::RegisterBenchmark("uncontended/after threads/std::mutex", turns<StdMutex>)->UseRealTime();
    benchmark::RegisterBenchmark("uncontended/after threads/SimpleLock", turns<OstrelLock>)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("SimpleLock time against std::mutex (lower is better, aim 1.3x or less):", "/std::mutex",
                         "/SimpleLock", 40);
    benchmark::Shutdown();
    return 0;
}
