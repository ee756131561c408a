// ostrelMalloc/ostrelFree against two peers, blocks of 16 to 256 bytes, on 1 and on 8 threads, in
// two patterns: a block freed right after it was taken ("pairs"), and a live set of 256 blocks in
// which each step frees the oldest and takes a new one ("live set"). The peers:
//   floor  glibc's malloc/free plus what the allocator's design fixes: an atomic add and subtract
//          on one shared bytes-in-use counter and a peak raised by compare-and-swap. No allocator
//          of this design can be faster; ostrelMalloc aims at 1.15x of it or less.
//   glibc  bare malloc/free, for what the design itself costs.
// Prints the ratio of ostrelMalloc's time to each peer's for each pattern and thread count.
//
// What dominates: on one thread, glibc's tcache path is a few nanoseconds per call, and the
// design adds two locked read-modify-writes of the counter per pair (the peak is only read once it
// stands above the count); ostrelMalloc adds to the floor a call into the library, the checks of
// size and alignment and the header word. On 8 threads glibc's per-thread caches never share a
// cache line, while every allocation and release writes the one shared counter: the cost is that
// cache line moving between cores, the same for the floor, and it grows with the number of
// threads. The peak has a line of its own, so reading it does not pull the counter's line away.
// Seen on the 15-core build machine (while other builds ran): 1.09x to 1.11x of the floor on one
// thread and 1.04x to 1.09x on 8; 1.8x to 2.7x of bare glibc on one thread, 15x to 22x on 8.

#include "bench/support/ratioreporter.h"
#include "ostrellib/common/memory.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr int kSizes = 1024;
constexpr int kLiveBlocks = 256;
constexpr int kRepetitions = 9;

struct GlibcHeap {
    static void* allocate(size_t size) { return std::malloc(size); }
    static void release(void* block, size_t) { std::free(block); }
};

struct OstrelHeap {
    static void* allocate(size_t size) { return Ostrel::ostrelMalloc(size, 1); }
    static void release(void* block, size_t) { Ostrel::ostrelFree(block); }
};

// The least the allocator's design can cost: glibc's malloc/free plus the bookkeeping the design
// fixes, an atomic add and subtract on one shared bytes-in-use counter and a peak raised by
// compare-and-swap, each on a cache line of its own as in the allocator.
struct alignas(64) SharedCounter {
    std::atomic<int64_t> value {0};
};
SharedCounter g_inUse;
SharedCounter g_peak;

struct FloorHeap {
    static void* allocate(size_t size) {
        void* block = std::malloc(size);
        const int64_t now = g_inUse.value.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size);
        int64_t peak = g_peak.value.load(std::memory_order_relaxed);
        while (peak < now && !g_peak.value.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
        }
        return block;
    }
    static void release(void* block, size_t size) {
        g_inUse.value.fetch_sub(int64_t(size), std::memory_order_relaxed);
        std::free(block);
    }
};

std::vector<size_t> randomSizes(int seed) {
    std::mt19937 random{unsigned(seed)};
    std::uniform_int_distribution<size_t> size(16, 256);
    std::vector<size_t> sizes(kSizes);
    for (size_t& s : sizes)
        s = size(random);
    return sizes;
}

template <typename Allocator>
void pairs(benchmark::State& state) {
    const std::vector<size_t> sizes = randomSizes(state.thread_index());
    for (auto _ : state) {
        for (size_t size : sizes) {
            char* block = static_cast<char*>(Allocator::allocate(size));
            block[0] = 1; // the caller touches what it took
            benchmark::DoNotOptimize(block);
            Allocator::release(block, size);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSizes);
}

template <typename Allocator>
void liveSet(benchmark::State& state) {
    const std::vector<size_t> sizes = randomSizes(state.thread_index());
    std::vector<char*> live(kLiveBlocks);
    std::vector<size_t> liveSizes(sizes.begin(), sizes.begin() + kLiveBlocks);
    for (int i = 0; i < kLiveBlocks; ++i)
        live[size_t(i)] = static_cast<char*>(Allocator::allocate(liveSizes[size_t(i)]));
    size_t next = 0;
    for (auto _ : state) {
        for (size_t size : sizes) {
            const size_t at = next++ % kLiveBlocks;
            Allocator::release(live[at], liveSizes[at]);
            live[at] = static_cast<char*>(Allocator::allocate(size));
            liveSizes[at] = size;
            live[at][0] = 1;
            benchmark::DoNotOptimize(live[at]);
        }
    }
    for (int i = 0; i < kLiveBlocks; ++i)
        Allocator::release(live[size_t(i)], liveSizes[size_t(i)]);
    state.SetItemsProcessed(state.iterations() * kSizes);
}

void registerAll() {
    using Function = void (*)(benchmark::State&);
    const std::pair<const char*, Function> runs[] = {
        {"pairs/glibc", pairs<GlibcHeap>},     {"pairs/floor", pairs<FloorHeap>},
        {"pairs/ostrel", pairs<OstrelHeap>},   {"liveset/glibc", liveSet<GlibcHeap>},
        {"liveset/floor", liveSet<FloorHeap>}, {"liveset/ostrel", liveSet<OstrelHeap>},
    };
    // Each run is repeated and counts by its median, so one disturbed repetition does not move a ratio.
    for (int threads : {1, 8})
        for (const auto& [name, function] : runs)
            benchmark::RegisterBenchmark(name, function)
                ->Threads(threads)
                ->UseRealTime()
                ->Repetitions(kRepetitions)
                ->DisplayAggregatesOnly(true);
}

} // namespace

int main(int argc, char** argv) {
    registerAll();
    // The repetitions of all runs are interleaved in random order, so that a stretch of load from
    // elsewhere on the machine slows the three heaps alike instead of one of them. A flag given on
    // the command line comes later and wins.
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> arguments {argv[0], interleave};
    for (int i = 1; i < argc; ++i)
        arguments.push_back(argv[i]);
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("ostrelMalloc/ostrelFree time against the design's floor, glibc malloc/free with the "
                         "shared counter and peak (lower is better; 1.15x or less is the aim):",
                         "/floor", "/ostrel", 50);
    reporter.printRatios("ostrelMalloc/ostrelFree time against bare glibc malloc/free:", "/glibc", "/ostrel", 50);
    benchmark::Shutdown();
    return 0;
}
