#pragma once

// Ostrel::Wx::EyeDropperButton: a framed bitmap button that the user presses and drags anywhere on
// the screen; while held it shows the averaged colour under the pointer, and the release reports
// that colour. A right click, Escape or a lost capture ends the pick without a colour. Each pick
// is bracketed by onBegin and onEnd, and the focus goes back where it was.
//
//     auto* dropper = new Wx::EyeDropperButton(panel, scaleByDpi(picture));
//     dropper->averagingRadius = 2;   // 5 by 5 pixels
//     dropper->onPicked = [this](const Rgb& c) { setColor(c); };

#include "ostrellib/common/function.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/image/bitmap.h"
#include "ostrellib/image/color.h"
#include "ostrellib/utility/geometry.h"
#include "ostrellibwx/api.h"
#include "ostrellibwx/skin.h"
#include "ostrellibwx/tooltip.h"

#include <cstdint>

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/weakref.h>

namespace Ostrel::Wx {

class OSTRELLIBWX_API EyeDropperButton : public SkorvaBorder, public TooltipWindow {
public:
    // The bitmap is copied; it comes already scaled for the display.
    EyeDropperButton(wxWindow* parent, const wxBitmap& bitmap);
    ~EyeDropperButton() override;

    bool isPicking() const { return picking; }
    const Rgb& getLastSample() const { return lastSample; }

    int32_t averagingRadius = 0;
    Function<void(const Rgb&)> onPicked;
    Function<void()> onBegin;
    Function<void()> onEnd;

protected:
    // Paint events reach the sample's painter ahead of the framed panel's own.
    bool TryBefore(wxEvent& event) override;

private:
    Rgb sampleAt(const wxPoint& client) const;
    void stop();
    void paint();
    void onLeftDown(wxMouseEvent& event);
    void onMotion(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onRightDown(wxMouseEvent& event);
    void onKeyDown(wxKeyEvent& event);
    void onCaptureLost(wxMouseCaptureLostEvent& event);

    bool picking = false;
    wxBitmap bitmap;
    Rgb lastSample;
    // The window that had the focus when the pick began; cleared should it go away meanwhile.
    wxWeakRef<wxWindow> focusBefore;
};

} // namespace Ostrel::Wx

namespace Ostrel::Wx::Detail {

// The pixels' four lanes summed and divided by the summed fourth lane when that exceeds 1 (else
// by 1): pixels off every display (all zero) do not darken the average.
OSTRELLIBWX_API Rgb averageSamples(const BitmapImpl<Rgb, 0>& pixels);
// The average of the (2 radius + 1)^2 screen pixels around the point (a negative radius as 0).
OSTRELLIBWX_API Rgb sampleScreen(const Pixel& screenPoint, int32_t radius);

} // namespace Ostrel::Wx::Detail
