/*
 * Keeps and draws the frame of the skinned controls and passes a skin's colours down a window
 * tree. Mouse events, or the poll timer while the panel is disabled, end in setHovered, which
 * updates the shared state flags and asks for a repaint; onPaint then hands those flags to
 * paintSkorvaFrame, which chooses the frame's colours from them. Enable updates the same flags and
 * starts or stops the timer.
 */
#include "ostrellibwx/skin.h"

#include "ostrellibwx/statictext.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/pen.h>

namespace Ostrel {

namespace {

wxColour colourOf(const RgbBytes& colour) { return wxColour(colour.r, colour.g, colour.b); }

} // namespace

// ENABLED is not set here: until Enable is called, the panel has it only if initialState does.
SkorvaBorder::SkorvaBorder(wxWindow* parent, wxWindowID id, long style, Flags<SkorvaBorderState> initialState)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, style), state(initialState), m_hoverPoll(this) {
    Bind(wxEVT_PAINT, &SkorvaBorder::onPaint, this);
    Bind(wxEVT_LEAVE_WINDOW, &SkorvaBorder::onLeave, this);
    Bind(wxEVT_ENTER_WINDOW, &SkorvaBorder::onEnter, this);
    // Bound to this timer's id, so that another timer owned by the panel does not trigger the
    // hover check.
    Bind(wxEVT_TIMER, &SkorvaBorder::onHoverPoll, this, m_hoverPoll.GetId());
}

SkorvaBorder::~SkorvaBorder() { m_hoverPoll.Stop(); }

// The flag follows the request even when the base call reports no change, so Enable(true) on a
// fresh panel still sets ENABLED.
bool SkorvaBorder::Enable(bool enable) {
    state = enable ? state | SkorvaBorderState::ENABLED : state & ~Flags(SkorvaBorderState::ENABLED);
    const bool changed = wxWindowBase::Enable(enable);
    if (enable)
        m_hoverPoll.Stop();
    else if (!m_hoverPoll.IsRunning())
        m_hoverPoll.Start(50);
    return changed;
}

void SkorvaBorder::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // The context's own size is that of the top-level window on GTK.
    const wxSize size = GetClientSize();
    Detail::paintSkorvaFrame(dc, size.x, size.y, state);
}

void SkorvaBorder::onEnter(wxMouseEvent&) { setHovered(true); }

void SkorvaBorder::onLeave(wxMouseEvent&) { setHovered(false); }

// Repaints only on a change, not at every tick. A hidden panel counts as left, wherever the
// pointer is.
void SkorvaBorder::onHoverPoll(wxTimerEvent&) {
    const bool inside = IsShownOnScreen() && GetScreenRect().Contains(wxGetMousePosition());
    if (inside != state.has(SkorvaBorderState::HOVERED))
        setHovered(inside);
}

void SkorvaBorder::setHovered(bool hovered) {
    state = hovered ? state | SkorvaBorderState::HOVERED : state & ~Flags(SkorvaBorderState::HOVERED);
    Refresh(true);
}

namespace Wx {

void applySkinRecursive(wxWindow* window, const GuiSkin& skin) {
    if (window == nullptr)
        return;
    window->SetBackgroundColour(colourOf(skin.background));
    window->SetForegroundColour(colourOf(skin.text));
    if (auto* link = dynamic_cast<TextButton*>(window)) {
        link->setNormalColour(colourOf(skin.link));
        link->setHoverColour(colourOf(skin.link));
    }
    for (wxWindow* child : window->GetChildren())
        applySkinRecursive(child, skin);
}

} // namespace Wx

namespace Detail {

void paintSkorvaFrame(wxDC& dc, int width, int height, Flags<SkorvaBorderState> state) {
    // GTK's device contexts draw through cairo, which would smooth the one-pixel lines into their
    // neighbours.
    if (wxGraphicsContext* context = dc.GetGraphicsContext())
        context->SetAntialiasMode(wxANTIALIAS_NONE);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    int x = 0;
    int y = 0;
    int w = width;
    int h = height;
    const bool flat = state.has(SkorvaBorderState::FLAT);
    if (!flat) {
        dc.SetPen(wxPen(wxColour(54, 54, 54), 1, wxPENSTYLE_SOLID));
        dc.DrawRectangle(0, 0, width, height);
        x = y = 1;
        w = width - 2;
        h = height - 2;
    }
    const bool blue = state.has(SkorvaBorderState::HOVERED) && state.has(SkorvaBorderState::ENABLED);
    dc.SetPen(wxPen(blue ? wxColour(0, 114, 188) : wxColour(37, 37, 37), 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(x, y, w, h);
    // Drawn last, over the outer frame's bottom line. For 100 x 20 the outer frame spans (0, 0) to
    // (99, 19) and the inner one (1, 1) to (98, 18); row 19 then gets 70 at x 0 and 99, and 85
    // from 1 to 98.
    if (!flat) {
        // The lines from (0, h-1) to (w, h-1) and from (1, h-1) to (w-1, h-1), end points left out
        // as the system draws lines; as filled rows, since cairo would draw the end points too.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(70, 70, 70)));
        dc.DrawRectangle(0, height - 1, width, 1);
        dc.SetBrush(wxBrush(wxColour(85, 85, 85)));
        dc.DrawRectangle(1, height - 1, width - 2, 1);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
    }
}

} // namespace Detail

} // namespace Ostrel
