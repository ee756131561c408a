#pragma once

// Ostrel::Wx::GradientControl: the editor of a ColorGradient, a band that shows the gradient with
// a round marker per stop on its bottom edge. Dragging a marker moves its stop, a double click on
// a marker recolours it in the colour picker, one on the band adds a stop there (which the
// picker's Cancel takes away again), and a right click on a marker removes it; each finished edit
// reports the whole gradient.
//
//     auto* editor = new Wx::GradientControl(panel, wxSize(400, 30), 0.0f, 1.0f);
//     editor->setGradient(mapping.gradient);
//     editor->setOnChangeCallback([this](const ColorGradient& g) { mapping.gradient = g; });
//
// Ostrel::Wx::CustomGradient paints the colours of a function of 0..1 in the same kind of band.
// Main thread only.

#include "ostrellib/common/function.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/image/color.h"
#include "ostrellib/utility/colorgradient.h"
#include "ostrellibwx/api.h"

#include <cstdint>

#include <wx/image.h>
#include <wx/panel.h>

namespace Ostrel::Wx {

class ColorPicker;

class OSTRELLIBWX_API GradientControl : public wxPanel {
public:
    // The size in DIP; the positions shown at the band's two ends.
    GradientControl(wxWindow* parent, const wxSize& size, float minimum, float maximum);
    ~GradientControl() override;

    // No callback.
    void setGradient(const ColorGradient& gradient);
    const ColorGradient& getGradient() const { return gradient; }
    void setMinMaxPosition(float minimum, float maximum);
    void setOnChangeCallback(Function<void(const ColorGradient&)> callback) { onChange = std::move(callback); }

    ColorPicker* getPicker() const { return picker; }
    Optional<int32_t> getSelectedStop() const { return selected; }

private:
    void onPaint(wxPaintEvent& event);
    void onLeftDown(wxMouseEvent& event);
    void onMotion(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onCaptureLost(wxMouseCaptureLostEvent& event);
    void onRightUp(wxMouseEvent& event);
    void onDoubleClick(wxMouseEvent& event);
    void finishDrag();
    void report();
    void editStop(int32_t index, const Hsv& restoreOnCancel, bool removeOnCancel);

    ColorGradient gradient;
    float minimum = 0.0f;
    float maximum = 1.0f;
    Optional<int32_t> selected;
    ColorPicker* picker = nullptr;
    Function<void(const ColorGradient&)> onChange;
};

class OSTRELLIBWX_API CustomGradient : public wxPanel {
public:
    CustomGradient(Function<Rgb(float)> colorFunction, wxWindow* parent, const wxSize& size);
    ~CustomGradient() override;

private:
    void onPaint(wxPaintEvent& event);

    Function<Rgb(float)> colorFunction;
};

} // namespace Ostrel::Wx

namespace Ostrel::Wx::Detail {

// The gradient control's geometry in client pixels for a control of the given client size, with
// markers of the given diameter.
struct GradientGeometry {
    int diameter;
    int clientWidth;
    int clientHeight;
    float minimum;
    float maximum;

    int bandLeft() const { return diameter / 2 + 1; }
    int bandWidth() const { return clientWidth - 2 * (diameter / 2) - 2; }
    int bandHeight() const { return clientHeight - (diameter / 2 + 1); }
    // The position a pixel column stands for, clamped to 0..1; 0 when the control is too narrow
    // to map (13 pixels wide or less at diameter 10).
    OSTRELLIBWX_API float columnPosition(int x) const;
    // The centre of a stop's marker: the position's fraction of minimum..maximum (clamped to 0..1,
    // 0 when the two are equal or either is not a number) across the band, on its bottom edge.
    OSTRELLIBWX_API int markerX(float position) const;
    int markerY() const { return clientHeight - (diameter / 2 + 1); }
    // The first stop whose marker holds the point.
    OSTRELLIBWX_API Optional<int32_t> hitTest(ArrayView<const ColorGradient::Stop> stops, int x, int y) const;
};

// Ascending position, a position that is not a number first; equal positions keep their order.
OSTRELLIBWX_API void sortStops(ColorGradient& gradient);
// The first stop of that colour (hue, saturation, value) and position.
OSTRELLIBWX_API Optional<int32_t> findStop(const ColorGradient& gradient, const ColorGradient::Stop& stop);
// The band of a CustomGradient: column i of width shows the function at i / (width - 1) (0 for a
// band of one column), clamped to 0..1. Sides below 1 give an image of 1 x 1.
OSTRELLIBWX_API wxImage customGradientImage(const Function<Rgb(float)>& colorFunction, int width, int height);

} // namespace Ostrel::Wx::Detail
