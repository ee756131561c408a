#pragma once

// The clipboard: a bitmap or a text put on it for other programs to paste.
//
//     if (!setClipboardData(capture))
//         showError(u"The picture could not be copied.");
//
// On this machine the clipboard is the desktop's (X11 through GTK). The program answers the
// readers itself from the main thread's event loop, so the content stays while the program runs
// (and after, when a clipboard manager takes it). A bitmap is offered as "image/png" and as
// "image/bmp": the 14-byte file header, then the device-independent block of makeClipboardDib.
// Both calls belong on the main thread with the GUI running; elsewhere they return false and
// touch nothing.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/image/bitmap.h"
#include "ostrellib/image/color.h"

#include <cstdint>
#include <vector>

namespace Ostrel {

// True when the clipboard took the bitmap; false for an empty one.
OSTRELLIB_API bool setClipboardData(const BitmapImpl<Rgb, 0>& bitmap);
// True when the clipboard took the text.
OSTRELLIB_API bool setClipboardData(const String& text);

namespace Detail {
// The device-independent bitmap block: a 40-byte header (24 bits, positive height, resolution
// fields 96), then rows of blue, green, red bytes padded to 4 bytes, the bottom row first (a
// positive height means bottom-up). Each byte is 255 x the channel clamped to [0, 1], rounded to
// nearest with ties to even.
OSTRELLIB_API std::vector<uint8_t> makeClipboardDib(const BitmapImpl<Rgb, 0>& bitmap);
} // namespace Detail

} // namespace Ostrel
