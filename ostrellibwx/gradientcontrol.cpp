/*
 * Paints a colour gradient as a band with markers and turns mouse events into changes of its
 * stops. GradientGeometry does all the mapping between pixels and positions and is built afresh
 * for each event, so painting and hit testing agree after a resize. The stops are kept sorted
 * while they are edited, which means an index is good only until the next sort; dragging and
 * adding therefore look their stop up again by value. The owner hears of a change through report()
 * when an edit ends, not during it.
 */
#include "ostrellibwx/gradientcontrol.h"

#include "ostrellibwx/colorpicker.h"
#include "ostrellibwx/guiutils.h"
#include "ostrellibwx/skin.h"
#include "ostrellibwx/widgets/colorconversions.h"

#include <algorithm>
#include <cmath>

#include <wx/dcbuffer.h>

namespace Ostrel::Wx {

namespace Detail {

// The span is the band's width less one, so the first and last columns stand for the two ends
// exactly. At width 111 and diameter 10 the band covers columns 6 to 104 and the span is 98:
// column 6 gives the minimum, column 104 the maximum.
float GradientGeometry::columnPosition(int x) const {
    const int span = clientWidth - 2 * (diameter / 2) - 3;
    const float fraction = span > 0 ? float(x - diameter / 2 - 1) / float(span) : 0.0f;
    const float position = minimum + (maximum - minimum) * fraction;
    // The clamp is to 0..1, not to minimum..maximum: with 0 to 2 shown, a column three quarters
    // along maps to 1.5 and comes back as 1.
    return std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : 0.0f;
}

// The result is cut to a whole pixel: position 0.5 in a range of 0 to 1, at width 111 and diameter
// 10, gives 6 + int(49.5) = 55. A range with the minimum above the maximum works too, as the two
// signs cancel.
int GradientGeometry::markerX(float position) const {
    const float range = maximum - minimum;
    float t = range != 0.0f ? (position - minimum) / range : 0.0f;
    t = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
    return bandLeft() + int(float(std::max(bandWidth(), 0)) * t);
}

Optional<int32_t> GradientGeometry::hitTest(ArrayView<const ColorGradient::Stop> stops, int x, int y) const {
    const int radius = diameter / 2;
    for (int64_t i = 0; i < stops.count; ++i) {
        const int dx = markerX(stops.data[i].position) - x;
        const int dy = markerY() - y;
        // Squared distances save a root, and the rim counts as inside: at radius 5 an offset of 3
        // and 4 gives 25 against 25, a hit.
        if (radius * radius >= dx * dx + dy * dy)
            return int32_t(i);
    }
    return {};
}

void sortStops(ColorGradient& gradient) {
    // A NaN position would break the ordering the sort relies on; it sorts first instead.
    auto key = [](float position) { return std::isnan(position) ? -INFINITY : position; };
    std::stable_sort(gradient.stops.data, gradient.stops.data + gradient.stops.size,
                     [&](const ColorGradient::Stop& a, const ColorGradient::Stop& b) {
                         return key(a.position) < key(b.position);
                     });
}

// Exact comparison is enough because callers look for a copy of a stop taken before the sort. Two
// NaN positions never compare equal, so they are matched separately. Of identical stops the lowest
// index is returned, which makes no difference as they are interchangeable.
Optional<int32_t> findStop(const ColorGradient& gradient, const ColorGradient::Stop& stop) {
    for (int64_t i = 0; i < gradient.stops.size; ++i) {
        const ColorGradient::Stop& s = gradient.stops[i];
        if (s.color.h == stop.color.h && s.color.s == stop.color.s && s.color.v == stop.color.v &&
            (s.position == stop.position || (std::isnan(s.position) && std::isnan(stop.position))))
            return int32_t(i);
    }
    return {};
}

wxImage customGradientImage(const Function<Rgb(float)>& colorFunction, int width, int height) {
    const int w = std::max(width, 1);
    const int h = std::max(height, 1);
    wxImage image(w, h, false);
    unsigned char* pixels = image.GetData();
    for (int i = 0; i < w; ++i) {
        const float at = w > 1 ? float(i) / float(w - 1) : 0.0f;
        const RgbBytes c = colorFunction ? displayBytes(colorFunction(std::clamp(at, 0.0f, 1.0f))) : RgbBytes{};
        for (int y = 0; y < h; ++y) {
            // wxImage keeps three bytes per pixel in rows without padding: column 5 of row 2 in an
            // image 100 wide starts at byte (200 + 5) * 3 = 615.
            unsigned char* p = pixels + (size_t(y) * size_t(w) + size_t(i)) * 3;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
    return image;
}

} // namespace Detail

namespace {

wxColour colourOf(const Hsv& color) {
    const RgbBytes c = displayBytes(hsvToRgb(color));
    return wxColour(c.r, c.g, c.b);
}

void fillBackground(wxDC& dc, const wxSize& size) {
    const GuiSkin skin;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(skin.background.r, skin.background.g, skin.background.b)));
    dc.DrawRectangle(0, 0, size.x, size.y);
}

} // namespace

GradientControl::GradientControl(wxWindow* parent, const wxSize& size, float minimumPosition, float maximumPosition)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, scaleByDpi(size), wxBORDER_NONE | wxTAB_TRAVERSAL),
      minimum(minimumPosition),
      maximum(maximumPosition) {
    // wxAutoBufferedPaintDC requires this style. Together with the empty erase handler it leaves
    // all drawing to onPaint, which avoids flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // One picker serves all edits of this control. It is created as a child of the control, so
    // wxWidgets deletes it and the destructor does not.
    picker = new ColorPicker(this, u"Set gradient control point color", wxDefaultPosition, Rgb(0, 0, 0, 0),
                             ColorPicker::DialogType(0));
    Bind(wxEVT_PAINT, &GradientControl::onPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_LEFT_DOWN, &GradientControl::onLeftDown, this);
    Bind(wxEVT_MOTION, &GradientControl::onMotion, this);
    Bind(wxEVT_LEFT_UP, &GradientControl::onLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &GradientControl::onCaptureLost, this);
    Bind(wxEVT_RIGHT_UP, &GradientControl::onRightUp, this);
    Bind(wxEVT_LEFT_DCLICK, &GradientControl::onDoubleClick, this);
}

