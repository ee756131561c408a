#include "ostrellibwx/textctrl.h"

#include <algorithm>

namespace Ostrel::Wx {

TextControl::TextControl(wxWindow* parent, wxWindowID id, const String& text, unsigned style, Flags<TextFlag> flags,
                         const wxSize& size)
    : TooltipWindow(this) {
    Create(parent, id, text.isEmpty() ? wxString() : wxString::FromUTF8(text.toUtf8().get()), wxDefaultPosition,
           scaleByDpi(size), long(style));
    SetFont(setupStaticTextFont(GetFont(), flags));
}

TextControl::~TextControl() = default;

bool TextControl::AcceptsFocusFromKeyboard() const { return !HasFlag(wxTE_READONLY); }

// GTK paints its text controls itself (a wxWidgets paint handler never runs for them), so the
// disabled colour is the text colour while disabled.
bool TextControl::Enable(bool enable) {
    const bool changed = SkinnableMixin<wxTextCtrl>::Enable(enable);
    applyTextColour();
    return changed;
}

void TextControl::applySkin(const GuiSkin& newSkin) {
    SkinnableMixin<wxTextCtrl>::applySkin(newSkin);
    applyTextColour();
}

void TextControl::applyTextColour() {
    const RgbBytes& colour = IsThisEnabled() ? skin.text : skin.disabledText;
    SetForegroundColour(wxColour(colour.r, colour.g, colour.b));
}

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
    const long last = GetLastPosition();
    long from = 0;
    long to = 0;
    GetSelection(&from, &to);
    // Where the reader is: a character in full view and the scroll position.
    long seen = 0;
    HitTest(wxPoint(0, GetClientSize().y / 2), &seen);
    const int scrolled = GetScrollPos(wxVERTICAL);
    // Not frozen: freezing a multi-line control swaps its text buffer away, and thawing puts it
    // back with the view scrolled elsewhere and the selection read from the empty stand-in.
    wxTextCtrl::AppendText(text);
    const bool atEnd = HasFocus() ? from == to && from == last : from == to;
    if (atEnd) {
        const long end = GetLastPosition();
        SetSelection(end, end);
        ShowPosition(end);
    } else {
        // The append moved the caret to the end and set the view scrolling there (animated, or
        // queued until the new text is laid out): a scroll to a character in view replaces the
        // queued one, and setting the position (to another value first, as an equal one is not
        // set) stops the animation.
        SetSelection(from, to);
        ShowPosition(seen);
        SetScrollPos(wxVERTICAL, scrolled + 1);
        SetScrollPos(wxVERTICAL, scrolled);
    }
    Update();
}

void TextCtrl::onEraseBackground(wxEraseEvent&) {}

void TextCtrl::onLeftDown(wxMouseEvent& event) {
    const long c = characterAt(event.GetPosition());
    anchor = c;
    SetSelection(c, c);
    SetFocus();
    dragging = true;
    // No wx capture: the press's own pointer grab already sends the motion and the release here,
    // also outside the control, while wxWidgets drops the events of the grab it would take (on
    // the text view's outer window) for a text control.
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
