#include "ostrellibwx/statictext.h"

#include <wx/dcclient.h>
#include <wx/utils.h>

namespace Ostrel::Wx {

namespace {

wxString toWx(const String& text) { return text.isEmpty() ? wxString() : wxString::FromUTF8(text.toUtf8().get()); }
String fromWx(const wxString& text) { return String::fromUtf8(text.utf8_str().data()); }

Function<void()> opener(const String& url) {
    const wxString address = toWx(url);
    return [address] { wxLaunchDefaultBrowser(address, 0); };
}

} // namespace

StaticText::StaticText(wxWindow* parent, wxWindowID id, const String& text, unsigned style, Flags<TextFlag> flags,
                       const wxSize& size)
    : wxGenericStaticText(parent, id, toWx(text), wxDefaultPosition, scaleByDpi(size), long(style)),
      TooltipWindow(this) {
    SetFont(setupStaticTextFont(GetFont(), flags));
    unwrappedText = text;
}

StaticText::~StaticText() = default;

void StaticText::SetLabel(const wxString& label) {
    unwrappedText = fromWx(label);
    wxGenericStaticText::SetLabel(label);
}

void StaticText::Wrap(int width) {
    String saved = std::move(unwrappedText);
    wxGenericStaticText::SetLabel(toWx(saved));
    // Sets the wrapped label through SetLabel, which would take it for the program's text.
    wxStaticTextBase::Wrap(width);
    unwrappedText = std::move(saved);
}

bool StaticText::TryBefore(wxEvent& event) {
    if (event.GetEventType() == wxEVT_PAINT && event.GetEventObject() == this) {
        paint(static_cast<wxPaintEvent&>(event));
        return true;
    }
    return wxGenericStaticText::TryBefore(event);
}

void StaticText::paint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    const wxSize size = GetClientSize();
    dc.DrawLabel(GetLabelText(), wxNullBitmap, wxRect(0, 0, size.x, size.y), int(GetWindowStyle()), -1);
}

wxBEGIN_EVENT_TABLE(TextButton, StaticText)
    EVT_LEFT_UP(TextButton::onLeftUp)
    EVT_ENTER_WINDOW(TextButton::onEnter)
    EVT_LEAVE_WINDOW(TextButton::onLeave)
wxEND_EVENT_TABLE()

TextButton::TextButton(wxWindow* parent, wxWindowID id, const String& label, const String& url)
    : TextButton(parent, id, label, opener(url), wxDefaultPosition, wxDefaultSize) {}

TextButton::TextButton(wxWindow* parent, wxWindowID id, const String& label, Function<void()> callback,
                       const wxPoint& position, const wxSize& size)
    : StaticText(parent, id, label, 0, {}, size), clickCallback(std::move(callback)) {
    Move(position);
    normalColour = hoverColour = visitedColour = GetForegroundColour();
}

TextButton::~TextButton() = default;

void TextButton::setClickCallback(Function<void()> callback) { clickCallback = std::move(callback); }

void TextButton::setHyperlink(const String& url) { clickCallback = opener(url); }

void TextButton::applyColour(const wxColour& colour) {
    SetForegroundColour(colour);
    Refresh(true);
}

void TextButton::setNormalColour(const wxColour& colour) {
    normalColour = colour;
    if (!visited && !hovered)
        applyColour(colour);
}

void TextButton::setHoverColour(const wxColour& colour) {
    hoverColour = colour;
    if (hovered)
        applyColour(colour);
}

void TextButton::setVisitedColour(const wxColour& colour) {
    visitedColour = colour;
    if (visited && !hovered)
        applyColour(colour);
}

void TextButton::setVisited(bool on) {
    visited = on;
    if (!hovered)
        applyColour(on ? visitedColour : normalColour);
}

void TextButton::onLeftUp(wxMouseEvent&) {
    if (clickCallback)
        clickCallback();
}

void TextButton::onEnter(wxMouseEvent&) {
    hovered = true;
    SetForegroundColour(hoverColour);
    SetCursor(wxCursor(wxCURSOR_HAND));
    Refresh(true);
}

void TextButton::onLeave(wxMouseEvent&) {
    hovered = false;
    SetForegroundColour(visited ? visitedColour : normalColour);
    Refresh(true);
}

} // namespace Ostrel::Wx
