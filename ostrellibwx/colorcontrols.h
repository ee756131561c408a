#pragma once

// The owner-drawn controls the colour picker is built from: ColorSlider (a strip showing a
// gradient with a position marker), ColorSliderWithSpinner (a horizontal strip beside a spinner
// that shows its position as a number), HwbSlice (a plane of hue across and blackness down; it and
// the strip share DragPanel's press and drag), ColorDisplay (a swatch) and HexColorEdit (a
// six-digit hexadecimal colour field). None knows the dialog: each reports through its callbacks,
// and the owner decides what a position means.
//
//     auto* red = new Wx::ColorSliderWithSpinner([](float p, float) { return Rgb(p, 0, 0, 1); }, panel);
//     red->onPositionChange = [this](float p) { setRed(p); };
//     red->configureRange(0, 255, 0, 1.0f);
//
// Colours are drawn as they are: each lane clamped to 0..1, times 255, rounded (not a number as 0).
// A length too short to map (a strip no longer than its marker, a plane without width or height)
// maps every coordinate to 0.

#include "ostrellib/common/function.h"
#include "ostrellib/image/color.h"
#include "ostrellib/utility/colorgradient.h"
#include "ostrellibwx/api.h"
#include "ostrellibwx/skin.h"
#include "ostrellibwx/widgets/colorconversions.h"

#include <cstdint>

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/panel.h>

class wxBoxSizer;
class wxSpinDoubleEvent;

namespace Ostrel::Wx {

class Spinner;
class TextControl;

// The base of the controls a press and a drag set: a borderless panel (size in DIP) that reports
// the press (onBegin), every position while it holds the mouse (setFromMouse), and the end of the
// drag once, by release or by a lost capture (onEnd).
class OSTRELLIBWX_API DragPanel : public wxPanel {
public:
    ~DragPanel() override;

    bool AcceptsFocusFromKeyboard() const override { return false; }

    Function<void()> onBegin;
    Function<void()> onEnd;

protected:
    DragPanel(wxWindow* parent, const wxSize& size);
    virtual void setFromMouse(const wxPoint& point) = 0;

private:
    void onLeftDown(wxMouseEvent& event);
    void onMotion(wxMouseEvent& event);
    void endDrag();

    bool m_dragging = false;
};

class OSTRELLIBWX_API ColorSlider : public DragPanel {
public:
    // Vertical when the size (DIP) is narrower than it is tall.
    ColorSlider(Function<Rgb(float)> gradient, wxWindow* parent, const wxSize& size);
    ~ColorSlider() override;

    // The position a pixel column (or row) stands for at the current size.
    float positionAt(int coordinate) const;

    Function<Rgb(float)> gradient;
    float position = 0.0f;
    bool vertical = false;
    bool markerShown = true;
    Function<void(float)> onChange;

private:
    void onPaint(wxPaintEvent& event);
    void setFromMouse(const wxPoint& point) override;
};

class OSTRELLIBWX_API ColorSliderWithSpinner : public wxPanel {
public:
    using PositionValueMap = Wx::PositionValueMap;

    // The gradient of a position and the number that belongs to it.
    ColorSliderWithSpinner(Function<Rgb(float, float)> gradient, wxWindow* parent);
    ~ColorSliderWithSpinner() override;

    bool AcceptsFocusFromKeyboard() const override;

    // Strip and number, without callbacks.
    void setPosition(float position);
    void configureRange(int minimum, int maximum, int decimals, float step);
    // Hides the marker and empties the number's text.
    void clearValue();

    ColorSlider* getSlider() const { return slider; }
    Spinner* getSpinner() const { return spinner; }
    float getPosition() const;

    Function<void(float)> onPositionChange;
    Function<void(float)> onValueChange;
    Function<float(float, PositionValueMap)> positionValueMap;
    Function<void()> onEditBegin;
    Function<void()> onEditEnd;

private:
    float fractionOf(float position) const;
    float numberOf(float position) const;
    void onSpinner(wxSpinDoubleEvent& event);

    ColorSlider* slider = nullptr;
    Spinner* spinner = nullptr;
    int32_t minimum = 0;
    int32_t maximum = 255;
};

class OSTRELLIBWX_API HwbSlice : public DragPanel {
public:
    HwbSlice(wxWindow* parent, const wxSize& size);
    ~HwbSlice() override;

    wxBitmap background;
    float hue = 0.0f;
    float blackness = 0.0f;
    Function<void(float, float)> onChange;

private:
    void onPaint(wxPaintEvent& event);
    void setFromMouse(const wxPoint& point) override;
};

class OSTRELLIBWX_API ColorDisplay : public wxPanel {
public:
    ColorDisplay(wxWindow* parent, const wxSize& size, const Rgb& color);
    ~ColorDisplay() override;

    bool AcceptsFocusFromKeyboard() const override { return false; }

    Rgb color;

private:
    void onPaint(wxPaintEvent& event);
};

class OSTRELLIBWX_API HexColorEdit : public SkorvaBorder, public Focusable {
public:
    HexColorEdit(wxWindow* parent, const GuiSkin* skin, const wxSize& size);
    ~HexColorEdit() override;

    // The colour's text, without a text event.
    void setColor(const Rgb& color);
    Rgb parseColor() const;

    TextControl* getTextField() const { return textControl; }

    Function<void(const Rgb&)> onColorEntered;
    Function<void()> onFocusGained;
    Function<void()> onFocusLost;

private:
    wxBoxSizer* boxSizer = nullptr;
    wxEvtHandler* textHandler = nullptr;
    TextControl* textControl = nullptr;
};

} // namespace Ostrel::Wx

namespace Ostrel::Wx::Detail {

// clamp(coordinate, 0, length - margin) / (length - margin); 0 when that length is not positive.
OSTRELLIBWX_API float stripPosition(int coordinate, int length, int margin);
// value / length clamped to 0..1; 0 when the length is not positive or the result not a number.
OSTRELLIBWX_API float planeFraction(int coordinate, int length);
// The plane's background for a width x height client: column j hue 360 j / width, row i blackness
// i / height, whiteness 0. Sides below 1 give an image of 1 x 1.
OSTRELLIBWX_API wxImage hwbSliceImage(int width, int height);

} // namespace Ostrel::Wx::Detail
