#pragma once

// Ostrel::ProgressBar: the wizard's step bar. One cell per caption, as wide as the caption's share
// of all captions' text widths, the last taking what truncation left, so the cells fill the bar;
// the cells up to the current step are filled in the product's orange.

#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"

#include <wx/window.h>

#include <cstdint>

namespace Ostrel {

class ProgressBar : public wxWindow {
public:
    struct Cell {
        String caption;
        wxRect cell;
    };

    ProgressBar(wxWindow* parent, const wxSize& size);
    ~ProgressBar() override;

    void setCaptions(const Stack<String>& captions);
    void setCurrent(int32_t current);

    const Stack<Cell>& getCells() const { return m_cells; }
    int32_t getCurrent() const { return m_current; }

private:
    void layoutCells();
    void onPaint(wxPaintEvent& event);
    void onSize(wxSizeEvent& event);

    Stack<Cell> m_cells;
    int32_t m_current = 0;
};

} // namespace Ostrel
