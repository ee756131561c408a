#pragma once

// Thin wrappers over standard controls, for code that builds plain dialogs: a combo box, a list
// box, a report-style list view with check boxes and in-place editing of the first column, and a
// slider. Each holds the control's window and asks it afresh on every call; nothing is cached and
// nothing is owned (copying copies the handle).
//
//     if (auto quality = WinApi::ComboBoxWrapper::fromChild(dialog, ID_QUALITY))
//         quality->setItems(names);
//
// On this machine the controls are wxWidgets controls (windowhandle.h): a combo box is a wxChoice
// or wxComboBox, a list box a wxListBox (wxLB_MULTIPLE or wxLB_EXTENDED for the multiple-selection
// styles), a list view a wxListCtrl in report mode, a slider a wxSlider. A window of another class,
// an index without an item, or a call off the main thread gives the control's error answer (-1,
// an empty text, an empty list) and changes nothing. The list view keeps each row's check-box
// state image (0 never set, 1 unchecked, 2 checked) in the row's item data, as wxWidgets has no
// state images; a row whose state was never set counts as checked.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/array.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/platform/windowhandle.h"

#include <cstdint>

namespace Ostrel::WinApi {

class OSTRELLIB_API ComboBoxWrapper {
public:
    explicit ComboBoxWrapper(HWND window) : m_window(window) {}
    static Optional<ComboBoxWrapper> fromChild(HWND parent, int controlId);

    int addItem(const String& text);
    void addItem(const String& text, unsigned long long data);
    void addItems(ArrayView<const String> texts);
    void setItems(ArrayView<const String> texts);
    void clearItems();
    void enable(bool enabled);
    int getItemCount() const;
    unsigned long long getItemData(int index) const;
    void setItemData(int index, unsigned long long data);
    String getItemString(int index);
    int getSelectedIndex() const;
    unsigned long long getSelectedData() const;
    String getSelectedString();
    void setSelectedIndex(int index);
    // Selects the first item that begins with the text (without regard to case); else no change.
    void setSelectedString(const String& text);

private:
    HWND m_window;
};

class OSTRELLIB_API ListBoxWrapper {
public:
    explicit ListBoxWrapper(HWND window) : m_window(window) {}
    static Optional<ListBoxWrapper> fromChild(HWND parent, int controlId);

    int addItem(const String& text, unsigned long long data);
    void removeItem(int index);
    void clearItems();
    int getItemCount() const;
    unsigned long long getItemData(int index) const;
    void setItemData(int index, unsigned long long data);
    int getSelectedCount() const;
    Array<int> getSelectedIndices();
    Array<unsigned long long> getSelectedData();
    void unselectAll();

private:
    HWND m_window;
};

class OSTRELLIB_API ListViewWrapper {
public:
    enum class Options : uint32_t {
        CHECKBOXES = 1,
    };

    explicit ListViewWrapper(HWND window) : m_window(window) {}

    void addColumn(const String& title, int width);
    int getColumnCount() const;
    int getRowCount() const;
    void clear();
    // Appends a row.
    void insertRow(const String& text, bool checked);
    void deleteRow(int row);
    // Column first.
    void setField(int column, int row, const String& text);
    Stack<String> getFieldsByColumn(int column);
    bool isChecked(int row);
    void setChecked(int row, bool checked);
    void setBackgroundColor(unsigned char red, unsigned char green, unsigned char blue);
    void setExtendedStyle(Flags<Options> options);
    Optional<int> getFocusedRowIndex();
    Stack<int> getSelectedRowIndices();
    void makeRowEditableByUser(int row);
    // Takes the text of the in-place edit into the focused row's first column; nothing when no
    // edit is under way or no row has the focus.
    void handleEndLabelEdit();

private:
    HWND m_window;
};
OSTREL_FLAG_OPERATORS(ListViewWrapper::Options)

class OSTRELLIB_API SliderWrapper {
public:
    explicit SliderWrapper(HWND window) : m_window(window) {}
    static Optional<SliderWrapper> fromChild(HWND parent, int controlId);

    int getPosition() const;
    void setPosition(int position);
    // Each bound is cut to its low 16 bits (70000 becomes 4464), as the control's message carries them.
    void setRange(int minimum, int maximum);
    // Page size and tick spacing alike.
    void setTics(int step);

    friend bool operator==(const SliderWrapper& a, const SliderWrapper& b) { return a.m_window == b.m_window; }

private:
    HWND m_window;
};

} // namespace Ostrel::WinApi
