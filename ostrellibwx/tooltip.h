#pragma once

// The library's own delayed tooltip: a pop-up that appears when the pointer rests on its owner
// window for the delay (600 ms), below and to the right of the pointer, and goes when the pointer
// leaves or the left button is released. Controls carry it through the TooltipWindow mix-in:
//
//     class Button : public SkorvaBorder, public Wx::TooltipWindow {
//         Button(...) : SkorvaBorder(...), TooltipWindow(this) {}
//     };
//     button->setTooltip(u"Starts the installation");
//
// Text wider than 250 DIP breaks at blanks (a word longer than that keeps its line); a line feed
// always breaks. The pop-up is a child window of its owner and goes with it; it comes from the core
// allocator.

#include "ostrellib/common/function.h"
#include "ostrellib/common/object.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"
#include "ostrellibwx/api.h"

#include <cstddef>
#include <cstdint>

#include <wx/popupwin.h>
#include <wx/timer.h>

class wxMouseEvent;
class wxPaintEvent;
class wxTimerEvent;

namespace Ostrel::Wx {

class OSTRELLIBWX_API Tooltip : public wxPopupWindow, public Noncopyable {
public:
    Tooltip(wxWindow* owner, const String& text);
    ~Tooltip() override;

    void setDelay(int64_t milliseconds) { delay = milliseconds; }
    void setText(const String& text);

    const Stack<String>& getLines() const { return lines; }

    // wxWidgets deletes child windows with delete: the block goes back to the core allocator.
    static void* operator new(size_t size);
    static void operator delete(void* block) noexcept;

private:
    void onStart(wxMouseEvent& event);
    void onHide(wxMouseEvent& event);
    void onShow(wxTimerEvent& event);
    void onPaint(wxPaintEvent& event);

    wxWindow* owner;
    Stack<String> lines;
    wxTimer showTimer;
    int64_t delay = 600;
};

// Gives a window a tooltip of its own, made at the first setTooltip.
class OSTRELLIBWX_API TooltipWindow {
public:
    explicit TooltipWindow(wxWindow* servedWindow) : window(servedWindow) {}

    void setTooltip(const String& text);
    Tooltip* getTooltip() const { return tooltip; }

private:
    Tooltip* tooltip = nullptr;
    wxWindow* window;
};

} // namespace Ostrel::Wx

namespace Ostrel::Wx::Detail {

// The tooltip's lines for the width limit, widths measured by width: a line feed ends a line; a
// line wider than the limit breaks at its last blank that keeps it within the limit (at a blank,
// at a line feed and at the end of the text alike).
OSTRELLIBWX_API Stack<String> breakTooltipLines(const String& text, int limit, const Function<int(const String&)>& width);

} // namespace Ostrel::Wx::Detail
