/*
 * Exercises a keyed cache that holds values of different types and evicts the least recently used
 * ones once their stated sizes exceed a cap. A table of steps checks the eviction order, counted
 * values check how often the cache copies and destroys, and eight threads then use one cache at
 * once. The order is read back through keys(). A successful lookup counts as a use, so the order
 * of the find calls in a test decides which entry goes next.
 */
#include "ostrellib/utility/cachestorage.h"

#include "ostrellib/containers/string.h"
#include "tests/support/counted.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using Ostrel::CacheStorage;
using Ostrel::Test::Counted;

// Copies the order, least recently used first, into a standard vector that can be compared with a
// row's expected list.
std::vector<uint64_t> keys(CacheStorage& cache) {
    const Ostrel::Stack<uint64_t> order = Ostrel::Detail::cacheKeysInUseOrder(cache);
    return std::vector<uint64_t>(order.begin(), order.end());
}

// One action on the cache. A kind ignores the fields it does not need, and the rows give those as
// 0.
struct Step {
    enum Kind { INSERT, FIND, CAP } kind;
    uint64_t key;    // INSERT, FIND
    uint64_t amount; // INSERT: size; CAP: the new cap
};

struct EvictionRow {
    const char* name;
    uint64_t cap;
    std::vector<Step> steps;
    std::vector<uint64_t> left; // least recently used first
};

// A row passes when the keys left match in number and order. In the second row the lookup turns
// the order into 2, 1; the third 40 makes 120, so 2 goes and 80 remains. In the re-insertion row
// key 1 shrinks from 60 to 30, so 20 + 30 + 50 is exactly the cap and nothing goes. In the last
// row two sizes sum to 8,589,934,590, above the cap, so key 1 goes; a 32-bit sum would wrap to
// 4,294,967,294 and keep it.
const EvictionRow kRows[] = {
    {"40/40/40 into 100 evicts the first", 100,
     {{Step::INSERT, 1, 40}, {Step::INSERT, 2, 40}, {Step::INSERT, 3, 40}}, {2, 3}},
    {"a lookup of 1 before the third insertion evicts 2 instead", 100,
     {{Step::INSERT, 1, 40}, {Step::INSERT, 2, 40}, {Step::FIND, 1, 0}, {Step::INSERT, 3, 40}}, {1, 3}},
    {"a lookup of a missing key changes nothing", 100,
     {{Step::INSERT, 1, 40}, {Step::INSERT, 2, 40}, {Step::FIND, 9, 0}, {Step::INSERT, 3, 40}}, {2, 3}},
    {"a total equal to the cap stays", 100, {{Step::INSERT, 1, 50}, {Step::INSERT, 2, 50}}, {1, 2}},
    {"re-inserting a key moves it back and drops its old size", 100,
     {{Step::INSERT, 1, 60}, {Step::INSERT, 2, 20}, {Step::INSERT, 1, 30}, {Step::INSERT, 3, 50}}, {2, 1, 3}},
    {"an entry above the cap evicts itself and all older ones", 100,
     {{Step::INSERT, 1, 10}, {Step::INSERT, 2, 10}, {Step::INSERT, 3, 101}}, {}},
    {"at cap 0 size-0 entries stay", 0, {{Step::INSERT, 1, 0}, {Step::INSERT, 2, 0}}, {1, 2}},
    {"at cap 0 a size-1 entry evicts the size-0 one and itself", 0, {{Step::INSERT, 1, 0}, {Step::INSERT, 2, 1}}, {}},
    {"a lowered cap evicts nothing by itself", 100, {{Step::INSERT, 1, 40}, {Step::INSERT, 2, 40}, {Step::CAP, 0, 50}}, {1, 2}},
    {"a lowered cap acts at the next insertion", 100,
     {{Step::INSERT, 1, 40}, {Step::INSERT, 2, 40}, {Step::CAP, 0, 50}, {Step::INSERT, 3, 10}}, {2, 3}},
    {"sizes sum past 32 bits", UINT64_C(6'000'000'000),
     {{Step::INSERT, 1, 0xFFFFFFFF}, {Step::INSERT, 2, 0xFFFFFFFF}, {Step::INSERT, 3, 1}}, {2, 3}},
};

TEST(CacheStorage, EvictionTable) {
    for (const EvictionRow& row : kRows) {
        SCOPED_TRACE(row.name);
        CacheStorage cache(row.cap);
        for (const Step& step : row.steps) {
            switch (step.kind) {
            // Values are stored as int because the FIND step asks for int; the size cast loses
            // nothing, since the largest size in the table is 0xFFFFFFFF.
            case Step::INSERT: cache.insert(step.key, int(step.key * 10), uint32_t(step.amount)); break;
            // The result is dropped on purpose: the step matters for its effect on the order.
            case Step::FIND: static_cast<void>(cache.find<int>(step.key)); break;
            case Step::CAP: cache.setMemoryCap(step.amount); break;
            }
        }
        EXPECT_EQ(keys(cache), row.left);
    }
}

TEST(CacheStorage, DefaultCapIsFiftyMebibytes) {
    CacheStorage cache;
    // 50 * 1024 * 1024 is 52,428,800, so this entry fills the cap exactly and stays. One further
    // byte pushes it out whole.
    cache.insert(1, 1, 52'428'800);
    EXPECT_EQ(keys(cache), std::vector<uint64_t>{1});
    cache.insert(2, 2, 1);
    EXPECT_EQ(keys(cache), std::vector<uint64_t>{2});
}

TEST(CacheStorage, LookupsCloneAndTheCacheDestroysEachValueOnce) {
    Counted::resetStats();
    {
        CacheStorage cache(1000);
        cache.insert(1, Counted(11), 10);
        cache.insert(2, Counted(22), 10);
        // The temporaries passed to insert are gone by now, so two live objects means one per
        // entry.
        EXPECT_EQ(Counted::stats.alive(), 2);
        EXPECT_EQ(Counted::stats.faults, 0);

        const int copiesBefore = Counted::stats.copyConstructed;
        const Ostrel::Optional<Counted> found = cache.find<Counted>(1);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->value(), 11);
        EXPECT_EQ(Counted::stats.copyConstructed - copiesBefore, 1) << "one clone per lookup";
        EXPECT_EQ(Counted::stats.alive(), 3); // the two in the cache and the caller's copy

        // The untyped lookup clones the value once.
        const int clonesBefore = Counted::stats.copyConstructed;
        const Ostrel::Optional<Ostrel::Any> any = Ostrel::Detail::cacheFindAny(cache, 2);
        ASSERT_TRUE(any);
        EXPECT_EQ(Counted::stats.copyConstructed - clonesBefore, 1);
        const Counted* cloned = any->get<Counted>();
        ASSERT_NE(cloned, nullptr);
        EXPECT_EQ(cloned ? cloned->value() : 0, 22);
        // Asking the untyped copy for a type it does not hold gives null, not a converted value.
        EXPECT_EQ(any->get<int>(), nullptr);
        EXPECT_FALSE(Ostrel::Detail::cacheFindAny(cache, 99));
        EXPECT_EQ(keys(cache), (std::vector<uint64_t>{1, 2})) << "the lookup made 2 the most recently used";
        // Two values in the cache, the copy in found and the one inside any.
        EXPECT_EQ(Counted::stats.alive(), 4);

        // Another type: nothing, and no copy made of the value.
        EXPECT_FALSE(cache.find<int>(1));
        EXPECT_FALSE(cache.find<Ostrel::String>(2));

        cache.insert(1, Counted(111), 10); // replacement
        // The old value of key 1 was destroyed as the new one came in, and the failed lookups
        // above left no copy behind.
        EXPECT_EQ(Counted::stats.alive(), 4);
        // This lookup also makes 1 the most recently used, which decides the order of the next
        // eviction.
        EXPECT_EQ(cache.find<Counted>(1)->value(), 111);
        // 10 + 10 + 995 is 1015. Dropping 2 leaves 1005, still above 1000, so 1 has to go as well.
        cache.insert(3, Counted(33), 995); // evicts 2, then 1 (looked up last)
        EXPECT_EQ(keys(cache), std::vector<uint64_t>{3});
        EXPECT_EQ(Counted::stats.alive(), 3); // 3 in the cache, the two copies found
        cache.clear();
        // Clearing does not touch the copies handed out earlier, since found and any own theirs.
        // The cache stays usable afterwards.
        EXPECT_EQ(Counted::stats.alive(), 2);
        EXPECT_TRUE(keys(cache).empty());
        cache.insert(4, Counted(44), 1);
        EXPECT_EQ(Counted::stats.alive(), 3);
    }
    EXPECT_EQ(Counted::stats.alive(), 0) << "the destructor drops the rest";
    EXPECT_EQ(Counted::stats.faults, 0);
}

