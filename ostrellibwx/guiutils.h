#pragma once

// What the controls and the programs share: lengths in device-independent pixels, the library's
// fonts, windows found by native handle or screen position, monitor regions and window placement,
// the library's own Tab navigation, window icons and a scoped clipping region.
//
//     button->SetMinSize(Wx::scaleByDpi(wxSize(-1, 24)));     // -1 stays the default
//     label->SetFont(Wx::setupStaticTextFont(label->GetFont(), Wx::TextFlag::BOLD));
//     Wx::smartPositionWindow(popup, Pixel(pointer.x + 10, pointer.y + 5));
//
// The DPI factor is that of wxWidgets' FromDIP, which is 1 on GTK 3 (GTK scales on its own); tests
// set another integer factor with Detail::setDpiFactorForTesting. A native handle is the
// wxWindow* (windowhandle.h). Monitors are wxWidgets' displays; without a window manager a
// display's work area is the whole display.

#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/platform/windowhandle.h"
#include "ostrellib/utility/geometry.h"
#include "ostrellibwx/api.h"

#include <cstdint>

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxDC;
class wxTopLevelWindow;
class wxWindow;

namespace Ostrel::Wx {

enum class TextFlag : uint32_t {
    BOLD = 1,
    ITALIC = 2,
};
OSTREL_FLAG_OPERATORS(TextFlag)

enum class FindWindowFlag : uint32_t {
    INCLUDE_HIDDEN = 1,
    INCLUDE_DISABLED = 2,
};
OSTREL_FLAG_OPERATORS(FindWindowFlag)

enum MonitorRegionType : int32_t {
    // The display's client area, without task bars.
    WORK_AREA = 0,
    // The display's whole geometry.
    WHOLE_MONITOR = 1,
};

enum MoveFocusDirection : int32_t {
    FORWARD = 0,
    BACKWARD = 1,
};

// Lengths in DIP to pixels. -1, wxWidgets' default coordinate, stays -1 in sizes and points.
OSTRELLIBWX_API int scaleByDpi(int value);
OSTRELLIBWX_API Pixel scaleByDpi(const Pixel& value);
OSTRELLIBWX_API wxSize scaleByDpi(const wxSize& value);
OSTRELLIBWX_API wxPoint scaleByDpi(const wxPoint& value);
// An invalid bitmap unchanged; below factor 2 a copy; else scaled by the factor, nearest pixel.
OSTRELLIBWX_API wxBitmap scaleByDpi(const wxBitmap& bitmap);

// The font with a pixel height of 12 DIP times factor (truncated) and width 0.
OSTRELLIBWX_API wxFont setDefaultFontSize(wxFont font, float factor);
// The font's normal face at a pixel height of 12 DIP, bold and italic as the flags say.
OSTRELLIBWX_API wxFont setupStaticTextFont(wxFont font, Flags<TextFlag> flags);

OSTRELLIBWX_API WindowHandle getWindowNativeHandle(wxWindow* window);
// The first top-level window (in wxWidgets' list order) with that handle; null when none has it.
OSTRELLIBWX_API wxWindow* findTopLevelWxWindowForNativeHandle(WindowHandle handle);
// The root or a window below it with that handle; null for a null handle or when none has it.
OSTRELLIBWX_API wxWindow* findWindowByNativeHandle(wxWindow* root, WindowHandle handle);
// The deepest window under the screen point, among root and the windows below it; of overlapping
// siblings the first in list order. A hidden or disabled window is skipped with everything below
// it unless the flags include it. Null when none contains the point.
OSTRELLIBWX_API wxWindow* findWindowByPosition(wxWindow* root, const Pixel& screenPoint, Flags<FindWindowFlag> flags = {});

// Makes owner the window's owner (its parent in wxWidgets, its transient parent in GTK), as
// getOwnerAsNativeHandle and WindowDisabler read it. A null owner takes the owner away.
OSTRELLIBWX_API wxTopLevelWindow* setOwnerFromNativeHandle(wxTopLevelWindow* window, WindowHandle owner);

OSTRELLIBWX_API void setIcon(wxTopLevelWindow* window, const wxBitmap& bitmap);
// The product icon (64 x 64).
OSTRELLIBWX_API void setOstrelIcon(wxTopLevelWindow* window);

// Gives the focus to the next (or previous) sibling that can take it and is Focusable, wrapping
// around the parent's child list; nothing when the window has no parent or no other sibling
// qualifies.
OSTRELLIBWX_API void moveFocus(wxWindow* window, MoveFocusDirection direction);

// The region of the display nearest to the point, maximum corner exclusive.
OSTRELLIBWX_API Bucket getMonitorRegionByPoint(const Pixel& point, MonitorRegionType type);
// The same for the centre of the window's screen rectangle.
OSTRELLIBWX_API Bucket getMonitorRegionByWindow(wxWindow* window, MonitorRegionType type);
// Moves the window to the point, kept inside the work area of the display nearest to it; a window
// larger than the area goes to its left or top edge.
OSTRELLIBWX_API void smartPositionWindow(wxWindow* window, const Pixel& point);

// Clips the device context to the rectangle for the object's lifetime.
class OSTRELLIBWX_API ScopedClippingRegion {
public:
    ScopedClippingRegion(wxDC& dc, const wxRect& rect);
    ~ScopedClippingRegion();
    ScopedClippingRegion(const ScopedClippingRegion&) = delete;
    ScopedClippingRegion& operator=(const ScopedClippingRegion&) = delete;

private:
    wxDC* m_dc;
};

} // namespace Ostrel::Wx

namespace Ostrel::Wx::Detail {

// Texts between String and wxString, through UTF-8.
inline wxString toWxString(const String& text) { return wxString::FromUTF8(text.toUtf8().get()); }
inline String fromWxString(const wxString& text) { return String::fromUtf8(text.utf8_str().data()); }

// The DPI factor that scaleByDpi uses instead of wxWidgets' own while it is above 0 (0: wxWidgets').
OSTRELLIBWX_API void setDpiFactorForTesting(int factor);

// One display: its whole geometry and its work area.
struct DisplayArea {
    wxRect geometry;
    wxRect workArea;
};
// The displays wxWidgets knows, in index order.
OSTRELLIBWX_API Stack<DisplayArea> currentDisplays();
// The index of the display nearest to the point (squared distance to its rectangle, the first on
// ties); -1 without displays.
OSTRELLIBWX_API int nearestDisplay(const Stack<DisplayArea>& displays, const Pixel& point);
// getMonitorRegionByPoint over these displays; an empty Bucket without displays.
OSTRELLIBWX_API Bucket monitorRegion(const Stack<DisplayArea>& displays, const Pixel& point, MonitorRegionType type);
// Where smartPositionWindow puts a window of that size; the point itself without displays.
OSTRELLIBWX_API Pixel smartPosition(const Stack<DisplayArea>& displays, const wxSize& size, const Pixel& point);

} // namespace Ostrel::Wx::Detail
