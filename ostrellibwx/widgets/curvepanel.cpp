/*
 * Draws four tone curves over a histogram and lets the user add, drag and remove points of the
 * selected one. Mouse events and the picking controller meet in press, dragTo and release, which
 * share the dragging flag and the dragged point's index; whatever renumbers the points or switches
 * the channel must reset both. Edits keep neighbouring points about a pixel apart in x. Changed
 * channels collect in a pending list and reach the callbacks at once or after a delay. The
 * histogram is fetched for the visible input range, so zooming and resizing ask for it again.
 */
#include "ostrellibwx/widgets/curvepanel.h"

#include "ostrellibwx/guiutils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <wx/dcbuffer.h>
#include <wx/weakref.h>

namespace Ostrel::Wx {

namespace {

// The ids given to the two timers; onTimer tells them apart by these.
enum TimerId : int {
    REPORT_TIMER = 0,
    HISTOGRAM_TIMER = 1,
};

// 12 pixels squared, so distances can be compared without a square root.
constexpr int HIT_RADIUS_SQUARED = 144;
constexpr int POINT_RADIUS = 3;

wxColour channelColour(CurveChannel channel) {
    switch (channel) {
    case CurveChannel::Red:
        return wxColour(220, 100, 100);
    case CurveChannel::Green:
        return wxColour(100, 220, 100);
    case CurveChannel::Blue:
        return wxColour(100, 100, 220);
    default:
        return wxColour(170, 170, 170);
    }
}

// An unknown channel falls back to 0, so the result can index the curves directly.
int channelIndex(CurveChannel channel) {
    const int i = int(channel);
    return i >= 0 && i < 4 ? i : 0;
}

// Coordinates can reach 1e8 in size, whose squares overflow 32 bits; the sum is taken in 64 bits
// and capped.
int squaredDistance(const wxPoint& a, const wxPoint& b) {
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return int(std::min<int64_t>(dx * dx + dy * dy, std::numeric_limits<int>::max()));
}

// A float to a pixel coordinate without overflow.
int toPixelCoordinate(double value) {
    // True just for not a number, which clamp would let through and whose conversion to int is
    // undefined.
    if (!(value == value))
        return 0;
    // The limits leave room for callers to add margins and subtract without overflowing.
    return int(std::clamp(std::floor(value), -1.0e8, 1.0e8));
}

} // namespace

CurvePanelCallbacks::~CurvePanelCallbacks() = default;
ICurvePanelController::~ICurvePanelController() = default;

// Turns colours picked in an image into presses and drags on the curve. It is owned by the caller
// and may outlive the panel; the weak reference then becomes null and each call does nothing.
class CurvePanel::Controller : public ICurvePanelController {
public:
    explicit Controller(CurvePanel* target) : panel(target) {}
    ~Controller() override = default;

    void pickPress(const Rgb& color) override {
        if (CurvePanel* p = panel.get()) {
            if (Optional<float> value = pickedValue(*p, color)) {
                // The press is placed on the curve at the picked input. The value is passed along
                // as well, because recovering it from the pixel would round it.
                const Curve& curve = p->curves[channelIndex(p->selected)];
                p->press(p->toPixel(Vector2(*value, curve(*value))), *value);
            }
        }
    }
    void pickRelease() override {
        if (CurvePanel* p = panel.get())
            p->release();
    }
    void pickMove(const Rgb& color) override {
        CurvePanel* p = panel.get();
        if (!p || !p->dragging)
            return;
        if (Optional<float> value = pickedValue(*p, color)) {
            // The point follows the curve's present value at the picked input. Here x does go
            // through the pixel, so it moves in whole-pixel steps.
            const Curve& curve = p->curves[channelIndex(p->selected)];
            p->dragTo(p->toCurve(p->clampToPlot(p->toPixel(Vector2(*value, curve(*value))))));
        }
    }

private:
    // The selected channel's component (the mean for the master curve), at least 0 and within
    // the plot's range; nothing for a value that is not finite.
    static Optional<float> pickedValue(const CurvePanel& p, const Rgb& color) {
        float value = 0.0f;
        switch (p.selected) {
        case CurveChannel::Red:
            value = color.r;
            break;
        case CurveChannel::Green:
            value = color.g;
            break;
        case CurveChannel::Blue:
            value = color.b;
            break;
        default:
            // (1, 0.5, 0) gives 0.5.
            value = (color.r + color.g + color.b) / 3.0f;
            break;
        }
        if (!std::isfinite(value))
            return {};
        // At zoom 2 the plot ends at input 0.5, so brighter picks land on its right edge.
        return std::clamp(value, 0.0f, 1.0f / p.zoom);
    }