GradientControl::~GradientControl() {
    if (HasCapture())
        ReleaseMouse();
}

static Detail::GradientGeometry geometryOf(const wxWindow* window, float minimum, float maximum) {
    const wxSize size = window->GetClientSize();
    return Detail::GradientGeometry{scaleByDpi(10), size.x, size.y, minimum, maximum};
}

void GradientControl::setGradient(const ColorGradient& value) {
    gradient.stops = value.stops;
    // The index belonged to the old stops. A drag under way moves nothing further, since onMotion
    // needs a selection.
    selected.reset();
    Refresh();
}

void GradientControl::setMinMaxPosition(float newMinimum, float newMaximum) {
    minimum = newMinimum;
    maximum = newMaximum;
    Refresh();
}

void GradientControl::report() {
    if (onChange)
        onChange(gradient);
}

void GradientControl::onLeftDown(wxMouseEvent& event) {
    const wxPoint at = event.GetPosition();
    selected = geometryOf(this, minimum, maximum).hitTest(gradient.stops, at.x, at.y);
    // A press beside the markers takes no capture, so the release after it reports nothing.
    if (selected && !HasCapture()) {
        CaptureMouse();
        Refresh();
    }
}

void GradientControl::onMotion(wxMouseEvent& event) {
    if (!HasCapture() || !selected || *selected >= gradient.stops.size)
        return;
    ColorGradient::Stop& dragged = gradient.stops[*selected];
    dragged.position = geometryOf(this, minimum, maximum).columnPosition(event.GetPosition().x);
    // The copy has to be taken before the sort, as the reference stays with the slot and not with
    // the stop. With stops at 0.2, 0.5 and 0.8, dragging the first to 0.6 gives 0.5, 0.6, 0.8, and
    // the selection moves from 0 to 1.
    const ColorGradient::Stop moved = dragged;
    Detail::sortStops(gradient);
    selected = Detail::findStop(gradient, moved);
    if (!selected)
        debugPrint(u"GradientControl: the dragged stop is gone after sorting");
    Refresh();
}

void GradientControl::finishDrag() {
    selected.reset();
    if (HasCapture()) {
        ReleaseMouse();
        Refresh();
        report();
    }
}

void GradientControl::onLeftUp(wxMouseEvent&) { finishDrag(); }

void GradientControl::onCaptureLost(wxMouseCaptureLostEvent&) {
    // wxWidgets has already let the capture go: the drag ends as on release.
    selected.reset();
    Refresh();
    report();
}

void GradientControl::onRightUp(wxMouseEvent& event) {
    const wxPoint at = event.GetPosition();
    const Optional<int32_t> hit = geometryOf(this, minimum, maximum).hitTest(gradient.stops, at.x, at.y);
    if (!hit)
        return;
    // Shifts the later stops down one place and drops the doubled last one, so the order holds
    // without a sort: removing B from A B C D gives A C D D, then A C D.
    for (int64_t i = *hit; i + 1 < gradient.stops.size; ++i)
        gradient.stops[i] = gradient.stops[i + 1];
    gradient.stops.pop();
    selected.reset();
    Refresh();
    report();
}

