#pragma once

// Ostrel::Wx::TextControl: the skinned text entry (the wizard's colour log derives from it); a
// read-only one is left out of keyboard navigation, and a disabled one shows its text in the
// skin's disabledText colour.
//
// Ostrel::Wx::TextCtrl: a text control with its own mouse selection (press and drag, a double
// click selects the line under the pointer, Ctrl+A selects all) and an append that keeps the
// reader's place: a reader at the end follows the new text, one with a selection keeps it and the
// scroll position.
//
//     auto* log = new Wx::TextCtrl(panel, wxID_ANY, {}, wxDefaultPosition, wxDefaultSize,
//                                  wxTE_MULTILINE | wxTE_READONLY);
//     log->AppendText("line\n");
//
// Positions are wxWidgets' full-width character positions. Every key but Ctrl+A reaches the
// native control (typing, the arrows, Ctrl+C).

#include "ostrellibwx/api.h"
#include "ostrellibwx/guiutils.h"
#include "ostrellibwx/skin.h"
#include "ostrellibwx/tooltip.h"

#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/string.h"

#include <wx/textctrl.h>

namespace Ostrel::Wx {

class OSTRELLIBWX_API TextControl : public SkinnableMixin<wxTextCtrl>, public TooltipWindow {
public:
    TextControl(wxWindow* parent, wxWindowID id, const String& text, unsigned style, Flags<TextFlag> flags,
                const wxSize& size);
    ~TextControl() override;

    bool AcceptsFocusFromKeyboard() const override;
    bool Enable(bool enable = true) override;
    void applySkin(const GuiSkin& skin) override;

private:
    void applyTextColour();
};

class OSTRELLIBWX_API TextCtrl : public wxTextCtrl, public Focusable {
public:
    // style loses wxTE_RICH and wxTE_RICH2.
    TextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& position, const wxSize& size,
             long style);
    ~TextCtrl() override;

    void AppendText(const wxString& text) override;

    bool dragging = false;
    // Where the mouse selection started.
    long anchor = 0;

private:
    // The character position at the point of the client area (0 when nothing is there).
    long characterAt(wxPoint point) const;

    void onEraseBackground(wxEraseEvent& event);
    void onLeftDown(wxMouseEvent& event);
    void onMotion(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onLeftDoubleClick(wxMouseEvent& event);
    void onEnter(wxMouseEvent& event);
    void onKeyDown(wxKeyEvent& event);

    wxDECLARE_EVENT_TABLE();
};

} // namespace Ostrel::Wx
