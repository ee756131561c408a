// libFuzzer target: any bytes read as a curve file. A damaged file is the returned version error or
// the short-read Exception, never a crash; the curves read have at least two points in strictly
// increasing x from 0 to at least 1, evaluate to numbers, and write to a file that reads back to
// the same curves.

#include "ostrellib/common/exception.h"
#include "ostrellib/io/arraystream.h"
#include "ostrellib/io/memorystream.h"
#include "ostrellibwx/widgets/curvefile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace Ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Io::MemoryInputStream in(size ? data : reinterpret_cast<const uint8_t*>(""), int64_t(size));
    Expected<ColorCurve, String> curves = Expected<ColorCurve, String>(ColorCurve());
    try {
        curves = Wx::readCurveFile(in);
    } catch (const Exception&) {
        return 0;
    }
    if (!curves)
        return 0;
    for (const Curve& curve : curves->curves) {
        const Stack<Vector2>& p = curve.points;
        if (p.size < 2 || p[0].x != 0.0f || !(p[p.size - 1].x >= 0.999999f))
            __builtin_trap();
        for (int32_t i = 1; i < p.size; ++i)
            if (!(p[i - 1].x < p[i].x))
                __builtin_trap();
        for (const float x : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f, 2.0f, 300.0f})
            if (std::isnan(curve(x)))
                __builtin_trap();
    }

    Io::ArrayOutputStream out;
    if (!Wx::writeCurveFile(*curves, out))
        __builtin_trap();
    const ArrayView<const uint8_t> bytes = out.data();
    Io::MemoryInputStream again(bytes.data, int64_t(bytes.count));
    const Expected<ColorCurve, String> copy = Wx::readCurveFile(again);
    if (!copy || !(*copy == *curves))
        __builtin_trap();
    return 0;
}
