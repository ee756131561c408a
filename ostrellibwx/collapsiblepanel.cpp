/*
 * Keeps the visibility of the content window as the only record of the collapsed state and derives
 * the arrow, the height and the notifications from it. Clicks, setCollapsed and the constructor
 * all go through toggleCollapsed, which switches the content, resizes the panel, lays out the
 * parent and then reports. Listeners therefore run with the new layout in place.
 */
#include "ostrellibwx/collapsiblepanel.h"

#include "ostrellibwx/guiutils.h"
#include "ostrellibwx/staticline.h"
#include "ostrellibwx/statictext.h"


#include <wx/collpane.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>

namespace Ostrel::Wx {

namespace {

// The arrow's outline and fill, taken from the first arrow painted. Kept as colours, not as wx
// pens and brushes, so nothing of wxWidgets outlives a stop of the GUI runtime.
struct TickColours {
    RgbBytes outline;
    RgbBytes fill;
};

const TickColours& tickColours(const GuiSkin& firstSkin) {
    // The static is initialised by the first call alone; the argument of later calls is ignored.
    static const TickColours colours{firstSkin.spare, firstSkin.toggledBackground};
    return colours;
}

wxColour colourOf(const RgbBytes& c) { return wxColour(c.r, c.g, c.b); }

} // namespace

CollapsiblePanel::Tick::Tick(wxWindow* parent, const GuiSkin& tickSkin) : wxPanel(parent, wxID_ANY), skin(tickSkin) {
    const wxSize size = scaleByDpi(wxSize(9, 9));
    // Equal minimum and maximum sizes keep a sizer from stretching the arrow.
    SetMinClientSize(size);
    SetMaxClientSize(size);
    SetClientSize(size);
    Bind(wxEVT_PAINT, &Tick::onPaint, this);
}

CollapsiblePanel::Tick::~Tick() = default;

void CollapsiblePanel::Tick::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const TickColours& colours = tickColours(skin);
    dc.SetPen(wxPen(colourOf(colours.outline), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(colourOf(colours.fill), wxBRUSHSTYLE_SOLID));
    const wxSize size = GetClientSize();
    const int w = size.x;
    const int h = size.y;
    if (expanded) {
        // At 9 x 9 the points are (0,0), (9,0) and (4,9); the collapsed arrow uses (0,0), (9,4)
        // and (0,9).
        const wxPoint down[] = {{0, 0}, {w, 0}, {w / 2, h}};
        dc.DrawPolygon(3, down, 0, 0, wxODDEVEN_RULE);
    } else {
        const wxPoint right[] = {{0, 0}, {w, h / 2}, {0, h}};
        dc.DrawPolygon(3, right, 0, 0, wxODDEVEN_RULE);
    }
}

CollapsiblePanel::CollapsiblePanel(wxWindow* parent, const GuiSkin& skin, const String& titleText, wxWindow* content,
                                   wxWindow* extra, int border, const wxSize& titleSize)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE),
      contentWindow(content), headerExtra(extra), contentBorder(border) {
    contentWindow->Reparent(this);
    if (headerExtra)
        headerExtra->Reparent(this);
    tick = new Tick(this, skin);
    title = new StaticText(this, wxID_ANY, titleText, 0, TextFlag::BOLD, titleSize);
    // Mouse events do not propagate to the parent window, so the arrow and the title each need
    // their own binding.
    tick->Bind(wxEVT_LEFT_DOWN, &CollapsiblePanel::onClick, this);
    title->Bind(wxEVT_LEFT_DOWN, &CollapsiblePanel::onClick, this);

    const int b = wxSizerFlags::GetDefaultBorder();
    auto* header = new wxBoxSizer(wxHORIZONTAL);
    header->Add(tick, 0, wxALIGN_CENTER_VERTICAL);
    header->Add(title, 1, wxEXPAND | wxLEFT, b);
    if (headerExtra)
        header->Add(headerExtra, 0, wxLEFT, b);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(header, 0, wxEXPAND | wxBOTTOM, b / 2);
    // The indent equals the arrow's width plus the title's left border, so the line starts where
    // the title does.
    column->Add(new StaticLine(this, wxHORIZONTAL), 0, wxEXPAND | wxLEFT, b + tick->GetSize().x);
    column->AddSpacer(b);
    column->Add(contentWindow, 0, wxALL | wxEXPAND, contentBorder);
    SetSizer(column);

    // Content that arrives shown is hidden by this one toggle, which also turns the arrow.
    // onToggle is still empty here, but the event is sent, so a handler already bound on the
    // parent can receive it.
    toggleCollapsed();
}

CollapsiblePanel::~CollapsiblePanel() = default;

// IsShown is the window's own flag, so a panel on a hidden page still gives the right answer.
bool CollapsiblePanel::isCollapsed() const { return !contentWindow->IsShown(); }

void CollapsiblePanel::setCollapsed(bool collapsed) {
    // Asking for the current state does nothing, so it causes no callback and no event.
    if (collapsed != isCollapsed())
        toggleCollapsed();
}

void CollapsiblePanel::toggleCollapsed() {
    wxWindow* parent = GetParent();
    if (parent)
        parent->Freeze();
    // Read before the switch, so the old visibility is also the new collapsed state.
    const bool shown = contentWindow->IsShown();
    if (tick->expanded != !shown) {
        tick->expanded = !shown;
        tick->Refresh();
    }
    contentWindow->Show(!shown);
    // The best height is asked for after Show, because a sizer gives hidden windows no space; the
    // width stays as it was.
    SetSize(GetSize().x, GetBestSize().y);
    Layout();
    if (parent)
        parent->Layout();
    const bool collapsed = shown;
    if (onToggle)
        onToggle(collapsed);
    // The panel is still used after onToggle returns, so that callback must not delete it. The
    // event carries wxID_ANY, so listeners tell panels apart by the event object.
    wxCollapsiblePaneEvent event(this, wxID_ANY, collapsed);
    GetEventHandler()->ProcessEvent(event);
    // Pairs with the Freeze above; a return added between them would leave the parent frozen.
    if (parent)
        parent->Thaw();
}

wxString CollapsiblePanel::GetLabel() const { return title->GetLabel(); }

void CollapsiblePanel::SetLabel(const wxString& label) { title->SetLabel(label); }

void CollapsiblePanel::onClick(wxMouseEvent&) { toggleCollapsed(); }

} // namespace Ostrel::Wx
