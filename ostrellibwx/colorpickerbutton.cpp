/*
 * Shows a colour on a small panel, lets a click edit it in the dialog and lets a drag carry it to
 * another such button. The mouse capture marks a press in progress: a release inside opens the
 * dialog, while motion outside gives the capture up and starts a drag. color is the committed
 * value and the one a drag sends; shownColor is what gets painted and may differ from it while a
 * dialog previews. A drop arrives through the panel's drop target and ends in setColor.
 */
#include "ostrellibwx/colorpickerbutton.h"

#include "ostrellib/thread/mainthread.h"
#include "ostrellibwx/colorpicker.h"
#include "ostrellibwx/guiutils.h"
#include "ostrellibwx/widgets/colorconversions.h"

#include <bit>
#include <cmath>
#include <cstring>

#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/dnd.h>

namespace Ostrel::Wx {

namespace Detail {

std::array<uint8_t, 16> rgbPayload(const Rgb& color) {
    std::array<uint8_t, 16> bytes{};
    for (int lane = 0; lane < 4; ++lane) {
        const uint32_t bits = std::bit_cast<uint32_t>(color[lane]);
        for (int k = 0; k < 4; ++k)
            bytes[size_t(lane * 4 + k)] = uint8_t(bits >> (8 * k));
    }
    return bytes;
}

Optional<Rgb> readRgbPayload(const void* data, size_t length) {
    if (data == nullptr || length != 16)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    Rgb color;
    for (int lane = 0; lane < 4; ++lane) {
        uint32_t bits = 0;
        for (int k = 0; k < 4; ++k)
            bits |= uint32_t(bytes[lane * 4 + k]) << (8 * k);
        color[lane] = std::bit_cast<float>(bits);
    }
    // Any sixteen bytes form four floats, so NaN and infinity in these lanes are turned away here,
    // before they reach a button.
    if (!std::isfinite(color.r) || !std::isfinite(color.g) || !std::isfinite(color.b))
        return {};
    return color;
}

} // namespace Detail

namespace {

// Shared by all buttons, so a dialog opens where the last one was closed. It is wxDefaultPosition
// until the first one closes.
wxPoint g_dialogPosition = wxDefaultPosition;

class RgbDataObject : public wxDataObjectSimple {
public:
    explicit RgbDataObject(const Rgb& value = Rgb()) : wxDataObjectSimple(wxDataFormat("Ostrel::Rgb")), color(value) {}
    ~RgbDataObject() override = default;

    size_t GetDataSize() const override { return 16; }
    bool GetDataHere(void* buffer) const override {
        const std::array<uint8_t, 16> bytes = Detail::rgbPayload(color);
        std::memcpy(buffer, bytes.data(), bytes.size());
        return true;
    }
    // Another program's payload of this format that is not one colour changes nothing.
    bool SetData(size_t length, const void* buffer) override {
        const Optional<Rgb> read = Detail::readRgbPayload(buffer, length);
        if (!read)
            return false;
        color = *read;
        return true;
    }

    Rgb color;
};

class ColorPickerButtonDropTarget : public wxDropTarget {
public:
    // wxDropTarget owns the data object, and the panel owns the drop target through SetDropTarget,
    // so the button pointer does not outlive its button.
    explicit ColorPickerButtonDropTarget(ColorPickerButton* target) : wxDropTarget(new RgbDataObject), button(target) {
        SetDefaultAction(wxDragCopy);
    }
    ~ColorPickerButtonDropTarget() override = default;

    wxDragResult OnData(wxCoord, wxCoord, wxDragResult suggested) override {
        if (!GetData())
            return wxDragNone;
        button->takeDroppedColor(static_cast<RgbDataObject*>(GetDataObject())->color);
        return suggested;
    }

private:
    ColorPickerButton* button;
};

} // namespace

namespace Detail {
wxPoint colorPickerButtonDialogPosition() { return g_dialogPosition; }
} // namespace Detail

ColorPickerButton::ColorPickerButton(wxWindow* parent, const String& buttonName, const wxSize& size, bool enable)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, scaleByDpi(size), wxBORDER_NONE | wxTAB_TRAVERSAL),
      color(0.0f, 0.0f, 0.0f, 0.0f),
      shownColor(color),
      name(buttonName),
      enabled(enable) {
    // onPaint covers the whole client area, so clearing the background first would only cause
    // flicker.
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_PAINT, &ColorPickerButton::onPaint, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &ColorPickerButton::onCaptureLost, this);
    Bind(wxEVT_LEAVE_WINDOW, &ColorPickerButton::onLeave, this);
    Bind(wxEVT_LEFT_DOWN, &ColorPickerButton::onLeftDown, this);
    Bind(wxEVT_LEFT_UP, &ColorPickerButton::onLeftUp, this);
    Bind(wxEVT_MOTION, &ColorPickerButton::onMotion, this);
    SetDropTarget(new ColorPickerButtonDropTarget(this));
    Enable(enable);
}

