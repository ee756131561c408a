#pragma once

// Text drawn with a system font into a grey-level bitmap, and the placement of text by alignment.
//
//     FontRenderer renderer;
//     renderer.setFont(18, FontWeight::BOLD, FontAntialiasing::DEFAULT);
//     BitmapImpl<float, 0> ink = renderer.renderFont(L"Label", Pixel(2, 2));  // 1 white, 0 black
//     Pixel corner = anchor + TextAlign{1, 0}.getOffset(ink.size());
//
// The rendering draws black on white with a sans face ("Arial", which fontconfig maps to a metric
// equivalent here) of 12 pixels, or of the point size when size > 0; row 0 of the result is the
// bottom row of the drawing. The colours and the alignment are kept for the caller and not read
// here. Main thread only, with the GUI running; elsewhere the extent is (0, 0) and the bitmap empty.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/image/bitmap.h"
#include "ostrellib/image/color.h"
#include "ostrellib/utility/geometry.h"

#include <cstdint>

class wxBitmap;
class wxMemoryDC;

namespace Ostrel {

struct OSTRELLIB_API TextAlign {
    enum Direction : int32_t { HORIZONTAL = 0, VERTICAL = 1 };

    // 0: the anchor is the text's right (bottom) edge, 1 its middle, 2 its left (top) edge.
    int32_t horizontal = 0;
    int32_t vertical = 0;

    // The offset from the anchor to the text's corner; halves round toward minus infinity.
    Pixel getOffset(const Pixel& size) const;
    // 0 and 2 swap in that direction; 1 stays.
    void flip(Direction direction);

    friend constexpr bool operator==(const TextAlign&, const TextAlign&) = default;
};

enum class FontWeight : int32_t { NORMAL = 0, LIGHT = 1, BOLD = 2 };
// NONE draws without antialiasing; any other value leaves it to the font's settings.
enum class FontAntialiasing : int32_t { DEFAULT = 0, NONE = 1 };

class OSTRELLIB_API FontRenderer {
public:
    FontRenderer();
    FontRenderer(int size, FontWeight weight, const Rgb& textColor, const Rgb& backgroundColor);

    void setFont(int size, FontWeight weight, FontAntialiasing antialiasing);
    void setTextColor(const Rgb& color, float alpha);
    void setBackgroundColor(const Rgb& color, float alpha);

    const TextAlign& getAlignment() const { return m_alignment; }
    void setAlignment(const TextAlign& alignment) { m_alignment = alignment; }
    const Rgb& getTextColor() const { return m_textColor; }
    const Rgb& getBackgroundColor() const { return m_backgroundColor; }

    // The text's width and height in pixels.
    Pixel getTextExtent(const String& text) const;
    // The text with margin pixels on each side: width extent + 2 margin.x, height extent + 2
    // margin.y; empty when either is not positive.
    BitmapImpl<float, 0> renderFont(const String& text, Pixel margin) const;

private:
    void setDcFont(wxMemoryDC& dc, wxBitmap& bitmap) const;
    Pixel renderToWxBitmap(wxMemoryDC& dc, const String& text, Pixel margin, wxBitmap& bitmap) const;

    TextAlign m_alignment{2, 2};
    Rgb m_textColor{1.0f, 1.0f, 1.0f, 1.0f};
    Rgb m_backgroundColor{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t m_size = 10;
    FontWeight m_weight = FontWeight::NORMAL;
    FontAntialiasing m_antialiasing = FontAntialiasing::DEFAULT;
};

} // namespace Ostrel
