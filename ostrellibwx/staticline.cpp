#include "ostrellibwx/staticline.h"

#include "ostrellib/common/stop.h"

#include <wx/dcclient.h>
#include <wx/brush.h>
#include <wx/pen.h>

namespace Ostrel::Wx {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellibwx\\staticline.cpp(";

constexpr RgbBytes kDefaultColours[] = {{37, 37, 37}, {100, 100, 100}};

} // namespace

StaticLine::StaticLine(wxWindow* parent, int lineOrientation)
    : StaticLine(parent, lineOrientation, ArrayView<const RgbBytes>(kDefaultColours, 2)) {}

StaticLine::StaticLine(wxWindow* parent, int lineOrientation, ArrayView<const RgbBytes> lineColours)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      orientation(lineOrientation) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &StaticLine::onPaint, this);
    for (const RgbBytes& colour : lineColours)
        colours.push(wxColour(colour.r, colour.g, colour.b, wxALPHA_OPAQUE));
    const int n = int(colours.size);
    if (orientation == wxHORIZONTAL) {
        SetMinSize(wxSize(GetMinSize().x, n));
        SetMaxSize(wxSize(GetMaxSize().x, n));
    } else if (orientation == wxVERTICAL) {
        SetMinSize(wxSize(n, GetMinSize().y));
        SetMaxSize(wxSize(n, GetMaxSize().y));
    } else {
        throwStop(kStopSource, 34);
    }
}

StaticLine::~StaticLine() = default;

void StaticLine::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // The context's own size is that of the top-level window on GTK.
    drawLines(dc, GetClientSize());
}

void StaticLine::drawLines(wxDC& dc, wxSize size) const {
    if (orientation != wxHORIZONTAL && orientation != wxVERTICAL)
        throwStop(kStopSource, 64);
    // Each line as a one-pixel rectangle: the pixels a solid one-pixel pen gives from the start
    // up to the end point, which a stroked line here blends at its start.
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (int i = 0; i < int(colours.size); ++i) {
        dc.SetBrush(wxBrush(colours[i], wxBRUSHSTYLE_SOLID));
        if (orientation == wxHORIZONTAL)
            dc.DrawRectangle(0, i, size.x, 1);
        else
            dc.DrawRectangle(i, 0, 1, size.y);
    }
}

} // namespace Ostrel::Wx
