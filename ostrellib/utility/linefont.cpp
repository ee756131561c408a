// The built-in line font and its two operations. The glyph data is constant; the font record's
// pointer table is filled by a load step (libinit.cpp), before anything can ask for the font.

#include "ostrellib/utility/linefont.h"

#include <algorithm>

namespace Ostrel::LineFontRenderer {

namespace {

#include "ostrellib/utility/linefontglyphs.inc"

// The descent as the font has always stored it: one step of single precision above -0.21875.
constexpr float kDescent = -0.21874973f;

constinit LineFont g_font = {kDescent, {}};

} // namespace

const LineFont& getFont() { return g_font; }

void drawText(const String& text, const LineFont& font, const Function<void(Vector2 from, Vector2 to)>& line) {
    Vector2 pen(0.0f, -1.0f);
    for (const char16_t unit : text) {
        if (unit >= 128)
            continue;
        if (unit == u'\n') {
            pen = Vector2(0.0f, pen.y - 1.0f);
            continue;
        }
        const LineGlyph* glyph = font.glyphs[unit];
        if (glyph == nullptr)
            continue;
        for (int32_t s = 0; s < glyph->strokeCount; ++s) {
            const LineStroke& stroke = glyph->strokes[s];
            for (int32_t k = 0; k + 1 < stroke.pointCount; ++k) {
                const Vector2& a = stroke.points[k];
                const Vector2& b = stroke.points[k + 1];
                line(Vector2(a.x + pen.x, a.y + pen.y), Vector2(b.x + pen.x, b.y + pen.y));
            }
        }
        pen.x += glyph->advance;
    }
}

Vector2 getTextBounds(const String& text, const LineFont& font) {
    if (text.isEmpty())
        return Vector2(0.0f, 0.0f);
    float widest = 0.0f;
    float width = 0.0f;
    int lines = 1;
    for (const char16_t unit : text) {
        if (unit == u'\n') {
            widest = std::max(widest, width);
            width = 0.0f;
            ++lines;
        } else if (unit < 128 && font.glyphs[unit] != nullptr) {
            width += font.glyphs[unit]->advance;
        }
    }
    return Vector2(std::max(widest, width), float(-lines) + font.descent);
}

} // namespace Ostrel::LineFontRenderer

namespace Ostrel::Detail {

void gatherLineFontGlyphs() {
    using namespace LineFontRenderer;
    const LineGlyph* glyphs[128] = {};
    for (int code = 32; code < 128; ++code)
        glyphs[code] = &kGlyphs[code - 32];
    std::copy(std::begin(glyphs), std::end(glyphs), g_font.glyphs);
}

} // namespace Ostrel::Detail
