#include "ostrellib/utility/cachestorage.h"

#include "ostrellib/common/memory.h"
#include "ostrellib/thread/lock.h"

#include <atomic>
#include <list>
#include <new>
#include <unordered_map>

namespace Ostrel {

namespace {

struct Entry {
    uint64_t key;
    Any value;
    uint32_t size;
};

} // namespace

// The entries in use order (least recently used first), an index from key to entry and the sum of
// their sizes, kept as entries come and go. The cap is atomic: setMemoryCap writes it without the
// lock that insertions read it under.
struct CacheStorage::Record {
    std::list<Entry> entries;
    std::unordered_map<uint64_t, std::list<Entry>::iterator> index;
    uint64_t total = 0;
    std::atomic<uint64_t> cap;
    SimpleLock lock;

    explicit Record(uint64_t memoryCap) : cap(memoryCap) {}

    // Moves the entry out of the cache into removed, whose values are destroyed once the lock is
    // released (a value's destructor may use the cache).
    void remove(std::list<Entry>::iterator entry, std::list<Entry>& removed) {
        total -= entry->size;
        index.erase(entry->key);
        removed.splice(removed.end(), entries, entry);
    }
};

CacheStorage::CacheStorage(uint64_t memoryCapBytes) {
    void* block = ostrelMalloc(sizeof(Record), alignof(Record));
    try {
        m_record = ::new (block) Record(memoryCapBytes);
    } catch (...) {
        ostrelFree(block);
        throw;
    }
}

CacheStorage::~CacheStorage() {
    m_record->~Record();
    ostrelFree(m_record);
}

void CacheStorage::setMemoryCap(uint64_t bytes) { m_record->cap.store(bytes, std::memory_order_relaxed); }

void CacheStorage::clear() {
    std::list<Entry> removed;
    ScopedLock guard(m_record->lock);
    removed.swap(m_record->entries);
    m_record->index.clear();
    m_record->total = 0;
    guard.unlock();
}

void CacheStorage::insertAny(uint64_t key, Any&& value, uint32_t sizeBytes) {
    Record& record = *m_record;
    // Values that leave the cache are destroyed once the lock is released.
    std::list<Entry> removed;
    Any replaced;
    ScopedLock guard(record.lock);
    if (const auto old = record.index.find(key); old != record.index.end()) {
        // The old entry takes the new value and moves to the back: the same as removing it and
        // appending a new one, without giving back and taking a node.
        Entry& entry = *old->second;
        record.total -= entry.size;
        replaced = std::move(entry.value);
        entry.value = std::move(value);
        entry.size = sizeBytes;
        record.entries.splice(record.entries.end(), record.entries, old->second);
    } else {
        // The steps that may fail come first, so a failure changes nothing.
        record.entries.push_back(Entry{key, Any(), sizeBytes});
        try {
            record.index.emplace(key, std::prev(record.entries.end()));
        } catch (...) {
            record.entries.pop_back();
            throw;
        }
        record.entries.back().value = std::move(value);
    }
    record.total += sizeBytes;
    // At most every entry present now: the new one goes too when it alone is above the cap.
    const uint64_t cap = record.cap.load(std::memory_order_relaxed);
    for (size_t left = record.entries.size(); record.total > cap && left > 0; --left)
        record.remove(record.entries.begin(), removed);
    guard.unlock();
}

Optional<Any> CacheStorage::findAny(uint64_t key) {
    Optional<Any> result;
    findWith(key, [](const Any& value, void* out) { *static_cast<Optional<Any>*>(out) = value; }, &result);
    return result;
}

bool CacheStorage::findWith(uint64_t key, void (*copy)(const Any& value, void* out), void* out) {
    Record& record = *m_record;
    ScopedLock guard(record.lock);
    const auto found = record.index.find(key);
    if (found == record.index.end())
        return false;
    record.entries.splice(record.entries.end(), record.entries, found->second);
    copy(found->second->value, out);
    return true;
}

namespace Detail {

Stack<uint64_t> cacheKeysInUseOrder(CacheStorage& cache) {
    ScopedLock guard(cache.m_record->lock);
    Stack<uint64_t> keys;
    for (const Entry& entry : cache.m_record->entries)
        keys.push(entry.key);
    return keys;
}

Optional<Any> cacheFindAny(CacheStorage& cache, uint64_t key) { return cache.findAny(key); }

} // namespace Detail

} // namespace Ostrel
