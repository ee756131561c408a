/*
 * Turns mouse, timer and text input into changes of one SpinnerValue. Each change goes through
 * apply, which has the number rounded and formatted, writes the text and, if asked, sends
 * wxEVT_SPINCTRLDOUBLE; the spinner handles that event itself to run the host's callback. A press
 * on an arrow captures the mouse and opens an edit, timer ticks or motion change the value, and
 * release closes the edit; the capture is the mark that a press is in progress.
 */
#include "ostrellibwx/spinner.h"

#include "ostrellib/utility/utils.h"
#include "ostrellibwx/guiutils.h"
#include "ostrellibwx/textctrl.h"

#include <cmath>
#include <cstdlib>

#include <wx/bitmap.h>
#include <wx/generic/statbmpg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>

namespace Ostrel::Wx {

wxDEFINE_EVENT(CUSTSPINNER_TEXT_FOCUS_GET, wxFocusEvent);
wxDEFINE_EVENT(CUSTSPINNER_TEXT_FOCUS_LOST, wxFocusEvent);
wxDEFINE_EVENT(CUSTSPINNER_START_EDITING, wxActivateEvent);
wxDEFINE_EVENT(CUSTSPINNER_END_EDITING, wxActivateEvent);

namespace {

enum ArrowForm { NORMAL = 0, HOVER = 1, PRESSED = 2 };

constexpr int kFirstRepeat = 200;
constexpr int kRepeat = 50;

// The six arrow pictures, made once; each spinner keeps bitmaps of its own, so no wx object of
// the process outlives a stop of the GUI runtime.
const wxImage& arrowImage(bool up, int form) {
    // Row 0 is up here, whereas Spinner::arrows keeps up at index 1; arrowBitmap hides that
    // difference.
    static const wxImage images[2][3] = {
        {Detail::spinnerArrowImage(true, NORMAL), Detail::spinnerArrowImage(true, HOVER), Detail::spinnerArrowImage(true, PRESSED)},
        {Detail::spinnerArrowImage(false, NORMAL), Detail::spinnerArrowImage(false, HOVER),
         Detail::spinnerArrowImage(false, PRESSED)},
    };
    return images[up ? 0 : 1][form];
}

// Scaling 100 instead of 1 keeps two decimals of the factor: a result of 150 gives 1.5.
float dpiFactor() { return float(scaleByDpi(100)) / 100.0f; }

} // namespace

Spinner::Spinner(wxWindow* parent, wxWindowID id, int textWidth, float minimum, float maximum, float defaultValue,
                 int precision, float dragSpeed)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE),
      number(minimum, maximum, defaultValue, dragSpeed, Utils::decimalPointCharacter()), repeatTimer(this) {
    for (int up = 0; up < 2; ++up)
        for (int form = 0; form < 3; ++form)
            arrows[up][form] = scaleByDpi(wxBitmap(arrowImage(up == 1, form)));
    textFrame = new SkorvaBorder(this, wxID_ANY);
    const int fieldHeight = scaleByDpi(1) >= 2 ? 16 : 14;
    // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER, and Return would not
    // commit.
    textField = new TextControl(textFrame, wxID_ANY, String(), wxBORDER_NONE | wxTE_PROCESS_ENTER | wxTE_NO_VSCROLL, {},
                                wxSize(textWidth, fieldHeight));
    auto* frameSizer = new wxBoxSizer(wxHORIZONTAL);
    frameSizer->Add(textField, 1, wxALL | wxEXPAND, 2);
    textFrame->SetSizer(frameSizer);
    textField->applySkin(GuiSkin());

    upArrow = new wxGenericStaticBitmap(this, wxID_ANY, arrowBitmap(true, NORMAL));
    downArrow = new wxGenericStaticBitmap(this, wxID_ANY, arrowBitmap(false, NORMAL));
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(upArrow);
    column->Add(downArrow);
    mainSizer = new wxBoxSizer(wxHORIZONTAL);
    mainSizer->Add(textFrame, 0, wxALIGN_CENTER);
    mainSizer->Add(column);
    SetSizerAndFit(mainSizer);

    for (wxGenericStaticBitmap* arrow : {upArrow, downArrow}) {
        arrow->Bind(wxEVT_LEFT_DOWN, &Spinner::onLeftDown, this);
        // The second press of a quick pair arrives as a double click; unbound, every other fast
        // click would be lost.
        arrow->Bind(wxEVT_LEFT_DCLICK, &Spinner::onLeftDown, this);
        arrow->Bind(wxEVT_LEFT_UP, &Spinner::onLeftUp, this);
        arrow->Bind(wxEVT_RIGHT_UP, &Spinner::onRightUp, this);
        arrow->Bind(wxEVT_MOTION, &Spinner::onMotion, this);
        arrow->Bind(wxEVT_ENTER_WINDOW, &Spinner::onEnter, this);
        arrow->Bind(wxEVT_LEAVE_WINDOW, &Spinner::onLeave, this);
        arrow->Bind(wxEVT_MOUSE_CAPTURE_LOST, &Spinner::onCaptureLost, this);
    }
    textField->Bind(wxEVT_TEXT_ENTER, &Spinner::onTextEnter, this);
    textField->Bind(wxEVT_KILL_FOCUS, &Spinner::onTextKillFocus, this);
    textField->Bind(wxEVT_SET_FOCUS, &Spinner::onTextSetFocus, this);
    Bind(wxEVT_TIMER, &Spinner::onTimer, this);
    Bind(wxEVT_SPINCTRLDOUBLE, &Spinner::onValueChanged, this);

    // Has to come before setValue, because apply takes a missing precisionFunction as 0 decimals.
    // It may already send a change event, while onValueChange is still empty.
    setPrecision(precision, true);
    Refresh();
    setValue(defaultValue, false);
}

