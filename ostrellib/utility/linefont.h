#pragma once

// LineFontRenderer: text drawn with the built-in vector font of line strokes. Coordinates are in
// units of the line height, y up: baseline 0, capital height 0.65625, descenders to -0.21875. The
// first line's baseline lies one unit below the origin; each line feed goes one unit further down.
//
//     const LineFontRenderer::LineFont& font = LineFontRenderer::getFont();
//     LineFontRenderer::drawText(L"Hello", font, [&](Vector2 from, Vector2 to) { drawLine(from, to); });
//     Vector2 size = LineFontRenderer::getTextBounds(L"Hello", font);   // height negative
//
// Only codes below 128 are drawn; others are skipped without advancing.

#include "ostrellib/common/api.h"
#include "ostrellib/common/function.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/utility/geometry.h"

#include <cstdint>

namespace Ostrel::LineFontRenderer {

struct LineStroke {
    int32_t pointCount;
    const Vector2* points;
};

struct LineGlyph {
    float advance;
    int32_t strokeCount;
    const LineStroke* strokes;
};

struct LineFont {
    float descent;
    const LineGlyph* glyphs[128]; // null: no glyph for that code
};

// The built-in font: codes 32 to 127 have glyphs (127 a crossed circle).
OSTRELLIB_API const LineFont& getFont();

// Calls line once per segment of every stroke drawn.
OSTRELLIB_API void drawText(const String& text, const LineFont& font, const Function<void(Vector2 from, Vector2 to)>& line);

// (0, 0) for an empty text; else the widest line's advance and -(lines) + the descent.
OSTRELLIB_API Vector2 getTextBounds(const String& text, const LineFont& font);

} // namespace Ostrel::LineFontRenderer

namespace Ostrel::Detail {
// Load steps: the built-in font's glyph table.
void gatherLineFontGlyphs();
} // namespace Ostrel::Detail
