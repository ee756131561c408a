#include "ostreldeploy/installer/ui/wizardskin.h"

#include "ostreldeploy/shared/installerdata.h"
#include "ostrellib/common/exception.h"
#include "ostrellib/image/image.h"
#include "ostrellibwx/bitmapconverter.h"
#include "ostrellibwx/embeddedimages.h"

#include <wx/log.h>

#include <string>

namespace Ostrel::Wizard {

GuiSkin buttonSkin() {
    GuiSkin skin;
    skin.text = {30, 30, 30};
    skin.background = {230, 80, 42};
    return skin;
}

wxBitmap productIcon(int size) {
    wxImage icon = Wx::Detail::loadEmbeddedImage(Wx::Detail::EmbeddedImage::PRODUCT_ICON);
    if (!icon.IsOk())
        return wxBitmap(size, size);
    return wxBitmap(icon.Rescale(size, size, wxIMAGE_QUALITY_HIGH));
}

namespace {

Expected<Array<uint8_t>, String> readPacked(InstallerData& data, const String& name) {
    try {
        return data.readFile(Io::Path(name));
    } catch (const std::exception& error) {
        return Unexpected(String::fromUtf8(error.what()));
    }
}

Expected<wxBitmap, String> readPicture(InstallerData& data, const String& name) {
    Expected<Image, String> image = [&]() -> Expected<Image, String> {
        try {
            return data.readImage(Io::Path(name));
        } catch (const std::exception& error) {
            return Unexpected(String::fromUtf8(error.what()));
        }
    }();
    if (!image)
        return Unexpected(name + String(u": ") + image.error());
    wxLogNull quiet;
    wxBitmap bitmap(BitmapConverter::ostrelImageToWxImage(*image), -1, 1.0);
    if (!bitmap.IsOk())
        return Unexpected(name + String(u": the picture cannot be shown"));
    return bitmap;
}

} // namespace

Expected<Resources, String> loadResources(InstallerData& data) {
    Resources resources;
    Expected<Array<uint8_t>, String> license = readPacked(data, u"license.txt");
    if (!license)
        return Unexpected(String(u"license.txt: ") + license.error());
    std::string text(reinterpret_cast<const char*>(license->data), size_t(license->size));
    resources.license = String::fromUtf8(text.c_str());
    for (int i = 0; i < 5; ++i) {
        Expected<wxBitmap, String> picture =
            readPicture(data, String(u"gui/bg") + String::fromUtf8(std::to_string(i).c_str()) + String(u".png"));
        if (!picture)
            return Unexpected(picture.error());
        resources.backgrounds[i] = *picture;
    }
    Expected<wxBitmap, String> mask = readPicture(data, u"gui/window-mask.png");
    if (!mask)
        return Unexpected(mask.error());
    resources.mask = *mask;
    return resources;
}

} // namespace Ostrel::Wizard
