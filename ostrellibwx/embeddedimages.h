#pragma once

// The images built into the widget library (drawn at build time by images/makeimages.py): the
// product icon, the message-dialog icons, the combo-box, eye-dropper and spinner images.
//
//     const wxImage icon = Wx::Detail::loadEmbeddedImage(Wx::Detail::EmbeddedImage::PRODUCT_ICON);

#include "ostrellib/containers/arrayview.h"
#include "ostrellibwx/api.h"

#include <cstdint>

#include <wx/image.h>

namespace Ostrel::Wx::Detail {

enum class EmbeddedImage : int32_t {
    PRODUCT_ICON,       // PNG 64 x 64 RGBA
    ERROR_ICON,         // PNG 32 x 32 palette
    WARNING_ICON,       // PNG 32 x 32 palette
    INFORMATION_ICON,   // PNG 32 x 32 palette
    QUESTION_ICON,      // PNG 32 x 32 palette
    COMBO_ARROW,        // PNG 15 x 20 RGB
    COMBO_ARROW_HIGHLIGHTED,
    DROPPER,            // PNG 20 x 20 RGBA
    DROPPER_HIGHLIGHTED,
    SPINNER_UP,         // BMP 11 x 9, 24-bit
    SPINNER_UP_HOVER,
    SPINNER_UP_PRESSED,
    SPINNER_DOWN,
    SPINNER_DOWN_HOVER,
    SPINNER_DOWN_PRESSED,
};
inline constexpr int kEmbeddedImageCount = 15;

// The file's bytes in the library's read-only data; empty for a value outside the list.
OSTRELLIBWX_API ArrayView<const uint8_t> embeddedImageData(EmbeddedImage image);
// The image loaded from memory (format detected from its bytes, wxWidgets' logging off meanwhile);
// invalid when it cannot be loaded (no handler registered: the GUI runtime registers them).
OSTRELLIBWX_API wxImage loadEmbeddedImage(EmbeddedImage image);

} // namespace Ostrel::Wx::Detail
