#pragma once

// Stack<T>: the growable array of every deliverable. The three fields are public and fixed in this
// order (data, size, capacity) because Stacks built in one module are read and destroyed in another;
// read them freely, change them only through the member functions.
//
//     Stack<String> names;
//     names.push(String(u"a"));
//     for (const String& name : names) { ... }
//
// Growth rule (shared with String): when n elements are needed and capacity < n, the block becomes
// max(n, capacity + capacity / 2) elements. Reallocation moves the elements (a plain copy for
// trivially copyable ones) and never shrinks the block. A Stack with size 0 may have a null data.
//
// Stack64<T> is the same with 64-bit size and capacity, for the byte buffers of streams and sockets.
//
// Pushing or assigning elements of the same Stack is safe: when the block must grow, the new
// elements are built in the new block before the old one is released.

#include "ostrellib/common/memory.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace Ostrel {

namespace Detail {

// A count the block cannot hold goes through the allocator's own refusal (a size that would wrap),
// so callers see the same BadAlloc as for any other allocation failure.
[[noreturn]] inline void throwContainerTooLarge() {
    ostrelMalloc(SIZE_MAX, 1);
    std::terminate();
}

// The most elements of T that a container counting in SizeType can hold.
template <typename T, typename SizeType>
constexpr int64_t maxElementCount() {
    constexpr int64_t bySize = int64_t(std::numeric_limits<SizeType>::max());
    constexpr int64_t byBytes = int64_t(std::numeric_limits<int64_t>::max() / int64_t(sizeof(T)));
    return bySize < byBytes ? bySize : byBytes;
}

// Destroys [first, last) in order. Strings free their buffers, weak pointers give up their weak count.
template <typename T>
inline void destroyRange(T* first, T* last) noexcept {
    if constexpr (!std::is_trivially_destructible_v<T>) {
        for (; first != last; ++first) {
            first->~T();
        }
    }
}

// Moves count elements from source into raw storage at target and destroys the sources.
template <typename T>
inline void relocateRange(T* source, T* target, int64_t count) noexcept {
    if (count <= 0) {
        return;
    }
    if constexpr (std::is_trivially_copyable_v<T>) {
        std::memcpy(static_cast<void*>(target), static_cast<const void*>(source), size_t(count) * sizeof(T));
    } else {
        for (int64_t i = 0; i < count; ++i) {
            ::new (static_cast<void*>(target + i)) T(std::move(source[i]));
            source[i].~T();
        }
    }
}

} // namespace Detail

template <typename T, typename Allocator = HeapAllocator, typename SizeType = int32_t>
class Stack {
    static_assert(std::is_same_v<SizeType, int32_t> || std::is_same_v<SizeType, int64_t>,
                  "Stack counts are signed 32-bit or 64-bit");

public:
    using ValueType = T;
    using Size = SizeType;

    T* data = nullptr;
    SizeType size = 0;
    SizeType capacity = 0;

    Stack() noexcept = default;

    Stack(std::initializer_list<T> values) { assign(values.begin(), values.end(), int64_t(values.size())); }

    Stack(const Stack& other) { assign(other.data, other.data + other.size, other.size); }

    Stack(Stack&& other) noexcept : data(other.data), size(other.size), capacity(other.capacity) {
        other.data = nullptr;
        other.size = 0;
        other.capacity = 0;
    }

    ~Stack() { release(); }

    Stack& operator=(const Stack& other) {
        if (this != &other) {
            assign(other.data, other.data + other.size, other.size);
        }
        return *this;
    }

    Stack& operator=(Stack&& other) noexcept {
        if (this != &other) {
            release();
            data = std::exchange(other.data, nullptr);
            size = std::exchange(other.size, 0);
            capacity = std::exchange(other.capacity, 0);
        }
        return *this;
    }

    Stack& operator=(std::initializer_list<T> values) {
        assign(values.begin(), values.end(), int64_t(values.size()));
        return *this;
    }

    T& operator[](int64_t index) noexcept { return data[index]; }
    const T& operator[](int64_t index) const noexcept { return data[index]; }

    T* begin() noexcept { return data; }
    T* end() noexcept { return data + size; }
    const T* begin() const noexcept { return data; }
    const T* end() const noexcept { return data + size; }

    bool isEmpty() const noexcept { return size == 0; }

    // The last element; the Stack must not be empty.
    T& back() noexcept { return data[size - 1]; }
    const T& back() const noexcept { return data[size - 1]; }