ColorPickerButton::~ColorPickerButton() {
    if (HasCapture())
        ReleaseMouse();
}

void ColorPickerButton::setColor(const Rgb& value, bool notify) {
    color = value;
    shownColor = value;
    Refresh();
    if (notify) {
        if (onChange)
            onChange(value);
        if (onPreview)
            onPreview(value);
    }
}

void ColorPickerButton::takeDroppedColor(const Rgb& value) { setColor(value, true); }

bool ColorPickerButton::Enable(bool enable) {
    // The native window stays sensitive, as GTK offers no drop to an insensitive one; the button
    // itself ignores the pointer while disabled, and IsEnabled answers for it.
    const bool changed = enabled != enable;
    enabled = enable;
    Refresh();
    return changed;
}

void ColorPickerButton::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, size.x, size.y);
    const int w = size.x - 2;
    const int h = size.y - 2;
    if (w < 1 || h < 1)
        return;
    const RgbBytes swatch = displayBytes(shownColor);
    // Moves a channel by 30 towards the side with room, so it cannot wrap: 200 becomes 170, 10
    // becomes 40, and 31 becomes 1.
    auto stripe = [](uint8_t c) { return uint8_t(c <= 30 ? c + 30 : c - 30); };
    const RgbBytes striped{stripe(swatch.r), stripe(swatch.g), stripe(swatch.b)};
    // Drawn as an image, so the stripes land on exactly the pixels (x + y) mod 10 < 5 of the client.
    wxImage image(w, h, false);
    unsigned char* pixels = image.GetData();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The image is drawn at (1, 1), inside the frame, so 1 is added to both coordinates to
            // get client ones. Image pixel (0, 0) sums to 2 and is on a stripe; (3, 0) sums to 5
            // and is not.
            const bool onStripe = !enabled && ((x + 1) + (y + 1)) % 10 < 5;
            const RgbBytes& c = onStripe ? striped : swatch;
            unsigned char* p = pixels + (size_t(y) * size_t(w) + size_t(x)) * 3;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    dc.DrawBitmap(wxBitmap(image), 1, 1);
}

void ColorPickerButton::onLeftDown(wxMouseEvent&) {
    // With the capture, motion and release arrive here even when the pointer has left the button,
    // which onMotion needs to see a drag begin.
    if (enabled && IsEnabled() && !HasCapture())
        CaptureMouse();
}

void ColorPickerButton::onLeave(wxMouseEvent& event) {
    // GTK starts a drag only from inside a press or motion event, which a leave event is not: the
    // motion that follows it, outside the button, starts the drag.
    event.Skip();
}

void ColorPickerButton::onMotion(wxMouseEvent& event) {
    if (HasCapture() && !wxRect(GetClientSize()).Contains(event.GetPosition()))
        startDrag();
}

void ColorPickerButton::onLeftUp(wxMouseEvent& event) {
    if (!HasCapture())
        return;
    ReleaseMouse();
    if (wxRect(GetClientSize()).Contains(event.GetPosition()))
        openDialog();
}

void ColorPickerButton::onCaptureLost(wxMouseCaptureLostEvent&) {
    if (HasCapture())
        ReleaseMouse();
}

void ColorPickerButton::startDrag() {
    if (dragging)
        return;
    // DoDragDrop returns only when the drag is over and handles events meanwhile; the flag keeps a
    // motion event in that time from starting a second drag.
    dragging = true;
    // GTK's drag takes a pointer grab of its own, which ours would keep from starting.
    if (HasCapture())
        ReleaseMouse();
    RgbDataObject data(color);
    wxDropSource source(this);
    source.SetData(data);
    source.DoDragDrop(0);
    dragging = false;
}

void ColorPickerButton::openDialog() {
    String title(u"Color Selector: ");
    title += name;
    ColorPicker dialog(this, title, g_dialogPosition, color, ColorPicker::DialogType(0));
    // A cancelled dialog sends its reference colour through here, which is color as it was at
    // opening, so shownColor and the host's preview go back without a cancel handler. color itself
    // changes only in onAccept.
    dialog.onColorChange = [this](const Rgb& c) {
        if (onPreview)
            onPreview(c);
        shownColor = c;
        Refresh();
        if (Utils::isMainThread())
            Update();
    };
    dialog.onAccept = [this](const Rgb& c) {
        color = c;
        shownColor = c;
        Refresh();
        if (onChange)
            onChange(c);
    };
    // GTK moves an owned modal window of its own accord as it maps it: the remembered place is
    // given again once the dialog runs.
    if (g_dialogPosition != wxDefaultPosition)
        dialog.CallAfter([&dialog] { dialog.Move(g_dialogPosition); });
    dialog.ShowModal();
    // The dialog is hidden but not yet destroyed when ShowModal returns, so its position can still
    // be read.
    g_dialogPosition = dialog.GetPosition();
}

} // namespace Ostrel::Wx