    wxWeakRef<CurvePanel> panel;
};

CurvePanel::CurvePanel(wxWindow* parent, const GuiSkin& panelSkin, const wxSize& plot, const ColorCurve& initial,
                       const SharedPtr<CurvePanelCallbacks>& panelCallbacks)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, plot + wxSize(2 * MARGIN, 2 * MARGIN), wxBORDER_NONE),
      skin(panelSkin), callbacks(panelCallbacks), reportTimer(this, REPORT_TIMER),
      histogramTimer(this, HISTOGRAM_TIMER), plotSize(plot) {
    for (int i = 0; i < 4; ++i)
        curves[i] = initial.curves[i];
    // wxAutoBufferedPaintDC in onPaint requires this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(plot + wxSize(2 * MARGIN, 2 * MARGIN));
    Bind(wxEVT_PAINT, &CurvePanel::onPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CurvePanel::onLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CurvePanel::onLeftUp, this);
    Bind(wxEVT_RIGHT_UP, &CurvePanel::onRightUp, this);
    Bind(wxEVT_MOTION, &CurvePanel::onMotion, this);
    Bind(wxEVT_MOUSEWHEEL, &CurvePanel::onWheel, this);
    Bind(wxEVT_TIMER, &CurvePanel::onTimer, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CurvePanel::onCaptureLost, this);
}

// Reports still pending are dropped; call flushReports first if they matter. wxWidgets requires
// that a window gives up the mouse capture before it is destroyed.
CurvePanel::~CurvePanel() {
    reportTimer.Stop();
    histogramTimer.Stop();
    if (HasCapture())
        ReleaseMouse();
}

// The panel's height is the plot's and the margins', also when a sizer made the window larger:
// the plot is drawn from the top left.
wxPoint CurvePanel::toPixel(const Vector2& point) const {
    // Curve y grows upwards and pixel y downwards, so y is subtracted from the height. (0, 0)
    // lands at the plot's bottom left, and at zoom 2 (0.5, 0.5) lands at its top right.
    const int height = plotSize.y + 2 * MARGIN;
    return wxPoint(toPixelCoordinate(double(plotSize.x) * point.x * zoom) + MARGIN,
                   height - toPixelCoordinate(double(zoom) * plotSize.y * point.y) - MARGIN);
}

// The inverse of toPixel up to its rounding down. The floor of 1 avoids a division by zero for an
// empty plot.
Vector2 CurvePanel::toCurve(const wxPoint& pixel) const {
    const int height = plotSize.y + 2 * MARGIN;
    const float w = float(std::max(plotSize.x, 1));
    const float h = float(std::max(plotSize.y, 1));
    return Vector2(float(pixel.x - MARGIN) / zoom / w, float(height - pixel.y - MARGIN) / zoom / h);
}

// The input width of one pixel: a plot 256 wide at zoom 2 gives 1 / 512.
float CurvePanel::minimumGap() const { return 1.0f / (float(std::max(plotSize.x, 1)) * zoom); }

// Both edges are included, so the right edge maps to exactly the largest visible input. The inner
// max keeps the upper bound from falling below the lower one, which clamp does not allow.
wxPoint CurvePanel::clampToPlot(const wxPoint& pixel) const {
    const wxSize size = plotSize + wxSize(2 * MARGIN, 2 * MARGIN);
    return wxPoint(std::clamp(pixel.x, MARGIN, std::max(MARGIN, size.x - MARGIN)),
                   std::clamp(pixel.y, MARGIN, std::max(MARGIN, size.y - MARGIN)));
}