    // Allocates exactly n elements and moves the elements over. Never shrinks: a request at or
    // below the capacity does nothing.
    void reserve(int64_t n) {
        if (n <= capacity) {
            return;
        }
        T* block = allocateBlock(n);
        Detail::relocateRange(data, block, size);
        Allocator::free(data);
        data = block;
        capacity = SizeType(n);
    }

    void push(const T& value) { emplace(value); }
    void push(T&& value) { emplace(std::move(value)); }

    // Constructs one element at the end from args; args may refer to elements of this Stack.
    template <typename... Args>
    T& emplace(Args&&... args) {
        if (capacity < int64_t(size) + 1) {
            const int64_t newCapacity = grownCapacity(int64_t(size) + 1);
            T* block = allocateBlock(newCapacity);
            try {
                ::new (static_cast<void*>(block + size)) T(std::forward<Args>(args)...);
            } catch (...) {
                Allocator::free(block);
                throw;
            }
            Detail::relocateRange(data, block, size);
            Allocator::free(data);
            data = block;
            capacity = SizeType(newCapacity);
        } else {
            ::new (static_cast<void*>(data + size)) T(std::forward<Args>(args)...);
        }
        return data[size++];
    }

    // Makes the Stack hold the n elements of [first, last); the range may lie inside this Stack.
    template <typename Iterator>
    void assign(Iterator first, Iterator last, int64_t n) {
        (void)last;
        if (n < 0) {
            n = 0;
        }
        if (capacity < n) {
            // Build the copies in the new block while the old one (and any element of it the range
            // refers to) is still alive.
            const int64_t newCapacity = grownCapacity(n);
            T* block = allocateBlock(newCapacity);
            int64_t built = 0;
            try {
                for (; built < n; ++built, ++first) {
                    ::new (static_cast<void*>(block + built)) T(*first);
                }
            } catch (...) {
                Detail::destroyRange(block, block + built);
                Allocator::free(block);
                throw;
            }
            Detail::destroyRange(data, data + size);
            Allocator::free(data);
            data = block;
            capacity = SizeType(newCapacity);
            size = SizeType(n);
            return;
        }
        const int64_t common = n < size ? n : int64_t(size);
        int64_t i = 0;
        for (; i < common; ++i, ++first) {
            data[i] = *first;
        }
        for (; i < n; ++i, ++first) {
            ::new (static_cast<void*>(data + i)) T(*first);
            size = SizeType(i + 1);
        }
        shrinkTo(n);
    }

    template <typename Iterator>
    void assign(Iterator first, Iterator last) {
        assign(first, last, int64_t(std::distance(first, last)));
    }

    // Shrinking destroys the last elements one by one; growing reserves by the growth rule and
    // value-initialises the new elements (zeros for numbers and pointers).
    void resize(int64_t n) {
        if (n < 0) {
            n = 0;
        }
        if (n <= size) {
            shrinkTo(n);
            return;
        }
        if (capacity < n) {
            reserve(grownCapacity(n));
        }
        for (int64_t i = size; i < n; ++i) {
            ::new (static_cast<void*>(data + i)) T();
            size = SizeType(i + 1);
        }
    }

    // Removes the last element; does nothing on an empty Stack.
    void pop() noexcept {
        if (size > 0) {
            --size;
            data[size].~T();
        }
    }

    // Destroys the elements and keeps the block.
    void clear() noexcept {
        Detail::destroyRange(data, data + size);
        size = 0;
    }

private:
    static constexpr int64_t maxCount() { return Detail::maxElementCount<T, SizeType>(); }

    // max(n, capacity + capacity / 2), computed without overflow and kept within the size type.
    int64_t grownCapacity(int64_t n) const {
        if (n > maxCount()) {
            Detail::throwContainerTooLarge();
        }
        int64_t grown = int64_t(capacity) + int64_t(capacity) / 2;
        if (grown > maxCount() || grown < 0) {
            grown = maxCount();
        }
        return grown > n ? grown : n;
    }

    static T* allocateBlock(int64_t n) {
        if (n > maxCount()) {
            Detail::throwContainerTooLarge();
        }
        return Allocator::template allocate<T>(n);
    }

    void shrinkTo(int64_t n) noexcept {
        while (size > n) {
            --size;
            data[size].~T();
        }
    }

    void release() noexcept {
        Detail::destroyRange(data, data + size);
        Allocator::free(data);
        data = nullptr;
        size = 0;
        capacity = 0;
    }
};

template <typename T, typename Allocator = HeapAllocator>
using Stack64 = Stack<T, Allocator, int64_t>;

} // namespace Ostrel
