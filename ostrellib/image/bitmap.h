#pragma once

// BitmapImpl<T, Layout>: a bitmap of Rgb or float pixels, the pixel array (data and 64-bit count)
// followed by a 32-bit width and height. Layout 0 stores row by row (pixel (x, y) at x + y * width,
// the first row first in memory), layout 1 column by column (x * height + y). Storage comes from
// ostrelMalloc aligned for the pixel type (16 for Rgb, 4 for float) and starts zero-filled.
//
//     BitmapImpl<Rgb, 0> capture(640, 480);
//     capture(10, 20) = Rgb(1, 0, 0, 1);
//
// Abstract::BitmapIterator is how writers (saveImage) read a picture without knowing its storage.

#include "ostrellib/common/object.h"
#include "ostrellib/containers/array.h"
#include "ostrellib/image/color.h"
#include "ostrellib/utility/geometry.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace Ostrel {

template <typename T, int Layout>
class BitmapImpl {
    static_assert(Layout == 0 || Layout == 1, "layout 0 is row by row, 1 column by column");

public:
    using PixelType = T;
    static constexpr int kLayout = Layout;

    Array<T, HeapAllocator, int64_t> pixels;
    int32_t width = 0;
    int32_t height = 0;

    BitmapImpl() = default;
    // width x height zero-filled pixels; no storage when either side is not positive.
    BitmapImpl(int32_t bitmapWidth, int32_t bitmapHeight)
        : pixels(bitmapWidth > 0 && bitmapHeight > 0 ? int64_t(bitmapWidth) * bitmapHeight : 0),
          width(bitmapWidth), height(bitmapHeight) {}
    BitmapImpl(const BitmapImpl&) = default;
    BitmapImpl& operator=(const BitmapImpl&) = default;
    BitmapImpl(BitmapImpl&& other) noexcept
        : pixels(std::move(other.pixels)), width(std::exchange(other.width, 0)),
          height(std::exchange(other.height, 0)) {}
    BitmapImpl& operator=(BitmapImpl&& other) noexcept {
        if (this != &other) {
            pixels = std::move(other.pixels);
            width = std::exchange(other.width, 0);
            height = std::exchange(other.height, 0);
        }
        return *this;
    }

    bool isEmpty() const { return pixels.size == 0; }
    Pixel size() const { return Pixel(width, height); }

    int64_t index(int32_t x, int32_t y) const {
        if constexpr (Layout == 0)
            return int64_t(y) * width + x;
        else
            return int64_t(x) * height + y;
    }
    T& operator()(int32_t x, int32_t y) { return pixels[index(x, y)]; }
    const T& operator()(int32_t x, int32_t y) const { return pixels[index(x, y)]; }
};

namespace Abstract {

// A picture as writers see it; y = 0 is the top row.
class BitmapIterator : public Polymorphic {
public:
    virtual Pixel getSize() const = 0;
    // The colour at the position, its alpha in alpha.
    virtual Rgb getColor(const Pixel& position, float& alpha) const = 0;
    virtual bool hasAlpha() const = 0;
};

} // namespace Abstract

// The iterator over a bitmap that it does not own (row 0 of the bitmap is the top row). An Rgb
// bitmap gives its fourth lane as alpha when made with alpha; a float bitmap gives grey with
// alpha 1.
template <typename T, int Layout>
class BitmapImplIterator : public Abstract::BitmapIterator {
public:
    explicit BitmapImplIterator(const BitmapImpl<T, Layout>& bitmap, bool withAlpha = false)
        : m_bitmap(bitmap), m_withAlpha(withAlpha) {}

    Pixel getSize() const override { return m_bitmap.size(); }
    Rgb getColor(const Pixel& position, float& alpha) const override {
        const T& value = m_bitmap(position.x, position.y);
        if constexpr (std::is_same_v<T, Rgb>) {
            alpha = m_withAlpha ? value.a : 1.0f;
            return value;
        } else {
            alpha = 1.0f;
            return Rgb(value, value, value, 1.0f);
        }
    }
    bool hasAlpha() const override { return m_withAlpha; }

private:
    const BitmapImpl<T, Layout>& m_bitmap;
    bool m_withAlpha;
};

} // namespace Ostrel
