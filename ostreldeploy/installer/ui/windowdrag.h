#pragma once

// Moving a window without a title bar by a left-button drag on its free area: the press captures
// the mouse, each motion moves the window by the pointer's travel since the last motion seen
// before the press, the release or a lost capture ends it. Each window kind keeps its own last
// position, once per process.

#include <wx/gdicmn.h>

class wxMouseCaptureLostEvent;
class wxMouseEvent;
class wxWindow;

namespace Ostrel {

class WindowDrag {
public:
    // Binds the handlers on the window, which must outlive nothing of this object.
    WindowDrag(wxWindow& window, wxPoint& lastPosition);

    bool isDragging() const { return m_dragging; }

private:
    void onDown(wxMouseEvent& event);
    void onUp(wxMouseEvent& event);
    void onMotion(wxMouseEvent& event);
    void onCaptureLost(wxMouseCaptureLostEvent& event);

    wxWindow* m_window;
    wxPoint* m_lastPosition;
    bool m_dragging = false;
};

} // namespace Ostrel
