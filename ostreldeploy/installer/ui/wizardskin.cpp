#include "ostreldeploy/installer/ui/wizardskin.h"

#include "ostreldeploy/shared/installerdata.h"
#include "ostrellib/common/exception.h"
#include "ostrellib/image/image.h"

#include <wx/dcmemory.h>
#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace Ostrel::Wizard {

GuiSkin buttonSkin() {
    GuiSkin skin;
    skin.text = {30, 30, 30};
    skin.background = {230, 80, 42};
    return skin;
}

wxBitmap productIcon(int size) {
    wxBitmap bitmap(size, size);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(51, 51, 51)));
    dc.Clear();
    return bitmap;
}

wxImage imageToWxImage(const Image& image) {
    const Image::Descriptor& descriptor = image.descriptor();
    const int width = descriptor.width;
    const int height = descriptor.height;
    wxImage result(width, height, false);
    const bool eightBit = descriptor.pixelFormat == Image::UINT8_RGB || descriptor.pixelFormat == Image::UINT8_RGBA ||
                          descriptor.pixelFormat == Image::UINT8_GREY;
    const int channels = descriptor.pixelFormatChannelCount();
    const uint8_t* bytes = image.data().data;
    unsigned char* out = result.GetData();
    for (int row = 0; row < height; ++row) {
        // stored bottom-up
        const int y = height - 1 - row;
        for (int x = 0; x < width; ++x) {
            unsigned char* pixel = out + (int64_t(row) * width + x) * 3;
            if (eightBit) {
                const uint8_t* in = bytes + (int64_t(y) * width + x) * channels;
                for (int lane = 0; lane < 3; ++lane)
                    pixel[lane] = in[channels >= 3 ? lane : 0];
            } else {
                const Rgb colour = image.getRgba(x, y);
                for (int lane = 0; lane < 3; ++lane) {
                    const float value = std::clamp(colour[lane], 0.0f, 1.0f); // NaN passes the clamp
                    const float encoded = std::isnan(value) ? 0.0f : std::pow(value, 1.0f / 2.2f);
                    pixel[lane] = static_cast<unsigned char>(std::lround(encoded * 255.0f));
                }
            }
        }
    }
    return result;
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
    wxBitmap bitmap(imageToWxImage(*image), -1, 1.0);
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
