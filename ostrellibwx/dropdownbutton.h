#pragma once

// Ostrel::Wx::DropdownButton: a button with a small corner triangle. A click runs its main action;
// a press held for 150 ms opens a column of further buttons directly below it, and releasing the
// mouse over one of them runs that entry (elsewhere, nothing).
//
//     auto* reset = new Wx::DropdownButton(panel, skin, {wxID_ANY, wxID_ANY}, {"Reset", "Reset All"},
//                                          wxNullBitmap, wxNullBitmap, {resetOne, resetAll},
//                                          Wx::DropdownButton::PUSH, true);
//
// With SWAP_SELECTED the chosen entry's label and action trade places with the main button's, so
// the last one chosen becomes the main action (the ids stay). The button and its entries come from
// the core allocator, as wxWidgets deletes child windows with delete.

#include "ostrellib/common/function.h"
#include "ostrellib/containers/array.h"
#include "ostrellib/containers/string.h"
#include "ostrellibwx/api.h"
#include "ostrellibwx/button.h"

#include <cstddef>
#include <cstdint>

#include <wx/frame.h>
#include <wx/timer.h>

namespace Ostrel::Wx {

class OSTRELLIBWX_API DropdownButton : public Button {
public:
    enum Behavior : int32_t {
        PUSH = 0,
        TOGGLE = 1,
        SWAP_SELECTED = 2,
    };

    // Index 0 of the three arrays is the main button, the others the entries top to bottom.
    DropdownButton(wxWindow* parent, const GuiSkin& skin, Array<int> ids, const Array<wxString>& labels,
                   const wxBitmap& bitmap, const wxBitmap& disabledBitmap, Array<Function<void()>> callbacks,
                   Behavior behavior, bool enabled);
    ~DropdownButton() override;

    // 0 relabels the main button, i >= 1 entry i; another index is a STOP error.
    void setText(int index, const String& text);

    void onMouseDown(wxMouseEvent& event) override;
    void onMouseUp(wxMouseEvent& event) override;
    void onCaptureLost(wxMouseCaptureLostEvent& event) override;
    void onButtonPaint(wxPaintEvent& event) override;

    wxFrame* getPopup() const { return popup; }
    Button* getEntry(int index) const { return entries[index - 1]; }

    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    // An entry of the pop-up: a push button from the core allocator.
    class OSTRELLIBWX_API Entry : public Button {
    public:
        using Button::Button;
        ~Entry() override;
        // The drop-down button follows the pointer for its entries while it holds the capture.
        Flags<SkorvaBorderState>& hoverState() { return state; }
        static void* operator new(size_t size);
        static void operator delete(void* pointer);
    };

private:
    void onLongPress(wxTimerEvent& event);
    void onMotion(wxMouseEvent& event);
    // The entry (1..) under the screen point while the pop-up is shown, else 0.
    int entryAt(const wxPoint& screenPoint) const;

    Array<Entry*> entries;
    wxFrame* popup = nullptr;
    wxTimer longPressTimer;
    bool swapSelected = false;
    wxWindow* hoveredWindow = nullptr;
};

} // namespace Ostrel::Wx
