// The font renderer on a wx memory context (GTK: cairo and pango). GTK has no use for the native
// font description of the other platform, so the font is built from its fields: the Swiss family
// with the face "Arial", an em of 12 pixels or the point size, and the weight. Without
// antialiasing the context's antialias mode is off, which wx's cairo context applies to text too.

#include "ostrellib/platform/fontrenderer.h"

#include "ostrellib/platform/userpresence.h"

#include <climits>
#include <memory>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/image.h>

namespace Ostrel {

Pixel TextAlign::getOffset(const Pixel& size) const {
    const auto along = [](int32_t align, int32_t extent) -> int32_t {
        switch (align) {
        case 0:
            return -extent;
        case 1:
            return -(extent >> 1); // arithmetic shift: the half rounded toward minus infinity
        default:
            return 0;
        }
    };
    return Pixel(along(horizontal, size.x), along(vertical, size.y));
}

void TextAlign::flip(Direction direction) {
    if (direction == HORIZONTAL)
        horizontal = 2 - horizontal;
    else if (direction == VERTICAL)
        vertical = 2 - vertical;
}

FontRenderer::FontRenderer() = default;

FontRenderer::FontRenderer(int size, FontWeight weight, const Rgb& textColor, const Rgb& backgroundColor)
    : m_textColor(textColor), m_backgroundColor(backgroundColor), m_size(size), m_weight(weight) {}

void FontRenderer::setFont(int size, FontWeight weight, FontAntialiasing antialiasing) {
    m_size = size;
    m_weight = weight;
    m_antialiasing = antialiasing;
}

void FontRenderer::setTextColor(const Rgb& color, float alpha) {
    m_textColor = color;
    m_textColor.a = alpha;
}

void FontRenderer::setBackgroundColor(const Rgb& color, float alpha) {
    m_backgroundColor = color;
    m_backgroundColor.a = alpha;
}

void FontRenderer::setDcFont(wxMemoryDC& dc, wxBitmap& bitmap) const {
    dc.SelectObject(bitmap);
    // wx's pixel sizes are line heights; the em of 12 pixels is 9 points at the 96 pixels per inch
    // that pango lays text out at.
    wxFont font(wxFontInfo(9.0).Family(wxFONTFAMILY_SWISS).FaceName("Arial"));
    if (m_size > 0)
        font.SetPointSize(m_size);
    switch (m_weight) {
    case FontWeight::NORMAL:
        font.SetWeight(wxFONTWEIGHT_NORMAL);
        break;
    case FontWeight::LIGHT:
        font.SetWeight(wxFONTWEIGHT_LIGHT);
        break;
    case FontWeight::BOLD:
        font.SetWeight(wxFONTWEIGHT_BOLD);
        break;
    default:
        font.SetNumericWeight(400); // the description's own weight
        break;
    }
    dc.SetFont(font);
}

Pixel FontRenderer::getTextExtent(const String& text) const {
    if (!WinApi::isGuiRunningHere())
        return Pixel(0, 0);
    wxBitmap bitmap(1, 1, 24);
    wxMemoryDC dc;
    setDcFont(dc, bitmap);
    const wxSize extent = dc.GetTextExtent(wxString::FromUTF8(text.toUtf8().get()));
    dc.SelectObject(wxNullBitmap);
    return Pixel(extent.x, extent.y);
}

Pixel FontRenderer::renderToWxBitmap(wxMemoryDC& dc, const String& text, Pixel margin, wxBitmap& bitmap) const {
    setDcFont(dc, bitmap);
    const wxString label = wxString::FromUTF8(text.toUtf8().get());
    const wxSize extent = dc.GetTextExtent(label);
    {
        std::unique_ptr<wxGraphicsContext> background(wxGraphicsContext::Create(dc));
        if (background) {
            background->SetBrush(*wxWHITE_BRUSH);
            background->SetPen(*wxWHITE_PEN);
            background->DrawRectangle(0, 0, bitmap.GetWidth(), bitmap.GetHeight());
        }
    }
    if (wxGraphicsContext* context = dc.GetGraphicsContext()) {
        context->SetAntialiasMode(m_antialiasing == FontAntialiasing::NONE ? wxANTIALIAS_NONE : wxANTIALIAS_DEFAULT);
    }
    dc.SetPen(*wxBLACK_PEN);
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawLabel(label, wxNullBitmap, wxRect(margin.x, margin.y, extent.x, extent.y), wxALIGN_LEFT | wxALIGN_TOP, -1);
    dc.SelectObject(wxNullBitmap);
    return Pixel(extent.x, extent.y);
}

BitmapImpl<float, 0> FontRenderer::renderFont(const String& text, Pixel margin) const {
    if (!WinApi::isGuiRunningHere())
        return {};
    const Pixel extent = getTextExtent(text);
    const long long width = (long long)extent.x + 2LL * margin.x;
    const long long height = (long long)extent.y + 2LL * margin.y;
    // Nothing to draw into; also no bitmap of a size wx cannot make.
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX || width * height > INT_MAX)
        return {};
    wxBitmap bitmap(int(width), int(height), 24);
    if (!bitmap.IsOk())
        return {};
    wxMemoryDC dc;
    renderToWxBitmap(dc, text, margin, bitmap);

    const wxImage image = bitmap.ConvertToImage();
    if (!image.IsOk() || image.GetWidth() != width || image.GetHeight() != height)
        return {};
    BitmapImpl<float, 0> result{int32_t(width), int32_t(height)};
    const unsigned char* rgb = image.GetData();
    for (int32_t row = 0; row < result.height; ++row) {
        const unsigned char* source = rgb + size_t(result.height - 1 - row) * size_t(width) * 3;
        for (int32_t x = 0; x < result.width; ++x, source += 3)
            result(x, row) = float(int(source[0]) + int(source[1]) + int(source[2])) / 255.0f / 3.0f;
    }
    return result;
}

} // namespace Ostrel
