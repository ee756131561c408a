#pragma once

// Ostrel::Wx::ImageSaveSettingsDialog: asks, before an image is saved, which pixel format to write
// and whether to include alpha, offering only what the file format supports.
//
//     Optional<ImageSaveSettings> settings =
//         Wx::ImageSaveSettingsDialog::requestSettingsFromUser(frame, ImageFormat::PNG, &remembered);
//     if (settings) saveImage(path, pixels, true, ImageFormat::PNG, *settings);
//
// A format with nothing to choose (or that cannot be written) answers {DEFAULT, alpha} without a
// dialog. Return and keypad Enter accept, Escape cancels. One radio button is always checked, and
// the checked one is the answer: a remembered pixel format the file format does not offer starts
// with the format's default.

#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/image/imageformat.h"
#include "ostrellib/image/imageio.h"
#include "ostrellibwx/api.h"

#include <cstdint>
#include <utility>

#include <wx/dialog.h>

class wxRadioButton;

namespace Ostrel::Wx {

class CheckBox;

class OSTRELLIBWX_API ImageSaveSettingsDialog : public wxDialog {
public:
    class OSTRELLIBWX_API DefaultsProvider : public Polymorphic {
    public:
        ~DefaultsProvider() override;
        virtual Optional<ImageSaveSettings> getDefaults(ImageFormat format) = 0;
        virtual void saveDefaults(ImageFormat format, const ImageSaveSettings& settings) = 0;
    };

    enum AskFlag : uint32_t {
        ASK_PIXEL_FORMAT = 1,
        ASK_ALPHA = 2,
    };

    ~ImageSaveSettingsDialog() override;

    // Empty when the user cancels.
    static Optional<ImageSaveSettings> requestSettingsFromUser(wxWindow* parent, ImageFormat format,
                                                               DefaultsProvider* provider);
    // What the dialog asks for the format: ASK_PIXEL_FORMAT with more than one save pixel format,
    // ASK_ALPHA with alpha; 0 for a format that cannot be written.
    static uint32_t askMask(const ImageFormatDescriptor& descriptor);

private:
    ImageSaveSettingsDialog(wxWindow* parent, const ImageFormatDescriptor& descriptor, uint32_t ask,
                            const ImageSaveSettings& settings);
    void onButton(wxCommandEvent& event);
    void onCharHook(wxKeyEvent& event);
    void end(int code);
    ImageSaveSettings answer() const;

    Stack<std::pair<ImageSavePixelFormat, wxRadioButton*>> pixelFormats;
    CheckBox* alphaBox = nullptr;
    const ImageSaveSettings* settings = nullptr;
};

} // namespace Ostrel::Wx
