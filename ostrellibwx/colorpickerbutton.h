#pragma once

// Ostrel::Wx::ColorPickerButton: the colour swatch host programs put in their panels. A click
// opens the colour picker on its colour ("Color Selector: " and the button's name), where the last
// such dialog was closed; the dialog's live changes are previews, its accept commits. The swatch
// can be dragged onto another one, which takes the committed colour; a disabled swatch is striped
// and still takes drops.
//
//     auto* tint = new Wx::ColorPickerButton(panel, u"Tint", wxSize(40, 20), true);
//     tint->setColor(settings.tint, false);
//     tint->onChange = [this](const Rgb& c) { settings.tint = c; };
//
// The dragged data has the format "Ostrel::Rgb": 16 bytes, the four lanes as little-endian floats.

#include "ostrellib/common/function.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/image/color.h"
#include "ostrellibwx/api.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include <wx/panel.h>

namespace Ostrel::Wx {

class OSTRELLIBWX_API ColorPickerButton : public wxPanel {
public:
    // The size in DIP.
    ColorPickerButton(wxWindow* parent, const String& name, const wxSize& size, bool enabled);
    ~ColorPickerButton() override;

    const Rgb& getColor() const { return color; }
    const Rgb& getShownColor() const { return shownColor; }
    // Colour and shown colour; with notify, onChange and then onPreview.
    void setColor(const Rgb& color, bool notify);
    bool Enable(bool enable = true) override;
    bool IsThisEnabled() const override { return enabled; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

    // A dropped colour: committed and shown, then onChange and onPreview.
    void takeDroppedColor(const Rgb& color);

    Function<void(const Rgb&)> onPreview;
    Function<void(const Rgb&)> onChange;

private:
    void onPaint(wxPaintEvent& event);
    void onLeftDown(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onLeave(wxMouseEvent& event);
    void onMotion(wxMouseEvent& event);
    void onCaptureLost(wxMouseCaptureLostEvent& event);
    void startDrag();
    void openDialog();

    Rgb color;
    Rgb shownColor;
    String name;
    bool enabled = true;
    bool dragging = false;
};

} // namespace Ostrel::Wx

namespace Ostrel::Wx::Detail {

// The 16 bytes of a colour on the drag.
OSTRELLIBWX_API std::array<uint8_t, 16> rgbPayload(const Rgb& color);
// The colour of a payload; nothing for a length other than 16 or a red, green or blue that is not
// finite.
OSTRELLIBWX_API Optional<Rgb> readRgbPayload(const void* data, size_t length);
// Where the colour picker buttons open their dialog next.
OSTRELLIBWX_API wxPoint colorPickerButtonDialogPosition();

} // namespace Ostrel::Wx::Detail