// Both callbacks are replaced before the picker is shown, so they refer to the stop now edited and
// not to that of an earlier edit. They hold an index, which is checked against the size on each
// call. Neither reports: onDoubleClick does so once after ShowModal returns, after a Cancel as
// well.
void GradientControl::editStop(int32_t index, const Hsv& restoreOnCancel, bool removeOnCancel) {
    picker->onColorChange = [this, index](const Rgb& c) {
        if (index < gradient.stops.size) {
            gradient.stops[index].color = rgbToHsv(c);
            Refresh();
            Update();
        }
    };
    // Cancel gives a recoloured stop its exact colour back: the colour's RGB form has lost the hue
    // of a grey or black stop, which the blend around it needs.
    picker->onCancel = [this, index, restoreOnCancel, removeOnCancel] {
        if (index >= gradient.stops.size)
            return;
        if (removeOnCancel) {
            for (int64_t i = index; i + 1 < gradient.stops.size; ++i)
                gradient.stops[i] = gradient.stops[i + 1];
            gradient.stops.pop();
        } else {
            gradient.stops[index].color = restoreOnCancel;
        }
        Refresh();
    };
    picker->setReferenceColor(hsvToRgb(restoreOnCancel));
    picker->ShowModal();
}

void GradientControl::onDoubleClick(wxMouseEvent& event) {
    selected.reset();
    const wxPoint at = event.GetPosition();
    const Detail::GradientGeometry geometry = geometryOf(this, minimum, maximum);
    if (const Optional<int32_t> hit = geometry.hitTest(gradient.stops, at.x, at.y)) {
        editStop(*hit, gradient.stops[*hit].color, false);
    } else if (wxRect(geometry.bandLeft(), 0, geometry.bandWidth(), geometry.bandHeight()).Contains(at)) {
        const float position = geometry.columnPosition(at.x);
        // The new stop starts with the colour the gradient already has at that position, and it is
        // also what editStop hands the picker as its reference colour.
        const ColorGradient::Stop added{gradient.getColorAt(position), position};
        gradient.stops.push(added);
        Detail::sortStops(gradient);
        const Optional<int32_t> index = Detail::findStop(gradient, added);
        Refresh();
        if (index)
            editStop(*index, added.color, true);
        else
            debugPrint(u"GradientControl: the added stop is gone after sorting");
    }
    Refresh();
    report();
}

void GradientControl::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    fillBackground(dc, size);
    const Detail::GradientGeometry geometry = geometryOf(this, minimum, maximum);
    const int w = geometry.bandWidth();
    const int h = geometry.bandHeight();
    if (w >= 1 && h >= 1) {
        wxImage band(w, h, false);
        unsigned char* pixels = band.GetData();
        for (int i = 0; i < w; ++i) {
            // Uses the same mapping as a double click on the band, so a stop added at a column
            // gets the colour painted there.
            const RgbBytes c = displayBytes(hsvToRgb(gradient.getColorAt(geometry.columnPosition(geometry.bandLeft() + i))));
            for (int y = 0; y < h; ++y) {
                unsigned char* p = pixels + (size_t(y) * size_t(w) + size_t(i)) * 3;
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
            }
        }
        dc.DrawBitmap(wxBitmap(band), geometry.bandLeft(), 0);
    }
    const int radius = geometry.diameter / 2;
    for (int64_t i = 0; i < gradient.stops.size; ++i) {
        // Left out here and drawn after the loop, so that the selected marker lies on top of its
        // neighbours.
        if (selected && *selected == i)
            continue;
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(wxBrush(colourOf(gradient.stops[i].color)));
        dc.DrawCircle(geometry.markerX(gradient.stops[i].position), geometry.markerY(), radius);
    }
    if (selected && *selected < gradient.stops.size) {
        dc.SetPen(*wxWHITE_PEN);
        dc.SetBrush(wxBrush(colourOf(gradient.stops[*selected].color)));
        dc.DrawCircle(geometry.markerX(gradient.stops[*selected].position), geometry.markerY(), radius);
    }
}

CustomGradient::CustomGradient(Function<Rgb(float)> function, wxWindow* parent, const wxSize& size)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, scaleByDpi(size), wxBORDER_NONE | wxTAB_TRAVERSAL),
      colorFunction(std::move(function)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CustomGradient::onPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
}

CustomGradient::~CustomGradient() = default;

void CustomGradient::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    fillBackground(dc, size);
    // Six pixels stay free on each side, the margin a GradientControl has at a marker diameter of
    // 10.
    const int w = size.x - 12;
    if (w >= 1 && size.y >= 1)
        dc.DrawBitmap(wxBitmap(Detail::customGradientImage(colorFunction, w, size.y)), 6, 0);
}

} // namespace Ostrel::Wx
