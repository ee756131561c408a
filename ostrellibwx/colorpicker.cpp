/*
 * Edits one colour held in three forms at once: RGB, HSV and HWB. A control's callback writes its
 * own component, derives the other two forms, then pushes the result to the controls and on to the
 * host. setColor updates the same state without telling the host, so callers acting for the user
 * notify after it. An edit ends in the close event, whose handler reads the dialog's return code
 * to tell cancel from accept, so that code has to be set before Close.
 */
#include "ostrellibwx/colorpicker.h"

#include "ostrellib/common/stop.h"
#include "ostrellibwx/button.h"
#include "ostrellibwx/checkbox.h"
#include "ostrellibwx/colorcontrols.h"
#include "ostrellibwx/embeddedimages.h"
#include "ostrellibwx/eyedropper.h"
#include "ostrellibwx/guiutils.h"
#include "ostrellibwx/skin.h"
#include "ostrellibwx/spinner.h"

#include <cmath>

#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace Ostrel::Wx {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellibwx\\colorpicker.cpp(";

const wxColour kTextColour(218, 218, 193);

// Shared by every dialog in the process. While it is empty, a new dialog starts with Byte and
// sRGB, and closing one saves nothing.
AutoPtr<ColorPicker::IGlobalStateAccessor> g_accessor;

template <typename F, typename... Args>
void notify(const F& callback, Args&&... args) {
    if (callback)
        callback(std::forward<Args>(args)...);
}

GuiSkin dialogSkin() {
    GuiSkin skin;
    skin.text = RgbBytes{218, 218, 193};
    return skin;
}

bool validRange(int32_t value) { return value >= 0 && value <= 2; }
bool validSpace(int32_t value) { return value == 0 || value == 1; }

constexpr const char16_t* kPickColorTip =
    u"Pick Color\n\nPicks pixel color from anywhere on the screen.\n\nTo use this picker, just drag the button to "
    u"anywhere on the screen. While in this pick mode, the sampled color will be displayed in the button.";
constexpr const char16_t* kPickInverseTip =
    u"Pick Inverse\n\nPicks inverse of a pixel color from anywhere on the screen.\n\nThe inverse color is useful for "
    u"example to select a color tint for the image.\n\nTo use this picker, just drag the button to anywhere on the "
    u"screen. While in this pick mode, the sampled color will be displayed in the button.";
constexpr const char16_t* kSrgbTip =
    u"Selects whether the color values will be displayed/entered in sRGB (checked) or linear (unchecked) color "
    u"space.\n\nThis option modifies only the actual numbers displayed in the spinners, it does not in any way "
    u"influence internal color representation or renderer behavior.\n\nWith linear color space, the color picker "
    u"dialog behaves the same way as the default 3ds Max color picker.\n\nWith sRGB color space you can transfer "
    u"numerical color values directly from 2D image editing software.";
constexpr const char16_t* kRangeTip =
    u"Sets the range of the color spinner values to the specified value.\n\nModifies just the value "
    u"display/input. Does not in any way influence internal color representation or renderer behavior.";

wxString wide(const char16_t* text) { return String(text).toWide().get(); }

} // namespace

DefaultGlobalStateAccessor::~DefaultGlobalStateAccessor() = default;

void ColorPicker::setGlobalStateAccessor(AutoPtr<IGlobalStateAccessor>&& accessor) { g_accessor = std::move(accessor); }

ColorPicker::IGlobalStateAccessor* ColorPicker::getGlobalStateAccessor() { return g_accessor.get(); }

