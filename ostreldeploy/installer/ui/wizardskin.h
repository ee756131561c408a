#pragma once

// What the wizard's windows share: the colours of their Back, Next, Cancel, Retry, Ignore and Abort
// buttons (the library's own but a dark text on the product's orange), the product icon, and the
// pictures of the data pack, decoded and converted for the screen before the window is made.

#include "ostrellib/containers/expected.h"
#include "ostrellib/containers/string.h"
#include "ostrellibwx/skin.h"

#include <wx/bitmap.h>
#include <wx/image.h>

namespace Ostrel {

class InstallerData;

namespace Wizard {

GuiSkin buttonSkin();

// The product icon (the widget library's) scaled to size x size pixels with high quality.
wxBitmap productIcon(int size);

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
