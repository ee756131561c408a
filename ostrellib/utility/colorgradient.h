#pragma once

// Colours in hue, saturation and value, and the gradient of such colours that the gradient editor
// builds and samples.
//
//     ColorGradient sky;
//     sky.addStop(Hsv(210, 0.6f, 0.9f), 0.0f);
//     sky.addStop(Hsv(30, 0.8f, 1.0f), 1.0f);
//     Hsv dusk = sky.getColorAt(0.5f);   // hue 300: the shorter way round the circle

#include "ostrellib/common/api.h"
#include "ostrellib/containers/stack.h"

#include <cstdint>

namespace Ostrel {

// Hue in degrees, saturation, value and a fourth float that is blended like the others.
struct Hsv {
    float h = 0.0f;
    float s = 0.0f;
    float v = 0.0f;
    float a = 0.0f;

    constexpr Hsv() = default;
    constexpr Hsv(float hue, float saturation, float value, float fourth = 0.0f)
        : h(hue), s(saturation), v(value), a(fourth) {}

    friend constexpr bool operator==(const Hsv&, const Hsv&) = default;
};

class OSTRELLIB_API ColorGradient {
public:
    struct Stop {
        Hsv color;
        float position = 0.0f;
    };

    // In ascending position; sampling relies on it.
    Stack<Stop> stops;

    // Inserts after the stops at or before position, so the order holds.
    void addStop(const Hsv& color, float position) {
        int64_t at = stops.size;
        while (at > 0 && stops[at - 1].position > position)
            --at;
        stops.push(Stop{color, position});
        for (int64_t i = stops.size - 1; i > at; --i)
            stops[i] = stops[i - 1];
        stops[at] = Stop{color, position};
    }

    // The first or last stop's colour outside them; between two stops each of the four floats is
    // blended linearly, the hue the shorter way round (exactly 180 apart does not wrap). The hue is
    // not brought back into 0..360. No stops: all zeros.
    Hsv getColorAt(float position) const;
};

} // namespace Ostrel
