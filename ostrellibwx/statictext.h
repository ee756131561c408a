#pragma once

// Ostrel::Wx::StaticText: a label painted by the library that remembers the text the program set,
// so that every Wrap wraps that text afresh (not one wrapped before); the style's alignment bits
// place the text. Ostrel::Wx::TextButton: a clickable text (a web link, for instance) with normal,
// hover and visited colours and the hand cursor under the pointer.
//
//     auto* note = new Wx::StaticText(panel, wxID_ANY, text, 0, {}, wxDefaultSize);
//     note->Wrap(400);
//     auto* link = new Wx::TextButton(panel, wxID_ANY, u"Website", u"https://www.example.com");
//
// Both are wxWidgets' generic static text underneath, which paints through wxWidgets and gets
// mouse events (a native label does neither here). Fonts are the library's 12-DIP ones.

#include "ostrellibwx/api.h"
#include "ostrellibwx/guiutils.h"
#include "ostrellibwx/skin.h"
#include "ostrellibwx/tooltip.h"

#include "ostrellib/common/function.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/string.h"

#include <wx/colour.h>
#include <wx/generic/stattextg.h>

namespace Ostrel::Wx {

class OSTRELLIBWX_API StaticText : public wxGenericStaticText, public TooltipWindow {
public:
    StaticText(wxWindow* parent, wxWindowID id, const String& text, unsigned style, Flags<TextFlag> flags,
               const wxSize& size);
    ~StaticText() override;

    void SetLabel(const wxString& label) override;
    // Wraps the text as the program last set it at the width (pixels).
    void Wrap(int width);

    // The label as last set by the program, without the line breaks that wrapping inserts.
    String unwrappedText;

protected:
    // Paint events reach the painter here ahead of the generic text's own, bound first.
    bool TryBefore(wxEvent& event) override;

private:
    void paint(wxPaintEvent& event);
};

class OSTRELLIBWX_API TextButton : public StaticText, public Focusable {
public:
    // Opens the address in the default browser when clicked.
    TextButton(wxWindow* parent, wxWindowID id, const String& label, const String& url);
    TextButton(wxWindow* parent, wxWindowID id, const String& label, Function<void()> clickCallback,
               const wxPoint& position, const wxSize& size);
    ~TextButton() override;

    void setClickCallback(Function<void()> callback);
    void setHyperlink(const String& url);
    // Each colour shows at once only in its own state (normal: neither visited nor hovered).
    void setNormalColour(const wxColour& colour);
    void setHoverColour(const wxColour& colour);
    void setVisitedColour(const wxColour& colour);
    // A click does not set it; the program does.
    void setVisited(bool visited);

    bool isHovered() const { return hovered; }
    bool isVisited() const { return visited; }

private:
    void applyColour(const wxColour& colour);
    void onLeftUp(wxMouseEvent& event);
    void onEnter(wxMouseEvent& event);
    void onLeave(wxMouseEvent& event);

    Function<void()> clickCallback;
    wxColour normalColour;
    wxColour hoverColour;
    wxColour visitedColour;
    bool visited = false;
    bool hovered = false;

    wxDECLARE_EVENT_TABLE();
};

} // namespace Ostrel::Wx
