/*
 * Samples the gradient by returning an end stop's colour outside the range, or else scanning for
 * the two neighbouring stops and blending them.
 */
#include "ostrellib/utility/colorgradient.h"

#include <utility>

namespace Ostrel {

Hsv ColorGradient::getColorAt(float position) const {
    if (stops.isEmpty())
        return Hsv();
    if (!(position > stops[0].position))
        return stops[0].color;
    if (!(position < stops.back().position))
        return stops.back().color;
    int64_t i = 1;
    while (stops[i].position < position)
        ++i;
    const Stop& lo = stops[i - 1];
    const Stop& hi = stops[i];
    if (hi.position - lo.position < 0.000001f)
        return lo.color;
    float t = (position - lo.position) / (hi.position - lo.position);
    Hsv a = lo.color;
    Hsv b = hi.color;
    // With the smaller hue in a, only a can need the extra turn. From 350 to 30 at t = 0.25: a is
    // 390, b 350, t 0.75, and the hue 360.
    if (hi.color.h < lo.color.h) {
        std::swap(a, b);
        t = 1.0f - t;
    }
    if (b.h - a.h > a.h + 360.0f - b.h)
        a.h += 360.0f;
    return Hsv((1.0f - t) * a.h + t * b.h, (1.0f - t) * a.s + t * b.s, (1.0f - t) * a.v + t * b.v,
               (1.0f - t) * a.a + t * b.a);
}

} // namespace Ostrel
