/*
 * Turns a window's wheel and pinch events into calls of onScrollOrZoom, passing a wheel rotation
 * on unchanged and reducing a whole pinch to a single step.
 */
#include "ostrellibwx/zoomablescrollable.h"

#include <wx/event.h>
#include <wx/window.h>

namespace Ostrel {

ZoomableScrollable::~ZoomableScrollable() = default;

void ZoomableScrollable::bindScrollAndZoomEvents(wxWindow* window) {
    window->Bind(wxEVT_MOUSEWHEEL, &ZoomableScrollable::onWheel, this);
    window->Bind(wxEVT_MAGNIFY, &ZoomableScrollable::onMagnify, this);
}

void ZoomableScrollable::onWheel(wxMouseEvent& event) { onScrollOrZoom(event, event.GetWheelRotation()); }

void ZoomableScrollable::onMagnify(wxMouseEvent& event) {
    const float magnification = event.GetMagnification();
    zoomAccumulator += magnification;
    // A gesture ends with a magnification of exactly 0.
    if (magnification == 0.0f) {
        // The signed sum decides, not the last movement: 0.5 followed by -0.2 leaves 0.3 and gives
        // +1.
        const int step = zoomAccumulator > 0.0f ? 1 : -1;
        zoomAccumulator = 0.0f;
        onScrollOrZoom(event, step);
    }
}

} // namespace Ostrel
