// The drawing helpers on wx objects. GTK's contexts stretch by repeating pixels, and wxImage's
// filters are not centred on the pixels, so the smooth stretch is our own: a triangle filter
// centred on each pixel, as wide as a source pixel when enlarging and as a target pixel's share of
// the source when shrinking, then drawn 1:1. Pictures are decoded by wxImage's handlers.

#include "ostrellib/platform/gdiutils.h"

#include "ostrellib/platform/host/resources.h"
#include "ostrellib/platform/userpresence.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

namespace Ostrel::GdiUtils {

namespace Detail {
void Deleter::operator()(wxFont* font) const noexcept { delete font; }
void Deleter::operator()(wxBitmap* bitmap) const noexcept { delete bitmap; }
} // namespace Detail

namespace {

// For each target index along one axis: the first source index and the weights from there.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

std::vector<Taps> tapsOf(int sourceSize, int targetSize) {
    const double scale = double(sourceSize) / targetSize;
    const double radius = std::max(1.0, scale);
    std::vector<Taps> all(static_cast<size_t>(targetSize));
    for (int i = 0; i < targetSize; ++i) {
        const double centre = (i + 0.5) * scale - 0.5;
        const int first = std::max(0, int(std::floor(centre - radius)) + 1);
        const int last = std::min(sourceSize - 1, int(std::ceil(centre + radius)) - 1);
        Taps& taps = all[size_t(i)];
        taps.first = first;
        double sum = 0;
        for (int j = first; j <= last; ++j) {
            const double weight = std::max(0.0, 1.0 - std::fabs(j - centre) / radius);
            taps.weights.push_back(float(weight));
            sum += weight;
        }
        if (sum <= 0) { // beyond the edge: the nearest pixel
            taps.first = std::clamp(int(std::lround(centre)), 0, sourceSize - 1);
            taps.weights.assign(1, 1.0f);
        } else {
            for (float& weight : taps.weights)
                weight = float(weight / sum);
        }
    }
    return all;
}

wxImage stretched(const wxImage& source, int width, int height) {
    const int sourceWidth = source.GetWidth();
    const int sourceHeight = source.GetHeight();
    const std::vector<Taps> across = tapsOf(sourceWidth, width);
    const std::vector<Taps> down = tapsOf(sourceHeight, height);
    const unsigned char* in = source.GetData();
    std::vector<float> rows(size_t(width) * size_t(sourceHeight) * 3);
    for (int y = 0; y < sourceHeight; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                float value = 0;
                const Taps& taps = across[size_t(x)];
                for (size_t k = 0; k < taps.weights.size(); ++k)
                    value += taps.weights[k] * in[(size_t(y) * size_t(sourceWidth) + size_t(taps.first) + k) * 3 + size_t(c)];
                rows[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)] = value;
            }
    wxImage result(width, height, false);
    unsigned char* out = result.GetData();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                float value = 0;
                const Taps& taps = down[size_t(y)];
                for (size_t k = 0; k < taps.weights.size(); ++k)
                    value += taps.weights[k] * rows[((size_t(taps.first) + k) * size_t(width) + size_t(x)) * 3 + size_t(c)];
                out[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)] =
                    static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L));
            }
    return result;
}

void stretchInto(wxDC& target, const wxBitmap& part, const RECT& rect) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0 || !part.IsOk())
        return;
    if (part.GetWidth() == width && part.GetHeight() == height) {
        target.DrawBitmap(part, rect.left, rect.top, false);
        return;
    }
    target.DrawBitmap(wxBitmap(stretched(part.ConvertToImage(), width, height), 24), rect.left, rect.top, false);
}

} // namespace

AutoPtr<HFONT, Detail::Deleter> createFont(int height, int weight, const String& face) {
    if (!WinApi::isGuiRunningHere())
        return {};
    // The modern family is the fixed-pitch one; wx's pixel size is the cell height, as here.
    wxFontInfo info = height > 0 ? wxFontInfo(wxSize(0, height)) : wxFontInfo();
    info.Family(wxFONTFAMILY_MODERN);
    if (!face.isEmpty())
        info.FaceName(wxString::FromUTF8(face.toUtf8().get()));
    AutoPtr<HFONT, Detail::Deleter> font(new wxFont(info));
    if (weight > 0)
        font->SetNumericWeight(weight);
    if (!font->IsOk())
        return {};
    return font;
}

void drawBitmap(HDC& target, const HBITMAP& bitmap, const RECT& targetRect) {
    if (!WinApi::isGuiRunningHere() || !bitmap.IsOk() || !target.IsOk())
        return;
    stretchInto(target, bitmap, targetRect);
}

void drawHdc(HDC& target, HDC& source, const RECT& targetRect, const RECT& sourceRect) {
    if (!WinApi::isGuiRunningHere() || !target.IsOk() || !source.IsOk())
        return;
    const wxRect part(sourceRect.left, sourceRect.top, sourceRect.right - sourceRect.left,
                      sourceRect.bottom - sourceRect.top);
    if (part.width <= 0 || part.height <= 0)
        return;
    stretchInto(target, source.GetAsBitmap(&part), targetRect);
}

AutoPtr<HBITMAP, Detail::Deleter> loadBitmapFromResource(unsigned resourceId, HINSTANCE module,
                                                         const RgbBytes& background) {
    if (!WinApi::isGuiRunningHere())
        return {};
    const unsigned char* data = nullptr;
    size_t size = 0;
    if (!Host::findResource(module, Host::RESOURCE_KIND_RCDATA, std::to_string(resourceId), data, size) || size == 0)
        return {};
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxInitAllImageHandlers(); // adds only the handlers that are missing
    wxImage image;
    {
        wxLogNull quiet; // a damaged picture is an empty result, not a message box
        wxMemoryInputStream stream(data, size);
        if (!image.LoadFile(stream, wxBITMAP_TYPE_ANY) || !image.IsOk())
            return {};
    }
    // Transparent parts over the background, as the picture is shown without its alpha.
    if (image.HasMask())
        image.InitAlpha();
    if (image.HasAlpha()) {
        unsigned char* rgb = image.GetData();
        const unsigned char* alpha = image.GetAlpha();
        const long count = long(image.GetWidth()) * image.GetHeight();
        const unsigned char under[3] = {background.r, background.g, background.b};
        for (long i = 0; i < count; ++i, rgb += 3) {
            const int a = alpha[i];
            for (int c = 0; c < 3; ++c)
                rgb[c] = static_cast<unsigned char>((rgb[c] * a + under[c] * (255 - a) + 127) / 255);
        }
        image.ClearAlpha();
    }
    AutoPtr<HBITMAP, Detail::Deleter> bitmap(new wxBitmap(image, 24));
    if (!bitmap->IsOk())
        return {};
    return bitmap;
}

} // namespace Ostrel::GdiUtils
