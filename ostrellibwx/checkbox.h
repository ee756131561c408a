#pragma once

// Ostrel::Wx::CheckBox: the library's check box, painted as a 15-DIP framed box with a white check
// mark, the label beside it and a dotted rectangle round the label while it has the focus. It
// behaves as the native check box (a click on box or label, or Space, toggles it and sends
// wxEVT_CHECKBOX, which also reaches the parent) and reports changes through onChange first.
// Tab and Shift+Tab move the focus, on release, to the next or previous Focusable sibling.
//
//     auto* box = new Wx::CheckBox(panel, wxID_ANY, u"Desktop shortcut", wxDefaultPosition, wxDefaultSize, true);
//     box->onChange = [this](bool on) { shortcut = on; };
//
// It is drawn by the library itself (a native one is painted by GTK alone), on wxWidgets' check
// box base, so GetValue, SetValue and Get3StateValue work as on any wxCheckBox.

#include "ostrellibwx/api.h"
#include "ostrellibwx/skin.h"

#include "ostrellib/common/function.h"
#include "ostrellib/containers/string.h"

#include <wx/checkbox.h>

namespace Ostrel::Wx {

class OSTRELLIBWX_API CheckBox : public wxCheckBoxBase, public Focusable {
public:
    // Without a label and at the default size it is 15 x 15 DIP; with a label and the default
    // height it is 15 DIP high.
    CheckBox(wxWindow* parent, wxWindowID id, const String& label, const wxPoint& position, const wxSize& size,
             bool enabled);
    ~CheckBox() override;

    void SetValue(bool value) override;
    bool GetValue() const override;
    bool SetFont(const wxFont& font) override;
    void SetLabel(const wxString& text) override;

    // Sets the value; with notify, the change handler runs and the event goes out as after a click.
    void setValue(bool value, bool notify);

    Function<void(bool)> onChange;
    bool tabPressed = false;

protected:
    wxSize DoGetBestClientSize() const override;
    void DoSet3StateValue(wxCheckBoxState state) override;
    wxCheckBoxState DoGet3StateValue() const override;

private:
    // The user's toggle: the new value, then the event.
    void toggle();
    void paint(wxPaintEvent& event);

    bool m_value = false;
    bool m_pressedInside = false;
};

} // namespace Ostrel::Wx
