/*
 * Maps mouse coordinates to fractions, stores them in the control and paints from the stored
 * state. DragPanel runs the press, drag and release sequence and hands each point to the subclass
 * through setFromMouse, which stores, repaints and then notifies. ColorSliderWithSpinner joins a
 * strip and a number: a change on either side goes through setPosition, which updates both before
 * the owner is told. Values set from code repaint at most, and callbacks are kept for user input.
 * Fields such as position, hue and color are public, so whoever writes them directly has to call
 * Refresh.
 */
#include "ostrellibwx/colorcontrols.h"

#include "ostrellibwx/guiutils.h"
#include "ostrellibwx/spinner.h"
#include "ostrellibwx/textctrl.h"

#include <algorithm>
#include <cmath>

#include <wx/dcbuffer.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>

namespace Ostrel::Wx {

namespace {

// Callbacks are optional, so an empty one is skipped here instead of at each call.
template <typename F, typename... Args>
void notify(const F& callback, Args&&... args) {
    if (callback)
        callback(std::forward<Args>(args)...);
}

wxColour colourOf(const Rgb& color) {
    const RgbBytes bytes = displayBytes(color);
    return wxColour(bytes.r, bytes.g, bytes.b);
}

// Converting a float that is not a number to int is undefined, and the public fields can hold one,
// so the paint code filters them through this first.
float finiteOr0(float value) { return std::isfinite(value) ? value : 0.0f; }

} // namespace

namespace Detail {

// The margin is the marker's thickness, so the range covers the places its leading edge can take.
// With length 200 and margin 5 the span is 195: coordinate 39 gives 0.2, and both 195 and 260 give
// 1.
float stripPosition(int coordinate, int length, int margin) {
    const int span = length - margin;
    if (span <= 0)
        return 0.0f;
    return float(std::clamp(coordinate, 0, span)) / float(span);
}

// No margin is taken off here: in a length of 200 the last pixel, 199, gives 0.995, and only a
// drag past the edge reaches 1.
float planeFraction(int coordinate, int length) {
    if (length <= 0)
        return 0.0f;
    return std::clamp(float(coordinate) / float(length), 0.0f, 1.0f);
}

wxImage hwbSliceImage(int width, int height) {
    const int w = std::max(width, 1);
    const int h = std::max(height, 1);
    wxImage image(w, h, true);
    unsigned char* pixels = image.GetData();
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            // Dividing by the width keeps the hue below 360, so red is not repeated at the right
            // edge: 4 columns give 0, 90, 180 and 270.
            const Rgb c = hwbToRgb(Hwb(360.0f * float(j) / float(w), 0.0f, float(i) / float(h)));
            const RgbBytes bytes = displayBytes(c);
            // Pixels are stored row by row with three bytes each; the size_t casts keep the
            // product from overflowing int.
            unsigned char* p = pixels + (size_t(i) * size_t(w) + size_t(j)) * 3;
            p[0] = bytes.r;
            p[1] = bytes.g;
            p[2] = bytes.b;
        }
    return image;
}

} // namespace Detail

// DragPanel --------------------------------------------------------------------------------------

DragPanel::DragPanel(wxWindow* parent, const wxSize& size)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, scaleByDpi(size), wxBORDER_NONE | wxTAB_TRAVERSAL) {
    // wxAutoBufferedPaintDC needs this background style. Together with the empty erase handler it
    // leaves all drawing to the paint handlers, without flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_LEFT_DOWN, &DragPanel::onLeftDown, this);
    Bind(wxEVT_MOTION, &DragPanel::onMotion, this);
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { endDrag(); });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { endDrag(); });
}

DragPanel::~DragPanel() {
    // wxWidgets does not allow a window to be destroyed while it holds the mouse capture.
    if (HasCapture())
        ReleaseMouse();
}

void DragPanel::onLeftDown(wxMouseEvent& event) {
    m_dragging = true;
    // The owner hears of the start before the first value, so it can still read the state from
    // before the drag. The press itself already sets a position, so a click without movement is a
    // complete edit.
    notify(onBegin);
    setFromMouse(event.GetPosition());
    if (!HasCapture())
        CaptureMouse();
}