// wxWidgets does not allow a window to be destroyed while it holds the mouse capture, so a press
// still in progress is ended here, without an END_EDITING event.
Spinner::~Spinner() {
    for (wxGenericStaticBitmap* arrow : {upArrow, downArrow})
        if (arrow && arrow->HasCapture())
            arrow->ReleaseMouse();
    repeatTimer.Stop();
}

// The limits are stored before setPrecision, which clamps the current value into them and shows it
// again. The value is not reset to defaultValue, which serves the right click.
void Spinner::configure(float minimum, float maximum, float defaultValue, int precision, float dragSpeed, bool notify) {
    number.minimum = minimum;
    number.maximum = maximum;
    number.defaultValue = defaultValue;
    setPrecision(precision, notify);
    number.dragSpeed = dragSpeed;
    Refresh();
}

void Spinner::setValue(float x, bool notify) { (void)apply(x, notify); }

// The event carries the rounded value, not x, and its handlers run before this returns.
// number.setValue clears the offset, so a caller that wants to keep the rounding remainder writes
// it after a successful apply.
bool Spinner::apply(float x, bool notify) {
    const int precision = precisionFunction ? precisionFunction() : 0;
    const Optional<String> text = number.setValue(x, precision);
    if (!text)
        return false;
    textField->SetValue(text->toWide().get());
    Refresh();
    if (notify) {
        wxSpinDoubleEvent event(wxEVT_SPINCTRLDOUBLE, GetId(), double(number.value));
        event.SetEventObject(this);
        GetEventHandler()->ProcessEvent(event);
    }
    return true;
}

void Spinner::setPrecision(int precision, bool notify) {
    setPrecision(Function<int()>([precision] { return precision; }), notify);
}

// The function is kept and asked again at each apply, so the decimals may vary over time. Value
// plus offset is the number before rounding: 1.236 shown with 2 decimals is value 1.24 and offset
// -0.004, and a change to 3 decimals brings back 1.236.
void Spinner::setPrecision(const Function<int()>& precision, bool notify) {
    precisionFunction = precision;
    if (!std::isfinite(number.value))
        return;
    const float n = number.clamp(number.value + number.offset);
    if (apply(n, notify))
        number.offset = n - number.value;
}

// The next commit parses this text; if it is no number, the value's own text replaces it.
void Spinner::setText(const String& text) { textField->ChangeValue(text.toWide().get()); }

void Spinner::SetFocus() {
    textField->SetFocus();
    textField->SelectAll();
}

void Spinner::sendEditing(bool start) {
    wxActivateEvent event(start ? CUSTSPINNER_START_EDITING : CUSTSPINNER_END_EDITING, start, GetId());
    event.SetEventObject(this);
    GetEventHandler()->ProcessEvent(event);
}

