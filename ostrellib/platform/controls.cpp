// The control wrappers over wxWidgets controls. Every call first finds the control of the expected
// class on the GUI's thread; otherwise it answers as the control answers an error.

#include "ostrellib/platform/controls.h"

#include "ostrellib/io/path.h"
#include "ostrellib/platform/userpresence.h"

#include <algorithm>
#include <cstdint>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

namespace Ostrel::WinApi {

namespace {

constexpr unsigned long long kError = static_cast<unsigned long long>(-1); // CB_ERR, LB_ERR
constexpr int kTextUnits = 2048;

template <typename Control>
Control* control(HWND window) {
    if (window == nullptr || !isGuiRunningHere())
        return nullptr;
    return dynamic_cast<Control*>(window);
}

wxString wxText(const String& text) { return text.isEmpty() ? wxString() : wxString::FromUTF8(text.toUtf8().get()); }

String fromWx(const wxString& text) { return String::fromUtf8(text.utf8_str()); }

// A text read into a buffer of 2048 units: the first 2047 of it.
String cut(const String& text) {
    return text.getLength() < kTextUnits ? text : text.getSubstr(0, kTextUnits - 1);
}

void* dataPointer(unsigned long long data) { return reinterpret_cast<void*>(static_cast<uintptr_t>(data)); }
unsigned long long dataValue(void* pointer) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)); }

// The items of a wxChoice or wxComboBox.
wxItemContainer* items(HWND window) {
    if (auto* choice = control<wxChoice>(window))
        return choice;
    return control<wxComboBox>(window);
}

bool validIndex(const wxItemContainerImmutable* list, int index) { return index >= 0 && unsigned(index) < list->GetCount(); }

HWND childOf(HWND parent, int controlId) {
    if (parent == nullptr || !isGuiRunningHere())
        return nullptr;
    return parent->FindWindow(controlId);
}

} // namespace

Optional<ComboBoxWrapper> ComboBoxWrapper::fromChild(HWND parent, int controlId) {
    if (HWND child = childOf(parent, controlId))
        return ComboBoxWrapper(child);
    return {};
}

int ComboBoxWrapper::addItem(const String& text) {
    wxItemContainer* list = items(m_window);
    return list ? list->Append(wxText(text)) : -1;
}

void ComboBoxWrapper::addItem(const String& text, unsigned long long data) {
    if (wxItemContainer* list = items(m_window))
        list->Append(wxText(text), dataPointer(data));
}

void ComboBoxWrapper::addItems(ArrayView<const String> texts) {
    for (int64_t i = 0; i < texts.count; ++i)
        addItem(texts.data[i]);
}

void ComboBoxWrapper::setItems(ArrayView<const String> texts) {
    clearItems();
    addItems(texts);
}

void ComboBoxWrapper::clearItems() {
    if (wxItemContainer* list = items(m_window))
        list->Clear();
}

void ComboBoxWrapper::enable(bool enabled) {
    if (items(m_window))
        m_window->Enable(enabled);
}

int ComboBoxWrapper::getItemCount() const {
    wxItemContainer* list = items(m_window);
    return list ? int(list->GetCount()) : -1;
}

unsigned long long ComboBoxWrapper::getItemData(int index) const {
    wxItemContainer* list = items(m_window);
    if (!list || !validIndex(list, index) || !list->HasClientUntypedData())
        return list && validIndex(list, index) ? 0 : kError;
    return dataValue(list->GetClientData(unsigned(index)));
}

void ComboBoxWrapper::setItemData(int index, unsigned long long data) {
    wxItemContainer* list = items(m_window);
    if (list && validIndex(list, index))
        list->SetClientData(unsigned(index), dataPointer(data));
}

String ComboBoxWrapper::getItemString(int index) {
    wxItemContainer* list = items(m_window);
    if (!list || !validIndex(list, index))
        return String();
    return fromWx(list->GetString(unsigned(index)));
}

int ComboBoxWrapper::getSelectedIndex() const {
    wxItemContainer* list = items(m_window);
    return list ? list->GetSelection() : -1; // wxNOT_FOUND is -1
}

unsigned long long ComboBoxWrapper::getSelectedData() const { return getItemData(getSelectedIndex()); }

String ComboBoxWrapper::getSelectedString() { return getItemString(getSelectedIndex()); }

void ComboBoxWrapper::setSelectedIndex(int index) {
    wxItemContainer* list = items(m_window);
    if (list && (index == -1 || validIndex(list, index)))
        list->SetSelection(index);
}