void DragPanel::onMotion(wxMouseEvent& event) {
    // Moves without the capture are plain hovering and must not change the value.
    if (HasCapture())
        setFromMouse(event.GetPosition());
}

void DragPanel::endDrag() {
    // A press and its loss of capture end one drag, reported once.
    if (m_dragging) {
        // Cleared before the callback, so a second end arriving meanwhile finds nothing to report.
        // On a normal release the mouse is still captured while onEnd runs.
        m_dragging = false;
        notify(onEnd);
    }
    if (HasCapture())
        ReleaseMouse();
}

// ColorSlider ------------------------------------------------------------------------------------

ColorSlider::ColorSlider(Function<Rgb(float)> stripGradient, wxWindow* parent, const wxSize& size)
    : DragPanel(parent, size), gradient(std::move(stripGradient)), vertical(size.x < size.y) {
    Bind(wxEVT_PAINT, &ColorSlider::onPaint, this);
}

ColorSlider::~ColorSlider() = default;

// Painting and mouse input both use this mapping, so a click picks the colour that the strip shows
// at that point.
float ColorSlider::positionAt(int coordinate) const {
    const wxSize size = GetClientSize();
    return Detail::stripPosition(coordinate, vertical ? size.y : size.x, scaleByDpi(5));
}

void ColorSlider::onPaint(wxPaintEvent&) {
    // The device context is created even if nothing is drawn, because a paint handler has to
    // create one to validate the window.
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    if (size.x < 1 || size.y < 1)
        return;
    const int m = scaleByDpi(5);
    // The memory is left uncleared because the loops below write every pixel.
    wxImage image(size.x, size.y, false);
    unsigned char* pixels = image.GetData();
    const int lines = vertical ? size.y : size.x;
    for (int i = 0; i < lines; ++i) {
        // The gradient is evaluated once per line along the strip, then copied across its
        // thickness.
        const RgbBytes c = gradient ? displayBytes(gradient(positionAt(i))) : RgbBytes{};
        const int across = vertical ? size.x : size.y;
        for (int k = 0; k < across; ++k) {
            const int x = vertical ? k : i;
            const int y = vertical ? i : k;
            unsigned char* p = pixels + (size_t(y) * size_t(size.x) + size_t(x)) * 3;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
    dc.DrawBitmap(wxBitmap(image), 0, 0);
    if (markerShown) {
        // At 200 pixels with a 5 pixel marker, position 0.2 puts its edge at 39, matching
        // positionAt, and position 1 ends flush at 200.
        const float p = finiteOr0(position);
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        if (vertical)
            dc.DrawRectangle(0, int(float(size.y - m) * p), size.x, m);
        else
            dc.DrawRectangle(int(float(size.x - m) * p), 0, m, size.y);
    }
}

void ColorSlider::setFromMouse(const wxPoint& point) {
    // Stored before the callback, so an owner that reads position sees the value it is being told.
    position = positionAt(vertical ? point.y : point.x);
    Refresh();
    notify(onChange, position);
}

// ColorSliderWithSpinner -------------------------------------------------------------------------

ColorSliderWithSpinner::ColorSliderWithSpinner(Function<Rgb(float, float)> gradient, wxWindow* parent)
    : wxPanel(parent, wxID_ANY) {
    // The range is read through this at paint time, so the gradient gets numbers from the current
    // range, not from the one at construction.
    slider = new ColorSlider(
        [this, gradient](float p) { return gradient ? gradient(p, numberOf(p)) : Rgb(); }, this, wxSize(200, 15));
    spinner = new Spinner(this, wxID_ANY, 50, 0.0f, 255.0f, 0.0f, 0, 1.0f);
    auto* box = new wxBoxSizer(wxHORIZONTAL);
    box->Add(slider, 0, wxALIGN_CENTER_VERTICAL);
    box->AddSpacer(5);
    box->Add(spinner, 0, wxALIGN_CENTER_VERTICAL);
    SetSizerAndFit(box);

    slider->onChange = [this](float p) {
        // The spinner is updated first, so the number reported below is the one it now holds. The
        // position goes out before the number.
        setPosition(p);
        notify(onPositionChange, p);
        notify(onValueChange, spinner->getValue());
    };
    slider->onBegin = [this] { notify(onEditBegin); };
    slider->onEnd = [this] { notify(onEditEnd); };
    spinner->Bind(wxEVT_SPINCTRLDOUBLE, &ColorSliderWithSpinner::onSpinner, this);
    spinner->Bind(CUSTSPINNER_START_EDITING, [this](wxActivateEvent&) { notify(onEditBegin); });
    spinner->Bind(CUSTSPINNER_END_EDITING, [this](wxActivateEvent&) { notify(onEditEnd); });
}

ColorSliderWithSpinner::~ColorSliderWithSpinner() = default;

// After clearValue there is no value to edit, so the control also drops out of keyboard
// navigation.
bool ColorSliderWithSpinner::AcceptsFocusFromKeyboard() const { return slider->markerShown; }

float ColorSliderWithSpinner::getPosition() const { return slider->position; }

// One callback serves both directions and the second argument selects which; without it position
// and fraction are the same.
float ColorSliderWithSpinner::fractionOf(float position) const {
    return positionValueMap ? positionValueMap(position, PositionValueMap::FractionOfPosition) : position;
}

// With a range of 0 to 100, position 0.5 gives 50; if the map turns 0.5 into 0.25, it gives 25.
float ColorSliderWithSpinner::numberOf(float position) const {
    return float(minimum) + float(maximum - minimum) * fractionOf(position);
}

void ColorSliderWithSpinner::setPosition(float position) {
    slider->position = position;
    slider->Refresh();
    // onSpinner calls this method too, so this update must not make the spinner send its event
    // again.
    spinner->setValue(numberOf(position), false);
    Refresh();
}

void ColorSliderWithSpinner::configureRange(int newMinimum, int newMaximum, int decimals, float step) {
    minimum = newMinimum;
    maximum = newMaximum;
    // The position is kept and the number follows it: at 0.5, going from 0..255 to 0..100 leaves
    // 50. The new limits have to be stored and applied before the number is computed.
    spinner->configure(float(minimum), float(maximum), float(minimum), decimals, step, false);
    spinner->setValue(numberOf(slider->position), false);
    spinner->Refresh();
}

void ColorSliderWithSpinner::clearValue() {
    // setPosition does not bring the marker back; the owner sets markerShown again through
    // getSlider.
    slider->markerShown = false;
    slider->Refresh();
    spinner->setText(String());
}

void ColorSliderWithSpinner::onSpinner(wxSpinDoubleEvent& event) {
    const float span = float(maximum - minimum);
    // In the range 0..255 a value of 51 gives 0.2. An empty range gives 0 instead of a division by
    // zero.
    float p = span > 0.0f ? (float(event.GetValue()) - float(minimum)) / span : 0.0f;
    if (positionValueMap)
        p = positionValueMap(p, PositionValueMap::PositionOfFraction);
    p = finiteOr0(p);
    setPosition(p);
    notify(onPositionChange, p);
    notify(onValueChange, spinner->getValue());
}

// HwbSlice ---------------------------------------------------------------------------------------

HwbSlice::HwbSlice(wxWindow* parent, const wxSize& size) : DragPanel(parent, size) {
    const wxSize client = GetClientSize();
    // The plane is rendered once at the initial client size, so a repaint only copies a bitmap and
    // skips the conversion per pixel.
    background = wxBitmap(Detail::hwbSliceImage(client.x, client.y));
    Bind(wxEVT_PAINT, &HwbSlice::onPaint, this);
}

HwbSlice::~HwbSlice() = default;

void HwbSlice::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    if (size.x < 1 || size.y < 1)
        return;
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (background.IsOk())
        dc.DrawBitmap(background, 0, 0);
    const int x = int(finiteOr0(hue) / 360.0f * float(size.x));
    const int y = int(float(size.y) * finiteOr0(blackness));
    const int u = scaleByDpi(1);
    // The opposite hue at full saturation sets the marker off from the colour below it: over hue
    // 60 it is drawn in hue 240.
    const wxColour marker = colourOf(hsvToRgb(Hsv(finiteOr0(hue) + 180.0f, 1.0f, 1.0f)));
    dc.SetPen(wxPen(marker));
    dc.SetBrush(wxBrush(marker));
    const wxPoint up[] = {{0, 0}, {0, -2 * u}, {u, -3 * u}, {2 * u, -2 * u}, {2 * u, 0}};
    const wxPoint right[] = {{0, 0}, {2 * u, 0}, {3 * u, u}, {2 * u, 2 * u}, {0, 2 * u}};
    const wxPoint down[] = {{0, 0}, {0, 2 * u}, {u, 3 * u}, {2 * u, 2 * u}, {2 * u, 0}};
    const wxPoint left[] = {{0, 0}, {-2 * u, 0}, {-3 * u, u}, {-2 * u, 2 * u}, {0, 2 * u}};
    // The four arrows leave the chosen point visible. With u = 1 and the point at (100, 50), the
    // upper one has its base at y = 48 and its tip at 45, and the lower one starts at 52.
    dc.DrawPolygon(5, up, x - u, y - u - 1);
    dc.DrawPolygon(5, right, x + u + 1, y - u);
    dc.DrawPolygon(5, down, x - u, y + u + 1);
    dc.DrawPolygon(5, left, x - u - 1, y - u);
}

void HwbSlice::setFromMouse(const wxPoint& point) {
    const wxSize size = GetClientSize();
    // Each axis is clamped on its own, so a drag that leaves at one side still follows the pointer
    // along the other. Dragging past the right edge gives a hue of 360.
    hue = 360.0f * Detail::planeFraction(point.x, size.x);
    blackness = Detail::planeFraction(point.y, size.y);
    Refresh();
    notify(onChange, hue, blackness);
}

// ColorDisplay -----------------------------------------------------------------------------------

ColorDisplay::ColorDisplay(wxWindow* parent, const wxSize& size, const Rgb& initial)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, scaleByDpi(size), wxBORDER_NONE | wxTAB_TRAVERSAL),
      color(initial) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &ColorDisplay::onPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
}

