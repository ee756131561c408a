#include "ostreldeploy/installer/ui/windowdrag.h"

#include <wx/event.h>
#include <wx/window.h>

namespace Ostrel {

WindowDrag::WindowDrag(wxWindow& window, wxPoint& lastPosition) : m_window(&window), m_lastPosition(&lastPosition) {
    window.Bind(wxEVT_LEFT_DOWN, &WindowDrag::onDown, this);
    window.Bind(wxEVT_LEFT_UP, &WindowDrag::onUp, this);
    window.Bind(wxEVT_MOTION, &WindowDrag::onMotion, this);
    window.Bind(wxEVT_MOUSE_CAPTURE_LOST, &WindowDrag::onCaptureLost, this);
}

void WindowDrag::onDown(wxMouseEvent& event) {
    m_dragging = true;
    *m_lastPosition = event.GetPosition();
    if (!m_window->HasCapture())
        m_window->CaptureMouse();
    event.Skip();
}

void WindowDrag::onUp(wxMouseEvent& event) {
    if (m_dragging) {
        m_dragging = false;
        if (m_window->HasCapture())
            m_window->ReleaseMouse();
    }
    event.Skip();
}

void WindowDrag::onMotion(wxMouseEvent& event) {
    if (!m_dragging) {
        *m_lastPosition = event.GetPosition();
    } else {
        // the window follows the pointer, so the point under it stays where it was pressed
        m_window->Move(m_window->GetPosition() + (event.GetPosition() - *m_lastPosition));
    }
    event.Skip();
}

void WindowDrag::onCaptureLost(wxMouseCaptureLostEvent&) {
    m_dragging = false;
}

} // namespace Ostrel