ColorPicker::ColorPicker(wxWindow* parent, const String& title, const wxPoint& position, const Rgb& initial,
                         DialogType type)
    : wxDialog(parent, wxID_ANY, title.toWide().get(), position, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    SetForegroundColour(kTextColour);
    SetBackgroundColour(wxColour(68, 68, 68));
    const GuiSkin skin = dialogSkin();
    const GuiSkin defaultSkin;

    plane = new HwbSlice(this, wxSize(214, 214));
    whitenessStrip = new ColorSlider([this](float p) { return hwbToRgb(Hwb(hwb.h, p, hwb.b)); }, this, wxSize(23, 194));

    // The order must follow the Row enum from RED to VALUE, since rows[i] takes gradients[i]. Each
    // gradient varies one component over 0 to 1 and reads the others from the members when it is
    // called, so its colours follow the current state.
    const Function<Rgb(float, float)> gradients[6] = {
        [this](float p, float) { return Rgb(p, color.g, color.b, 1.0f); },
        [this](float p, float) { return Rgb(color.r, p, color.b, 1.0f); },
        [this](float p, float) { return Rgb(color.r, color.g, p, 1.0f); },
        [this](float p, float) { return hsvToRgb(Hsv(360.0f * p, hsv.s, hsv.v)); },
        [this](float p, float) { return hsvToRgb(Hsv(hsv.h, p, hsv.v)); },
        [this](float p, float) { return hsvToRgb(Hsv(hsv.h, hsv.s, p)); },
    };
    for (int i = 0; i < 6; ++i) {
        rows[i] = new ColorSliderWithSpinner(gradients[i], this);
        rows[i]->onEditBegin = [this] { begin(); };
        rows[i]->onEditEnd = [this] { end(); };
    }
    // An RGB row writes its lane straight into color, which leaves alpha alone, and derives the
    // other two forms from it. The kelvin value is cleared because the colour no longer comes from
    // a temperature.
    for (int lane = 0; lane < 3; ++lane)
        rows[lane]->onPositionChange = [this, lane](float p) {
            clearTemperature();
            color[lane] = p;
            hsv = rgbToHsv(color);
            hwb = hsvToHwb(hsv);
            changed();
        };
    rows[HUE]->onPositionChange = [this](float p) {
        // Positions run from 0 to 1 and hue is in degrees, so 0.25 becomes 90. updateAll divides
        // by 360 on the way back.
        hsv.h = 360.0f * p;
        fromHsv(hsv);
        changed();
    };
    rows[SATURATION]->onPositionChange = [this](float p) {
        clearTemperature();
        hsv.s = p;
        fromHsv(hsv);
        changed();
    };
    rows[VALUE]->onPositionChange = [this](float p) {
        clearTemperature();
        hsv.v = p;
        fromHsv(hsv);
        changed();
    };
    plane->onChange = [this](float hue, float blackness) {
        clearTemperature();
        fromHwb(Hwb(hue, hwb.w, blackness, hwb.a));
        changed();
    };
    plane->onBegin = [this] { begin(); };
    plane->onEnd = [this] { end(); };
    whitenessStrip->onChange = [this](float p) {
        clearTemperature();
        fromHwb(Hwb(hwb.h, p, hwb.b, hwb.a));
        changed();
    };
    whitenessStrip->onBegin = [this] { begin(); };
    whitenessStrip->onEnd = [this] { end(); };

    temperatureRow = new ColorSliderWithSpinner(
        [](float p, float) { return temperatureColor(temperatureOfPosition(p)); }, this);
    temperatureRow->positionValueMap = [](float value, PositionValueMap direction) {
        return temperaturePositionMap(value, direction);
    };
    temperatureRow->configureRange(int(kMinimumTemperature), int(kMaximumTemperature), 0, 1.0f);
    temperatureRow->clearValue();
    temperatureRow->onEditBegin = [this] { begin(); };
    temperatureRow->onEditEnd = [this] { end(); };
    // updateAll does not touch the temperature row, so the entered kelvin value stays while the
    // other controls move to its colour. For the same reason the marker has to be switched on by
    // hand here.
    temperatureRow->onValueChange = [this](float kelvin) {
        temperatureRow->getSlider()->markerShown = true;
        temperatureRow->getSlider()->Refresh();
        setColor(temperatureColor(kelvin));
        notify(onColorChange, color);
    };

    pickColor = new EyeDropperButton(this, scaleByDpi(wxBitmap(Detail::loadEmbeddedImage(Detail::EmbeddedImage::DROPPER))));
    pickInverse = new EyeDropperButton(
        this, scaleByDpi(wxBitmap(Detail::loadEmbeddedImage(Detail::EmbeddedImage::DROPPER_HIGHLIGHTED))));
    pickColor->setTooltip(kPickColorTip);
    pickInverse->setTooltip(kPickInverseTip);
    applySkinRecursive(pickColor, skin);
    applySkinRecursive(pickInverse, skin);
    for (EyeDropperButton* dropper : {pickColor, pickInverse}) {
        dropper->onBegin = [this] { begin(); };
        dropper->onEnd = [this] { end(); };
    }
    pickColor->onPicked = [this](const Rgb& c) {
        setColor(c);
        notify(onColorChange, color);
    };
    pickInverse->onPicked = [this](const Rgb& c) {
        // The qualified name reaches the free function; inside the class, plain pickInverse is the
        // button pointer.
        setColor(Wx::pickInverse(c));
        notify(onColorChange, color);
    };

    averagingChoice = new wxChoice(this, wxID_ANY);
    for (const EyeDropperAveraging& entry : eyeDropperAveragingTable())
        averagingChoice->Append(String(entry.name).toWide().get());
    averagingChoice->SetSelection(0);
    averagingChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        const int index = averagingChoice->GetSelection();
        const auto table = eyeDropperAveragingTable();
        if (index >= 0 && index < int(table.count)) {
            pickColor->averagingRadius = table[index].radius;
            pickInverse->averagingRadius = table[index].radius;
        }
    });

    srgbBox = new CheckBox(this, wxID_ANY, u"sRGB", wxDefaultPosition, wxDefaultSize, true);
    srgbBox->SetToolTip(wide(kSrgbTip));
    srgbBox->onChange = [this](bool on) { setSpace(on ? Space::Srgb : Space::Linear); };
    const char* rangeLabels[3] = {"0-255", "0-1", "0-100%"};
    // wxRB_GROUP on the first button starts the group that the next two join. The loop index is
    // cast to Range, which ties the order of the labels to the enum's values.
    for (int i = 0; i < 3; ++i) {
        rangeButtons[i] = new wxRadioButton(this, wxID_ANY, rangeLabels[i], wxDefaultPosition, wxDefaultSize,
                                            i == 0 ? wxRB_GROUP : 0);
        rangeButtons[i]->SetToolTip(wide(kRangeTip));
        rangeButtons[i]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { setRange(Range(i)); });
    }

    hexField = new HexColorEdit(this, &defaultSkin, wxSize(60, 16));
    // Typing a code has no drag around it, so begin and end are called here to give the host a
    // complete interaction.
    hexField->onColorEntered = [this](const Rgb& c) {
        begin();
        setColor(c);
        notify(onColorChange, color);
        end();
    };
    hexField->onFocusGained = [this] { notify(onTextFocusGained); };
    hexField->onFocusLost = [this] { notify(onTextFocusLost); };
    referenceSwatch = new ColorDisplay(this, wxSize(20, 40), Rgb());
    currentSwatch = new ColorDisplay(this, wxSize(20, 40), Rgb());

    auto makeButton = [&](const char* label) {
        auto* button = new Button(this, skin, wxID_ANY, label, wxNullBitmap, wxNullBitmap, {}, Button::PUSH, true,
                                  SkorvaBorderState::ENABLED);
        button->SetMinSize(scaleByDpi(wxSize(120, 24)));
        return button;
    };
    resetButton = makeButton("Reset");
    resetButton->SetMinSize(scaleByDpi(wxSize(40, 24)));
    acceptButton = makeButton(int32_t(type) == 0 ? "OK" : "Add color");
    cancelButton = makeButton("Cancel");
    resetButton->onClick = [this] {
        begin();
        setColor(referenceSwatch->color);
        notify(onColorChange, color);
        end();
    };
    acceptButton->onClick = [this, type] { accept(int32_t(type) == 0); };
    cancelButton->onClick = [this] {
        SetReturnCode(wxCANCEL);
        Close();
    };

    // Layout.
    const int gap = scaleByDpi(5);
    auto label = [this](const char* text) { return new wxStaticText(this, wxID_ANY, text); };
    // The sizer fills four columns row by row: headings, then the colour controls with the
    // spinners, then the droppers and buttons. The zero spacers hold the cells with no control;
    // without one, what follows would shift a column to the left.
    auto* grid = new wxFlexGridSizer(4, gap, gap);
    grid->AddSpacer(0);
    grid->Add(label("Hue"), 0, wxALIGN_CENTER);
    grid->Add(label("Whiteness"), 0, wxALIGN_CENTER | wxLEFT | wxRIGHT, scaleByDpi(-20));
    auto* options = new wxBoxSizer(wxHORIZONTAL);
    options->Add(srgbBox, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    for (wxRadioButton* button : rangeButtons)
        options->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    grid->Add(options, 0, wxALIGN_RIGHT);

    grid->Add(label("B\nl\na\nc\nk\nn\ne\ns\ns"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(plane, 0, wxEXPAND);
    grid->Add(whitenessStrip, 1, wxEXPAND);
    auto* values = new wxFlexGridSizer(2, scaleByDpi(1), gap);
    auto addRow = [&](const char* text, wxWindow* control) {
        values->Add(label(text), 1, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
        values->Add(control);
    };
    // values has two columns, so a vertical gap takes two spacers; a single one would put each
    // later label into the control column.
    auto addGap = [&](int size) {
        values->AddSpacer(scaleByDpi(size));
        values->AddSpacer(scaleByDpi(size));
    };
    addRow("Red:", rows[RED]);
    addRow("Green:", rows[GREEN]);
    addRow("Blue:", rows[BLUE]);
    addGap(4);
    addRow("Hue:", rows[HUE]);
    addRow("Sat:", rows[SATURATION]);
    addRow("Value:", rows[VALUE]);
    addGap(4);
    addRow("Temp. [K]:", temperatureRow);
    addRow("Hex color:", hexField);
    values->AddSpacer(0);
    values->AddSpacer(scaleByDpi(10));
    values->AddSpacer(0);
    auto* swatches = new wxBoxSizer(wxHORIZONTAL);
    swatches->Add(referenceSwatch, 1, wxEXPAND);
    swatches->Add(currentSwatch, 1, wxEXPAND);
    values->Add(swatches);
    grid->Add(values, 0, wxEXPAND);

    grid->AddSpacer(0);
    auto* droppers = new wxBoxSizer(wxHORIZONTAL);
    droppers->Add(pickColor, 0, wxEXPAND | wxRIGHT, scaleByDpi(3));
    droppers->Add(pickInverse, 0, wxEXPAND | wxRIGHT, scaleByDpi(3));
    droppers->Add(averagingChoice, 1, wxEXPAND | wxRIGHT, scaleByDpi(3));
    droppers->Add(resetButton, 0, wxEXPAND);
    grid->Add(droppers, 1, wxEXPAND | wxALIGN_RIGHT);
    grid->AddSpacer(0);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(acceptButton);
    buttons->Add(cancelButton);
    grid->Add(buttons, 0, wxALIGN_RIGHT);

    auto* outer = new wxBoxSizer(wxHORIZONTAL);
    outer->Add(grid, 0, wxALL, gap);
    SetSizerAndFit(outer);

    // Settings. A host's accessor may hand back values from an older program: those fall back to
    // the defaults rather than stop.
    if (IGlobalStateAccessor* accessor = g_accessor.get()) {
        // The stored values are checked as integers before they reach setSpace and setRange, which
        // stop on a bad one. Both setters write to controls, so this has to come after those are
        // created.
        const int32_t savedSpace = int32_t(accessor->getSpace());
        const int32_t savedRange = int32_t(accessor->getRange());
        setSpace(validSpace(savedSpace) ? Space(savedSpace) : Space::Srgb);
        setRange(validRange(savedRange) ? Range(savedRange) : Range::Byte);
    } else {
        setRange(Range::Byte);
        setSpace(Space::Srgb);
    }

    setColor(initial);
    // Reset and a cancelled close return to the reference, so until setReferenceColor is called
    // that is the initial colour.
    referenceSwatch->color = initial;
    setColor(initial);
    SetReturnCode(wxCANCEL);

    Bind(wxEVT_CLOSE_WINDOW, &ColorPicker::onCloseWindow, this);
    // The spinners keep their focus events to themselves.
    for (ColorSliderWithSpinner* row : {rows[0], rows[1], rows[2], rows[3], rows[4], rows[5], temperatureRow}) {
        row->getSpinner()->Bind(CUSTSPINNER_TEXT_FOCUS_GET, [this](wxFocusEvent&) { notify(onTextFocusGained); });
        row->getSpinner()->Bind(CUSTSPINNER_TEXT_FOCUS_LOST, [this](wxFocusEvent&) { notify(onTextFocusLost); });
    }
}

ColorPicker::~ColorPicker() = default;

int ColorPicker::ShowModal() {
    SetReturnCode(wxCANCEL);
    return wxDialog::ShowModal();
}

bool ColorPicker::Show(bool show) {
    // Only the step from hidden to shown resets the code; Show(true) on a visible dialog leaves an
    // answer already set as it is.
    if (show && !IsShown())
        SetReturnCode(wxCANCEL);
    return wxDialog::Show(show);
}

ColorSliderWithSpinner* ColorPicker::getRow(Row row) const {
    // TEMPERATURE is 6, one past the end of rows, so it is handled before the bounds check. Other
    // values outside 0 to 5 give null.
    if (row == TEMPERATURE)
        return temperatureRow;
    return row >= 0 && row < 6 ? rows[row] : nullptr;
}

wxRadioButton* ColorPicker::getRangeButton(Range value) const {
    const int index = int(value);
    return index >= 0 && index < 3 ? rangeButtons[index] : nullptr;
}

void ColorPicker::begin() { notify(onInteractionBegin); }

void ColorPicker::end() { notify(onInteractionEnd); }

// The HSV value is stored as given and not recomputed from RGB. Black and greys have no hue of
// their own, so dragging value down to 0 and up again would otherwise lose the hue and saturation.
// Alpha is saved around the conversion, as an HSV edit does not concern it.
void ColorPicker::fromHsv(const Hsv& value) {
    hsv = value;
    const float fourth = color.a;
    color = hsvToRgb(hsv);
    color.a = fourth;
    hwb = hsvToHwb(hsv);
}

// Stores the HWB value as given, for the same reason as fromHsv, and converts through HSV to RGB.
// Deriving hwb again at the end could move the plane or the strip away from where the user put it.
void ColorPicker::fromHwb(const Hwb& value) {
    hwb = value;
    hsv = hwbToHsv(hwb);
    const float fourth = color.a;
    color = hsvToRgb(hsv);
    color.a = fourth;
}

// Takes alpha from the given value too, unlike fromHsv and fromHwb. Hue and saturation are derived
// anew, so a grey passed in does not keep the hue shown before.
void ColorPicker::setColor(const Rgb& value) {
    color = value;
    hsv = rgbToHsv(color);
    hwb = hsvToHwb(hsv);
    updateAll();
}

void ColorPicker::setReferenceColor(const Rgb& value) {
    referenceSwatch->color = value;
    referenceSwatch->Refresh();
    setColor(value);
}

void ColorPicker::changed() {
    updateAll();
    notify(onColorChange, color);
}

void ColorPicker::clearTemperature() { temperatureRow->clearValue(); }

// Runs after edits made by the very rows it writes to, so it relies on setPosition not calling
// onPositionChange: that would lead back here through changed().
void ColorPicker::updateAll() {
    rows[RED]->setPosition(color.r);
    rows[GREEN]->setPosition(color.g);
    rows[BLUE]->setPosition(color.b);
    rows[HUE]->setPosition(hsv.h / 360.0f);
    rows[SATURATION]->setPosition(hsv.s);
    rows[VALUE]->setPosition(hsv.v);
    plane->hue = hsv.h;
    plane->blackness = hwb.b;
    plane->Refresh();
    whitenessStrip->position = hwb.w;
    whitenessStrip->Refresh();
    hexField->setColor(color);
    currentSwatch->color = color;
    currentSwatch->Refresh();
    Refresh();
    // Refresh only marks an area for later painting. Update paints the children at once, so they
    // keep up with the pointer during a drag, when a stream of motion events could hold painting
    // back.
    for (wxWindow* child : GetChildren())
        child->Update();
}

// Changes how the numbers read, not the colour. The check comes first because index goes straight
// into rangeButtons. rows does not include the temperature row, which keeps its kelvin range.
// SetValue on a wxRadioButton sends no event, so the button's handler does not call back into
// here.
void ColorPicker::setRange(Range value) {
    const int32_t index = int32_t(value);
    if (!validRange(index))
        throwStop(kStopSource, 330);
    range = value;
    rangeButtons[index]->SetValue(true);
    const ColorRangeFormat format = colorRangeFormat(value);
    for (ColorSliderWithSpinner* row : rows)
        row->configureRange(0, format.maximum, format.decimals, format.step);
}

// Only the red, green and blue rows get a map. Their positions are already display-encoded, so
// sRGB needs none, while linear converts on the way to and from the spinner.
void ColorPicker::setSpace(Space value) {
    if (!validSpace(int32_t(value)))
        throwStop(kStopSource, 342);
    space = value;
    srgbBox->setValue(value == Space::Srgb, false);
    for (int lane = 0; lane < 3; ++lane) {
        if (value == Space::Linear)
            rows[lane]->positionValueMap = [](float v, PositionValueMap direction) {
                return spacePositionMap(Space::Linear, v, direction);
            };
        else
            rows[lane]->positionValueMap = nullptr;
        // Setting a row to its own position has its number worked out again through the new map;
        // the position, and with it the colour, stays the same.
        rows[lane]->setPosition(rows[lane]->getPosition());
    }
}

void ColorPicker::setEyeDropperAveragingRadius(int radius) {
    const int32_t index = eyeDropperAveragingIndex(radius);
    const auto table = eyeDropperAveragingTable();
    if (index < 0 || index >= int32_t(table.count))
        throwStop(kStopSource, 360);
    pickColor->averagingRadius = table[index].radius;
    pickInverse->averagingRadius = table[index].radius;
    // A selection set from code sends no wxEVT_CHOICE, which is why the droppers are given their
    // radius directly.
    averagingChoice->SetSelection(index);
}

int ColorPicker::getEyeDropperAveragingRadius() const { return pickColor->averagingRadius; }

void ColorPicker::accept(bool close) {
    // A spinner being typed in commits its number as it loses the focus.
    currentSwatch->SetFocus();
    // color is read after the focus has moved, so it includes a number committed by that move.
    notify(onAccept, color);
    // With close false the code stays wxCANCEL, so closing the dialog later still counts as a
    // cancel, even after colours have been handed over.
    if (close) {
        SetReturnCode(wxOK);
        Close();
    }
}

void ColorPicker::onCloseWindow(wxCloseEvent&) {
    // On a cancel the host first gets the reference colour through onColorChange, which lets a
    // live preview go back, then onCancel, then onClose. After OK, onAccept has already run and
    // only onClose follows.
    if (GetReturnCode() == wxCANCEL) {
        notify(onColorChange, referenceSwatch->color);
        notify(onCancel);
    }
    notify(onClose);
    // Range and space are saved whichever way the dialog ends, as they concern the display and not
    // the colour being edited.
    if (IGlobalStateAccessor* accessor = g_accessor.get()) {
        accessor->saveSpace(space);
        accessor->saveRange(range);
    }
    // Ended here rather than by wxWidgets' own close processing, which would end a modal run with
    // wxID_CANCEL in place of the answer given.
    if (IsModal())
        EndModal(GetReturnCode());
    else
        Hide();
}

} // namespace Ostrel::Wx
