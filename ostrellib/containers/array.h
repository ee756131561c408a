#pragma once

// Array<T>: a fixed-size owning array, data then size. Its block is allocated once at construction
// and owned for the Array's whole life; the size never changes (assignment replaces the whole
// Array). The size is 32-bit unless the third argument names a 64-bit integer (pixel bytes):
//
//     Array<uint8_t, HeapAllocator, int64_t> pixels(width * height * 4);

#include "ostrellib/common/memory.h"
#include "ostrellib/containers/stack.h"

#include <cstdint>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

namespace Ostrel {

template <typename T, typename Allocator = HeapAllocator, typename SizeType = int32_t>
class Array {
    static_assert(std::is_same_v<SizeType, int32_t> || std::is_same_v<SizeType, int64_t>,
                  "Array sizes are signed 32-bit or 64-bit");

public:
    using ValueType = T;
    using Size = SizeType;

    T* data = nullptr;
    SizeType size = 0;

    Array() noexcept = default;

    // count value-initialised elements (zeros for numbers); a count of 0 or less gives no block.
    explicit Array(int64_t count) {
        allocate(count);
        construct([](T* place, int64_t) { ::new (static_cast<void*>(place)) T(); });
    }

    Array(int64_t count, const T& fill) {
        allocate(count);
        construct([&fill](T* place, int64_t) { ::new (static_cast<void*>(place)) T(fill); });
    }

    Array(std::initializer_list<T> values) : Array(values.begin(), int64_t(values.size())) {}

    // A copy of count elements from first.
    Array(const T* first, int64_t count) {
        allocate(count);
        construct([first](T* place, int64_t i) { ::new (static_cast<void*>(place)) T(first[i]); });
    }

    Array(const Array& other) : Array(other.data, other.size) {}

    Array(Array&& other) noexcept : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0)) {}

    ~Array() { release(); }

    Array& operator=(const Array& other) {
        if (this != &other) {
            Array copy(other);
            swap(copy);
        }
        return *this;
    }

    Array& operator=(Array&& other) noexcept {
        if (this != &other) {
            release();
            data = std::exchange(other.data, nullptr);
            size = std::exchange(other.size, 0);
        }
        return *this;
    }

    T& operator[](int64_t index) noexcept { return data[index]; }
    const T& operator[](int64_t index) const noexcept { return data[index]; }
    T* begin() noexcept { return data; }
    T* end() noexcept { return data + size; }
    const T* begin() const noexcept { return data; }
    const T* end() const noexcept { return data + size; }
    bool isEmpty() const noexcept { return size == 0; }

private:
    void allocate(int64_t count) {
        if (count <= 0) {
            return;
        }
        if (count > Detail::maxElementCount<T, SizeType>()) {
            Detail::throwContainerTooLarge();
        }
        data = Allocator::template allocate<T>(count);
        size = SizeType(count);
    }

    // Builds the size elements; if one throws, the built ones and the block are released.
    template <typename Build>
    void construct(Build build) {
        int64_t built = 0;
        try {
            for (; built < size; ++built) {
                build(data + built, built);
            }
        } catch (...) {
            Detail::destroyRange(data, data + built);
            Allocator::free(data);
            data = nullptr;
            size = 0;
            throw;
        }
    }

    void swap(Array& other) noexcept {
        std::swap(data, other.data);
        std::swap(size, other.size);
    }

    void release() noexcept {
        Detail::destroyRange(data, data + size);
        Allocator::free(data);
        data = nullptr;
        size = 0;
    }
};

} // namespace Ostrel
