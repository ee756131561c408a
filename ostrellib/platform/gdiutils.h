#pragma once

// GdiUtils: a few drawing helpers over the widget library's objects. A font handle is a wxFont, a
// device context a wxDC and a bitmap handle a wxBitmap; RECT is a rectangle of window coordinates
// (right and bottom exclusive).
//
//     auto font = GdiUtils::createFont(16, 700, String());             // fixed pitch, bold
//     GdiUtils::drawBitmap(dc, bitmap, RECT{0, 0, 64, 64});             // stretched smoothly
//     auto logo = GdiUtils::loadBitmapFromResource(101, module, RgbBytes{255, 255, 255});
//
// Main thread only, with the GUI running (elsewhere the owners come back empty and nothing is
// drawn).

#include "ostrellib/common/api.h"
#include "ostrellib/common/autoptr.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/image/color.h"
#include "ostrellib/platform/winapi.h"

#include <cstdint>

class wxBitmap;
class wxDC;
class wxFont;

namespace Ostrel {

using HFONT = wxFont;
using HDC = wxDC;
using HBITMAP = wxBitmap;

struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

namespace GdiUtils {

namespace Detail {
// Releases the font or bitmap.
struct OSTRELLIB_API Deleter {
    void operator()(wxFont* font) const noexcept;
    void operator()(wxBitmap* bitmap) const noexcept;
};
} // namespace Detail

// A font of that cell height in pixels (0: the default size) and numeric weight (0: normal), from
// the fixed-pitch family or the face named; empty when wx cannot make it.
OSTRELLIB_API AutoPtr<HFONT, Detail::Deleter> createFont(int height, int weight, const String& face);

// The whole bitmap stretched smoothly into the target rectangle.
OSTRELLIB_API void drawBitmap(HDC& target, const HBITMAP& bitmap, const RECT& targetRect);

// The source rectangle of the source context stretched smoothly into the target rectangle.
OSTRELLIB_API void drawHdc(HDC& target, HDC& source, const RECT& targetRect, const RECT& sourceRect);

// The raw data resource of that id in the module (null: the program's) decoded as an image, its
// transparent parts laid over the background; empty when the resource is missing, empty or not a
// picture.
OSTRELLIB_API AutoPtr<HBITMAP, Detail::Deleter> loadBitmapFromResource(unsigned resourceId, HINSTANCE module,
                                                                       const RgbBytes& background);

} // namespace GdiUtils

} // namespace Ostrel
