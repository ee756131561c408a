#include "ostreldeploy/installer/ui/progressbar.h"

#include "ostreldeploy/installer/ui/wxtext.h"

#include <wx/dcclient.h>

namespace Ostrel {

ProgressBar::ProgressBar(wxWindow* parent, const wxSize& size)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, size, 0) {
    SetBackgroundColour(wxColour(77, 77, 77));
    Bind(wxEVT_PAINT, &ProgressBar::onPaint, this);
    Bind(wxEVT_SIZE, &ProgressBar::onSize, this);
}

ProgressBar::~ProgressBar() = default;

void ProgressBar::setCaptions(const Stack<String>& captions) {
    m_cells.clear();
    for (const String& caption : captions)
        m_cells.push(Cell{caption, wxRect()});
    layoutCells();
    Refresh();
}

void ProgressBar::setCurrent(int32_t current) {
    m_current = current;
    Refresh();
}

void ProgressBar::layoutCells() {
    if (m_cells.isEmpty())
        return;
    const wxSize client = GetClientSize();
    Stack<int> widths;
    int64_t total = 0;
    for (const Cell& cell : m_cells) {
        const int width = GetTextExtent(Wizard::toWx(cell.caption)).GetWidth();
        widths.push(width);
        total += width;
    }
    int x = 0;
    for (int i = 0; i < int(m_cells.size); ++i) {
        // captions without width share the bar evenly
        const int width = total > 0 ? int(int64_t(client.GetWidth()) * widths[i] / total)
                                    : client.GetWidth() / int(m_cells.size);
        m_cells[i].cell = wxRect(x, 0, width, client.GetHeight());
        x += width;
    }
    m_cells[int(m_cells.size) - 1].cell.width += client.GetWidth() - x;
}

void ProgressBar::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(220, 79, 43)));
    dc.SetFont(GetFont());
    for (int i = 0; i < int(m_cells.size); ++i) {
        const Cell& cell = m_cells[i];
        if (i > m_current) {
            dc.SetTextForeground(wxColour(190, 190, 190));
        } else {
            dc.DrawRectangle(cell.cell);
            dc.SetTextForeground(*wxBLACK);
        }
        dc.DrawLabel(Wizard::toWx(cell.caption), wxNullBitmap, cell.cell, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL);
    }
}

void ProgressBar::onSize(wxSizeEvent& event) {
    layoutCells();
    Refresh();
    event.Skip();
}

} // namespace Ostrel
