#pragma once

// Ostrel::Wx::CurvePanel: shows and edits the four curves of a ColorCurve over a histogram of the
// image being graded. A press near a point of the selected curve drags it, a press near the curve
// inserts a point there and drags it, a right click removes an inner point, and the wheel zooms.
// Every edited channel is told to the owner's callbacks, at once or after the delay they ask for.
//
//     auto* panel = new Wx::CurvePanel(frame, skin, wxSize(256, 256), curves, makeShared<MyCallbacks>());
//     panel->setSelectedCurve(CurveChannel::Red);
//     AutoPtr<Wx::ICurvePanelController> picker(panel->getController());
//     picker->pickPress(colourUnderMouse);
//
// Points stay in strictly increasing x, at least one plot pixel apart, so a curve never has a
// segment of zero width. A controller only holds the panel weakly: once the panel is gone its
// calls do nothing.

#include "ostrellib/common/sharedptr.h"
#include "ostrellib/containers/array.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/image/color.h"
#include "ostrellib/utility/curves.h"
#include "ostrellib/utility/geometry.h"
#include "ostrellib/utility/histogram.h"
#include "ostrellibwx/api.h"
#include "ostrellibwx/skin.h"

#include <cstdint>

#include <wx/panel.h>
#include <wx/timer.h>

namespace Ostrel::Wx {

enum class HistogramType : int32_t {
    LINEAR = 0,
    LOGARITHMIC = 1,
    CUMULATIVE = 2,
};

// Supplied by the panel's owner.
class OSTRELLIBWX_API CurvePanelCallbacks : public Polymorphic {
public:
    ~CurvePanelCallbacks() override;
    // The histogram of the channel's values over the range in that many bins; an empty one draws none.
    virtual Histogram getHistogram(const Range<float, 1>& range, CurveChannel channel, int32_t binCount) = 0;
    // An input value to mark with a vertical line (the image value under the pointer, say).
    virtual Optional<float> getMarkedInput() = 0;
    // The bin count the panel asks for; without one, one bin per plot column.
    virtual Optional<int32_t> getHistogramBinCount() = 0;
    // An edited curve.
    virtual void curveChanged(CurveChannel channel, Curve curve) = 0;
    // Milliseconds between an edit and its report; 0 or less reports at once.
    virtual int32_t getReportDelay() = 0;
};

// An image view's hold on a panel's pick mode; values are colours picked from the image.
class OSTRELLIBWX_API ICurvePanelController : public Polymorphic {
public:
    ~ICurvePanelController() override;
    virtual void pickPress(const Rgb& color) = 0;
    virtual void pickRelease() = 0;
    virtual void pickMove(const Rgb& color) = 0;
};

class OSTRELLIBWX_API CurvePanel : public wxPanel {
public:
    // Plot margin on every side, in pixels.
    static constexpr int MARGIN = 5;
    static constexpr float MIN_ZOOM = 0.13168724f;
    static constexpr float MAX_ZOOM = 7.59375f;

    // The panel is the plot plus the margins.
    CurvePanel(wxWindow* parent, const GuiSkin& skin, const wxSize& plotSize, const ColorCurve& curves,
               const SharedPtr<CurvePanelCallbacks>& callbacks);
    ~CurvePanel() override;

    void setCurve(const Curve& curve, CurveChannel channel, bool report);
    void setCurves(const ColorCurve& curves);
    ColorCurve getCurrentCurves() const;
    CurveChannel getSelectedCurveChannel() const { return selected; }
    void setSelectedCurve(CurveChannel channel);
    void setHistogramType(HistogramType type);
    HistogramType getHistogramType() const { return histogramType; }
    void resize(const wxSize& plotSize);
    void updateHistogram();
    // Owned by the caller.
    ICurvePanelController* getController();

    // Delivers the queued reports now (a closing owner does, so no edit is lost or arrives late).
    void flushReports();

    float getZoom() const { return zoom; }
    wxSize getPlotSize() const { return plotSize; }
    const SharedPtr<CurvePanelCallbacks>& getCallbacks() const { return callbacks; }
    bool isDragging() const { return dragging; }

    // The pixel of a curve point, and the curve point of a pixel.
    wxPoint toPixel(const Vector2& point) const;
    Vector2 toCurve(const wxPoint& pixel) const;

private:
    class Controller;

    void onPaint(wxPaintEvent& event);
    void onLeftDown(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onRightUp(wxMouseEvent& event);
    void onMotion(wxMouseEvent& event);
    void onWheel(wxMouseEvent& event);
    void onTimer(wxTimerEvent& event);
    void onCaptureLost(wxMouseCaptureLostEvent& event);

    wxPoint clampToPlot(const wxPoint& pixel) const;
    int hitPoint(const wxPoint& pixel) const;
    // A press at the pixel; an inserted point takes the input x.
    void press(const wxPoint& pixel, float x);
    void dragTo(const Vector2& point);
    void release();
    void queueReport(CurveChannel channel);
    void report();
    // The least x distance between two points: one plot pixel.
    float minimumGap() const;

    Curve curves[4];
    Stack<int32_t> pending;
    CurveChannel selected = CurveChannel::Master;
    HistogramType histogramType = HistogramType::LINEAR;
    GuiSkin skin;
    SharedPtr<CurvePanelCallbacks> callbacks;
    wxTimer reportTimer;
    wxTimer histogramTimer;
    float zoom = 1.0f;
    wxSize plotSize;
    bool dragging = false;
    int draggedIndex = -1;
    bool hovering = false;
    Vector2 hoverPosition;
    float hoverValue = 0.0f;

    Array<uint64_t> histogramBins;
    uint64_t histogramLargest = 0;
    Range<float, 1> histogramRange;
};

} // namespace Ostrel::Wx