void Spinner::sendFocus(bool gained) {
    wxFocusEvent event(gained ? CUSTSPINNER_TEXT_FOCUS_GET : CUSTSPINNER_TEXT_FOCUS_LOST, GetId());
    event.SetEventObject(this);
    GetEventHandler()->ProcessEvent(event);
}

void Spinner::step() {
    const SpinnerValue::Target target =
        number.stepTarget(directionUp, clickSpeedOverride ? clickSpeedOverride() : Optional<float>());
    if (apply(target.value, true) && target.keepsOffset)
        number.offset = target.value - number.value;
}

// Runs on Return and again when the focus leaves. The value is normally the number read back from
// the shown text, so an untouched field compares equal and is only reformatted, with no event or
// edit bracket. That also drops the offset.
void Spinner::commit() {
    const Optional<float> typed = SpinnerValue::parse(String(textField->GetValue().wc_str()));
    if (!typed) {
        // The text goes back to the value.
        const float n = number.clamp(number.value + number.offset);
        if (apply(n, false))
            number.offset = n - number.value;
        return;
    }
    if (*typed != number.value) {
        sendEditing(true);
        setValue(*typed, true);
        sendEditing(false);
    } else {
        setValue(*typed, false);
    }
}

void Spinner::showArrows(int upForm, int downForm) {
    upArrow->SetBitmap(arrowBitmap(true, upForm));
    downArrow->SetBitmap(arrowBitmap(false, downForm));
}

// Whatever is not upArrow counts as downArrow, so only handlers bound to the two arrows may call
// this.
wxGenericStaticBitmap* Spinner::arrowOf(wxEvent& event) const {
    return event.GetEventObject() == upArrow ? upArrow : downArrow;
}

bool Spinner::arrowHasCapture() const { return upArrow->HasCapture() || downArrow->HasCapture(); }

// Does nothing without a capture, so a plain right click sends no END_EDITING. The event goes out
// last, when the mouse is free and the arrows look normal again.
void Spinner::release() {
    if (!arrowHasCapture())
        return;
    for (wxGenericStaticBitmap* arrow : {upArrow, downArrow})
        if (arrow->HasCapture())
            arrow->ReleaseMouse();
    repeatTimer.Stop();
    dragged = false;
    showArrows(NORMAL, NORMAL);
    sendEditing(false);
}

void Spinner::onLeftDown(wxMouseEvent& event) {
    wxGenericStaticBitmap* arrow = arrowOf(event);
    if (arrow->HasCapture())
        return;
    arrow->CaptureMouse();
    pressValue = number.value;
    directionUp = arrow == upArrow;
    arrow->SetBitmap(arrowBitmap(directionUp, PRESSED));
    // A drag measures from the press: a y kept from an earlier motion made the first step jump.
    lastPointerY = event.GetY();
    repeatTimer.Start(kFirstRepeat, wxTIMER_CONTINUOUS);
    sendEditing(true);
}

// The interval itself tells the first tick from the later ones. A still press of 320 ms steps at
// about 200, 250 and 300 ms, and once more in onLeftUp.
void Spinner::onTimer(wxTimerEvent&) {
    if (repeatTimer.GetInterval() == kFirstRepeat)
        repeatTimer.Start(kRepeat, wxTIMER_CONTINUOUS);
    step();
}

void Spinner::onMotion(wxMouseEvent& event) {
    // Motion ends the repeat, so holding and dragging never both change the value.
    repeatTimer.Stop();
    wxGenericStaticBitmap* arrow = arrowOf(event);
    int y = event.GetY();
    if (arrow->HasCapture()) {
        const int dy = y - lastPointerY;
        if (dy != 0) {
            // The offset collects movement too small to show. With 0 decimals, 0.02 per pixel and
            // factor 1, 10 pixels up from 5 aim at 5.2: value 5, offset 0.2. Another 20 aim at
            // 5.6: value 6, offset -0.4.
            const float n = number.dragTarget(dy, dpiFactor());
            if (apply(n, true))
                number.offset = n - number.value;
        }
        if (!dragged) {
            dragged = true;
            showArrows(PRESSED, PRESSED);
        }
        // The pointer wraps at the monitor's edges, so a drag is not stopped by the screen.
        const wxPoint screen = arrow->ClientToScreen(wxPoint(event.GetX(), y));
        const Bucket region = getMonitorRegionByPoint(Pixel(screen.x, screen.y), WHOLE_MONITOR);
        // -1 means no warp. On a monitor with rows 0 to 1079 (max.y 1080), row 0 going up leads to
        // 1078 and row 1079 going down to 1. Neither target is an edge row, so the pointer is not
        // sent straight back.
        int warpTo = -1;
        if (screen.y <= region.min.y && dy < 0)
            warpTo = region.max.y - 2;
        else if (screen.y >= region.max.y - 1 && dy > 0)
            warpTo = region.min.y + 1;
        if (warpTo >= 0) {
            const wxPoint client = arrow->ScreenToClient(wxPoint(screen.x, warpTo));
            arrow->WarpPointer(client.x, client.y);
            // The next motion is measured from the new place; otherwise the warp would count as a
            // drag over the whole monitor.
            y = client.y;
        }
    }
    lastPointerY = y;
}

