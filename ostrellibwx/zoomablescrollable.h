#pragma once

// A base for views that scroll with the mouse wheel and zoom with the touch-pad's pinch: the
// derived view gets one onScrollOrZoom call per wheel event (with its rotation) and one per
// finished pinch (+1 when the magnifications added up to more than 0, else -1).
//
//     class CurveView : public wxPanel, public ZoomableScrollable {
//         CurveView(wxWindow* parent) : wxPanel(parent) { bindScrollAndZoomEvents(this); }
//         void onScrollOrZoom(wxMouseEvent& event, int amount) override;
//     };

#include "ostrellib/common/object.h"
#include "ostrellibwx/api.h"

class wxMouseEvent;
class wxWindow;

namespace Ostrel {

class OSTRELLIBWX_API ZoomableScrollable : public Polymorphic {
public:
    ~ZoomableScrollable() override;

    virtual void onScrollOrZoom(wxMouseEvent& event, int amount) = 0;

protected:
    void bindScrollAndZoomEvents(wxWindow* window);

private:
    void onWheel(wxMouseEvent& event);
    void onMagnify(wxMouseEvent& event);

    float zoomAccumulator = 0.0f;
};

} // namespace Ostrel
