#include "ostrellibwx/button.h"

#include "ostrellibwx/guiutils.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

namespace Ostrel::Wx {

namespace {

wxColour colourOf(const RgbBytes& colour) { return wxColour(colour.r, colour.g, colour.b); }

} // namespace

Button::Button(wxWindow* parent, const GuiSkin& buttonSkin, wxWindowID id, const wxString& text, const wxBitmap& bitmap,
               const wxBitmap& disabledBitmap, Function<void()> click, Behavior behavior, bool enabled,
               Flags<SkorvaBorderState> flags)
    : SkorvaBorder(parent, id, wxTAB_TRAVERSAL | wxNO_BORDER, flags),
      TooltipWindow(this),
      onClick(std::move(click)),
      label(text),
      toggleBehavior(behavior == TOGGLE),
      skin(buttonSkin) {
    SetName(text);
    bitmaps[1] = bitmap;
    bitmaps[0] = disabledBitmap.IsOk() ? disabledBitmap : bitmap;
    SetForegroundColour(colourOf(skin.text));
    SetBackgroundColour(colourOf(skin.background));
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) { onMouseUp(event); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) { onMouseDown(event); });
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) { onMouseDown(event); });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent& event) { onCaptureLost(event); });
    // wxWidgets tells a window nothing when another of the program's windows takes its capture
    // (it only stacks it, and hands it back later): while pressed, a press whose capture went
    // elsewhere ends as a capture loss does, and a capture handed back after that is let go.
    m_captureWatch.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (pressed && GetCapture() != this) {
            wxMouseCaptureLostEvent lost(GetId());
            onCaptureLost(lost);
        } else if (!pressed) {
            if (HasCapture())
                ReleaseMouse();
            m_captureWatch.Stop();
        }
    });
    SetMinSize(wxSize(-1, scaleByDpi(24)));
    state = enabled ? state | SkorvaBorderState::ENABLED : state & ~Flags(SkorvaBorderState::ENABLED);
    wxWindowBase::Enable(enabled);
    Refresh(false);
}

bool Button::TryBefore(wxEvent& event) {
    if (event.GetEventType() == wxEVT_PAINT && event.GetEventObject() == this) {
        onButtonPaint(static_cast<wxPaintEvent&>(event));
        return true;
    }
    return SkorvaBorder::TryBefore(event);
}

Button::~Button() {
    m_captureWatch.Stop();
    if (HasCapture())
        ReleaseMouse();
}

void Button::SetLabel(const wxString& text) {
    label = text;
    Refresh(true);
}

wxString Button::GetLabel() const { return label; }

bool Button::Enable(bool enable) {
    state = enable ? state | SkorvaBorderState::ENABLED : state & ~Flags(SkorvaBorderState::ENABLED);
    const bool changed = wxWindowBase::Enable(enable);
    Refresh(false);
    return changed;
}

void Button::doClick(wxPoint point) {
    if (toggleBehavior)
        setToggled(!toggled);
    // A command event, as handlers bound to wxEVT_BUTTON expect, so that it also reaches the
    // parent's handlers.
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    if (toggleBehavior)
        event.SetInt(toggled ? 1 : 0);
    (void)point;
    GetEventHandler()->ProcessEvent(event);
    if (onClick)
        onClick();
}

void Button::setToggled(bool on) {
    toggled = on;
    SetBackgroundColour(colourOf(on ? skin.toggledBackground : skin.background));
    SetForegroundColour(colourOf(on ? skin.toggledText : skin.text));
    Refresh(true);
}

bool Button::beginPress() {
    if (!state.has(SkorvaBorderState::ENABLED))
        return false;
    SetBackgroundColour(colourOf(skin.pressedBackground));
    pressed = true;
    if (!HasCapture())
        CaptureMouse();
    return true;
}

void Button::onMouseDown(wxMouseEvent&) {
    if (!beginPress())
        return;
    if (!m_captureWatch.IsRunning())
        m_captureWatch.Start(50);
    Refresh(true);
}

