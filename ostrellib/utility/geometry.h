#pragma once

// Small geometric value types shared by the text, image and widget code.

#include "ostrellib/common/api.h"

#include <cstdint>

namespace Ostrel {

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float xValue, float yValue) : x(xValue), y(yValue) {}

    friend constexpr bool operator==(const Vector2&, const Vector2&) = default;
};

struct OSTRELLIB_API Pixel {
    int32_t x = 0;
    int32_t y = 0;

    constexpr Pixel() = default;
    constexpr Pixel(int32_t xValue, int32_t yValue) : x(xValue), y(yValue) {}

    friend constexpr bool operator==(const Pixel&, const Pixel&) = default;

    static const Pixel ZERO; // (0, 0)
    static const Pixel ONE;  // (1, 1)
};

// A pixel rectangle; max is exclusive.
struct Bucket {
    Pixel min;
    Pixel max;

    constexpr Bucket() = default;
    constexpr Bucket(const Pixel& minValue, const Pixel& maxValue) : min(minValue), max(maxValue) {}
    // From a window rectangle (right and bottom exclusive, as windows give them).
    constexpr Bucket(int32_t left, int32_t top, int32_t right, int32_t bottom) : min(left, top), max(right, bottom) {}

    friend constexpr bool operator==(const Bucket&, const Bucket&) = default;
};

template <typename T, int Dimensions>
struct Range;

// A one-dimensional value range (a histogram's), min then max.
template <typename T>
struct Range<T, 1> {
    T min{};
    T max{};

    constexpr Range() = default;
    constexpr Range(const T& minValue, const T& maxValue) : min(minValue), max(maxValue) {}

    friend constexpr bool operator==(const Range&, const Range&) = default;
};

static_assert(sizeof(Vector2) == 8 && sizeof(Pixel) == 8 && sizeof(Bucket) == 16);
static_assert(sizeof(Range<float, 1>) == 8);

} // namespace Ostrel