TEST(CacheStorage, ChangingAValueFoundLeavesTheCachedOne) {
    CacheStorage cache;
    cache.insert(5, Ostrel::String(u"kept"), 8);
    Ostrel::Optional<Ostrel::String> found = cache.find<Ostrel::String>(5);
    ASSERT_TRUE(found);
    *found += u" and changed";
    EXPECT_EQ(*cache.find<Ostrel::String>(5), Ostrel::String(u"kept"));
}

TEST(CacheStorageThreads, EightThreadsInsertFindClearAndChangeTheCap) {
    CacheStorage cache(4096);
    std::atomic<int> hits{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&cache, &hits, t] {
            for (int i = 0; i < 5000; ++i) {
                // An insert at an odd i and the find right after it name one key, so that every
                // thread also finds what it has just put in, whatever the other threads' timing.
                const uint64_t key = uint64_t(((i + 1) / 2 * 7 + t) % 64);
                // Two of every 16 turns clear the cache or change the cap, at different times in
                // different threads. The caps run from 1024 to 4608, so evictions keep happening
                // while others insert and look up.
                switch ((i + t) % 16) {
                case 0: cache.clear(); break;
                case 1: cache.setMemoryCap(uint64_t(1024 + (i % 8) * 512)); break;
                default:
                    if (i % 2)
                        cache.insert(key, Ostrel::String(u"value"), uint32_t(16 + i % 100));
                    else if (const auto found = cache.find<Ostrel::String>(key)) {
                        // A value found must be whole whatever another thread evicts meanwhile,
                        // because the lookup returned a copy. Relaxed counting is enough: the
                        // total is read after the joins.
                        if (*found == Ostrel::String(u"value"))
                            hits.fetch_add(1, std::memory_order_relaxed);
                    }
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_GT(hits.load(), 0);
}

} // namespace
