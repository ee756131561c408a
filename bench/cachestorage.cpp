// CacheStorage against a plain least-recently-used cache (std::list in use order, std::unordered_map
// from key to list node, one std::mutex) holding 10,000 entries: finds of present keys (each moves
// its entry to the back and copies the value out) and insertions of present keys (replacement).
// Prints the ratio of CacheStorage's time to the plain cache's (lower is better; aim 1.5x or less).
//
// What CacheStorage adds: the type-erased value (a holder on the library's heap, reached through
// one more pointer, checked for its type by a virtual call) and the calls into the library.
//
// A thread is started and joined first: glibc skips the atomic instructions of a std::mutex while
// the process has never had a second thread, and the programs of this library always have some
// (see bench/locks.cpp).

#include "bench/support/ratioreporter.h"
#include "ostrellib/utility/cachestorage.h"

#include <benchmark/benchmark.h>

#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

constexpr uint64_t kEntries = 10'000;

struct Value {
    uint64_t payload[4];
};

class PlainLru {
public:
    explicit PlainLru(uint64_t cap) : m_cap(cap) {}

    void insert(uint64_t key, const Value& value, uint32_t size) {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (auto old = m_index.find(key); old != m_index.end()) {
            m_total -= old->second->size;
            m_entries.erase(old->second);
            m_index.erase(old);
        }
        m_entries.push_back({key, value, size});
        m_index.emplace(key, std::prev(m_entries.end()));
        m_total += size;
        while (m_total > m_cap && !m_entries.empty()) {
            m_total -= m_entries.front().size;
            m_index.erase(m_entries.front().key);
            m_entries.pop_front();
        }
    }

    bool find(uint64_t key, Value& out) {
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto found = m_index.find(key);
        if (found == m_index.end())
            return false;
        m_entries.splice(m_entries.end(), m_entries, found->second);
        out = found->second->value;
        return true;
    }

private:
    struct Entry {
        uint64_t key;
        Value value;
        uint32_t size;
    };
    std::list<Entry> m_entries;
    std::unordered_map<uint64_t, std::list<Entry>::iterator> m_index;
    uint64_t m_total = 0;
    uint64_t m_cap;
    std::mutex m_mutex;
};

// A key sequence over all entries that is not their use order.
uint64_t keyAt(uint64_t i) { return (i * 7919) % kEntries; }

void plainFind(benchmark::State& state) {
    PlainLru cache(kEntries * 64);
    for (uint64_t key = 0; key < kEntries; ++key)
        cache.insert(key, Value{{key}}, 64);
    uint64_t i = 0;
    Value out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.find(keyAt(i++), out));
        benchmark::DoNotOptimize(out);
    }
}

void ostrelFind(benchmark::State& state) {
    Ostrel::CacheStorage cache(kEntries * 64);
    for (uint64_t key = 0; key < kEntries; ++key)
        cache.insert(key, Value{{key}}, 64);
    uint64_t i = 0;
    for (auto _ : state) {
        Ostrel::Optional<Value> found = cache.find<Value>(keyAt(i++));
        benchmark::DoNotOptimize(found);
    }
}

void plainInsert(benchmark::State& state) {
    PlainLru cache(kEntries * 64);
    for (uint64_t key = 0; key < kEntries; ++key)
        cache.insert(key, Value{{key}}, 64);
    uint64_t i = 0;
    for (auto _ : state) {
        const uint64_t key = keyAt(i++);
        cache.insert(key, Value{{key}}, 64);
    }
}

void ostrelInsert(benchmark::State& state) {
    Ostrel::CacheStorage cache(kEntries * 64);
    for (uint64_t key = 0; key < kEntries; ++key)
        cache.insert(key, Value{{key}}, 64);
    uint64_t i = 0;
    for (auto _ : state) {
        const uint64_t key = keyAt(i++);
        cache.insert(key, Value{{key}}, 64);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::thread([] {}).join();
    benchmark::RegisterBenchmark("find/plain LRU", plainFind);
    benchmark::RegisterBenchmark("find/CacheStorage", ostrelFind);
    benchmark::RegisterBenchmark("insert/plain LRU", plainInsert);
    benchmark::RegisterBenchmark("insert/CacheStorage", ostrelInsert);
    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("CacheStorage time against a list + hash map + mutex cache at 10,000 entries (lower is better, aim 1.5x or less):",
                         "/plain LRU", "/CacheStorage", 24);
    benchmark::Shutdown();
    return 0;
}
