#pragma once

// Ostrel::Wx::Spinner: the library's numeric field, a skinned text field with an up and a down
// arrow. A click on an arrow steps, holding it repeats (after 200 ms, then every 50 ms), dragging it
// up or down changes the value by the pixels moved (the pointer wraps at the monitor's top and
// bottom rows), a right click resets, and a typed number counts on Return or when the field loses
// the focus.
//
//     auto* scale = new Wx::Spinner(panel, wxID_ANY, 50, 0.000001f, INFINITY, 1.0f, 3, 0.0f);
//     scale->callOnValueChange([](float v) { apply(v); });
//     scale->Bind(Wx::CUSTSPINNER_TEXT_FOCUS_LOST, &Host::onFieldLeft, host);
//
// The edit brackets (START/END_EDITING, wxActivateEvent) and the field's focus (TEXT_FOCUS_GET and
// _LOST, wxFocusEvent) are processed by the spinner alone, with its id and itself as the object, so
// a host binds them on the spinner. Changes go out as wxEVT_SPINCTRLDOUBLE, which propagates.
// Numbers are formatted and read in the classic locale; the text shown has the user's separator.

#include "ostrellib/common/function.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/string.h"
#include "ostrellibwx/api.h"
#include "ostrellibwx/skin.h"
#include "ostrellibwx/spinnervalue.h"

#include <cstdint>

#include <wx/event.h>
#include <wx/panel.h>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/timer.h>

class wxBoxSizer;
class wxGenericStaticBitmap;
class wxSpinDoubleEvent;

namespace Ostrel::Wx {

class TextControl;

wxDECLARE_EXPORTED_EVENT(OSTRELLIBWX_API, CUSTSPINNER_TEXT_FOCUS_GET, wxFocusEvent);
wxDECLARE_EXPORTED_EVENT(OSTRELLIBWX_API, CUSTSPINNER_TEXT_FOCUS_LOST, wxFocusEvent);
wxDECLARE_EXPORTED_EVENT(OSTRELLIBWX_API, CUSTSPINNER_START_EDITING, wxActivateEvent);
wxDECLARE_EXPORTED_EVENT(OSTRELLIBWX_API, CUSTSPINNER_END_EDITING, wxActivateEvent);

class OSTRELLIBWX_API Spinner : public wxPanel, public Focusable {
public:
    Spinner(wxWindow* parent, wxWindowID id, int textWidth, float minimum, float maximum, float defaultValue,
            int precision, float dragSpeed);
    ~Spinner() override;

    void configure(float minimum, float maximum, float defaultValue, int precision, float dragSpeed, bool notify);
    // x clamped and rounded to the shown decimals; a number that is not finite once clamped
    // changes nothing.
    void setValue(float x, bool notify);
    float getValue() const { return number.value; }
    void setPrecision(int precision, bool notify);
    void setPrecision(const Function<int()>& precision, bool notify);
    void setClickSpeedOverride(const Function<Optional<float>()>& speed) { clickSpeedOverride = speed; }
    void callOnValueChange(const Function<void(float)>& callback) { onValueChange = callback; }
    // The field's text without a text event (the value stays).
    void setText(const String& text);
    // The field takes the focus with all its text selected.
    void SetFocus() override;

    TextControl* getTextField() const { return textField; }

private:
    // setValue; false when the number was not taken.
    bool apply(float x, bool notify);
    void sendEditing(bool start);
    void sendFocus(bool gained);
    void step();
    void commit();
    void showArrows(int upForm, int downForm);
    wxGenericStaticBitmap* arrowOf(wxEvent& event) const;
    const wxBitmap& arrowBitmap(bool up, int form) const { return arrows[up ? 1 : 0][form]; }
    bool arrowHasCapture() const;
    void release();

    void onLeftDown(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onRightUp(wxMouseEvent& event);
    void onMotion(wxMouseEvent& event);
    void onEnter(wxMouseEvent& event);
    void onLeave(wxMouseEvent& event);
    void onCaptureLost(wxMouseCaptureLostEvent& event);
    void onTimer(wxTimerEvent& event);
    void onValueChanged(wxSpinDoubleEvent& event);
    void onTextEnter(wxCommandEvent& event);
    void onTextSetFocus(wxFocusEvent& event);
    void onTextKillFocus(wxFocusEvent& event);

    wxGenericStaticBitmap* upArrow = nullptr;
    wxGenericStaticBitmap* downArrow = nullptr;
    TextControl* textField = nullptr;
    SkorvaBorder* textFrame = nullptr;
    wxBoxSizer* mainSizer = nullptr;
    float pressValue = 0.0f;
    SpinnerValue number;
    Function<int()> precisionFunction;
    Function<Optional<float>()> clickSpeedOverride;
    Function<void(float)> onValueChange;
    int lastPointerY = 0;
    bool dragged = false;
    bool directionUp = false;
    wxTimer repeatTimer;
    // Down then up; each normal, hover and pressed.
    wxBitmap arrows[2][3];
};

} // namespace Ostrel::Wx

namespace Ostrel::Wx::Detail {
// The six arrow pictures, 11 x 9: up then down, each normal, hover and pressed.
OSTRELLIBWX_API wxImage spinnerArrowImage(bool up, int form);
} // namespace Ostrel::Wx::Detail