void ComboBoxWrapper::setSelectedString(const String& text) {
    wxItemContainer* list = items(m_window);
    if (!list)
        return;
    const String wanted = Io::toLowerCaseCopy(text);
    for (unsigned i = 0; i < list->GetCount(); ++i) {
        const String item = Io::toLowerCaseCopy(fromWx(list->GetString(i)));
        if (item.getSubstr(0, wanted.getLength()) == wanted) {
            list->SetSelection(int(i));
            return;
        }
    }
}

Optional<ListBoxWrapper> ListBoxWrapper::fromChild(HWND parent, int controlId) {
    if (HWND child = childOf(parent, controlId))
        return ListBoxWrapper(child);
    return {};
}

int ListBoxWrapper::addItem(const String& text, unsigned long long data) {
    wxListBox* list = control<wxListBox>(m_window);
    return list ? list->Append(wxText(text), dataPointer(data)) : -1;
}

void ListBoxWrapper::removeItem(int index) {
    wxListBox* list = control<wxListBox>(m_window);
    if (list && validIndex(list, index))
        list->Delete(unsigned(index));
}

void ListBoxWrapper::clearItems() {
    if (wxListBox* list = control<wxListBox>(m_window))
        list->Clear();
}

int ListBoxWrapper::getItemCount() const {
    wxListBox* list = control<wxListBox>(m_window);
    return list ? int(list->GetCount()) : -1;
}

unsigned long long ListBoxWrapper::getItemData(int index) const {
    wxListBox* list = control<wxListBox>(m_window);
    if (!list || !validIndex(list, index))
        return kError;
    return list->HasClientUntypedData() ? dataValue(list->GetClientData(unsigned(index))) : 0;
}

void ListBoxWrapper::setItemData(int index, unsigned long long data) {
    wxListBox* list = control<wxListBox>(m_window);
    if (list && validIndex(list, index))
        list->SetClientData(unsigned(index), dataPointer(data));
}

int ListBoxWrapper::getSelectedCount() const {
    wxListBox* list = control<wxListBox>(m_window);
    if (!list)
        return -1;
    if (list->HasMultipleSelection()) {
        wxArrayInt selected;
        return list->GetSelections(selected);
    }
    return list->GetSelection() != wxNOT_FOUND ? 1 : 0;
}

Array<int> ListBoxWrapper::getSelectedIndices() {
    wxListBox* list = control<wxListBox>(m_window);
    if (!list)
        return {};
    if (list->HasMultipleSelection()) {
        wxArrayInt selected;
        list->GetSelections(selected);
        Array<int> result(int64_t(selected.size()));
        for (size_t i = 0; i < selected.size(); ++i)
            result[int64_t(i)] = selected[i];
        return result;
    }
    const int selected = list->GetSelection();
    return selected == wxNOT_FOUND ? Array<int>() : Array<int>{selected};
}

Array<unsigned long long> ListBoxWrapper::getSelectedData() {
    const Array<int> indices = getSelectedIndices();
    Array<unsigned long long> result(indices.size);
    for (int32_t i = 0; i < indices.size; ++i)
        result[i] = getItemData(indices[i]);
    return result;
}

void ListBoxWrapper::unselectAll() {
    wxListBox* list = control<wxListBox>(m_window);
    if (!list)
        return;
    if (list->HasMultipleSelection())
        list->DeselectAll();
    else
        list->SetSelection(wxNOT_FOUND);
}

namespace {

// Item data holds the row's state image: 0 never set, 1 unchecked, 2 checked.
constexpr long kStateNeverSet = 0;
constexpr long kStateUnchecked = 1;
constexpr long kStateChecked = 2;

wxListCtrl* reportList(HWND window) {
    wxListCtrl* list = control<wxListCtrl>(window);
    return list && list->InReportView() ? list : nullptr;
}

bool validRow(const wxListCtrl* list, int row) { return row >= 0 && row < list->GetItemCount(); }

} // namespace

void ListViewWrapper::addColumn(const String& title, int width) {
    if (wxListCtrl* list = reportList(m_window))
        list->AppendColumn(wxText(title), wxLIST_FORMAT_LEFT, width);
}

int ListViewWrapper::getColumnCount() const {
    wxListCtrl* list = reportList(m_window);
    return list ? list->GetColumnCount() : -1;
}

int ListViewWrapper::getRowCount() const {
    wxListCtrl* list = reportList(m_window);
    return list ? list->GetItemCount() : -1;
}

void ListViewWrapper::clear() {
    if (wxListCtrl* list = reportList(m_window))
        list->DeleteAllItems();
}

