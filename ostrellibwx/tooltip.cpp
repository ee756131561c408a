#include "ostrellibwx/tooltip.h"

#include "ostrellib/common/memory.h"
#include "ostrellibwx/guiutils.h"

#include <algorithm>
#include <cstddef>

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/utils.h>

namespace Ostrel::Wx {

namespace {

wxColour opaque(const wxColour& colour) { return wxColour(colour.Red(), colour.Green(), colour.Blue()); }

} // namespace

Tooltip::Tooltip(wxWindow* ownerWindow, const String& text)
    : wxPopupWindow(ownerWindow), owner(ownerWindow), showTimer(this) {
    Hide();
    Bind(wxEVT_PAINT, &Tooltip::onPaint, this);
    Bind(wxEVT_TIMER, &Tooltip::onShow, this, showTimer.GetId());
    owner->Bind(wxEVT_ENTER_WINDOW, &Tooltip::onStart, this);
    owner->Bind(wxEVT_MOTION, &Tooltip::onStart, this);
    owner->Bind(wxEVT_LEAVE_WINDOW, &Tooltip::onHide, this);
    owner->Bind(wxEVT_LEFT_UP, &Tooltip::onHide, this);
    setText(text);
}

Tooltip::~Tooltip() { showTimer.Stop(); }

void* Tooltip::operator new(size_t size) { return ostrelMalloc(size, alignof(std::max_align_t)); }

void Tooltip::operator delete(void* block) noexcept { ostrelFree(block); }

void Tooltip::setText(const String& text) {
    wxClientDC dc(owner);
    dc.SetFont(owner->GetFont());
    lines = Detail::breakTooltipLines(text, scaleByDpi(250),
                                      [&dc](const String& line) { return dc.GetTextExtent(Detail::toWxString(line)).x; });
}

void Tooltip::onStart(wxMouseEvent& event) {
    event.Skip();
    showTimer.StartOnce(int(delay));
}

void Tooltip::onHide(wxMouseEvent& event) {
    event.Skip();
    Hide();
    showTimer.Stop();
}

void Tooltip::onShow(wxTimerEvent&) {
    const wxPoint pointer = wxGetMousePosition();
    const wxPoint relative = pointer - owner->GetScreenPosition();
    const wxSize ownerSize = owner->GetSize();
    if (relative.x < 0 || relative.y < 0 || relative.x >= ownerSize.x || relative.y >= ownerSize.y || lines.isEmpty())
        return;
    // Sized and placed before it is shown: shown first at its old place, it could come up under the
    // pointer, and the owner's leave would hide it at once.
    Freeze();
    wxClientDC dc(owner);
    dc.SetFont(owner->GetFont());
    int widest = 0;
    int height = 0;
    for (const String& line : lines) {
        const wxSize extent = dc.GetTextExtent(Detail::toWxString(line));
        widest = std::max(widest, extent.x);
        height += extent.y;
    }
    const wxSize client(widest + 6, height + 6);
    SetClientSize(client);
    SetMinSize(client);
    smartPositionWindow(this, Pixel(pointer.x + 10, pointer.y + 5));
    Show();
    Thaw();
}

void Tooltip::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // Opaque: GTK's themes may give the info colours an alpha, which would blend with whatever the
    // pop-up was cleared to.
    const wxColour background = opaque(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
    const wxColour foreground = opaque(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT));
    dc.SetBrush(wxBrush(background));
    dc.SetPen(wxPen(foreground));
    const wxSize size = GetClientSize();
    dc.DrawRectangle(0, 0, size.x, size.y);
    dc.SetTextForeground(foreground);
    dc.SetTextBackground(background);
    dc.SetFont(owner->GetFont());
    int y = 3;
    for (const String& line : lines) {
        const wxString text = Detail::toWxString(line);
        dc.DrawText(text, 3, y);
        y += dc.GetTextExtent(text).y;
    }
}

void TooltipWindow::setTooltip(const String& text) {
    if (tooltip != nullptr)
        tooltip->setText(text);
    else
        tooltip = new Tooltip(window, text);
}

} // namespace Ostrel::Wx

namespace Ostrel::Wx::Detail {

Stack<String> breakTooltipLines(const String& text, int limit, const Function<int(const String&)>& width) {
    Stack<String> lines;
    int lineStart = 0;
    int previousBlank = -1; // the last blank after lineStart, -1 when none
    // A line about to end at end (a blank, a line feed or the text's end) that is too wide gives
    // up everything from its last blank.
    auto breakIfWide = [&](int end) {
        if (previousBlank >= lineStart && width(text.getSubstr(lineStart, end - lineStart)) > limit) {
            lines.push(text.getSubstr(lineStart, previousBlank - lineStart));
            lineStart = previousBlank + 1;
            previousBlank = -1;
        }
    };
    const int length = text.getLength();
    for (int index = 0; index < length; ++index) {
        const char16_t c = text[index];
        if (c == u'\n') {
            breakIfWide(index);
            lines.push(text.getSubstr(lineStart, index - lineStart));
            lineStart = index + 1;
            previousBlank = -1;
        } else if (c == u' ') {
            breakIfWide(index);
            previousBlank = index;
        }
    }
    breakIfWide(length);
    lines.push(text.getSubstr(lineStart, length - lineStart));
    return lines;
}

} // namespace Ostrel::Wx::Detail
