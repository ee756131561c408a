#pragma once

// Conversions between wxWidgets' bitmaps and images and the core library's float bitmaps and
// decoded images.
//
//     const wxBitmap shown = BitmapConverter::ostrelImageToWxBitmap(picture);   // display-encoded
//     Expected<BitmapImpl<Rgb, 0>, String> pixels = Wx::toRgbBitmap(icon);
//
// Every float that becomes a byte goes through Detail::unitToByte: clamped to 0..1 (NaN counts as
// 0), times 255, rounded to the nearest integer with ties to even.

#include "ostrellib/containers/expected.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/image/bitmap.h"
#include "ostrellib/image/image.h"
#include "ostrellibwx/api.h"

#include <cmath>
#include <cstdint>

#include <wx/bitmap.h>
#include <wx/image.h>

namespace Ostrel::Detail {

// A colour lane in 0..1 as a byte; NaN gives 0.
inline uint8_t unitToByte(float value) {
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return uint8_t(std::nearbyint(value * 255.0f));
}

} // namespace Ostrel::Detail

namespace Ostrel::Wx {

// The bitmap's pixels as (R, G, B, A) / 255, top row first; alpha 1 without an alpha channel. An
// invalid bitmap gives an empty one; depths other than 24 and 32 give "Bitmap has unsupported bit
// depth.".
OSTRELLIBWX_API Expected<BitmapImpl<Rgb, 0>, String> toRgbBitmap(const wxBitmap& bitmap);
// A 24-bit bitmap, or with withAlpha a 32-bit one whose alpha is the fourth lane times 255,
// truncated. An empty input gives an invalid bitmap.
OSTRELLIBWX_API wxBitmap toWxBitmap(const BitmapImpl<Rgb, 0>& bitmap, bool withAlpha);

} // namespace Ostrel::Wx

namespace Ostrel::BitmapConverter {

// The image display-encoded: each lane of getRgba (alpha too) clamped to 0..1 and raised to
// 1/gamma, as bytes; rows flipped, as the image is stored bottom-up. With an alpha channel when the
// pixel format has one.
OSTRELLIBWX_API wxImage ostrelImageToWxImage(const Image& image);
OSTRELLIBWX_API wxBitmap ostrelImageToWxBitmap(const Image& image);

} // namespace Ostrel::BitmapConverter
