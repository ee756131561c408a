#pragma once

// CacheStorage: a thread-safe cache of values of any type under 64-bit keys, bounded by a memory
// cap in bytes, evicting the least recently used entries first.
//
//     CacheStorage thumbnails(16 << 20);
//     thumbnails.insert(fileId, bitmap, bitmapBytes);
//     if (Optional<Bitmap> cached = thumbnails.find<Bitmap>(fileId)) ...
//
// Sizes are the caller's figures; an insertion evicts from the least recently used end while the
// total is above the cap, the new entry too when it alone exceeds the cap. A lookup makes its entry
// the most recently used and hands back a copy: no caller holds a reference into the cache.
// Lowering the cap evicts nothing until the next insertion.

#include "ostrellib/common/api.h"
#include "ostrellib/common/object.h"
#include "ostrellib/containers/any.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/stack.h"

#include <cstdint>
#include <utility>

namespace Ostrel {

class CacheStorage;

namespace Detail {
// For tests: the keys in use order, least recently used first; the untyped lookup.
OSTRELLIB_API Stack<uint64_t> cacheKeysInUseOrder(CacheStorage& cache);
OSTRELLIB_API Optional<Any> cacheFindAny(CacheStorage& cache, uint64_t key);
} // namespace Detail

class OSTRELLIB_API CacheStorage : public Noncopyable {
public:
    static constexpr uint64_t DEFAULT_MEMORY_CAP = 52'428'800;

    explicit CacheStorage(uint64_t memoryCapBytes = DEFAULT_MEMORY_CAP);
    ~CacheStorage();

    void setMemoryCap(uint64_t bytes);
    void clear();

    // Stores value under key in place of any older value, as the most recently used entry.
    template <typename T>
    void insert(uint64_t key, T value, uint32_t sizeBytes = uint32_t(sizeof(T))) {
        insertAny(key, Any(std::move(value)), sizeBytes);
    }

    // A copy of the value under key when there is one and it is a T (else nothing; the entry still
    // becomes the most recently used).
    template <typename T>
    Optional<T> find(uint64_t key) {
        // Copied out under the lock straight from the stored value, without an Any between.
        Optional<T> result;
        findWith(
            key,
            [](const Any& value, void* out) {
                if (const T* typed = value.template get<T>())
                    *static_cast<Optional<T>*>(out) = *typed;
            },
            &result);
        return result;
    }

private:
    friend Stack<uint64_t> Detail::cacheKeysInUseOrder(CacheStorage& cache);
    friend Optional<Any> Detail::cacheFindAny(CacheStorage& cache, uint64_t key);

    void insertAny(uint64_t key, Any&& value, uint32_t sizeBytes);
    // A clone of the value under key, which becomes the most recently used entry.
    Optional<Any> findAny(uint64_t key);
    // The same with copy(value, out) in place of the clone, called under the lock; false when the
    // key is missing.
    bool findWith(uint64_t key, void (*copy)(const Any& value, void* out), void* out);

    struct Record;
    Record* m_record;
};

} // namespace Ostrel