void Button::onMouseUp(wxMouseEvent& event) {
    if (!pressed)
        return;
    if (HasCapture())
        ReleaseMouse();
    SetBackgroundColour(colourOf(skin.background));
    Refresh(true);
    const wxSize size = GetClientSize();
    const wxPoint at = event.GetPosition();
    if (at.x >= 0 && at.x < size.x && at.y >= 0 && at.y < size.y)
        doClick(at);
    pressed = false;
}

void Button::onCaptureLost(wxMouseCaptureLostEvent&) { endPress(); }

void Button::endPress() {
    if (HasCapture())
        ReleaseMouse();
    pressed = false;
    SetBackgroundColour(colourOf(skin.background));
    Refresh(true);
}

void Button::onButtonPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetFont(setDefaultFontSize(dc.GetFont(), 1.0f));
    const wxSize size = GetClientSize();
    // The face in the current background colour (pressed, toggled or not).
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    dc.DrawRectangle(0, 0, size.x, size.y);
    Ostrel::Detail::paintSkorvaFrame(dc, size.x, size.y, state);
    const bool enabled = state.has(SkorvaBorderState::ENABLED);
    const wxBitmap& bitmap = bitmaps[enabled ? 1 : 0];
    int bw = 0;
    if (bitmap.IsOk()) {
        const int at = state.has(SkorvaBorderState::FLAT) ? 1 : 2;
        dc.DrawBitmap(bitmap, at, at, false);
        bw = bitmap.GetWidth();
    }
    if (label.empty())
        return;
    const wxSize extent = dc.GetTextExtent(label);
    const int lift = scaleByDpi(1) >= 2 ? 2 : 0;
    dc.SetTextForeground(enabled ? GetForegroundColour() : wxColour(110, 110, 110));
    dc.DrawText(label, bw + (size.x - extent.x - bw) / 2, (size.y - extent.y) / 2 - lift);
}

AutoSizedButton::AutoSizedButton(wxWindow* parent, const wxString& text, int32_t minimumWidth, int32_t minimumHeight)
    : Button(parent, GuiSkin(), wxID_ANY, text, wxNullBitmap, wxNullBitmap, {}, PUSH, true,
             SkorvaBorderState::ENABLED),
      minWidth(minimumWidth), minHeight(minimumHeight) {
    updateMinimumSize();
    onClick = [this] {
        if (clickAction)
            clickAction();
        Refresh(true);
        Update();
    };
}

AutoSizedButton::~AutoSizedButton() = default;

void AutoSizedButton::SetLabel(const wxString& text) {
    Button::SetLabel(text);
    updateMinimumSize();
}

bool AutoSizedButton::Enable(bool enable) {
    const bool changed = Button::Enable(enable);
    Refresh(true);
    Update();
    return changed;
}

void AutoSizedButton::updateMinimumSize() {
    wxBitmap scratch(1, 1);
    wxMemoryDC dc(scratch);
    dc.SetFont(setDefaultFontSize(GetFont(), 1.0f));
    wxSize extent = dc.GetTextExtent(label);
    if (extent.x >= 1)
        extent += wxSize(scaleByDpi(10), scaleByDpi(10));
    const int pad = state.has(SkorvaBorderState::FLAT) ? 2 : 4;
    int bw = 0;
    int bh = 0;
    for (const wxBitmap& bitmap : bitmaps) {
        if (bitmap.IsOk()) {
            bw = std::max(bw, bitmap.GetWidth());
            bh = std::max(bh, bitmap.GetHeight());
        }
    }
    const int width = std::max({extent.x + bw + pad, scaleByDpi(minWidth), 0});
    const int height = std::max({bh + pad, extent.y + pad, scaleByDpi(std::max(minHeight, 0))});
    SetMinSize(wxSize(width, height));
}

} // namespace Ostrel::Wx