ColorDisplay::~ColorDisplay() = default;

void ColorDisplay::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetPen(wxPen(wxColour(105, 105, 105), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(colourOf(color), wxBRUSHSTYLE_SOLID));
    // The one pixel grey outline lies inside the client area, so the colour fills what remains
    // within it.
    dc.DrawRectangle(0, 0, size.x, size.y);
}

// HexColorEdit -----------------------------------------------------------------------------------

HexColorEdit::HexColorEdit(wxWindow* parent, const GuiSkin* skin, const wxSize& size) : SkorvaBorder(parent, wxID_ANY) {
    // Without wxTE_PROCESS_ENTER the field would not send the text enter event handled below.
    textControl = new TextControl(this, wxID_ANY, String(), wxBORDER_NONE | wxTE_PROCESS_ENTER | wxTE_NO_VSCROLL, {},
                                  scaleByDpi(size));
    textHandler = textControl;
    content = textControl;
    boxSizer = new wxBoxSizer(wxHORIZONTAL);
    boxSizer->Add(textControl, 1, wxEXPAND | wxALL, 2);
    sizer = boxSizer;
    SetSizerAndFit(boxSizer);
    // Stands in when skin is null. It may be local because the colours are copied into the control
    // before the constructor ends.
    const GuiSkin defaults;
    const GuiSkin& colours = skin != nullptr ? *skin : defaults;
    textControl->SetBackgroundColour(wxColour(colours.background.r, colours.background.g, colours.background.b));
    textControl->SetForegroundColour(wxColour(colours.text.r, colours.text.g, colours.text.b));

    textHandler->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) {
        const Rgb color = parseColor();
        // Rewrites the entry in the standard form before the owner is told, so the field and the
        // reported colour agree.
        setColor(color);
        notify(onColorEntered, color);
    });
    textHandler->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        notify(onFocusGained);
        // The text control needs its focus events for its own handling, so both focus handlers
        // pass them on.
        event.Skip();
    });
    textHandler->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        notify(onFocusLost);
        event.Skip();
    });
}

HexColorEdit::~HexColorEdit() = default;

// ChangeValue sends no text event, unlike SetValue, so setting a colour from code is not taken for
// typing.
void HexColorEdit::setColor(const Rgb& color) { textControl->ChangeValue(hexColorText(color).toWide().get()); }

// Reads what is in the field at the moment, entered or not, and leaves the text as it is.
Rgb HexColorEdit::parseColor() const { return parseHexColor(String(textControl->GetValue().wc_str())); }

} // namespace Ostrel::Wx
