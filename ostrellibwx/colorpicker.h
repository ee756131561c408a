#pragma once

// Ostrel::Wx::ColorPicker: the library's modal colour dialog. It edits one display-encoded colour
// through red, green, blue, hue, saturation and value rows, a hue/blackness plane with a whiteness
// strip, a temperature row, a hexadecimal field and two eye droppers, beside the reference and the
// current colour. The host follows the edit through the callbacks and takes the colour on accept.
//
//     Wx::ColorPicker picker(window, u"Light color", wxDefaultPosition, light, Wx::ColorPicker::DialogType(0));
//     picker.onColorChange = [&](const Rgb& c) { preview(c); };
//     picker.onAccept = [&](const Rgb& c) { light = c; };
//     picker.ShowModal();
//
// The spinners' range and space live on from one dialog to the next in the process's state
// accessor (LibWx::startup installs the default one: sRGB, Byte). Every showing starts as
// cancelled, so a dialog shown again and closed by its close box cancels. Main thread only.

#include "ostrellib/common/autoptr.h"
#include "ostrellib/common/function.h"
#include "ostrellib/common/object.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/image/color.h"
#include "ostrellib/utility/colorgradient.h"
#include "ostrellibwx/api.h"
#include "ostrellibwx/widgets/colorconversions.h"

#include <cstdint>

#include <wx/dialog.h>

class wxChoice;
class wxRadioButton;

namespace Ostrel::Wx {

class Button;
class CheckBox;
class ColorDisplay;
class ColorSlider;
class ColorSliderWithSpinner;
class EyeDropperButton;
class HexColorEdit;
class HwbSlice;

class OSTRELLIBWX_API ColorPicker : public wxDialog {
public:
    using Range = ColorPickerRange;
    using Space = ColorPickerSpace;
    // 0: the accept button reads "OK" and closes the dialog; any other: "Add color", and it stays open.
    enum DialogType : int32_t {};

    class OSTRELLIBWX_API IGlobalStateAccessor : public Polymorphic {
    public:
        virtual void saveSpace(Space space) = 0;
        virtual Space getSpace() = 0;
        virtual void saveRange(Range range) = 0;
        virtual Range getRange() = 0;
    };

    ColorPicker(wxWindow* parent, const String& title, const wxPoint& position, const Rgb& color, DialogType type);
    ~ColorPicker() override;

    // Each showing starts with the return code wxCANCEL.
    int ShowModal() override;
    bool Show(bool show = true) override;

    // The current colour and every control; no callback.
    void setColor(const Rgb& color);
    // The reference swatch, then setColor.
    void setReferenceColor(const Rgb& color);
    // A value outside the enum is a STOP error.
    void setRange(Range range);
    Range getRange() const { return range; }
    void setSpace(Space space);
    Space getSpace() const { return space; }
    void setEyeDropperAveragingRadius(int radius);
    int getEyeDropperAveragingRadius() const;

    // Deletes the accessor in use and takes the given one (which may be empty).
    static void setGlobalStateAccessor(AutoPtr<IGlobalStateAccessor>&& accessor);
    static IGlobalStateAccessor* getGlobalStateAccessor();

    // The controls, for the host's layout checks and the tests.
    enum Row : int32_t { RED = 0, GREEN, BLUE, HUE, SATURATION, VALUE, TEMPERATURE };
    ColorSliderWithSpinner* getRow(Row row) const;
    HwbSlice* getPlane() const { return plane; }
    ColorSlider* getWhitenessStrip() const { return whitenessStrip; }
    HexColorEdit* getHexField() const { return hexField; }
    EyeDropperButton* getEyeDropper(bool inverse) const { return inverse ? pickInverse : pickColor; }
    ColorDisplay* getReferenceSwatch() const { return referenceSwatch; }
    ColorDisplay* getCurrentSwatch() const { return currentSwatch; }
    wxChoice* getAveragingChoice() const { return averagingChoice; }
    CheckBox* getSrgbBox() const { return srgbBox; }
    wxRadioButton* getRangeButton(Range range) const;
    Button* getAcceptButton() const { return acceptButton; }
    Button* getCancelButton() const { return cancelButton; }
    Button* getResetButton() const { return resetButton; }

    Function<void(const Rgb&)> onColorChange;
    Function<void(const Rgb&)> onAccept;
    Function<void()> onCancel;
    Function<void()> onClose;
    Function<void()> onTextFocusGained;
    Function<void()> onTextFocusLost;
    Function<void()> onInteractionBegin;
    Function<void()> onInteractionEnd;

private:
    void updateAll();
    void clearTemperature();
    // The colour changed in the dialog: every control, then onColorChange.
    void changed();
    void fromHwb(const Hwb& hwb);
    void fromHsv(const Hsv& hsv);
    void accept(bool close);
    void onCloseWindow(wxCloseEvent& event);
    void begin();
    void end();

    Rgb color;
    Hsv hsv;
    Hwb hwb;
    Range range = Range::Byte;
    Space space = Space::Srgb;
    wxRadioButton* rangeButtons[3] = {};
    CheckBox* srgbBox = nullptr;
    ColorSliderWithSpinner* rows[6] = {};
    HwbSlice* plane = nullptr;
    ColorSlider* whitenessStrip = nullptr;
    ColorSliderWithSpinner* temperatureRow = nullptr;
    HexColorEdit* hexField = nullptr;
    ColorDisplay* referenceSwatch = nullptr;
    ColorDisplay* currentSwatch = nullptr;
    EyeDropperButton* pickColor = nullptr;
    EyeDropperButton* pickInverse = nullptr;
    wxChoice* averagingChoice = nullptr;
    Button* acceptButton = nullptr;
    Button* cancelButton = nullptr;
    Button* resetButton = nullptr;
};

// The accessor LibWx::startup installs: sRGB and Byte until saved otherwise.
class OSTRELLIBWX_API DefaultGlobalStateAccessor : public ColorPicker::IGlobalStateAccessor {
public:
    ~DefaultGlobalStateAccessor() override;
    void saveSpace(ColorPicker::Space value) override { space = int32_t(value); }
    ColorPicker::Space getSpace() override { return ColorPicker::Space(space); }
    void saveRange(ColorPicker::Range value) override { range = int32_t(value); }
    ColorPicker::Range getRange() override { return ColorPicker::Range(range); }

private:
    int32_t space = 1;
    int32_t range = 0;
};

} // namespace Ostrel::Wx
