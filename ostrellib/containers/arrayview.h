#pragma once

// ArrayView<T>: a non-owning view of count elements at data, the way arrays are passed into
// functions. Made from a Stack, an Array, a StaticArray, a C array, one object or an initialiser
// list; the elements must outlive the view (a view of an initialiser list lives until the end of the
// full expression, which covers a function call).
//
//     void write(ArrayView<const String> fields);
//     write(row);                    // a Stack<String>
//     write({u"a", u"b"});           // only during the call

#include "ostrellib/containers/array.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/staticarray.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace Ostrel {

template <typename T>
class ArrayView {
    template <typename U>
    static constexpr bool viewable = std::is_convertible_v<U (*)[], T (*)[]>;

public:
    using ValueType = T;

    T* data = nullptr;
    int64_t count = 0;

    constexpr ArrayView() noexcept = default;
    constexpr ArrayView(T* first, int64_t elementCount) noexcept : data(first), count(elementCount) {}

    template <typename U, typename A, typename S>
        requires viewable<U>
    constexpr ArrayView(Stack<U, A, S>& stack) noexcept : data(stack.data), count(stack.size) {}
    template <typename U, typename A, typename S>
        requires viewable<const U>
    constexpr ArrayView(const Stack<U, A, S>& stack) noexcept : data(stack.data), count(stack.size) {}

    template <typename U, typename A, typename S>
        requires viewable<U>
    constexpr ArrayView(Array<U, A, S>& array) noexcept : data(array.data), count(array.size) {}
    template <typename U, typename A, typename S>
        requires viewable<const U>
    constexpr ArrayView(const Array<U, A, S>& array) noexcept : data(array.data), count(array.size) {}

    template <typename U, int32_t N>
        requires viewable<U>
    constexpr ArrayView(StaticArray<U, N>& array) noexcept : data(array.data), count(N) {}
    template <typename U, int32_t N>
        requires viewable<const U>
    constexpr ArrayView(const StaticArray<U, N>& array) noexcept : data(array.data), count(N) {}

    template <typename U, size_t N>
        requires viewable<U>
    constexpr ArrayView(U (&array)[N]) noexcept : data(array), count(int64_t(N)) {}

    // A view of a single object.
    constexpr ArrayView(T& object) noexcept : data(&object), count(1) {}

    // The list's elements live until the end of the full expression that made the list; the
    // compiler's lifetime warning is about exactly that and is meant here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
    constexpr ArrayView(std::initializer_list<std::remove_const_t<T>> list) noexcept
        requires std::is_const_v<T>
        : data(list.begin()), count(int64_t(list.size())) {}
#pragma GCC diagnostic pop

    // A view of const elements from a view of mutable ones.
    template <typename U>
        requires(!std::is_same_v<U, T> && viewable<U>)
    constexpr ArrayView(ArrayView<U> other) noexcept : data(other.data), count(other.count) {}

    constexpr T& operator[](int64_t index) const noexcept { return data[index]; }
    constexpr T* begin() const noexcept { return data; }
    constexpr T* end() const noexcept { return data + count; }
    constexpr bool isEmpty() const noexcept { return count == 0; }
};

static_assert(sizeof(ArrayView<int>) == 16);
static_assert(offsetof(ArrayView<int>, count) == 8);

} // namespace Ostrel