// The curve is stored before it is queued, since without a delay the report is sent from inside
// queueReport and reads it. A drag in progress goes on; dragTo checks its index against the new
// points.
void CurvePanel::setCurve(const Curve& curve, CurveChannel channel, bool reportIt) {
    curves[channelIndex(channel)] = curve;
    if (reportIt)
        queueReport(channel);
    Refresh();
}

void CurvePanel::setCurves(const ColorCurve& all) {
    for (int i = 0; i < 4; ++i)
        curves[i] = all.curves[i];
    // The index refers to the old points, so the drag ends. Nothing is reported to the callbacks.
    dragging = false;
    draggedIndex = -1;
    Refresh();
}

ColorCurve CurvePanel::getCurrentCurves() const {
    ColorCurve all;
    for (int i = 0; i < 4; ++i)
        all.curves[i] = curves[i];
    return all;
}

// Does not fetch a histogram for the new channel; the caller follows up with updateHistogram, as
// CurveDialog::onChannel does.
void CurvePanel::setSelectedCurve(CurveChannel channel) {
    selected = CurveChannel(channelIndex(channel));
    dragging = false;
    draggedIndex = -1;
    Refresh();
}

void CurvePanel::setHistogramType(HistogramType type) {
    histogramType = type;
    Refresh();
}

void CurvePanel::resize(const wxSize& plot) {
    plotSize = wxSize(std::max(plot.x, 1), std::max(plot.y, 1));
    const wxSize size = plotSize + wxSize(2 * MARGIN, 2 * MARGIN);
    SetMinSize(size);
    SetSize(size);
    // Each further resize restarts the 50 ms, so the counts are requested once the size has
    // settled. Until then the old bins are drawn, stretched to the new plot.
    histogramTimer.StartOnce(50);
    Refresh();
}

void CurvePanel::updateHistogram() {
    if (!callbacks)
        return;
    // One bin per pixel column unless the callbacks ask for another number.
    int32_t bins = plotSize.x;
    if (Optional<int32_t> asked = callbacks->getHistogramBinCount())
        bins = *asked;
    // Covers just the visible inputs: at zoom 2 that is 0 to 0.5.
    Histogram histogram = callbacks->getHistogram(Range<float, 1>(0.0f, 1.0f / zoom), selected, std::max(bins, 0));
    histogramBins = std::move(histogram.bins);
    histogramLargest = histogram.largestCount;
    histogramRange = histogram.range;
    Refresh();
}

ICurvePanelController* CurvePanel::getController() { return new Controller(this); }

// Index of the selected curve's point nearest to the pixel, or -1 if none is closer than 12
// pixels; at equal distance the lower index wins.
int CurvePanel::hitPoint(const wxPoint& pixel) const {
    const Curve& curve = curves[channelIndex(selected)];
    int best = -1;
    int bestDistance = HIT_RADIUS_SQUARED;
    for (int64_t i = 0; i < curve.points.size; ++i) {
        const int d = squaredDistance(toPixel(curve.points[i]), pixel);
        if (d < bestDistance) {
            best = int(i);
            bestDistance = d;
        }
    }
    return best;
}

