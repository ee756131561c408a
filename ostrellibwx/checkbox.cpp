/*
 * Turns raw mouse, key and paint events into a two-state control whose value lives in m_value. A
 * click or Space ends in toggle, which stores the new value and sends wxEVT_CHECKBOX; setValue
 * with notify sends the same event through Command. Both reach the handler bound in the
 * constructor, the one place that calls onChange, before the event travels on. Plain SetValue only
 * stores and repaints. The best size and paint use the same offsets, so they have to be changed
 * together.
 */
#include "ostrellibwx/checkbox.h"

#include "ostrellibwx/guiutils.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/pen.h>

namespace Ostrel::Wx {

namespace {

// With a label, an unset width is passed on: (-1, -1) gives (-1, 15). Without one, only a wholly
// unset size is replaced, so (40, -1) comes back unchanged.
wxSize checkBoxSize(bool hasLabel, wxSize size) {
    if (hasLabel)
        return wxSize(size.x, size.y == -1 ? 15 : size.y);
    if (size == wxDefaultSize)
        return wxSize(15, 15);
    return size;
}

} // namespace

CheckBox::CheckBox(wxWindow* parent, wxWindowID id, const String& text, const wxPoint& position, const wxSize& size,
                   bool enabled) {
    const wxString label = text.isEmpty() ? wxString() : wxString::FromUTF8(text.toUtf8().get());
    const wxSize scaled = scaleByDpi(checkBoxSize(!label.empty(), size));
    wxControl::Create(parent, id, position, scaled, 0, wxDefaultValidator, wxASCII_STR(wxCheckBoxNameStr));
    // The label has to be set before SetInitialSize, because the best size is measured from it.
    wxControl::SetLabel(label);
    SetInitialSize(scaled);

    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        if (onChange)
            onChange(GetValue());
        Refresh(true);
        event.Skip();
    });
    Bind(wxEVT_PAINT, &CheckBox::paint, this);
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        Refresh(true);
        event.Skip();
    });
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        // Only a Tab pressed here arms the release. The release of a Tab that brought the focus
        // from another control therefore does not move it on again.
        if (event.GetKeyCode() == WXK_TAB)
            tabPressed = true;
        event.Skip();
    });
    Bind(wxEVT_KEY_UP, [this](wxKeyEvent& event) {
        event.Skip();
        if (tabPressed) {
            tabPressed = false;
            moveFocus(this, event.ShiftDown() ? BACKWARD : FORWARD);
            Refresh(true);
        }
    });

    // What the native control does on its own: the mouse and Space toggle it, and Tab is left to
    // the release above instead of wxWidgets' navigation on the press.
    Bind(wxEVT_CHAR, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_SPACE)
            toggle();
        else if (event.GetKeyCode() != WXK_TAB)
            event.Skip();
    });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
        SetFocus();
        m_pressedInside = true;
        // The capture brings the release here even if the pointer has left the control, so a press
        // is not left pending.
        if (!HasCapture())
            CaptureMouse();
    });
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) {
        // wxWidgets reports the second press of a quick pair as a double click, not as a left
        // press. Without this handler its release would find no press, and two quick clicks would
        // toggle once.
        m_pressedInside = true;
        if (!HasCapture())
            CaptureMouse();
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        if (HasCapture())
            ReleaseMouse();
        const bool wasPressed = std::exchange(m_pressedInside, false);
        // Letting go outside the control cancels the click.
        if (wasPressed && GetClientRect().Contains(event.GetPosition()))
            toggle();
    });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_pressedInside = false; });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        Refresh(true);
        event.Skip();
    });

    wxWindowBase::Enable(enabled);
}

CheckBox::~CheckBox() {
    // wxWidgets does not allow a window to be destroyed while it holds the mouse capture.
    if (HasCapture())
        ReleaseMouse();
}

void CheckBox::SetValue(bool value) {
    m_value = value;
    Refresh(true);
}

bool CheckBox::GetValue() const { return m_value; }

void CheckBox::DoSet3StateValue(wxCheckBoxState state) { SetValue(state != wxCHK_UNCHECKED); }

