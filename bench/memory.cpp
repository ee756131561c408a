// ostrelMalloc/ostrelFree against glibc's malloc/free, blocks of 16 to 256 bytes, on 1 and on 8
// threads, in two patterns: a block freed right after it was taken ("pairs"), and a live set of 256
// blocks in which each step frees the oldest and takes a new one ("live set"). Prints the ratio of
// ostrelMalloc's time to glibc's for each pattern and thread count.
//
// What dominates: on one thread, glibc's tcache path is a few nanoseconds per call, and
// ostrelMalloc adds a call, a header write and, per pair, two locked read-modify-writes of the
// bytes-in-use counter (one in ostrelMalloc, one in ostrelFree; the peak is only read once it
// stands above the count). The locked operations are about half of the extra time, the
// extra call the rest. On 8 threads glibc's per-thread caches never share a cache line, while
// every ostrelMalloc and ostrelFree writes the one shared counter: the cost is that cache line
// moving between cores, and it grows with the number of threads. The peak has a line of its own,
// so reading it does not pull the counter's line away. Seen on the 15-core build machine: 1.6x
// (live set) and 1.9x (pairs) on one thread, 24x and 35x on 8 threads.

#include "bench/support/ratioreporter.h"
#include "ostrellib/common/memory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr int kSizes = 1024;
constexpr int kLiveBlocks = 256;

struct GlibcHeap {
    static void* allocate(size_t size) { return std::malloc(size); }
    static void release(void* block) { std::free(block); }
};

struct OstrelHeap {
    static void* allocate(size_t size) { return Ostrel::ostrelMalloc(size, 1); }
    static void release(void* block) { Ostrel::ostrelFree(block); }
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
            Allocator::release(block);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSizes);
}

template <typename Allocator>
void liveSet(benchmark::State& state) {
    const std::vector<size_t> sizes = randomSizes(state.thread_index());
    std::vector<char*> live(kLiveBlocks);
    for (int i = 0; i < kLiveBlocks; ++i)
        live[size_t(i)] = static_cast<char*>(Allocator::allocate(sizes[size_t(i)]));
    size_t next = 0;
    for (auto _ : state) {
        for (size_t size : sizes) {
            char*& slot = live[next++ % kLiveBlocks];
            Allocator::release(slot);
            slot = static_cast<char*>(Allocator::allocate(size));
            slot[0] = 1;
            benchmark::DoNotOptimize(slot);
        }
    }
    for (char* block : live)
        Allocator::release(block);
    state.SetItemsProcessed(state.iterations() * kSizes);
}

void registerAll() {
    using Function = void (*)(benchmark::State&);
    const std::pair<const char*, Function> runs[] = {
        {"pairs/glibc", pairs<GlibcHeap>},     {"pairs/ostrel", pairs<OstrelHeap>},
        {"liveset/glibc", liveSet<GlibcHeap>}, {"liveset/ostrel", liveSet<OstrelHeap>},
    };
    for (int threads : {1, 8})
        for (const auto& [name, function] : runs)
            benchmark::RegisterBenchmark(name, function)->Threads(threads)->UseRealTime();
}

} // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("ostrelMalloc/ostrelFree time against glibc malloc/free (lower is better):", "/glibc",
                         "/ostrel", 40);
    benchmark::Shutdown();
    return 0;
}