// Starts a drag in one of three ways: it grabs the point under the pixel, grabs one at nearly the
// same x, or inserts a new point on the curve. Too far from the curve it starts none. The mouse is
// captured in each case, so release must follow.
void CurvePanel::press(const wxPoint& rawPixel, float x) {
    const wxPoint pixel = clampToPlot(rawPixel);
    // Capturing twice is an error in wxWidgets.
    if (!HasCapture())
        CaptureMouse();
    const int hit = hitPoint(pixel);
    if (hit >= 0) {
        dragging = true;
        draggedIndex = hit;
        return;
    }
    Curve& curve = curves[channelIndex(selected)];
    const float y = curve(x);
    // For a mouse press x comes from the pixel itself, so this is in effect the vertical distance:
    // a press 20 pixels above the curve adds nothing.
    if (squaredDistance(toPixel(Vector2(x, y)), pixel) > HIT_RADIUS_SQUARED)
        return;
    // Within a pixel of a point's x the press takes that point: two points at one x would make a
    // segment of zero width.
    const float gap = minimumGap();
    // The first point not left of x; inserting there keeps the points sorted, and just this one
    // and the one before can be within the gap.
    int64_t at = 0;
    while (at < curve.points.size && curve.points[at].x < x)
        ++at;
    for (int64_t near : {at - 1, at}) {
        if (near >= 0 && near < curve.points.size && std::fabs(curve.points[near].x - x) < gap) {
            dragging = true;
            draggedIndex = int(near);
            return;
        }
    }
    Stack<Vector2> points;
    points.reserve(curve.points.size + 1);
    // With points at 0, 0.5 and 1, a press at 0.25 has at = 1 and gives 0, 0.25, 0.5, 1.
    for (int64_t i = 0; i < curve.points.size; ++i) {
        if (i == at)
            points.push(Vector2(x, y));
        points.push(curve.points[i]);
    }
    if (at == curve.points.size)
        points.push(Vector2(x, y));
    curve.points = std::move(points);
    // The new point is grabbed at once, so the same press can go on to move it.
    dragging = true;
    draggedIndex = int(at);
    queueReport(selected);
    Refresh();
}

// Keeps the dragged point between its neighbours, so the order and hence draggedIndex stay valid.
// With neighbours at 0.2 and 0.6 and a gap of 0.004, x is held to 0.204 to 0.596. The first and
// last points are free on their outer side.
void CurvePanel::dragTo(const Vector2& point) {
    Curve& curve = curves[channelIndex(selected)];
    if (draggedIndex < 0 || draggedIndex >= curve.points.size)
        return;
    const float gap = minimumGap();
    const float low = draggedIndex > 0 ? curve.points[draggedIndex - 1].x + gap : -std::numeric_limits<float>::infinity();
    const float high = draggedIndex + 1 < curve.points.size ? curve.points[draggedIndex + 1].x - gap
                                                            : std::numeric_limits<float>::infinity();
    Vector2& dragged = curve.points[draggedIndex];
    // Neighbours less than two gaps apart leave no room: x then stays and only y moves. Clamping
    // with crossed bounds would be undefined.
    if (low <= high)
        dragged.x = std::clamp(point.x, low, high);
    dragged.y = point.y;
    queueReport(selected);
    Refresh();
}

void CurvePanel::release() {
    dragging = false;
    draggedIndex = -1;
    if (HasCapture())
        ReleaseMouse();
}

void CurvePanel::onLeftDown(wxMouseEvent& event) {
    // Clamped before x is computed, so a press in the margin acts on the nearest plot edge.
    const wxPoint pixel = clampToPlot(event.GetPosition());
    press(pixel, toCurve(pixel).x);
}

void CurvePanel::onLeftUp(wxMouseEvent&) { release(); }

// The capture is already gone, so it must not be released again as release would do. wxWidgets
// expects a window that captures the mouse to handle this event.
void CurvePanel::onCaptureLost(wxMouseCaptureLostEvent&) {
    dragging = false;
    draggedIndex = -1;
}

void CurvePanel::onRightUp(wxMouseEvent& event) {
    Curve& curve = curves[channelIndex(selected)];
    const int hit = hitPoint(event.GetPosition());
    // Rejects a miss (-1) as well as the first and last points, which cannot be removed.
    if (hit <= 0 || hit >= curve.points.size - 1)
        return;
    for (int64_t i = hit; i + 1 < curve.points.size; ++i)
        curve.points[i] = curve.points[i + 1];
    curve.points.pop();
    // Later points have moved down by one, so a stored index could now name another point.
    dragging = false;
    draggedIndex = -1;
    queueReport(selected);
    Refresh();
}

