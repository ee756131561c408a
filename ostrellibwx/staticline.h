#pragma once

// Ostrel::Wx::StaticLine: a separator drawn as parallel one-pixel lines, one per colour, top to
// bottom (horizontal) or left to right (vertical); its thickness is the number of colours.
//
//     auto* rule = new Wx::StaticLine(panel, wxHORIZONTAL); // 37,37,37 over 100,100,100

#include "ostrellibwx/api.h"

#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/image/color.h"

#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/panel.h>

namespace Ostrel::Wx {

class OSTRELLIBWX_API StaticLine : public wxPanel {
public:
    // orientation: wxHORIZONTAL or wxVERTICAL; any other value is a STOP error.
    StaticLine(wxWindow* parent, int orientation);
    StaticLine(wxWindow* parent, int orientation, ArrayView<const RgbBytes> colours);
    ~StaticLine() override;

    // The painter: one line per colour across the size.
    void drawLines(wxDC& dc, wxSize size) const;

    int orientation;
    Stack<wxColour> colours;

private:
    void onPaint(wxPaintEvent& event);
};

} // namespace Ostrel::Wx
