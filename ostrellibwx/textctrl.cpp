#include "ostrellibwx/textctrl.h"

#include <algorithm>

namespace Ostrel::Wx {

wxBEGIN_EVENT_TABLE(TextCtrl, wxTextCtrl)
    EVT_ERASE_BACKGROUND(TextCtrl::onEraseBackground)
    EVT_LEFT_DOWN(TextCtrl::onLeftDown)
    EVT_MOTION(TextCtrl::onMotion)
    EVT_LEFT_UP(TextCtrl::onLeftUp)
    EVT_LEFT_DCLICK(TextCtrl::onLeftDoubleClick)
    EVT_ENTER_WINDOW(TextCtrl::onEnter)
    EVT_KEY_DOWN(TextCtrl::onKeyDown)
wxEND_EVENT_TABLE()

TextCtrl::TextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& position,
                   const wxSize& size, long style)
    : wxTextCtrl(parent, id, value, position, size, style & ~long(wxTE_RICH | wxTE_RICH2)) {
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        if (HasCapture())
            ReleaseMouse();
    });
}

TextCtrl::~TextCtrl() {
    if (HasCapture())
        ReleaseMouse();
}

long TextCtrl::characterAt(wxPoint point) const {
    long position = 0;
    if (HitTest(point, &position) == wxTE_HT_UNKNOWN)
        return 0;
    return std::clamp(position, 0L, GetLastPosition());
}

void TextCtrl::AppendText(const wxString& text) {
    Freeze();
    const long last = GetLastPosition();
    long from = 0;
    long to = 0;
    GetSelection(&from, &to);
    wxTextCtrl::AppendText(text);
    const bool atEnd = HasFocus() ? from == to && from == last : from == to;
    if (atEnd) {
        const long end = GetLastPosition();
        SetSelection(end, end);
        ShowPosition(end);
    } else {
        SetSelection(from, to);
    }
    Update();
    Thaw();
}

void TextCtrl::onEraseBackground(wxEraseEvent&) {}

void TextCtrl::onLeftDown(wxMouseEvent& event) {
    const long c = characterAt(event.GetPosition());
    anchor = c;
    SetSelection(c, c);
    SetFocus();
    dragging = true;
    if (!HasCapture())
        CaptureMouse();
}

void TextCtrl::onMotion(wxMouseEvent& event) {
    if (!dragging)
        return;
    const wxSize client = GetClientSize();
    const wxPoint point(std::clamp(event.GetX(), 0, std::max(client.x - 1, 0)),
                        std::clamp(event.GetY(), 0, std::max(client.y - 1, 0)));
    SetSelection(anchor, characterAt(point));
}

void TextCtrl::onLeftUp(wxMouseEvent&) {
    dragging = false;
    if (HasCapture())
        ReleaseMouse();
}

void TextCtrl::onLeftDoubleClick(wxMouseEvent& event) {
    long column = 0;
    long line = 0;
    if (!PositionToXY(characterAt(event.GetPosition()), &column, &line))
        return;
    const long start = XYToPosition(0, line);
    const long next = XYToPosition(0, line + 1);
    SetSelection(start, next < 0 ? GetLastPosition() : next - 1);
}

void TextCtrl::onEnter(wxMouseEvent&) {
    if (!wxGetMouseState().LeftIsDown())
        dragging = false;
}

void TextCtrl::onKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if ((key == 'A' || key == 'a') && event.ControlDown()) {
        SetSelection(-1, -1);
        return;
    }
    // Unskipped, the native control would never see the key.
    event.Skip();
}

} // namespace Ostrel::Wx
