/*
 * Finds out which pixel format and alpha setting an image is to be saved with, asking the user
 * only where the file format leaves a choice. askMask turns the format's descriptor into the
 * questions to ask; with none, the answer is returned before a window is built. Otherwise
 * requestSettingsFromUser picks the starting values, runs the dialog modally and reads the widgets
 * back through answer() while the dialog still exists. Buttons and keys both close through end(),
 * whose code becomes the result of ShowModal.
 */
#include "ostrellibwx/widgets/imagesavesettingsdialog.h"

#include "ostrellibwx/button.h"
#include "ostrellibwx/checkbox.h"
#include "ostrellibwx/skin.h"

#include "ostrellib/common/stop.h"
#include "ostrellib/utility/utils.h"

#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

namespace Ostrel::Wx {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellibwx\\widgets\\imagesavesettingsdialog.cpp(";

// toUtf8() gives a temporary, which lives only to the end of the expression, so its pointer is
// converted at once and not kept.
wxString toWx(const String& text) { return text.isEmpty() ? wxString() : wxString::FromUTF8(text.toUtf8().get()); }

// Takes one format, not a mask. Any value outside the four cases ends in throwStop, so the
// constructor skips DEFAULT before it asks for a label.
const char* pixelFormatLabel(ImageSavePixelFormat format) {
    switch (format) {
    case ImageSavePixelFormat::UINT8_RGB:
        return "8-bit sRGB";
    case ImageSavePixelFormat::UINT16_RGB:
        return "16-bit sRGB";
    case ImageSavePixelFormat::FLT16_LINEAR_RGB:
        return "16-bit floating-point linear RGB";
    case ImageSavePixelFormat::FLT32_LINEAR_RGB:
        return "32-bit floating-point linear RGB";
    default:
        throwStop(kStopSource, 57);
    }
}

// Each pass clears the lowest set bit, so the loop runs once per set bit: binary 1010 becomes
// 1000, then 0, which gives 2. A mask of 0 gives 0.
int bitCount(uint32_t mask) {
    int n = 0;
    for (; mask != 0; mask &= mask - 1)
        ++n;
    return n;
}

} // namespace

ImageSaveSettingsDialog::DefaultsProvider::~DefaultsProvider() = default;

uint32_t ImageSaveSettingsDialog::askMask(const ImageFormatDescriptor& d) {
    if (!(d.features & ImageFormatFeature::WRITABLE))
        return 0;
    uint32_t ask = 0;
    if (bitCount(d.saveFormats) > 1)
        ask |= ASK_PIXEL_FORMAT;
    if (d.features & ImageFormatFeature::ALPHA)
        ask |= ASK_ALPHA;
    return ask;
}

Optional<ImageSaveSettings> ImageSaveSettingsDialog::requestSettingsFromUser(wxWindow* parent, ImageFormat format,
                                                                             DefaultsProvider* provider) {
    const ImageFormatDescriptor& d = getImageFormatDescriptor(format);
    const uint32_t ask = askMask(d);
    // Returns before the provider is consulted, so for such a format no remembered settings are
    // read or stored.
    if (ask == 0)
        return ImageSaveSettings{ImageSavePixelFormat::DEFAULT, true};
    ImageSaveSettings initial{d.defaultSaveFormat, bool(d.features & ImageFormatFeature::ALPHA)};
    // A stored answer replaces both starting values together. A stored pixel format that the file
    // format does not offer is dealt with when the constructor picks the checked radio button.
    if (provider)
        if (Optional<ImageSaveSettings> stored = provider->getDefaults(d.format))
            initial = *stored;
    // The dialog keeps only the address of initial, so initial must stay alive and unchanged until
    // answer() has run.
    ImageSaveSettingsDialog dialog(parent, d, ask, initial);
    if (dialog.ShowModal() != wxID_OK)
        return {};
    // A cancel has returned by now, so saveDefaults receives accepted choices only.
    const ImageSaveSettings chosen = dialog.answer();
    if (provider)
        provider->saveDefaults(d.format, chosen);
    return chosen;
}

ImageSaveSettingsDialog::ImageSaveSettingsDialog(wxWindow* parent, const ImageFormatDescriptor& d, uint32_t ask,
                                                 const ImageSaveSettings& initial)
    : wxDialog(parent, wxID_ANY, toWx(d.displayName + u" Save Options"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      settings(&initial) {
    const float fontScale = Utils::getFontScale();
    // The unit for margins and gaps, cut to whole pixels: a font scale of 1.5 gives int(22.5) =
    // 22, and a button size of 120 by 36.
    const int u = int(15.0f * fontScale);
    const wxSize buttonSize(int(80.0f * fontScale), int(24.0f * fontScale));
    auto* main = new wxBoxSizer(wxVERTICAL);

    if (ask & ASK_PIXEL_FORMAT) {
        auto* box = new wxStaticBox(this, wxID_ANY, "Color format");
        auto* inside = new wxBoxSizer(wxVERTICAL);
        inside->AddSpacer(4 * u / 3);
        for (const Ostrel::Detail::ExtendedEnumValue& entry : imageSavePixelFormatNames()) {
            const ImageSavePixelFormat format = ImageSavePixelFormat(entry.value);
            if (format == ImageSavePixelFormat::DEFAULT || !(d.saveFormats & uint32_t(format)))
                continue;
            // wxRB_GROUP starts a new group and the buttons after it join. pixelFormats is empty
            // for the first button alone, because each button is pushed only after it has been
            // created.
            auto* radio = new wxRadioButton(box, wxID_ANY, pixelFormatLabel(format), wxDefaultPosition, wxDefaultSize,
                                            pixelFormats.isEmpty() ? wxRB_GROUP : 0);
            inside->Add(radio, 0, wxLEFT | wxRIGHT | wxBOTTOM, u / 2);
            pixelFormats.push({format, radio});
        }
        // GTK always keeps one radio of the group checked: the stored format when offered, else the
        // format's default, else the first; whichever is checked is the answer.
        wxRadioButton* checked = nullptr;
        for (const auto& [format, radio] : pixelFormats)
            if (format == initial.pixelFormat)
                checked = radio;
        for (const auto& [format, radio] : pixelFormats)
            if (!checked && format == d.defaultSaveFormat)
                checked = radio;
        if (!checked && !pixelFormats.isEmpty())
            checked = pixelFormats[0].second;
        if (checked)
            checked->SetValue(true);
        inside->AddSpacer(u / 4);
        auto* boxSizer = new wxStaticBoxSizer(box, wxVERTICAL);
        boxSizer->Add(inside, 1, wxEXPAND);
        main->Add(boxSizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, u);
    }
    if (ask & ASK_ALPHA) {
        alphaBox = new CheckBox(this, wxID_ANY, u"Include alpha channel", wxDefaultPosition, wxDefaultSize, true);
        alphaBox->SetValue(initial.alpha);
        main->Add(alphaBox, 0, wxLEFT | wxRIGHT | wxTOP, u);
    }
    const GuiSkin skin;
    auto* ok = new Button(this, skin, wxID_OK, "OK", wxNullBitmap, wxNullBitmap, {}, Button::PUSH, true,
                          SkorvaBorderState::ENABLED);
    auto* cancel = new Button(this, skin, wxID_CANCEL, "Cancel", wxNullBitmap, wxNullBitmap, {}, Button::PUSH, true,
                              SkorvaBorderState::ENABLED);
    ok->SetMinSize(buttonSize);
    cancel->SetMinSize(buttonSize);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(ok, 0, wxALL, u);
    buttons->Add(cancel, 0, wxRIGHT | wxTOP | wxBOTTOM, u);
    main->Add(buttons, 0, wxALIGN_RIGHT | wxTOP, u / 2);
    SetSizerAndFit(main);

    // Command events travel from a child up to its parents, so this one binding receives the
    // clicks of both buttons.
    Bind(wxEVT_BUTTON, &ImageSaveSettingsDialog::onButton, this);
    // The hook sees a key before the focused control does, so Return accepts even while Cancel has
    // the focus.
    Bind(wxEVT_CHAR_HOOK, &ImageSaveSettingsDialog::onCharHook, this);
    CentreOnParent(wxBOTH);
    applySkinRecursive(this, skin);
}

ImageSaveSettingsDialog::~ImageSaveSettingsDialog() = default;

// Starts from the initial settings, so a question that was not asked keeps its initial value:
// without radio buttons the pixel format stays, without the check box alpha stays.
ImageSaveSettings ImageSaveSettingsDialog::answer() const {
    ImageSaveSettings chosen = *settings;
    for (const auto& [format, radio] : pixelFormats)
        if (radio->GetValue())
            chosen.pixelFormat = format;
    if (alphaBox)
        chosen.alpha = alphaBox->GetValue();
    return chosen;
}

void ImageSaveSettingsDialog::end(int code) {
    // A second key or click before ShowModal returns finds the loop ended already.
    if (IsModal())
        EndModal(code);
}

// The button's window id doubles as the dialog's result, which requestSettingsFromUser compares
// with wxID_OK.
void ImageSaveSettingsDialog::onButton(wxCommandEvent& event) {
    if (event.GetId() == wxID_OK || event.GetId() == wxID_CANCEL)
        end(event.GetId());
    else
        event.Skip();
}

void ImageSaveSettingsDialog::onCharHook(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        end(wxID_OK);
        break;
    case WXK_ESCAPE:
        end(wxID_CANCEL);
        break;
    default:
        // Without Skip the key would end here, and the focused control would not get Tab, the
        // arrows or the space bar.
        event.Skip();
        break;
    }
}

} // namespace Ostrel::Wx
