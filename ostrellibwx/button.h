#pragma once

// Ostrel::Wx::Button: the library's owner-drawn push or toggle button, a framed panel that paints
// an optional bitmap and a centred label in the colours of a GuiSkin, darkens while pressed and
// reports a click as a wxEVT_BUTTON command event (which reaches the parent's handlers) followed
// by its onClick callback. AutoSizedButton takes its minimum size from its label.
//
//     auto* next = new Wx::Button(panel, skin, wxID_ANY, "Next", wxNullBitmap, wxNullBitmap, {},
//                                 Wx::Button::PUSH, true, SkorvaBorderState::ENABLED);
//     next->onClick = [this] { goForward(); };
//
// Tab never lands on a button. A press ends without a click when the release lies outside, or
// when the mouse capture goes to another window (of ours or not) before the release.

#include "ostrellibwx/api.h"
#include "ostrellibwx/skin.h"
#include "ostrellibwx/tooltip.h"

#include "ostrellib/common/function.h"

#include <cstdint>

#include <wx/bitmap.h>
#include <wx/timer.h>

namespace Ostrel::Wx {

class OSTRELLIBWX_API Button : public SkorvaBorder, public TooltipWindow {
public:
    enum Behavior : int32_t {
        PUSH = 0,
        TOGGLE = 1,
    };

    Button(wxWindow* parent, const GuiSkin& skin, wxWindowID id, const wxString& label, const wxBitmap& bitmap,
           const wxBitmap& disabledBitmap, Function<void()> onClick, Behavior behavior, bool enabled,
           Flags<SkorvaBorderState> flags);
    ~Button() override;

    void SetLabel(const wxString& text) override;
    wxString GetLabel() const override;
    bool Enable(bool enable = true) override;
    bool AcceptsFocusFromKeyboard() const override { return false; }

    virtual void onMouseDown(wxMouseEvent& event);
    virtual void onMouseUp(wxMouseEvent& event);
    virtual void onCaptureLost(wxMouseCaptureLostEvent& event);
    virtual void onButtonPaint(wxPaintEvent& event);

    // A click at the point: a toggle button flips first; then the event, then onClick.
    void doClick(wxPoint point);
    // The state and its colours (toggledBackground and toggledText when on).
    void setToggled(bool on);
    bool isToggled() const { return toggled; }
    bool isPressed() const { return pressed; }

    // Called on every click, after the click event.
    Function<void()> onClick;

protected:
    // Paint events reach onButtonPaint ahead of the framed panel's own painter, which was bound
    // first and would take them.
    bool TryBefore(wxEvent& event) override;
    // An enabled button turns pressed and takes the mouse; false while disabled.
    bool beginPress();
    void endPress();

    wxString label;
    // 0 while disabled, 1 while enabled.
    wxBitmap bitmaps[2];
    bool pressed = false;
    bool toggleBehavior = false;
    bool toggled = false;
    GuiSkin skin;

private:
    wxTimer m_captureWatch;
};

// A push button in the default skin whose minimum size follows its label: the label's extent plus
// 10 DIP each way, the bitmaps and the frame's padding, at least minWidth x minHeight DIP.
class OSTRELLIBWX_API AutoSizedButton : public Button {
public:
    AutoSizedButton(wxWindow* parent, const wxString& label, int32_t minWidth, int32_t minHeight);
    ~AutoSizedButton() override;

    void SetLabel(const wxString& text) override;
    bool Enable(bool enable = true) override;

    int32_t minWidth;
    int32_t minHeight;
    Function<void()> clickAction;

private:
    void updateMinimumSize();
};

} // namespace Ostrel::Wx
