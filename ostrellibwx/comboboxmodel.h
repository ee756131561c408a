#pragma once

// The entries and the selection of a combo box, and the index arithmetic of its list, kept apart
// from the windows: which entry a key, a wheel step or a row of the list selects, and where the list
// scrolls to show the selection. A selection is reported as a wxEVT_COMBOBOX command event to the
// handler the combo box's parent had when it was made, then through onSelect.
//
//     ComboBoxModel model;
//     model.setData(items);
//     model.selectId(2, false);
//     model.handleKey(WXK_DOWN);   // the next entry, reported
//
// The selection is always -1 (none) or the index of an entry: every index from a caller, the
// pointer, a key or the wheel that would leave that range selects nothing new and reports nothing.

#include "ostrellib/common/function.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"
#include "ostrellibwx/api.h"
#include "ostrellibwx/guiutils.h"

#include <cstdint>

class wxEvtHandler;
class wxWindow;

namespace Ostrel::Wx {

struct ComboBoxItem {
    String label;
    // The caller's; reported on selection and searched by selectId; need not be unique.
    int32_t id = 0;
    // The face of the entry in the box and in the list.
    Flags<TextFlag> flags;
};

struct OSTRELLIBWX_API ComboBoxModel {
    Stack<ComboBoxItem> items;
    Function<void(int)> onSelect;
    // Refreshed after every commit; may be null.
    wxWindow* owner = nullptr;
    // Receives the selection events; may be null.
    wxEvtHandler* eventTarget = nullptr;
    int32_t selected = -1;
    // The combo box's window id, copied into the events.
    int32_t id = 0;

    // Copies of the entries; no entries select nothing, a selection past them the first one.
    void setData(ArrayView<const ComboBoxItem> entries);
    // An index outside -1..count - 1 counts as -1.
    void selectIndex(int32_t index, bool notify);
    // The last entry with that id; none leaves nothing selected and reports nothing.
    void selectId(int32_t itemId, bool notify);
    Optional<int32_t> getSelectedIndex() const;
    Optional<int32_t> getSelectedId() const;

    // Nothing with nothing selected; with notify the event (int the index, client data the entry's
    // id, no object) and onSelect; then the owner is refreshed.
    void commitSelection(bool notify);
    // Up, Down, Home and End move the selection and commit it; at an edge, nothing.
    void handleKey(int keyCode);
    // A negative rotation selects the next entry, a positive one the previous; at an edge, or
    // with nothing selected for a step back, nothing.
    void wheelStep(int rotation);

    // The entry whose row of height rowHeight holds canvas y (rows start 2 pixels down, the two
    // above belong to the first); -1 where there is none.
    int32_t rowAt(int y, int rowHeight) const;
};

namespace Detail {

// The height of a list row: the smallest multiple of the scroll unit not below the text height.
OSTRELLIBWX_API int comboRowHeight(int scrollUnit, int textHeight);
// The list's height for count entries: at most 17 rows, plus 2.
OSTRELLIBWX_API int comboListHeight(int count, int rowHeight);
// The scroll position (in units) that shows row selected in a view of viewHeight pixels scrolled
// to position units, or nothing when it is visible already or nothing is selected.
OSTRELLIBWX_API Optional<int> comboScrollTarget(int selected, int rowHeight, int scrollUnit, int position, int viewHeight);

} // namespace Detail

} // namespace Ostrel::Wx
