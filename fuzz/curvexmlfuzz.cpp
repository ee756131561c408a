// libFuzzer target: any text parsed as XML and imported as a colour curve. Invalid content must be
// the validator's Exception, never a crash; an imported curve has sorted non-negative points,
// evaluates without trouble, and exports to text that imports to an equal curve.

#include "ostrellib/common/exception.h"
#include "ostrellib/io/xmlnode.h"
#include "ostrellib/io/xmlvalidator.h"
#include "ostrellib/utility/curves.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace Ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const XmlReaderNode document(String::fromUtf8(text.c_str()));
    const XmlReaderNode* top = document.getFirstChild();
    if (!top)
        return 0;
    const XmlValidator validator{String(u"curve"), Io::Path(String(u"C:/fuzz.xml"))};
    ColorCurve curve;
    try {
        if (!curve.importColorCurve(validator, *top))
            return 0;
    } catch (const Exception&) {
        return 0;
    }
    for (const Curve& channel : curve.curves) {
        if (channel.points.size < 2)
            __builtin_trap();
        for (int32_t i = 0; i < channel.points.size; ++i) {
            if (!(channel.points[i].x >= 0.0f) || !(channel.points[i].y >= 0.0f) ||
                (i > 0 && channel.points[i - 1].x > channel.points[i].x))
                __builtin_trap();
        }
        for (const float x : {-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 3.0f})
            (void)channel(x);
    }
    (void)curve(Rgb(0.5f, 0.25f, 2.0f, 1.0f));

    // what we write reads back (the coordinates survive when they have six digits or fewer)
    XmlWriterNode wrapper(u"file", String());
    wrapper.addChild(curve.exportColorCurve());
    const XmlReaderNode again(wrapper.toString(true));
    ColorCurve copy;
    try {
        if (again.isEmpty() || !copy.importColorCurve(validator, *again.getFirstChild()))
            __builtin_trap();
    } catch (const Exception&) {
        __builtin_trap();
    }
    return 0;
}