wxCheckBoxState CheckBox::DoGet3StateValue() const { return m_value ? wxCHK_CHECKED : wxCHK_UNCHECKED; }

bool CheckBox::SetFont(const wxFont& font) {
    const bool changed = wxCheckBoxBase::SetFont(setDefaultFontSize(font, 1.0f));
    // The label's extent depends on the font, so the cached best size is stale now.
    InvalidateBestSize();
    return changed;
}

void CheckBox::SetLabel(const wxString& text) {
    wxCheckBoxBase::SetLabel(text);
    InvalidateBestSize();
    Refresh(true);
}

void CheckBox::setValue(bool value, bool notify) {
    SetValue(value);
    if (!notify)
        return;
    // The event goes out even if the value was already the same, so a handler that calls back with
    // notify set enters itself again.
    wxCommandEvent event(wxEVT_CHECKBOX, GetId());
    event.SetEventObject(this);
    event.SetInt(int(Get3StateValue()));
    Command(event);
}

void CheckBox::toggle() {
    // The value changes before the event, so handlers that call GetValue see the new state.
    SetValue(!m_value);
    wxCommandEvent event(wxEVT_CHECKBOX, GetId());
    event.SetEventObject(this);
    event.SetInt(m_value ? 1 : 0);
    HandleWindowEvent(event);
}

wxSize CheckBox::DoGetBestClientSize() const {
    const wxString label = GetLabelText();
    if (label.empty())
        return scaleByDpi(wxSize(15, 15));
    // At a scale of 1 a label 40 pixels wide gives 18 + 40 + 3 = 61 by 15.
    const wxSize extent = GetTextExtent(label);
    // The label at 18 DIP and the focus rectangle two more beyond it.
    return wxSize(scaleByDpi(18) + extent.x + scaleByDpi(3), scaleByDpi(15));
}

void CheckBox::paint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // The control's area in its background colour, under the box and the label.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    dc.DrawRectangle(GetClientRect());
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    const int s = scaleByDpi(15);
    const bool doubled = scaleByDpi(1) >= 2;
    Ostrel::Detail::paintSkorvaFrame(dc, s, s, SkorvaBorderState::ENABLED);
    dc.SetPen(*wxWHITE_PEN);
    const wxString label = GetLabelText();
    // Without a graphics context the mark and the label are left out, while the frame and the
    // focus rectangle are still drawn.
    if (wxGraphicsContext* context = wxGraphicsContext::Create(dc)) {
        if (m_value) {
            wxGraphicsPath path = context->CreatePath();
            path.MoveToPoint(scaleByDpi(3), scaleByDpi(7));
            path.AddLineToPoint(scaleByDpi(6), scaleByDpi(10));
            path.AddLineToPoint(scaleByDpi(11), scaleByDpi(3));
            path.AddLineToPoint(scaleByDpi(6), scaleByDpi(9));
            path.CloseSubpath();
            context->SetPen(dc.GetPen());
            context->DrawPath(path, wxODDEVEN_RULE);
        }
        if (!label.empty()) {
            context->SetFont(dc.GetFont(), dc.GetTextForeground());
            context->DrawText(label, scaleByDpi(18), doubled ? -3 : -1);
        }
        delete context;
    }
    if (HasFocus()) {
        const wxSize extent = dc.GetTextExtent(label);
        wxPen pen(dc.GetPen());
        pen.SetWidth(scaleByDpi(1));
        pen.SetColour(dc.GetTextForeground());
        // The pen keeps a pointer to the dash array instead of a copy, so the arrays are static to
        // outlive it.
        static wxDash dashes[2] = {1, 2};
        static wxDash doubledDashes[2] = {2, 1};
        pen.SetStyle(wxPENSTYLE_USER_DASH);
        pen.SetDashes(2, doubled ? doubledDashes : dashes);
        dc.SetPen(pen);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(scaleByDpi(17), 0, extent.x + scaleByDpi(2), extent.y - scaleByDpi(1));
    }
}

} // namespace Ostrel::Wx