// A right click during the press has already released the capture; the left button coming up
// afterwards must not step.
void Spinner::onLeftUp(wxMouseEvent& event) {
    if (!arrowOf(event)->HasCapture())
        return;
    if (!dragged)
        step();
    release();
}

// Cancels a drag back to the value at the press, otherwise sets the default. The value is set
// before release, which clears dragged and closes the edit.
void Spinner::onRightUp(wxMouseEvent&) {
    setValue(dragged ? pressValue : number.defaultValue, true);
    release();
    Refresh();
}

void Spinner::onCaptureLost(wxMouseCaptureLostEvent&) { release(); }

void Spinner::onEnter(wxMouseEvent& event) {
    if (arrowHasCapture())
        return;
    wxGenericStaticBitmap* arrow = arrowOf(event);
    arrow->SetBitmap(arrowBitmap(arrow == upArrow, HOVER));
}

void Spinner::onLeave(wxMouseEvent& event) {
    if (arrowHasCapture())
        return;
    wxGenericStaticBitmap* arrow = arrowOf(event);
    arrow->SetBitmap(arrowBitmap(arrow == upArrow, NORMAL));
}

// wxWidgets calls handlers bound later first, so a host's handler on the spinner runs before this
// one and must skip the event for the callback to run. Skip here lets it travel on to the parents.
void Spinner::onValueChanged(wxSpinDoubleEvent& event) {
    if (onValueChange)
        onValueChange(number.value);
    event.Skip();
}

void Spinner::onTextEnter(wxCommandEvent&) {
    commit();
    textField->SelectAll();
}

void Spinner::onTextSetFocus(wxFocusEvent& event) {
    event.Skip();
    sendFocus(true);
}

// Commits first, so that a host handling TEXT_FOCUS_LOST already reads the typed number.
void Spinner::onTextKillFocus(wxFocusEvent& event) {
    commit();
    event.Skip();
    sendFocus(false);
}

} // namespace Ostrel::Wx

namespace Ostrel::Wx::Detail {

wxImage spinnerArrowImage(bool up, int form) {
    constexpr int w = 11;
    constexpr int h = 9;
    wxImage image(w, h);
    const wxColour fill = form == PRESSED ? wxColour(0, 73, 122) : wxColour(68, 68, 68);
    const wxColour triangle = form == NORMAL ? wxColour(200, 200, 200) : wxColour(0, 114, 188);
    auto set = [&image](int x, int y, const wxColour& c) { image.SetRGB(x, y, c.Red(), c.Green(), c.Blue()); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            set(x, y, fill);
    for (int x = 0; x < w; ++x)
        set(x, 0, wxColour(54, 54, 54));
    for (int y = 0; y < h; ++y) {
        set(0, y, wxColour(54, 54, 54));
        set(w - 1, y, wxColour(54, 54, 54));
    }
    for (int x = 0; x < w; ++x)
        set(x, h - 1, wxColour(85, 85, 85));
    if (!up) {
        set(0, h - 1, wxColour(70, 70, 70));
        set(w - 1, h - 1, wxColour(70, 70, 70));
    }
    // 5, 3 and 1 pixels on rows 3 to 5, the point up or down, centred on column 5
    for (int row = 0; row < 3; ++row) {
        // Up gives half 0, 1, 2, that is columns 5, 4 to 6 and 3 to 7; down gives the same rows in
        // reverse.
        const int half = up ? row : 2 - row;
        for (int x = 5 - half; x <= 5 + half; ++x)
            set(x, 3 + row, triangle);
    }
    return image;
}

} // namespace Ostrel::Wx::Detail
