// The built-in line font: its metrics and telling glyphs, and drawText and getTextBounds over it.

#include "ostrellib/utility/linefont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::LineFontRenderer;

namespace {

using Segment = std::pair<Vector2, Vector2>;

// Collects what drawText hands to its callback, in drawing order and with the pen position already
// applied.
std::vector<Segment> segmentsOf(const String& text) {
    std::vector<Segment> segments;
    drawText(text, getFont(), [&segments](Vector2 from, Vector2 to) { segments.emplace_back(from, to); });
    return segments;
}

// Reads the glyph table directly, so the points are relative to the glyph and not moved by a pen.
// The code must have a glyph: the pointer is followed without a check, and the codes below 32 hold
// null.
std::vector<std::vector<Vector2>> strokesOf(int code) {
    std::vector<std::vector<Vector2>> strokes;
    const LineGlyph* glyph = getFont().glyphs[code];
    for (int s = 0; s < glyph->strokeCount; ++s)
        strokes.emplace_back(glyph->strokes[s].points, glyph->strokes[s].points + glyph->strokes[s].pointCount);
    return strokes;
}

TEST(LineFont, MetricsAndAdvances) {
    const LineFont& font = getFont();
    EXPECT_EQ(font.descent, -0.21874973f);
    // The descent differs from -0.21875 only in the seventh decimal. The bounds below are built on
    // the exact value, so rounding it would change them.
    EXPECT_NE(font.descent, -0.21875f);
    // Entry k belongs to code k + 32: the first is the space, and entry 41 is 'I' (73) with
    // 0.139781.
    const float advances[96] = {
        0.6875f,   0.174719f, 0.337543f, 0.521644f, 0.500106f, 0.633769f, 0.667787f, 0.089381f, 0.309575f, 0.311937f,
        0.390068f, 0.638231f, 0.171044f, 0.661198f, 0.1738f,   0.538825f, 0.50575f,  0.4366f,   0.509556f, 0.505619f,
        0.526106f, 0.509819f, 0.484344f, 0.5068f,   0.509688f, 0.48605f,  0.172094f, 0.172619f, 0.535569f, 0.638231f,
        0.535569f, 0.484988f, 0.488019f, 0.528219f, 0.5488f,   0.554456f, 0.559694f, 0.513088f, 0.516763f, 0.589106f,
        0.584631f, 0.139781f, 0.393743f, 0.520581f, 0.468056f, 0.637944f, 0.582794f, 0.58295f,  0.562188f, 0.578094f,
        0.540531f, 0.530425f, 0.47215f,  0.587256f, 0.535569f, 0.659649f, 0.474906f, 0.522706f, 0.483963f, 0.302618f,
        0.513231f, 0.304456f, 0.592137f, 0.682907f, 0.548437f, 0.437081f, 0.462413f, 0.452306f, 0.4611f,   0.449681f,
        0.253675f, 0.465825f, 0.466075f, 0.189419f, 0.237768f, 0.410294f, 0.126919f, 0.8135f,   0.465156f, 0.470825f,
        0.464644f, 0.46425f,  0.324812f, 0.408981f, 0.258006f, 0.466994f, 0.397706f, 0.528219f, 0.370131f, 0.43355f,
        0.4057f,   0.273194f, 0.156056f, 0.272144f, 0.598987f, 0.4375f};
    for (int code = 0; code < 32; ++code)
        EXPECT_EQ(font.glyphs[code], nullptr) << code;
    for (int code = 32; code < 128; ++code) {
        const LineGlyph* glyph = font.glyphs[code];
        // Has to stop the test on null, since the lines below and strokesOf follow the pointer.
        ASSERT_NE(glyph, nullptr) << code;
        EXPECT_EQ(glyph->advance, advances[code - 32]) << code;
        // Every glyph but the space draws something, and every point lies in its glyph's box.
        EXPECT_EQ(glyph->strokeCount == 0, code == 32) << code;
        for (const auto& stroke : strokesOf(code)) {
            // A stroke of one point would give no segment and so draw nothing.
            EXPECT_GE(stroke.size(), 2u) << code;
            for (const Vector2& p : stroke) {
                EXPECT_GE(p.x, 0.0f) << code;
                EXPECT_LE(p.x, glyph->advance) << code;
                // The literal is used rather than font.descent, which lies slightly higher: a
                // point at exactly -0.21875 is allowed here but would fail against the descent.
                EXPECT_GE(p.y, -0.21875f) << code;
                EXPECT_LE(p.y, 0.65625f) << code;
            }
        }
    }
}

TEST(LineFont, TellingGlyphs) {
    using Strokes = std::vector<std::vector<Vector2>>;
    EXPECT_EQ(strokesOf('I'), (Strokes{{{0.071269f, 0.65625f}, {0.071269f, 0.0f}}}));
    // The two strokes meet at the corner, and each holds that point itself.
    EXPECT_EQ(strokesOf('L'), (Strokes{{{0.07665f, 0.65625f}, {0.07665f, 0.0f}}, {{0.07665f, 0.0f}, {0.45165f, 0.0f}}}));
    EXPECT_EQ(strokesOf('A'), (Strokes{{{0.266406f, 0.65625f}, {0.016406f, 0.0f}},
                                       {{0.266406f, 0.65625f}, {0.516406f, 0.0f}},
                                       {{0.110156f, 0.21875f}, {0.422656f, 0.21875f}}}));
    EXPECT_EQ(strokesOf('-'), (Strokes{{{0.048431f, 0.28125f}, {0.610931f, 0.28125f}}}));

    // The full stop: one closed stroke of five points around its centre.
    const Strokes stop = strokesOf('.');
    // The sizes are asserted first because the code below indexes the stroke and its points.
    ASSERT_EQ(stop.size(), 1u);
    ASSERT_EQ(stop[0].size(), 5u);
    EXPECT_EQ(stop[0].front(), stop[0].back());
    float cx = 0, cy = 0;
    // Only four points are averaged. The fifth repeats the first and would pull the mean towards
    // it.
    for (int k = 0; k < 4; ++k)
        cx += stop[0][k].x / 4, cy += stop[0][k].y / 4;
    EXPECT_NEAR(cx, 0.085981f, 1e-5f);
    EXPECT_NEAR(cy, 0.03125f, 1e-5f);

    // 127: a closed circle (all points at one distance from its centre) and a slanted stroke across it.
    const Strokes crossed = strokesOf(127);
    ASSERT_EQ(crossed.size(), 2u);
    const auto& circle = crossed[0];
    ASSERT_GE(circle.size(), 9u);
    EXPECT_EQ(circle.front(), circle.back());
    float mx = 0, my = 0;
    // The closing point is left out of the mean, as with the full stop.
    for (size_t k = 0; k + 1 < circle.size(); ++k)
        mx += circle[k].x / float(circle.size() - 1), my += circle[k].y / float(circle.size() - 1);
    // The first point sets the radius and the loop below holds the others to it. The lower limit
    // on the radius rules out a circle shrunk to a point, which would pass that loop.
    const float radius = std::hypot(circle[0].x - mx, circle[0].y - my);
    EXPECT_GT(radius, 0.1f);
    for (const Vector2& p : circle)
        EXPECT_NEAR(std::hypot(p.x - mx, p.y - my), radius, 1e-4f);
    ASSERT_EQ(crossed[1].size(), 2u);
    const Vector2 a = crossed[1][0], b = crossed[1][1];
    // Different in both x and y means neither upright nor level.
    EXPECT_NE(a.x, b.x);
    EXPECT_NE(a.y, b.y);
    // Both ends outside the circle or on it, and the line passes near its centre.
    EXPECT_GE(std::hypot(a.x - mx, a.y - my), radius * 0.99f);
    EXPECT_GE(std::hypot(b.x - mx, b.y - my), radius * 0.99f);
    // Distance of the centre from the line through a and b: the cross product of the stroke with
    // the offset from the centre to a, divided by the stroke's length. For a = (0, 0), b = (2, 0)
    // and centre (1, 1) that is |2 * -1| / 2 = 1.
    const float distance = std::fabs((b.x - a.x) * (a.y - my) - (a.x - mx) * (b.y - a.y)) / std::hypot(b.x - a.x, b.y - a.y);
    EXPECT_LT(distance, radius * 0.5f);
}

TEST(LineFont, DrawTextPlacesSegmentsAlongThePen) {
    const std::vector<Segment> capitalI = segmentsOf(L"I");
    ASSERT_EQ(capitalI.size(), 1u);
    // The y axis points up and the first baseline lies at -1, so the top of the letter is at
    // 0.65625 - 1 = -0.34375 and its foot at -1.
    EXPECT_EQ(capitalI[0].first, Vector2(0.071269f, 0.65625f - 1.0f));
    EXPECT_FLOAT_EQ(capitalI[0].first.y, -0.34375f);
    EXPECT_EQ(capitalI[0].second, Vector2(0.071269f, -1.0f));

    // Codes of 128 and above are skipped without advancing; the space advances without drawing.
    EXPECT_EQ(segmentsOf(L"A\u00e9L\u20acI"), segmentsOf(L"ALI"));
    const std::vector<Segment> spaced = segmentsOf(L" I");
    ASSERT_EQ(spaced.size(), 1u);
    // The pen has moved by the space's advance, to which the letter's own x is added.
    EXPECT_FLOAT_EQ(spaced[0].first.x, 0.6875f + 0.071269f);
    // Control codes without a glyph neither draw nor advance; a line feed starts one unit lower.
    EXPECT_EQ(segmentsOf(L"\tI"), capitalI);
    const std::vector<Segment> twoLines = segmentsOf(L"L\nI");
    // Two segments come from L and one from I, so index 2 below is the I. Its x shows that the
    // line feed also takes the pen back to 0.
    ASSERT_EQ(twoLines.size(), 3u);
    EXPECT_EQ(twoLines[2].first, Vector2(0.071269f, 0.65625f - 2.0f));
    // Each stroke of n points gives n - 1 segments.
    EXPECT_EQ(segmentsOf(L".").size(), 4u);
    EXPECT_TRUE(segmentsOf(L"").empty());
}

// The result is the width of the widest line and the lowest y: minus the number of lines, plus the
// descent, which is negative. Two lines give -2 - 0.21874973, about -2.2187497.
TEST(LineFont, TextBounds) {
    const LineFont& font = getFont();
    // Empty text is a case of its own: it has no height at all, whereas a single line feed counts
    // as two empty lines.
    EXPECT_EQ(getTextBounds(L"", font), Vector2(0.0f, 0.0f));
    // Summed from left to right as the letters stand, because the comparison is exact and float
    // sums depend on their order.
    const float ab = font.glyphs['a']->advance + font.glyphs['b']->advance;
    const float cde = font.glyphs['c']->advance + font.glyphs['d']->advance + font.glyphs['e']->advance;
    EXPECT_EQ(getTextBounds(L"ab\ncde", font), Vector2(std::max(ab, cde), -2.0f + font.descent));
    EXPECT_FLOAT_EQ(getTextBounds(L"ab\ncde", font).y, -2.2187497f);
    EXPECT_EQ(getTextBounds(L"I", font), Vector2(0.139781f, -1.0f + font.descent));
    EXPECT_FLOAT_EQ(getTextBounds(L"I", font).y, -1.2187497f);
    // The first line may be the widest; characters without a glyph count nothing.
    EXPECT_EQ(getTextBounds(L"MM\n\u00e9I", font).x, font.glyphs['M']->advance * 2);
    EXPECT_EQ(getTextBounds(L"\n", font), Vector2(0.0f, -2.0f + font.descent));
}

} // namespace
