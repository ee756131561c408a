#pragma once

// StaticArray<T, N>: exactly N elements stored inline (the enum-name tables are the main users).
// Filled by a constructor taking the N values, or one taking 2N arguments that builds each element
// from a pair, in order:
//
//     const StaticArray<ExtendedEnumValue, 3> channels(16, u"DailyBuild", 32, u"ReleaseCandidate", 48, u"Release");

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Ostrel {

template <typename T, int32_t N>
class StaticArray {
    static_assert(N > 0, "a StaticArray holds at least one element");

public:
    using ValueType = T;
    static constexpr int32_t size = N;

    T data[N];

    constexpr StaticArray() : data{} {}

    template <typename... Args>
        requires(sizeof...(Args) == size_t(N) && (std::is_constructible_v<T, Args &&> && ...))
    constexpr StaticArray(Args&&... values) : data{T(std::forward<Args>(values))...} {}

    template <typename... Args>
        requires(sizeof...(Args) == 2 * size_t(N))
    constexpr StaticArray(Args&&... pairs)
        : StaticArray(PairTag(), std::make_index_sequence<size_t(N)>(), std::forward_as_tuple(std::forward<Args>(pairs)...)) {}

    constexpr T& operator[](int64_t index) noexcept { return data[index]; }
    constexpr const T& operator[](int64_t index) const noexcept { return data[index]; }
    constexpr T* begin() noexcept { return data; }
    constexpr T* end() noexcept { return data + N; }
    constexpr const T* begin() const noexcept { return data; }
    constexpr const T* end() const noexcept { return data + N; }

private:
    struct PairTag {};

    template <size_t... I, typename Tuple>
    constexpr StaticArray(PairTag, std::index_sequence<I...>, Tuple&& arguments)
        : data{T{std::get<2 * I>(std::move(arguments)), std::get<2 * I + 1>(std::move(arguments))}...} {}
};

} // namespace Ostrel
