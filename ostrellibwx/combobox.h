#pragma once

// Ostrel::Wx::ComboBox: an owner-drawn, read-only choice box. A click opens its own borderless
// list below it (ComboBoxDropdown, a frame named "ComboBoxDropdown"), at most 17 rows tall and
// scrolled to the selection; a click on a row, the wheel and the Up, Down, Home and End keys
// select. Each selection the user makes goes to the parent's handler of construction time as a
// wxEVT_COMBOBOX command event (int: the index, client data: the entry's id), then to onSelect.
//
//     auto* channel = new Wx::ComboBox(panel, wxID_ANY, 100, [](int id) { show(id); }, {}, true);
//     const Wx::ComboBox::Item items[] = {{u"Red", 1, {}}, {u"Green", 2, {}}};
//     channel->setData(items);
//     channel->selectId(1, false);
//
// The selection stays -1 or a valid index whatever a caller, the pointer, a key or the wheel asks
// (comboboxmodel.h). The window callback hears of the list's frame: CREATED when the box is made,
// DESTROYED first when it goes.

#include "ostrellib/common/autoptr.h"
#include "ostrellib/common/function.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/optional.h"
#include "ostrellibwx/api.h"
#include "ostrellibwx/comboboxmodel.h"
#include "ostrellibwx/skin.h"

#include <cstdint>

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/scrolwin.h>

namespace Ostrel::Wx {

class ComboBoxDropdown;

class OSTRELLIBWX_API ComboBox : public SkorvaBorder, public Focusable {
public:
    using Item = ComboBoxItem;
    enum WindowEvent : int32_t {
        CREATED = 0,
        DESTROYED = 1,
    };

    // width in DIP; the box is 24 DIP high.
    ComboBox(wxWindow* parent, int id, int width, const Function<void(int)>& onSelect,
             const Function<void(wxWindow*, WindowEvent)>& windowCallback, bool enabled);
    ~ComboBox() override;

    void setData(ArrayView<const Item> items);
    void selectIndex(int index, bool notify);
    void selectId(int id, bool notify);
    int getCount() const;
    Optional<int> getSelectedIndex() const;
    Optional<int> getSelectedId() const;
    // In the box's screen rectangle, or in the list's while it is shown.
    bool isInside(const wxPoint& screenPoint) const;

    ComboBoxDropdown* getDropdown() const { return dropdown; }

private:
    friend class ComboBoxDropdown;

    void onLeftDown(wxMouseEvent& event);
    void onSetFocus(wxFocusEvent& event);
    void onPaint(wxPaintEvent& event);
    void onWheel(wxMouseEvent& event);
    void onCharHook(wxKeyEvent& event);

    GuiSkin skin;
    wxBitmap arrowImage;
    wxBitmap arrowImageHighlighted;
    ComboBoxDropdown* dropdown = nullptr;
    Function<void(wxWindow*, WindowEvent)> onWindowEvent;
    AutoPtr<ComboBoxModel> model;
};

class OSTRELLIBWX_API ComboBoxDropdown : public wxFrame {
public:
    class Canvas;

    ComboBoxDropdown(ComboBox* owner, ComboBoxModel* model, const GuiSkin& skin);
    ~ComboBoxDropdown() override;
    wxString GetName() const override;

    // Opens the list below the box, or closes it when it is open.
    void toggle();
    // Scrolls so that the selected row is in view; nothing with nothing selected.
    void ensureSelectionVisible();
    Canvas* getCanvas() const { return canvas; }
    wxScrolledWindow* getScrolledList() const { return scrolledList; }
    int getRowHeight() const;

private:
    friend class ComboBox;

    void onWheel(wxMouseEvent& event);
    void onCharHook(wxKeyEvent& event);
    void onKeyDown(wxKeyEvent& event);
    void onKillFocus(wxFocusEvent& event);

    wxScrolledWindow* scrolledList = nullptr;
    Canvas* canvas = nullptr;
    ComboBoxModel* model = nullptr;
    ComboBox* owner = nullptr;
    bool tabPressed = false;
    int scrollUnit = 6;
};

class OSTRELLIBWX_API ComboBoxDropdown::Canvas : public wxWindow {
public:
    Canvas(wxWindow* parent, ComboBoxModel* model, const GuiSkin& skin, int rowHeight, ComboBoxDropdown* dropdown,
           const wxSize& initialSize);
    ~Canvas() override;

    int32_t highlighted = -1;
    int32_t itemHeight = 18;
    wxSize initialSize;

private:
    void onPaint(wxPaintEvent& event);
    void onMotion(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);

    ComboBoxModel* model = nullptr;
    GuiSkin skin;
    ComboBoxDropdown* dropdown = nullptr;
    wxPoint lastPointer{0, 0};
};

} // namespace Ostrel::Wx
