/*
 * Gathers the helpers for display scaling, fonts, window lookup, focus and placement on monitors.
 * Every scaled length goes through scaleCoordinate, so the factor set for testing reaches sizes,
 * points, fonts and bitmaps alike. The monitor functions take a fresh list of displays and pass it
 * to functions in Detail that work on that list alone, which lets them run on any made-up
 * arrangement.
 */
#include "ostrellibwx/guiutils.h"

#include "ostrellib/platform/winapi.h"
#include "ostrellibwx/skin.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include <wx/dc.h>
#include <wx/display.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace Ostrel::Wx {

namespace {

// Zero means the scale comes from wxWidgets. Relaxed order is enough, since no other data depends
// on this value.
constinit std::atomic<int> g_testDpiFactor{0};

int scaleCoordinate(int value) {
    // wxDefaultCoord is -1 and means "not given", so it must not be scaled: at factor 2,
    // wxSize(-1, 20) becomes (-1, 40).
    if (value == wxDefaultCoord)
        return value;
    const int factor = g_testDpiFactor.load(std::memory_order_relaxed);
    return factor > 0 ? value * factor : wxWindow::FromDIP(value, nullptr);
}

// Depth first with an explicit stack, children pushed in list order, so the last child is seen
// first. visit answers whether to go below the window.
template <typename Visit>
void walkWindows(wxWindow* root, Visit&& visit) {
    Stack<wxWindow*> pending;
    pending.push(root);
    while (!pending.isEmpty()) {
        wxWindow* window = pending.back();
        pending.pop();
        if (!visit(window))
            continue;
        for (wxWindow* child : window->GetChildren())
            pending.push(child);
    }
}

} // namespace

int scaleByDpi(int value) { return scaleCoordinate(value); }

Pixel scaleByDpi(const Pixel& value) { return Pixel(scaleCoordinate(value.x), scaleCoordinate(value.y)); }

wxSize scaleByDpi(const wxSize& value) { return wxSize(scaleCoordinate(value.x), scaleCoordinate(value.y)); }

wxPoint scaleByDpi(const wxPoint& value) { return wxPoint(scaleCoordinate(value.x), scaleCoordinate(value.y)); }

wxBitmap scaleByDpi(const wxBitmap& bitmap) {
    if (!bitmap.IsOk())
        return bitmap;
    // The scaled length of one pixel, thus a whole number: at 3 a 20 x 20 bitmap becomes 60 x 60,
    // below 2 it keeps its size. The way through wxImage then still gives a bitmap that shares no
    // data with the argument.
    const int factor = scaleByDpi(1);
    if (factor < 2)
        return wxBitmap(bitmap.ConvertToImage());
    const wxImage image = bitmap.ConvertToImage();
    return wxBitmap(image.Scale(image.GetWidth() * factor, image.GetHeight() * factor, wxIMAGE_QUALITY_NORMAL));
}

wxFont setDefaultFontSize(wxFont font, float factor) {
    // Width 0 lets the font pick the width that suits its height. Fractions are cut off: factor
    // 1.5 at scale 1 gives 18 pixels, 1.3 gives 15.
    font.SetPixelSize(wxSize(0, int(float(scaleByDpi(12)) * factor)));
    return font;
}

wxFont setupStaticTextFont(wxFont font, Flags<TextFlag> flags) {
    // The base font drops bold and italic from the argument, so the flags alone decide the style.
    wxFont result = font.GetBaseFont();
    result.SetPixelSize(wxSize(0, scaleByDpi(12)));
    if (flags.has(TextFlag::BOLD))
        result.MakeBold();
    if (flags.has(TextFlag::ITALIC))
        result.MakeItalic();
    return result;
}

WindowHandle getWindowNativeHandle(wxWindow* window) { return WindowHandle(window); }

wxWindow* findTopLevelWxWindowForNativeHandle(WindowHandle handle) {
    for (wxWindow* window : wxTopLevelWindows)
        if (getWindowNativeHandle(window) == handle)
            return window;
    return nullptr;
}

wxWindow* findWindowByNativeHandle(wxWindow* root, WindowHandle handle) {
    if (!handle || root == nullptr)
        return nullptr;
    wxWindow* found = nullptr;
    walkWindows(root, [&](wxWindow* window) {
        // Answering false only keeps the walk from going deeper; windows already on the stack are
        // still visited. This test keeps the first match from being replaced.
        if (found != nullptr)
            return false;
        if (getWindowNativeHandle(window) == handle)
            found = window;
        return found == nullptr;
    });
    return found;
}

// The walk does not stop at a match, so the last one visited wins: a child over its parent, and
// among overlapping siblings the one earlier in the list. A hidden or disabled window rules out
// its whole subtree unless the flags include it. Children are visited even when their parent does
// not contain the point.
wxWindow* findWindowByPosition(wxWindow* root, const Pixel& screenPoint, Flags<FindWindowFlag> flags) {
    if (root == nullptr)
        return nullptr;
    wxWindow* answer = nullptr;
    const wxPoint point(screenPoint.x, screenPoint.y);
    walkWindows(root, [&](wxWindow* window) {
        if (!flags.has(FindWindowFlag::INCLUDE_HIDDEN) && !window->IsShown())
            return false;
        if (!flags.has(FindWindowFlag::INCLUDE_DISABLED) && !window->IsThisEnabled())
            return false;
        if (window->GetScreenRect().Contains(point))
            answer = window;
        return true;
    });
    return answer;
}

