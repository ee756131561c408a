/*
 * Exercises BitmapImpl's storage in both layouts and the iterators that read colours from it.
 * checkBitmap is run for each pairing of pixel type and layout, and compares the global allocation
 * count before and after a bitmap's life, so storage that a move or a destructor fails to release
 * shows up as a difference. The iterator test then reads pixels back through getColor, with and
 * without alpha.
 */
#include "ostrellib/image/bitmap.h"

#include "ostrellib/common/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

namespace Ostrel {
namespace {

template <typename T, int Layout>
void checkBitmap(int64_t alignment) {
    using Bitmap = BitmapImpl<T, Layout>;
    // the pixel array (pointer, 64-bit count), then width and height
    static_assert(sizeof(Bitmap) == 24);
    static_assert(offsetof(Bitmap, pixels) == 0 && offsetof(Bitmap, width) == 16 && offsetof(Bitmap, height) == 20);
    static_assert(std::is_same_v<decltype(Bitmap::pixels.size), int64_t>);

    const int64_t before = getAllocatedMemory();
    {
        Bitmap bitmap(5, 3);
        ASSERT_EQ(bitmap.pixels.size, 15);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(bitmap.pixels.data) % uintptr_t(alignment), 0u);
        EXPECT_GE(getAllocatedMemory() - before, int64_t(15 * sizeof(T)));
        for (const T& pixel : bitmap.pixels)
            EXPECT_TRUE(pixel == T());
        // layout 0 is row by row, layout 1 column by column
        EXPECT_EQ(bitmap.index(2, 1), Layout == 0 ? 1 * 5 + 2 : 2 * 3 + 1);

        // The source is read after the move on purpose: it must be left empty, or two destructors
        // would free the same array.
        Bitmap moved(std::move(bitmap));
        EXPECT_EQ(bitmap.pixels.data, nullptr);
        EXPECT_EQ(bitmap.pixels.size, 0);
        EXPECT_EQ(bitmap.width, 0);
        EXPECT_EQ(bitmap.height, 0);
        EXPECT_EQ(moved.width, 5);
        Bitmap assigned;
        assigned = std::move(moved);
        EXPECT_EQ(moved.pixels.data, nullptr);
        EXPECT_EQ(moved.width, 0);
        EXPECT_EQ(moved.height, 0);
        EXPECT_EQ(assigned.pixels.size, 15);
    }
    EXPECT_EQ(getAllocatedMemory(), before); // destroying frees the storage

    // Each side has to be checked by itself: -2 times -3 is 6, which would pass for a valid pixel
    // count.
    for (const auto& [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-2, -3}, std::pair{-1, 5}}) {
        Bitmap empty(w, h);
        EXPECT_EQ(empty.pixels.data, nullptr) << w << "x" << h;
        EXPECT_EQ(empty.pixels.size, 0);
    }
}

TEST(BitmapImpl, LayoutStorageAndMoves) {
    checkBitmap<Rgb, 0>(16);
    checkBitmap<Rgb, 1>(16);
    checkBitmap<float, 0>(4);
    checkBitmap<float, 1>(4);
}

TEST(BitmapImpl, IteratorsGiveColourAndAlpha) {
    BitmapImpl<Rgb, 0> colours(2, 2);
    colours(1, 0) = Rgb(0.1f, 0.2f, 0.3f, 0.4f);
    BitmapImplIterator<Rgb, 0> withAlpha(colours, true);
    float alpha = 0.0f;
    EXPECT_EQ(withAlpha.getSize(), Pixel(2, 2));
    EXPECT_EQ(withAlpha.getColor(Pixel(1, 0), alpha), Rgb(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(alpha, 0.4f);
    EXPECT_TRUE(withAlpha.hasAlpha());
    BitmapImplIterator<Rgb, 0> opaque(colours);
    // alpha still holds 0.4 from the earlier read, so 1.0 proves that the opaque iterator writes
    // it too.
    opaque.getColor(Pixel(1, 0), alpha);
    EXPECT_EQ(alpha, 1.0f);
    EXPECT_FALSE(opaque.hasAlpha());

    BitmapImpl<float, 1> grey(3, 2);
    grey(2, 1) = 0.75f;
    // Columns are two pixels tall here, so column 2 starts at 4 and row 1 lands on 5, the last of
    // six.
    EXPECT_EQ(grey.pixels[2 * 2 + 1], 0.75f);
    BitmapImplIterator<float, 1> greys(grey);
    EXPECT_EQ(greys.getColor(Pixel(2, 1), alpha), Rgb(0.75f, 0.75f, 0.75f, 1.0f));
    EXPECT_EQ(greys.getSize(), Pixel(3, 2));
    EXPECT_FALSE(greys.hasAlpha());
}

} // namespace
} // namespace Ostrel
