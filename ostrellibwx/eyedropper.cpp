/*
 * Runs a colour pick from the press of the left button to its end, with the picking flag deciding
 * which events count. The press captures the mouse, so motion and release arrive here from
 * anywhere on the screen; each motion samples the screen and repaints the button in that colour.
 * Release, right click, Escape and a lost capture all end in stop(), which undoes what the press
 * set up.
 */
#include "ostrellibwx/eyedropper.h"

#include "ostrellib/platform/desktop.h"
#include "ostrellibwx/widgets/colorconversions.h"

#include <algorithm>

#include <wx/dcclient.h>

namespace Ostrel::Wx {

namespace Detail {

Rgb averageSamples(const BitmapImpl<Rgb, 0>& pixels) {
    Rgb sum;
    const int64_t count = int64_t(std::max(pixels.width, 0)) * int64_t(std::max(pixels.height, 0));
    for (int64_t i = 0; i < count; ++i)
        sum = sum + pixels.pixels[i];
    // Three pixels on a display with a fourth lane of 1 and one off it sum to 3 there, so the
    // lanes are divided by 3, not 4. With no pixel on a display the divisor is 1, which avoids
    // dividing by zero.
    const float divisor = sum.a > 1.0f ? sum.a : 1.0f;
    return Rgb(sum.r / divisor, sum.g / divisor, sum.b / divisor, sum.a / divisor);
}

Rgb sampleScreen(const Pixel& point, int32_t radius) {
    const int32_t r = std::max(radius, 0);
    // The far edges are exclusive, hence the + 1: radius 2 around x = 10 asks for 8 to 13, the
    // five columns 8 to 12.
    return averageSamples(Utils::getScreenRegionColors(Bucket(point.x - r, point.y - r, point.x + r + 1, point.y + r + 1)));
}

} // namespace Detail

EyeDropperButton::EyeDropperButton(wxWindow* parent, const wxBitmap& picture)
    : SkorvaBorder(parent, wxID_ANY, wxTAB_TRAVERSAL | wxNO_BORDER, SkorvaBorderState::ENABLED),
      TooltipWindow(this),
      bitmap(picture) {
    // Twice the inset that paint() uses, so the bitmap fits exactly inside the frame.
    const int padding = state.has(SkorvaBorderState::FLAT) ? 2 : 4;
    const wxSize size = bitmap.IsOk() ? bitmap.GetSize() + wxSize(padding, padding) : wxSize(padding, padding);
    SetMinClientSize(size);
    SetMaxClientSize(size);
    SetClientSize(size);
    Bind(wxEVT_LEFT_DOWN, &EyeDropperButton::onLeftDown, this);
    Bind(wxEVT_MOTION, &EyeDropperButton::onMotion, this);
    Bind(wxEVT_LEFT_UP, &EyeDropperButton::onLeftUp, this);
    Bind(wxEVT_RIGHT_DOWN, &EyeDropperButton::onRightDown, this);
    Bind(wxEVT_KEY_DOWN, &EyeDropperButton::onKeyDown, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &EyeDropperButton::onCaptureLost, this);
}

EyeDropperButton::~EyeDropperButton() {
    // A window must not be destroyed while it holds the capture. stop() is not called here, so
    // onEnd does not run.
    if (HasCapture())
        ReleaseMouse();
}

bool EyeDropperButton::TryBefore(wxEvent& event) {
    if (event.GetEventType() == wxEVT_PAINT && event.GetEventObject() == this) {
        paint();
        return true;
    }
    return SkorvaBorder::TryBefore(event);
}

void EyeDropperButton::paint() {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    const int inset = state.has(SkorvaBorderState::FLAT) ? 1 : 2;
    if (picking) {
        const RgbBytes c = displayBytes(lastSample);
        dc.SetPen(wxPen(wxColour(c.r, c.g, c.b)));
        dc.SetBrush(wxBrush(wxColour(c.r, c.g, c.b)));
        dc.DrawRectangle(inset, inset, size.x - 2 * inset, size.y - 2 * inset);
    } else {
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
        if (bitmap.IsOk())
            dc.DrawBitmap(bitmap, inset, inset, true);
    }
    Ostrel::Detail::paintSkorvaFrame(dc, size.x, size.y, state);
}

Rgb EyeDropperButton::sampleAt(const wxPoint& client) const {
    const wxPoint screen = ClientToScreen(client);
    return Detail::sampleScreen(Pixel(screen.x, screen.y), averagingRadius);
}

void EyeDropperButton::onLeftDown(wxMouseEvent&) {
    if (!HasCapture()) {
        picking = true;
        CaptureMouse();
        SetCursor(wxCursor(wxCURSOR_CROSS));
    }
    if (onBegin)
        onBegin();
    // Read after onBegin, so a focus change made there is what stop() goes back to. The button
    // then takes the focus itself so that Escape reaches onKeyDown.
    focusBefore = wxWindow::FindFocus();
    SetFocus();
}

void EyeDropperButton::onMotion(wxMouseEvent& event) {
    if (!picking)
        return;
    lastSample = sampleAt(event.GetPosition());
    Refresh();
    Update();
}

void EyeDropperButton::onLeftUp(wxMouseEvent& event) {
    if (!picking)
        return;
    // The colour is sampled afresh at the release point and lastSample stays as the last motion
    // left it. onPicked runs while the pick is still open, so onEnd comes after it.
    if (onPicked)
        onPicked(sampleAt(event.GetPosition()));
    stop();
}

void EyeDropperButton::onRightDown(wxMouseEvent&) {
    if (picking)
        stop();
}

void EyeDropperButton::onKeyDown(wxKeyEvent& event) {
    if (picking && event.GetKeyCode() == WXK_ESCAPE)
        stop();
    else
        event.Skip();
}

void EyeDropperButton::onCaptureLost(wxMouseCaptureLostEvent&) {
    if (picking)
        stop();
}

void EyeDropperButton::stop() {
    // Once per pick: a release of the capture here must not end it a second time.
    if (!picking)
        return;
    picking = false;
    SetCursor(wxCursor(wxCURSOR_ARROW));
    // After a lost capture there is nothing left to release, and wxWidgets does not allow
    // ReleaseMouse without a capture.
    if (HasCapture())
        ReleaseMouse();
    if (onEnd)
        onEnd();
    if (wxWindow* previous = focusBefore.get())
        previous->SetFocus();
    focusBefore = nullptr;
    Refresh();
}

} // namespace Ostrel::Wx