void CurvePanel::onMotion(wxMouseEvent& event) {
    if (dragging) {
        dragTo(toCurve(clampToPlot(event.GetPosition())));
        return;
    }
    hovering = true;
    // Not clamped: in the margins the position can lie outside the visible range.
    hoverPosition = toCurve(event.GetPosition());
    hoverValue = curves[channelIndex(selected)](hoverPosition.x);
    SetCursor(wxCursor(hitPoint(event.GetPosition()) >= 0 ? wxCURSOR_HAND : wxCURSOR_ARROW));
    Refresh();
}

void CurvePanel::onWheel(wxMouseEvent& event) {
    if (event.GetWheelRotation() == 0)
        return;
    // The factors are reciprocal, so one step in and one step out restore the zoom unless a limit
    // cut in.
    zoom = std::clamp(event.GetWheelRotation() > 0 ? zoom * 1.5f : zoom * (2.0f / 3.0f), MIN_ZOOM, MAX_ZOOM);
    updateHistogram();
    // Needed besides updateHistogram, which returns early when there are no callbacks.
    Refresh();
}

void CurvePanel::onTimer(wxTimerEvent& event) {
    if (event.GetId() == REPORT_TIMER)
        report();
    else if (event.GetId() == HISTOGRAM_TIMER)
        updateHistogram();
}

// Each channel is listed once, however often it is edited, and the list is sorted so reports go
// out in channel order.
void CurvePanel::queueReport(CurveChannel channel) {
    const int32_t c = channelIndex(channel);
    if (std::find(pending.begin(), pending.end(), c) == pending.end())
        pending.push(c);
    std::sort(pending.begin(), pending.end());
    const int32_t delay = callbacks ? callbacks->getReportDelay() : 0;
    if (delay <= 0)
        report();
    else if (!reportTimer.IsRunning())
        reportTimer.StartOnce(delay);
}

void CurvePanel::report() {
    // Also reached directly from queueReport and flushReports, when the timer may still be due.
    reportTimer.Stop();
    // Taken first: a callback may edit the panel and queue again.
    Stack<int32_t> channels = std::move(pending);
    pending = Stack<int32_t>();
    if (!callbacks)
        return;
    // Sends the curve as it is now, so several edits during the delay arrive as one.
    for (int32_t c : channels)
        callbacks->curveChanged(CurveChannel(c), curves[c]);
}

void CurvePanel::flushReports() {
    if (!pending.isEmpty())
        report();
}

