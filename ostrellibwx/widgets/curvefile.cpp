/*
 * Reads and writes four tone curves as a stream of big-endian 16-bit numbers. Reading goes value
 * by value through readValue, and readRecord turns each record into a curve with strictly
 * increasing inputs that spans 0 to 1. Writing collects the bytes in memory first and hands them
 * to the stream in one call, so a curve that is too long is refused before any output.
 */
#include "ostrellibwx/widgets/curvefile.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/io/stream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>

namespace Ostrel::Wx {

namespace {

constexpr uint16_t kVersion = 4;
constexpr int kChannelCount = 4;
// The file's values are 255ths; the product is taken in single precision.
constexpr float kUnit = 0.003921569f;

// Loops because a stream may deliver one byte at a time; no progress counts as the end of the
// data. The bytes 1 and 0 make 256.
uint16_t readValue(Io::BinaryInputStream& stream) {
    uint8_t bytes[2];
    int64_t got = 0;
    while (got < 2) {
        const int64_t read = stream.read(bytes + got, 2 - got);
        if (read <= 0)
            throw Exception(String(u"Could not load object from the stream."));
        got += read;
    }
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

// The output precedes the input in the file, the reverse of the x, y order of a point. A single
// pair 128, 64 becomes (0.251, 0.502) and, with the end points, a flat line at 0.502.
Curve readRecord(Io::BinaryInputStream& stream, uint16_t count) {
    Stack<Vector2> points;
    points.reserve(count + 2);
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t output = readValue(stream);
        const uint16_t input = readValue(stream);
        points.push(Vector2(float(input) * kUnit, float(output) * kUnit));
    }
    if (points.size == 0)
        return Curve();
    // Sorted before the end points are added, so (1, 1), (0, 0) gains nothing; of equal inputs the
    // last one stored stays, since two points at one x make a segment of zero width.
    std::stable_sort(points.begin(), points.end(), [](const Vector2& a, const Vector2& b) { return a.x < b.x; });
    // Compacts in place: kept never exceeds i, so no unread point is overwritten.
    int32_t kept = 0;
    for (int32_t i = 0; i < points.size; ++i) {
        if (kept > 0 && points[kept - 1].x == points[i].x)
            points[kept - 1] = points[i];
        else
            points[kept++] = points[i];
    }
    points.resize(kept);
    // The tolerance absorbs rounding, so a stored 255 counts as the end point.
    if (points[points.size - 1].x < 0.999999f)
        points.push(Vector2(1.0f, points[points.size - 1].y));
    if (points[0].x > 0.000001f) {
        // Pushed at the back, then rotated by one place to the front.
        points.push(Vector2(0.0f, points[0].y));
        std::rotate(points.begin(), points.end() - 1, points.end());
    }
    return Curve(points, CurveInterpolation::PiecewiseCubic);
}

// Truncated towards zero within 0..65535, so -0.01 is 0 rather than 65534.
uint16_t fileValue(float v) {
    const float scaled = v * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 65535.0f)
        return 65535;
    return uint16_t(scaled);
}

void putValue(Stack<uint8_t>& bytes, uint16_t value) {
    bytes.push(uint8_t(value >> 8));
    bytes.push(uint8_t(value & 0xff));
}

} // namespace

Expected<ColorCurve, String> readCurveFile(Io::BinaryInputStream& stream) {
    if (readValue(stream) != kVersion)
        return Unexpected(String(u"Version 1 of acv file is not supported."));
    const uint16_t records = readValue(stream);
    ColorCurve curves;
    for (int record = 0; record < records; ++record) {
        // Read before the channel check, so a fifth announced record must still have its count in
        // the file or readValue throws.
        const uint16_t count = readValue(stream);
        if (record == kChannelCount)
            break;
        curves.curves[record] = readRecord(stream, count);
    }
    return curves;
}

bool writeCurveFile(const ColorCurve& curves, Io::BinaryOutputStream& stream) {
    Stack<uint8_t> bytes;
    putValue(bytes, kVersion);
    putValue(bytes, kChannelCount);
    for (const Curve& curve : curves.curves) {
        // The count has to fit the 16-bit field; a larger one would wrap.
        if (curve.points.size > 65535)
            return false;
        putValue(bytes, uint16_t(curve.points.size));
        for (const Vector2& point : curve.points) {
            putValue(bytes, fileValue(point.y));
            putValue(bytes, fileValue(point.x));
        }
    }
    try {
        stream.write(bytes.data, bytes.size);
        stream.flush();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace Ostrel::Wx
