/*
 * Keeps a list of entries and one selected index, and works out which index a key, a wheel step or
 * a pixel row leads to. Wheel steps become Up and Down keys, and a key that moves the selection
 * ends in commitSelection, the one place that sends the event, calls onSelect and refreshes the
 * owner. The functions in Detail are pure arithmetic on pixels and scroll units.
 */
#include "ostrellibwx/comboboxmodel.h"

#include <algorithm>
#include <cstdint>

#include <wx/event.h>
#include <wx/window.h>

namespace Ostrel::Wx {

void ComboBoxModel::setData(ArrayView<const ComboBoxItem> entries) {
    items.assign(entries.data, entries.data + entries.count, entries.count);
    // The index is kept, not the entry: with 3 new entries, a selection of 2 stays 2 and one of 5
    // becomes 0. Nothing is reported.
    if (items.size == 0)
        selected = -1;
    else if (selected >= items.size)
        selected = 0;
}

void ComboBoxModel::selectIndex(int32_t index, bool notify) {
    // Nothing may be read past the list, whatever the caller asks for.
    selected = index >= 0 && index < items.size ? index : -1;
    commitSelection(notify);
}

void ComboBoxModel::selectId(int32_t itemId, bool notify) {
    selected = -1;
    // No early exit, so a repeated id gives its last entry: ids 7, 3, 7 searched for 7 select
    // index 2.
    for (int32_t i = 0; i < items.size; ++i)
        if (items[i].id == itemId)
            selected = i;
    if (selected >= 0)
        commitSelection(notify);
}

Optional<int32_t> ComboBoxModel::getSelectedIndex() const {
    if (selected < 0 || selected >= items.size)
        return {};
    return selected;
}

Optional<int32_t> ComboBoxModel::getSelectedId() const {
    if (selected < 0 || selected >= items.size)
        return {};
    return items[selected].id;
}

void ComboBoxModel::commitSelection(bool notify) {
    if (selected < 0 || selected >= items.size)
        return;
    if (notify) {
        // Read before the event goes out, so onSelect gets this id even if the event's handler
        // replaces the entries.
        const int32_t itemId = items[selected].id;
        if (eventTarget) {
            wxCommandEvent event(wxEVT_COMBOBOX, id);
            event.SetInt(selected);
            // The pointer carries the number itself; a receiver converts it back through intptr_t
            // and must not dereference it.
            event.SetClientData(reinterpret_cast<void*>(intptr_t(itemId)));
            eventTarget->ProcessEvent(event);
        }
        if (onSelect)
            onSelect(itemId);
    }
    if (owner)
        owner->Refresh(true);
}

void ComboBoxModel::handleKey(int keyCode) {
    // It is -1 for an empty list, which End passes on as next and the check below rejects. With
    // nothing selected, Down goes from -1 to 0 and Up stays.
    const int32_t last = items.size - 1;
    int32_t next = selected;
    switch (keyCode) {
    case WXK_UP:
        next = selected > 0 ? selected - 1 : selected;
        break;
    case WXK_DOWN:
        next = selected < last ? selected + 1 : selected;
        break;
    case WXK_HOME:
        next = last >= 0 && selected != 0 ? 0 : selected;
        break;
    case WXK_END:
        next = last;
        break;
    default:
        return;
    }
    if (next == selected || next < 0)
        return;
    selected = next;
    commitSelection(true);
}

void ComboBoxModel::wheelStep(int rotation) {
    if (rotation < 0)
        handleKey(WXK_DOWN);
    else if (rotation > 0)
        handleKey(WXK_UP);
}

int32_t ComboBoxModel::rowAt(int y, int rowHeight) const {
    if (rowHeight <= 0)
        return -1;
    // Truncated toward zero: the two pixels above the first row belong to it.
    const int row = (y - 2) / rowHeight;
    return row >= 0 && row < items.size ? row : -1;
}

namespace Detail {

int comboRowHeight(int scrollUnit, int textHeight) {
    if (scrollUnit <= 0)
        return textHeight;
    // Rounds up: unit 7 and text 23 give 7 * (29 / 7) = 28.
    return scrollUnit * ((textHeight + scrollUnit - 1) / scrollUnit);
}

int comboListHeight(int count, int rowHeight) { return std::min(count, 17) * rowHeight + 2; }

Optional<int> comboScrollTarget(int selected, int rowHeight, int scrollUnit, int position, int viewHeight) {
    if (selected < 0 || rowHeight <= 0 || scrollUnit <= 0)
        return {};
    // The first row counted as visible. With unit 6 and rows of 18, position 4 gives 30 / 18 = 1
    // and position 5 gives 2.
    const int first = scrollUnit * (position + 1) / rowHeight;
    if (selected < first)
        return selected * rowHeight / scrollUnit;
    const int rows = viewHeight / rowHeight;
    // Puts the row at the bottom edge. For row 20 in a view of 308 from position 0, rows is 17, so
    // (4 * 18 + 2 - 2) / 6 = 12 units: 72 + 308 = 380, where row 20 ends.
    if (selected >= first + rows)
        return ((selected - rows + 1) * rowHeight + 2 - viewHeight % rowHeight) / scrollUnit;
    return {};
}

} // namespace Detail

} // namespace Ostrel::Wx
