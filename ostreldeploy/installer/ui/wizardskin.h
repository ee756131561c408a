#pragma once

// What the wizard's windows share: the colours of their Back, Next, Cancel, Retry, Ignore and Abort
// buttons (the library's own but a dark text on the product's orange), the product icon, and the
// pictures of the data pack converted for the screen.

#include "ostrellib/containers/expected.h"
#include "ostrellib/containers/string.h"
#include "ostrellibwx/skin.h"

#include <wx/bitmap.h>
#include <wx/image.h>

namespace Ostrel {

class Image;
class InstallerData;

namespace Wizard {

GuiSkin buttonSkin();

// The product icon at size x size pixels; the widget library's picture once it carries one, until
// then a square in the dialogs' background.
wxBitmap productIcon(int size);

// The decoded picture as an 8-bit image for the screen, top row first: 8-bit pictures keep their
// bytes, floating-point ones are encoded for a 2.2 display.
wxImage imageToWxImage(const Image& image);

// What the wizard reads from the data pack before its window is made.
struct Resources {
    String license;
    wxBitmap backgrounds[5];
    wxBitmap mask;
};

// "license.txt" (UTF-8), "gui/bg0.png" to "gui/bg4.png" and "gui/window-mask.png"; the first
// that is missing or cannot be decoded is the error, named with its reason.
Expected<Resources, String> loadResources(InstallerData& data);

} // namespace Wizard

} // namespace Ostrel