wxTopLevelWindow* setOwnerFromNativeHandle(wxTopLevelWindow* window, WindowHandle owner) {
    WinApi::setWindowOwner(window, owner.get());
    return window;
}

void setIcon(wxTopLevelWindow* window, const wxBitmap& bitmap) {
    if (window == nullptr)
        return;
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    window->SetIcon(icon);
}

void moveFocus(wxWindow* window, MoveFocusDirection direction) {
    wxWindow* parent = window != nullptr ? window->GetParent() : nullptr;
    if (parent == nullptr)
        return;
    const wxWindowList& siblings = parent->GetChildren();
    wxWindowList::compatibility_iterator start = siblings.Find(window);
    if (!start)
        return;
    wxWindowList::compatibility_iterator node = start;
    // Goes round the siblings as a ring and ends on coming back to the window itself. From C in A
    // B C, forward tries A, then B; if neither qualifies, the focus stays where it is.
    for (;;) {
        if (direction == BACKWARD)
            node = node->GetPrevious() ? node->GetPrevious() : siblings.GetLast();
        else
            node = node->GetNext() ? node->GetNext() : siblings.GetFirst();
        wxWindow* sibling = node->GetData();
        if (sibling == window)
            return;
        if (sibling->CanAcceptFocus() && dynamic_cast<Focusable*>(sibling) != nullptr) {
            sibling->SetFocus();
            return;
        }
    }
}

Bucket getMonitorRegionByPoint(const Pixel& point, MonitorRegionType type) {
    return Detail::monitorRegion(Detail::currentDisplays(), point, type);
}

Bucket getMonitorRegionByWindow(wxWindow* window, MonitorRegionType type) {
    if (window == nullptr)
        return {};
    // The window's centre decides, so a window across two monitors counts for the one that holds
    // its middle.
    const wxRect rect = window->GetScreenRect();
    return getMonitorRegionByPoint(Pixel(rect.x + rect.width / 2, rect.y + rect.height / 2), type);
}

void smartPositionWindow(wxWindow* window, const Pixel& point) {
    if (window == nullptr)
        return;
    const Pixel position = Detail::smartPosition(Detail::currentDisplays(), window->GetSize(), point);
    window->Move(position.x, position.y);
}

ScopedClippingRegion::ScopedClippingRegion(wxDC& dc, const wxRect& rect) : m_dc(&dc) { dc.SetClippingRegion(rect); }

// Ends all clipping on the DC, so a region set before the scope does not come back. The DC must
// outlive this object, which keeps only a pointer to it.
ScopedClippingRegion::~ScopedClippingRegion() { m_dc->DestroyClippingRegion(); }

} // namespace Ostrel::Wx

namespace Ostrel::Wx::Detail {

void setDpiFactorForTesting(int factor) { g_testDpiFactor.store(std::max(factor, 0), std::memory_order_relaxed); }

Stack<DisplayArea> currentDisplays() {
    Stack<DisplayArea> displays;
    for (unsigned int index = 0; index < wxDisplay::GetCount(); ++index) {
        const wxDisplay display(index);
        displays.push(DisplayArea{display.GetGeometry(), display.GetClientArea()});
    }
    return displays;
}

int nearestDisplay(const Stack<DisplayArea>& displays, const Pixel& point) {
    int best = -1;
    int64_t bestDistance = 0;
    for (int64_t index = 0; index < displays.size; ++index) {
        const wxRect& box = displays[index].geometry;
        const int64_t right = int64_t(box.x) + box.width - 1;
        const int64_t bottom = int64_t(box.y) + box.height - 1;
        // Zero inside the box, else the gap to the nearer edge: for a display covering x 0 to
        // 1919, point 2000 gives 81. The 64-bit arithmetic keeps differences and squares from
        // overflowing an int.
        const int64_t dx = std::max<int64_t>({int64_t(box.x) - point.x, point.x - right, 0});
        const int64_t dy = std::max<int64_t>({int64_t(box.y) - point.y, point.y - bottom, 0});
        const int64_t distance = dx * dx + dy * dy;
        // The strict comparison lets the earlier display win a tie. With no displays the result
        // stays -1, which callers must test before indexing.
        if (best < 0 || distance < bestDistance) {
            best = int(index);
            bestDistance = distance;
        }
    }
    return best;
}

Bucket monitorRegion(const Stack<DisplayArea>& displays, const Pixel& point, MonitorRegionType type) {
    const int index = nearestDisplay(displays, point);
    if (index < 0)
        return {};
    const wxRect& box = type == WHOLE_MONITOR ? displays[index].geometry : displays[index].workArea;
    return Bucket(box.x, box.y, box.x + box.width, box.y + box.height);
}

Pixel smartPosition(const Stack<DisplayArea>& displays, const wxSize& size, const Pixel& point) {
    const int index = nearestDisplay(displays, point);
    if (index < 0)
        return point;
    const wxRect& area = displays[index].workArea;
    // The outer max is applied last, so a window larger than the work area lines up with its left
    // and top edges. In an area from 0 to 1920, x = 1800 becomes 1620 for a width of 300; for a
    // width of 2000 the min gives -80 and the max 0.
    return Pixel(std::max(std::min(point.x, area.x + area.width - size.x), area.x),
                 std::max(std::min(point.y, area.y + area.height - size.y), area.y));
}

} // namespace Ostrel::Wx::Detail
