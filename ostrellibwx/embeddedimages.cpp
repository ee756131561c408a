/*
 * Finds an image's file bytes among the resources of the module from getMyModuleHandle and decodes
 * them in memory into a wxImage. The name table is indexed by the enum's value, so a new image
 * needs its name at the matching place and the count raised with it. The window icon takes the
 * same way, from resource to image to bitmap.
 */
#include "ostrellibwx/embeddedimages.h"

#include "ostrellib/platform/winapi.h"
#include "ostrellibwx/guiutils.h"

#include <wx/icon.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/toplevel.h>

namespace Ostrel::Wx::Detail {

namespace {

// The resource names, in the order of EmbeddedImage.
constexpr const char16_t* kNames[kEmbeddedImageCount] = {
    u"product.png",    u"error.png",          u"warning.png",           u"information.png",
    u"question.png",   u"combo-arrow.png",    u"combo-arrow-highlighted.png",
    u"dropper.png",    u"dropper-highlighted.png",
    u"spinner-up.bmp", u"spinner-up-hover.bmp", u"spinner-up-pressed.bmp",
    u"spinner-down.bmp", u"spinner-down-hover.bmp", u"spinner-down-pressed.bmp",
};

} // namespace

ArrayView<const uint8_t> embeddedImageData(EmbeddedImage image) {
    const int index = int(image);
    if (index < 0 || index >= kEmbeddedImageCount)
        return {};
    // A resource that is not found gives the same empty view as an index out of range, so a caller
    // needs to test only the count.
    const Optional<ArrayView<const uint8_t>> data = WinApi::getFileResourceData(WinApi::getMyModuleHandle(), kNames[index]);
    return data ? *data : ArrayView<const uint8_t>();
}

wxImage loadEmbeddedImage(EmbeddedImage image) {
    const ArrayView<const uint8_t> data = embeddedImageData(image);
    if (data.count == 0)
        return wxImage();
    wxLogNull quiet;
    wxMemoryInputStream stream(data.data, size_t(data.count));
    wxImage loaded;
    loaded.LoadFile(stream, wxBITMAP_TYPE_ANY);
    return loaded;
}

} // namespace Ostrel::Wx::Detail

namespace Ostrel::Wx {

void setOstrelIcon(wxTopLevelWindow* window) {
    setIcon(window, wxBitmap(Detail::loadEmbeddedImage(Detail::EmbeddedImage::PRODUCT_ICON)));
}

} // namespace Ostrel::Wx