void ListViewWrapper::insertRow(const String& text, bool checked) {
    wxListCtrl* list = reportList(m_window);
    if (!list)
        return;
    const long row = list->InsertItem(list->GetItemCount(), wxText(text));
    if (row < 0)
        return;
    list->SetItemData(row, kStateNeverSet);
    setChecked(int(row), checked);
}

void ListViewWrapper::deleteRow(int row) {
    wxListCtrl* list = reportList(m_window);
    if (!list || !validRow(list, row))
        return;
    if (list->GetEditControl() != nullptr)
        list->EndEditLabel(true);
    list->DeleteItem(row);
}

void ListViewWrapper::setField(int column, int row, const String& text) {
    wxListCtrl* list = reportList(m_window);
    if (list && validRow(list, row) && column >= 0 && column < list->GetColumnCount())
        list->SetItem(row, column, wxText(text));
}

Stack<String> ListViewWrapper::getFieldsByColumn(int column) {
    Stack<String> fields;
    wxListCtrl* list = reportList(m_window);
    if (!list)
        return fields;
    const bool known = column >= 0 && column < list->GetColumnCount();
    for (int row = 0; row < list->GetItemCount(); ++row)
        fields.push(known ? cut(fromWx(list->GetItemText(row, column))) : String());
    return fields;
}

bool ListViewWrapper::isChecked(int row) {
    wxListCtrl* list = reportList(m_window);
    if (!list || !validRow(list, row))
        return true; // no state image: counts as checked
    const long state = long(list->GetItemData(row));
    if (state == kStateNeverSet)
        return true;
    // With check boxes the user may have changed the state since.
    if (list->HasCheckBoxes())
        return list->IsItemChecked(row);
    return state != kStateUnchecked;
}

void ListViewWrapper::setChecked(int row, bool checked) {
    wxListCtrl* list = reportList(m_window);
    if (!list || !validRow(list, row))
        return;
    list->SetItemData(row, checked ? kStateChecked : kStateUnchecked);
    if (list->HasCheckBoxes())
        list->CheckItem(row, checked);
}

void ListViewWrapper::setBackgroundColor(unsigned char red, unsigned char green, unsigned char blue) {
    if (wxListCtrl* list = reportList(m_window)) {
        list->SetBackgroundColour(wxColour(red, green, blue));
        list->Refresh();
    }
}

void ListViewWrapper::setExtendedStyle(Flags<Options> options) {
    wxListCtrl* list = reportList(m_window);
    if (!list)
        return;
    const bool boxes = options.has(Options::CHECKBOXES);
    list->EnableCheckBoxes(boxes);
    if (boxes) // the rows show the state each one holds
        for (int row = 0; row < list->GetItemCount(); ++row)
            list->CheckItem(row, list->GetItemData(row) != kStateUnchecked);
}

Optional<int> ListViewWrapper::getFocusedRowIndex() {
    wxListCtrl* list = reportList(m_window);
    if (!list)
        return {};
    const long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (row < 0)
        return {};
    return int(row);
}

Stack<int> ListViewWrapper::getSelectedRowIndices() {
    Stack<int> rows;
    wxListCtrl* list = reportList(m_window);
    if (!list)
        return rows;
    for (long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push(int(row));
    return rows;
}

void ListViewWrapper::makeRowEditableByUser(int row) {
    wxListCtrl* list = reportList(m_window);
    if (list && validRow(list, row))
        list->EditLabel(row);
}

void ListViewWrapper::handleEndLabelEdit() {
    wxListCtrl* list = reportList(m_window);
    if (!list)
        return;
    const Optional<int> focused = getFocusedRowIndex();
    wxTextCtrl* edit = list->GetEditControl();
    if (!focused || edit == nullptr)
        return;
    list->SetItemText(*focused, wxText(cut(fromWx(edit->GetValue()))));
}

Optional<SliderWrapper> SliderWrapper::fromChild(HWND parent, int controlId) {
    if (HWND child = childOf(parent, controlId))
        return SliderWrapper(child);
    return {};
}

int SliderWrapper::getPosition() const {
    wxSlider* slider = control<wxSlider>(m_window);
    return slider ? slider->GetValue() : 0;
}

void SliderWrapper::setPosition(int position) {
    if (wxSlider* slider = control<wxSlider>(m_window))
        slider->SetValue(position);
}

void SliderWrapper::setRange(int minimum, int maximum) {
    if (wxSlider* slider = control<wxSlider>(m_window))
        slider->SetRange(int(uint16_t(minimum)), int(uint16_t(maximum)));
}

void SliderWrapper::setTics(int step) {
    if (wxSlider* slider = control<wxSlider>(m_window)) {
        slider->SetPageSize(step);
        slider->SetTickFreq(step);
    }
}

} // namespace Ostrel::WinApi
