#pragma once

// Ostrel::Wx::CollapsiblePanel: a header (an arrow, a bold title and an optional extra window)
// above a separator line and a content window that a click on the arrow or the title shows or
// hides. Each change is told to onToggle and sent as a wxCollapsiblePaneEvent from the panel.
//
//     auto* advanced = new Wx::CollapsiblePanel(page, skin, u"Advanced", options, nullptr, 4, wxSize(-1, -1));
//     advanced->onToggle = [page](bool collapsed) { page->FitInside(); };
//
// A new panel starts collapsed. The arrow's colours come from the first panel whose arrow is
// painted, for every panel of the process (its skin's spare as the outline, toggledBackground
// inside).

#include "ostrellib/common/function.h"
#include "ostrellib/containers/string.h"
#include "ostrellibwx/api.h"
#include "ostrellibwx/skin.h"

#include <wx/panel.h>

namespace Ostrel::Wx {

class StaticText;

class OSTRELLIBWX_API CollapsiblePanel : public wxPanel {
public:
    // The arrow: right when collapsed, down when expanded; 9 x 9 DIP.
    class OSTRELLIBWX_API Tick : public wxPanel {
    public:
        Tick(wxWindow* parent, const GuiSkin& skin);
        ~Tick() override;

        bool expanded = true;

    private:
        void onPaint(wxPaintEvent& event);

        GuiSkin skin;
    };

    // The content and the extra window (may be null) are moved into the panel; titleSize is DIP.
    CollapsiblePanel(wxWindow* parent, const GuiSkin& skin, const String& titleText, wxWindow* content,
                     wxWindow* extra, int border, const wxSize& titleSize);
    ~CollapsiblePanel() override;

    bool isCollapsed() const;
    void setCollapsed(bool collapsed);
    void toggleCollapsed();

    wxString GetLabel() const override;
    void SetLabel(const wxString& label) override;

    Function<void(bool)> onToggle;

private:
    void onClick(wxMouseEvent& event);

    wxWindow* contentWindow = nullptr;
    wxWindow* headerExtra = nullptr;
    Tick* tick = nullptr;
    StaticText* title = nullptr;
    int contentBorder = 0;
};

} // namespace Ostrel::Wx
