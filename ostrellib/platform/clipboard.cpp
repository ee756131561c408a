// The clipboard through wx's: the bitmap as a composite data object (wx's bitmap object, which GTK
// offers as PNG, and the BMP file of the device-independent block), the text as a text object.

#include "ostrellib/platform/clipboard.h"

#include "ostrellib/platform/userpresence.h"

#include <array>
#include <cmath>
#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/image.h>
#include <wx/imagpng.h>

namespace Ostrel {

namespace {

uint8_t channelByte(float value) {
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; // NaN gives 0
    return static_cast<uint8_t>(std::nearbyint(clamped * 255.0f));             // ties to even
}

// Little-endian fields of a header under construction.
template <size_t N>
void put16(std::array<uint8_t, N>& out, size_t at, uint32_t value) {
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}

template <size_t N>
void put32(std::array<uint8_t, N>& out, size_t at, uint32_t value) {
    put16(out, at, value & 0xffff);
    put16(out, at + 2, value >> 16);
}

} // namespace

namespace Detail {

std::vector<uint8_t> makeClipboardDib(const BitmapImpl<Rgb, 0>& bitmap) {
    const size_t width = size_t(bitmap.width > 0 ? bitmap.width : 0);
    const size_t height = size_t(bitmap.height > 0 ? bitmap.height : 0);
    const size_t stride = (3 * width + 3) & ~size_t(3);
    std::array<uint8_t, 40> header{};
    put32(header, 0, 40);
    put32(header, 4, uint32_t(width));
    put32(header, 8, uint32_t(height));
    put16(header, 12, 1);
    put16(header, 14, 24);
    put32(header, 24, 96);
    put32(header, 28, 96);
    std::vector<uint8_t> block(header.begin(), header.end());
    block.reserve(40 + stride * height);
    for (size_t row = 0; row < height; ++row) {
        // Stored bottom-up: the bitmap's last row (its bottom, as row 0 is the top) comes first.
        const int32_t y = int32_t(height - 1 - row);
        for (size_t x = 0; x < width; ++x) {
            const Rgb& pixel = bitmap(int32_t(x), y);
            block.push_back(channelByte(pixel.b));
            block.push_back(channelByte(pixel.g));
            block.push_back(channelByte(pixel.r));
        }
        block.resize(40 + (row + 1) * stride, 0);
    }
    return block;
}

} // namespace Detail

bool setClipboardData(const BitmapImpl<Rgb, 0>& bitmap) {
    if (!WinApi::isGuiRunningHere() || bitmap.width <= 0 || bitmap.height <= 0 || bitmap.isEmpty())
        return false;
    const std::vector<uint8_t> dib = Detail::makeClipboardDib(bitmap);
    std::array<uint8_t, 14> fileHeader{'B', 'M'};
    put32(fileHeader, 2, uint32_t(14 + dib.size()));
    put32(fileHeader, 10, 14 + 40);
    std::vector<uint8_t> file(fileHeader.begin(), fileHeader.end());
    file.insert(file.end(), dib.begin(), dib.end());

    wxImage image(bitmap.width, bitmap.height, false);
    unsigned char* rgb = image.GetData();
    for (int32_t y = 0; y < bitmap.height; ++y)
        for (int32_t x = 0; x < bitmap.width; ++x, rgb += 3) {
            const Rgb& pixel = bitmap(x, y);
            rgb[0] = channelByte(pixel.r);
            rgb[1] = channelByte(pixel.g);
            rgb[2] = channelByte(pixel.b);
        }
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler); // wx's bitmap object is offered as PNG
    const wxBitmap picture(image, 24);
    if (!picture.IsOk())
        return false;

    wxClipboard* clipboard = wxClipboard::Get();
    if (!clipboard->Open())
        return false;
    auto* both = new wxDataObjectComposite;
    both->Add(new wxBitmapDataObject(picture), true);
    auto* bmp = new wxCustomDataObject(wxDataFormat("image/bmp"));
    bmp->SetData(file.size(), file.data());
    both->Add(bmp);
    const bool taken = clipboard->SetData(both); // the clipboard owns the object
    clipboard->Close();
    return taken;
}

bool setClipboardData(const String& text) {
    if (!WinApi::isGuiRunningHere())
        return false;
    wxClipboard* clipboard = wxClipboard::Get();
    if (!clipboard->Open())
        return false;
    const bool taken = clipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text.toUtf8().get())));
    // Hands the text to a clipboard manager, when one runs, so that it outlives the program; without
    // one this fails, which changes nothing for the caller.
    clipboard->Flush();
    clipboard->Close();
    return taken;
}

} // namespace Ostrel