// Paints from back to front: histogram, grid, diagonal, marked input, curves and hover text. All
// but the background is clipped to the plot, since zoomed curves run beyond it.
void CurvePanel::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    const wxColour background(skin.background.r, skin.background.g, skin.background.b);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(background));
    dc.DrawRectangle(wxPoint(0, 0), size);
    const wxRect plot(MARGIN, MARGIN, plotSize.x, plotSize.y);
    dc.SetBrush(wxBrush(wxColour(60, 60, 60)));
    dc.DrawRectangle(plot);
    ScopedClippingRegion clip(dc, plot);

    const int bottom = plotSize.y + MARGIN;
    // The histogram: one column per bin over the bins' range.
    const int64_t binCount = histogramBins.size;
    if (binCount > 0 && histogramLargest > 0) {
        dc.SetBrush(wxBrush(channelColour(selected)));
        Stack<float> cumulative;
        if (histogramType == HistogramType::CUMULATIVE) {
            Histogram copy(Array<uint64_t>(histogramBins), histogramRange);
            cumulative = copy.getCumulativeHistogram();
        }
        // Adding 1 makes an empty bin 0 and the fullest 1. With a largest count of 999, a bin of
        // 99 reaches 2/3 of the height, against about a tenth in the linear display. The check for
        // a largest count above 0 keeps the divisor from being 0.
        const double logLargest = std::log(double(histogramLargest) + 1.0);
        const float span = histogramRange.max - histogramRange.min;
        for (int64_t i = 0; i < binCount; ++i) {
            double share = 0.0;
            switch (histogramType) {
            case HistogramType::LOGARITHMIC:
                share = std::log(double(histogramBins[i]) + 1.0) / logLargest;
                break;
            case HistogramType::CUMULATIVE:
                share = i < cumulative.size ? cumulative[i] : 0.0;
                break;
            default:
                share = double(histogramBins[i]) / double(histogramLargest);
                break;
            }
            // A column ends where the next begins, both edges coming from the same formula, so
            // rounding leaves no gaps. Columns narrower than a pixel are widened to one.
            const int left = toPixel(Vector2(histogramRange.min + span * float(i) / float(binCount), 0)).x;
            const int right = toPixel(Vector2(histogramRange.min + span * float(i + 1) / float(binCount), 0)).x;
            const int height = toPixelCoordinate(share * plotSize.y);
            if (height > 0)
                dc.DrawRectangle(left, bottom - height, std::max(right - left, 1), height);
        }
    }

    // The grid, every quarter in curve units.
    dc.SetPen(wxPen(wxColour(120, 120, 120)));
    const float limit = 1.0f / zoom;
    // The small allowance keeps the line at the limit despite rounding; at zoom 2 the lines are at
    // 0, 0.25 and 0.5.
    for (float v = 0.0f; v <= limit + 0.0001f; v += 0.25f) {
        const wxPoint p = toPixel(Vector2(v, v));
        dc.DrawLine(p.x, MARGIN, p.x, bottom);
        dc.DrawLine(MARGIN, p.y, MARGIN + plotSize.x, p.y);
    }
    {
        wxPen dashed(wxColour(120, 120, 120), 1, wxPENSTYLE_SHORT_DASH);
        dc.SetPen(dashed);
        // The diagonal marks where output equals input.
        const wxPoint a = toPixel(Vector2(0, 0));
        const wxPoint b = toPixel(Vector2(limit, limit));
        dc.DrawLine(a, b);
    }
    if (callbacks) {
        if (Optional<float> marked = callbacks->getMarkedInput()) {
            dc.SetPen(wxPen(wxColour(skin.text.r, skin.text.g, skin.text.b)));
            const int x = toPixel(Vector2(*marked, 0)).x;
            dc.DrawLine(x, MARGIN, x, bottom);
        }
    }

    const auto drawCurve = [&](int c) {
        const Curve& curve = curves[c];
        const wxColour colour = channelColour(CurveChannel(c));
        dc.SetPen(wxPen(colour));
        std::vector<wxPoint> line;
        line.reserve(size_t(plotSize.x) + 1);
        // One sample per pixel column, both edges included, hence the 1 added to the reserved
        // size.
        for (int px = MARGIN; px <= MARGIN + plotSize.x; ++px) {
            const float x = toCurve(wxPoint(px, 0)).x;
            line.push_back(wxPoint(px, toPixel(Vector2(x, curve(x))).y));
        }
        if (line.size() > 1)
            dc.DrawLines(int(line.size()), line.data());
        dc.SetBrush(wxBrush(colour));
        for (const Vector2& point : curve.points)
            dc.DrawCircle(toPixel(point), POINT_RADIUS);
    };
    // The selected curve is drawn last so that the others do not cover it.
    const int top = channelIndex(selected);
    for (int c = 0; c < 4; ++c)
        if (c != top)
            drawCurve(c);
    drawCurve(top);

    // onMotion does not update the hover values during a drag, so they would be stale.
    if (hovering && !dragging) {
        dc.SetTextForeground(wxColour(skin.text.r, skin.text.g, skin.text.b));
        dc.SetFont(setupStaticTextFont(GetFont(), {}));
        dc.DrawText(wxString::Format("%.3f  %.3f", hoverPosition.x, hoverValue), MARGIN + 3, MARGIN + 2);
    }
}

} // namespace Ostrel::Wx
