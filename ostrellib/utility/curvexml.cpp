// The colour curve as an XML element tree: <colorCurve> holding <red>, <green>, <blue> and <master>,
// each with one <interpolation> and one <controlPoint> "x y" per point.

#include "ostrellib/io/xmlnode.h"
#include "ostrellib/io/xmlvalidator.h"
#include "ostrellib/utility/curves.h"

#include <algorithm>
#include <locale>
#include <sstream>
#include <string>

namespace Ostrel {

namespace {

struct ChannelElement {
    const char16_t* name;
    CurveChannel channel;
};

// Writing and reading order.
constexpr ChannelElement kChannelElements[] = {
    {u"red", CurveChannel::Red},
    {u"green", CurveChannel::Green},
    {u"blue", CurveChannel::Blue},
    {u"master", CurveChannel::Master},
};

// A wide stream's default float format in the classic locale, whatever the user's locale is.
String pointText(const Vector2& point) {
    std::wostringstream stream;
    stream.imbue(std::locale::classic());
    // The default precision is six significant digits, so 0.1234567 is written as 0.123457 and an
    // export followed by an import can shift points slightly.
    stream << point.x << L' ' << point.y;
    return String(stream.str().c_str());
}

// Builds the curve completely before returning it, so an exception from here leaves the caller's
// channel as it was.
Curve readChannel(const XmlValidator& validator, const XmlReaderNode& channel) {
    // A single control point is accepted here; the Curve constructor then replaces it with (0, 0),
    // (1, 1).
    validator.validateChildren(channel, {{u"interpolation", 1, 1}, {u"controlPoint", 1, 2147483647}});

    CurveInterpolation interpolation = CurveInterpolation::PiecewiseCubic;
    for (const XmlReaderNode& element : channel.getAllChildren(u"interpolation")) {
        const int64_t value = Detail::stringToValue(element.getValue(), Detail::curveInterpolationNames());
        // fail() throws, so the cast below sees only values from the name table.
        if (value == Detail::kUnknownEnumValue)
            validator.fail(element, u"Invalid curve interpolation type. Allowed values are: 'PiecewiseCubic', "
                                    u"'PiecewiseLinear'.");
        interpolation = CurveInterpolation(value);
    }

    Stack<Vector2> points;
    for (const XmlReaderNode& element : channel.getAllChildren(u"controlPoint")) {
        const String::CharBuffer<wchar_t> text = element.getValue().toWide();
        std::wistringstream stream(std::wstring(text.get(), size_t(text.getLength())));
        stream.imbue(std::locale::classic());
        float x = 0.0f;
        float y = 0.0f;
        // Two numbers separated by white space are needed: "0.5" alone fails, while text after the
        // second number is not looked at.
        stream >> x >> y;
        if (stream.fail())
            validator.fail(element, u"Invalid value of curve control point.");
        // Clamped before sorting, so "-0.2 0.5" becomes (0, 0.5) and takes its place by the new x.
        // Values above 1 are kept.
        points.push(Vector2(std::max(x, 0.0f), std::max(y, 0.0f)));
    }
    // Evaluation bisects on x and relies on ascending order. Points with the same x may end up in
    // either order.
    std::sort(points.begin(), points.end(), [](const Vector2& a, const Vector2& b) { return a.x < b.x; });
    return Curve(points, interpolation);
}

} // namespace

XmlWriterNode ColorCurve::exportColorCurve() const {
    XmlWriterNode root(u"colorCurve", String());
    // The table gives the element order, with master last, while entry.channel gives the index,
    // where master is 0.
    for (const ChannelElement& entry : kChannelElements) {
        const Curve& curve = curves[int(entry.channel)];
        XmlWriterNode channel(entry.name, String());
        channel.addChild(u"interpolation",
                         Detail::valueToString(int64_t(curve.interpolation), Detail::curveInterpolationNames()));
        for (const Vector2& point : curve.points)
            channel.addChild(u"controlPoint", pointText(point));
        root.addChild(std::move(channel));
    }
    return root;
}

bool ColorCurve::importColorCurve(const XmlValidator& validator, const XmlReaderNode& node) {
    const XmlReaderNode* colorCurve = node.getChild(u"colorCurve");
    // A missing element is not an error; the check comes before any channel is assigned.
    if (!colorCurve)
        return false;
    validator.validateChildren(*colorCurve, {{u"red", 1, 1}, {u"green", 1, 1}, {u"blue", 1, 1}, {u"master", 1, 1}});
    // The validation above requires each element, which is why getChild() is dereferenced
    // directly. If blue fails, red and green are already new while blue and master keep their old
    // curves.
    for (const ChannelElement& entry : kChannelElements)
        curves[int(entry.channel)] = readChannel(validator, *colorCurve->getChild(entry.name));
    return true;
}

} // namespace Ostrel
