// The control wrappers over real controls, and the popup menu driven with xdotool.

#include "ostrellib/platform/controls.h"
#include "ostrellib/platform/desktop.h"
#include "tests/ostrellib/platform/desktop/desktopgui.h"

#include <gmock/gmock.h>

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

using namespace Ostrel;
using namespace Ostrel::Test;
using WinApi::ComboBoxWrapper;
using WinApi::ListBoxWrapper;
using WinApi::ListViewWrapper;
using WinApi::SliderWrapper;

namespace {

// The ids run from 101 to 107, so the lookups of 998 and 999 in the tests below match no control
// of the frame.
enum { ID_CHOICE = 101, ID_COMBO, ID_SINGLE, ID_MULTIPLE, ID_EXTENDED, ID_LIST, ID_SLIDER };

// A frame with one control of each kind, destroyed with the test.
struct Controls {
    // Every control is created with the frame as its parent, which makes the frame their owner.
    // The frame asks for position 0, 0 and size 600 by 400; the popup test relies on this when it
    // clicks at 620, 460 to hit a point outside it.
    Controls() {
        frame = new wxFrame(nullptr, wxID_ANY, "Controls", wxPoint(0, 0), wxSize(600, 400));
        choice = new wxChoice(frame, ID_CHOICE, wxPoint(0, 0));
        combo = new wxComboBox(frame, ID_COMBO, "", wxPoint(0, 40));
        single = new wxListBox(frame, ID_SINGLE, wxPoint(200, 0), wxSize(100, 100));
        multiple = new wxListBox(frame, ID_MULTIPLE, wxPoint(300, 0), wxSize(100, 100), 0, nullptr, wxLB_MULTIPLE);
        extended = new wxListBox(frame, ID_EXTENDED, wxPoint(400, 0), wxSize(100, 100), 0, nullptr, wxLB_EXTENDED);
        // wxLC_EDIT_LABELS is needed for the label editing in the list test; wxLC_REPORT gives the
        // list its columns.
        list = new wxListCtrl(frame, ID_LIST, wxPoint(0, 120), wxSize(400, 200), wxLC_REPORT | wxLC_EDIT_LABELS);
        slider = new wxSlider(frame, ID_SLIDER, 0, 0, 100, wxPoint(420, 200), wxSize(150, 30));
        frame->Show();
    }
    // Deletes the frame at once, where Destroy() would put a top-level window off until idle time.
    // The child controls go with it, so the other pointers dangle from here on and must not be
    // deleted themselves.
    ~Controls() { delete frame; }
    // A copy would delete the same frame a second time.
    Controls(const Controls&) = delete;
    Controls& operator=(const Controls&) = delete;

    wxFrame* frame;
    wxChoice* choice;
    wxComboBox* combo;
    wxListBox* single;
    wxListBox* multiple;
    wxListBox* extended;
    wxListCtrl* list;
    wxSlider* slider;
};

// Turns a String into a std::string, which the test macros can compare with a literal and print.
// The bytes are copied while the object returned by toUtf8 still exists.
std::string utf8(const String& text) { return text.toUtf8().get(); }

} // namespace

using ControlWrappers = DesktopTest;

TEST_F(ControlWrappers, ComboBoxOnAChoiceAndAComboBox) {
    REQUIRE_DESKTOP();
    Controls c;
    // The casts give both pointers one type, which the braced list needs. Both controls go through
    // the same steps, each starting empty, so the indices below hold for either.
    for (HWND window : {static_cast<HWND>(c.choice), static_cast<HWND>(c.combo)}) {
        SCOPED_TRACE(window == c.choice ? "choice" : "combo box");
        ComboBoxWrapper box(window);
        EXPECT_EQ(box.getSelectedIndex(), -1);
        EXPECT_EQ(utf8(box.getSelectedString()), "");
        EXPECT_EQ(box.addItem(u"alpha"), 0);
        box.addItem(u"Beta", 42ull);
        const String more[] = {u"gamma", u"beta two"};
        box.addItems(ArrayView<const String>(more, 2));
        // One item from the first addItem, one from the second and two from addItems, in that
        // order: alpha 0, Beta 1, gamma 2, beta two 3.
        EXPECT_EQ(box.getItemCount(), 4);
        EXPECT_EQ(box.getItemData(1), 42ull);
        // Bits are set in both halves of the value, so item data cut to 32 bits would come back as
        // 1 and fail.
        box.setItemData(2, 0xFFFFFFFF00000001ull);
        EXPECT_EQ(box.getItemData(2), 0xFFFFFFFF00000001ull);
        EXPECT_EQ(utf8(box.getItemString(3)), "beta two");
        EXPECT_EQ(utf8(box.getItemString(9)), ""); // no such item
        box.setSelectedString(u"be");              // first item beginning so, any case
        // Both "Beta" at 1 and "beta two" at 3 begin with the text; the lower index wins.
        EXPECT_EQ(box.getSelectedIndex(), 1);
        EXPECT_EQ(box.getSelectedData(), 42ull);
        box.setSelectedString(u"nothing");
        // A text that matches no item leaves the selection where it was.
        EXPECT_EQ(box.getSelectedIndex(), 1);
        box.setSelectedIndex(2);
        EXPECT_EQ(utf8(box.getSelectedString()), "gamma");
        const String replaced[] = {u"one"};
        // Replaces the list instead of adding to it: four items become one.
        box.setItems(ArrayView<const String>(replaced, 1));
        EXPECT_EQ(box.getItemCount(), 1);
        box.enable(false);
        EXPECT_FALSE(window->IsEnabled());
        box.clearItems();
        EXPECT_EQ(box.getItemCount(), 0);
    }
    EXPECT_TRUE(ComboBoxWrapper::fromChild(c.frame, ID_CHOICE));
    EXPECT_FALSE(ComboBoxWrapper::fromChild(c.frame, 999));
    EXPECT_EQ(ComboBoxWrapper(c.slider).getSelectedIndex(), -1); // not a combo box
}

// Runs the same steps over the three selection modes. The items get the data 10 to 13, then item 3
// is changed to 99, so the data read back shows which items were really selected.
TEST_F(ControlWrappers, ListBoxInEachSelectionMode) {
    REQUIRE_DESKTOP();
    Controls c;
    struct Row {
        const char* name;
        wxListBox* box;
        bool multiple;
    };
    for (const Row& row : {Row{"single", c.single, false}, Row{"multiple", c.multiple, true}, Row{"extended", c.extended, true}}) {
        SCOPED_TRACE(row.name);
        ListBoxWrapper list(row.box);
        EXPECT_EQ(list.getSelectedCount(), 0);
        EXPECT_EQ(list.getSelectedIndices().size, 0);
        EXPECT_EQ(list.getSelectedData().size, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(list.addItem(String(u"item ") + String(std::to_wstring(i).c_str()), 10ull + i), i);
        EXPECT_EQ(list.getItemCount(), 4);
        list.setItemData(3, 99ull);
        EXPECT_EQ(list.getItemData(3), 99ull);
        // Item 3 is selected before item 1, so the ascending 1, 3 expected below cannot come from
        // the order of selection. The single-selection box skips the second call and keeps just
        // item 3.
        row.box->SetSelection(3);
        if (row.multiple)
            row.box->SetSelection(1);
        const Array<int> selected = list.getSelectedIndices();
        const Array<unsigned long long> data = list.getSelectedData();
        if (row.multiple) {
            EXPECT_EQ(list.getSelectedCount(), 2);
            ASSERT_EQ(selected.size, 2);
            EXPECT_EQ(selected[0], 1);
            EXPECT_EQ(selected[1], 3);
            ASSERT_EQ(data.size, 2);
            EXPECT_EQ(data[0], 11ull);
            EXPECT_EQ(data[1], 99ull);
        } else {
            EXPECT_EQ(list.getSelectedCount(), 1);
            ASSERT_EQ(selected.size, 1);
            EXPECT_EQ(selected[0], 3);
            EXPECT_EQ(data[0], 99ull);
        }
        list.unselectAll();
        EXPECT_EQ(list.getSelectedCount(), 0);
        list.removeItem(0);
        // The data moves up with its item: what was item 1, with 11, is now item 0.
        EXPECT_EQ(list.getItemData(0), 11ull);
        list.clearItems();
        EXPECT_EQ(list.getItemCount(), 0);
    }
}

TEST_F(ControlWrappers, ListViewRowsFieldsChecksAndEditing) {
    REQUIRE_DESKTOP();
    Controls c;
    ListViewWrapper view(c.list);
    view.addColumn(u"Name", 100);
    view.addColumn(u"Size", 60);
    view.addColumn(u"Note", 80);
    EXPECT_EQ(view.getColumnCount(), 3);
    // Without check boxes: rows keep their state; a row never given one counts as checked.
    view.insertRow(u"first", false);
    view.insertRow(u"second", true);
    // Inserted through the control itself, past the wrapper, so the wrapper never gave this row a
    // check state.
    c.list->InsertItem(2, "third (no state)");
    EXPECT_EQ(view.getRowCount(), 3);
    EXPECT_FALSE(view.isChecked(0));
    EXPECT_TRUE(view.isChecked(1));
    EXPECT_TRUE(view.isChecked(2));

    view.setExtendedStyle(ListViewWrapper::Options::CHECKBOXES);
    EXPECT_TRUE(c.list->HasCheckBoxes());
    // The states given before there were check boxes, unchecked for row 0 and checked for row 1,
    // show up in the boxes once they are switched on.
    EXPECT_FALSE(c.list->IsItemChecked(0));
    EXPECT_TRUE(c.list->IsItemChecked(1));
    view.setChecked(0, true);
    EXPECT_TRUE(view.isChecked(0));
    view.setExtendedStyle({});
    EXPECT_FALSE(c.list->HasCheckBoxes());

    view.setField(2, 0, u"note of row 0"); // column first
    const Stack<String> notes = view.getFieldsByColumn(2);
    // One entry per row, with an empty string for the two rows whose field was never set.
    ASSERT_EQ(notes.size, 3);
    EXPECT_EQ(utf8(notes.data[0]), "note of row 0");
    EXPECT_EQ(utf8(notes.data[1]), "");
    EXPECT_EQ(utf8(view.getFieldsByColumn(0).data[2]), "third (no state)");
    // A text longer than the buffer comes back cut to 2047 units.
    view.setField(1, 1, String(std::wstring(3000, L'x').c_str()));
    EXPECT_EQ(view.getFieldsByColumn(1).data[1].getLength(), 2047);

    EXPECT_FALSE(view.getFocusedRowIndex());
    EXPECT_EQ(view.getSelectedRowIndices().size, 0);
    // The second argument holds the new state and the third the mask of bits to change. Row 1
    // becomes selected and focused, row 2 selected without focus, so the focused row and the
    // selected rows can be told apart.
    c.list->SetItemState(1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    c.list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ASSERT_TRUE(view.getFocusedRowIndex());
    EXPECT_EQ(*view.getFocusedRowIndex(), 1);
    const Stack<int> selected = view.getSelectedRowIndices();
    ASSERT_EQ(selected.size, 2);
    EXPECT_EQ(selected.data[0], 1);
    EXPECT_EQ(selected.data[1], 2);

    // No edit under way: nothing changes.
    view.handleEndLabelEdit();
    EXPECT_EQ(utf8(view.getFieldsByColumn(0).data[1]), "second");
    // An edit of the focused row: its text goes into the first column.
    view.makeRowEditableByUser(1);
    wxTextCtrl* edit = c.list->GetEditControl();
    ASSERT_NE(edit, nullptr);
    // ChangeValue sets the text without sending a text event, and the edit stays open for
    // handleEndLabelEdit to pick up.
    edit->ChangeValue("renamed");
    view.handleEndLabelEdit();
    EXPECT_EQ(utf8(view.getFieldsByColumn(0).data[1]), "renamed");
    view.deleteRow(1); // ends the edit first
    EXPECT_EQ(view.getRowCount(), 2);
    EXPECT_EQ(c.list->GetEditControl(), nullptr);
    // No focused row: nothing changes.
    view.handleEndLabelEdit();

    view.setBackgroundColor(10, 20, 30);
    EXPECT_EQ(c.list->GetBackgroundColour(), wxColour(10, 20, 30));
    // Appended after the last row whatever is there.
    view.insertRow(u"appended", true);
    EXPECT_EQ(utf8(view.getFieldsByColumn(0).data[2]), "appended");
    view.clear();
    EXPECT_EQ(view.getRowCount(), 0);
}

TEST_F(ControlWrappers, SliderRangeIsCutToSixteenBitsAndTicsSetThePageToo) {
    REQUIRE_DESKTOP();
    Controls c;
    SliderWrapper slider(c.slider);
    slider.setRange(0, 70000);
    // 70000 - 65536 = 4464, the low sixteen bits of the maximum.
    EXPECT_EQ(c.slider->GetMax(), 4464);
    EXPECT_EQ(c.slider->GetMin(), 0);
    slider.setRange(5, 200);
    slider.setPosition(50);
    EXPECT_EQ(slider.getPosition(), 50);
    slider.setTics(25);
    EXPECT_EQ(c.slider->GetPageSize(), 25);
    const Optional<SliderWrapper> found = SliderWrapper::fromChild(c.frame, ID_SLIDER);
    ASSERT_TRUE(found);
    // Two wrappers made separately, one by id and one from the pointer, are equal when they stand
    // for the same control.
    EXPECT_TRUE(*found == SliderWrapper(c.slider));
    EXPECT_FALSE(SliderWrapper::fromChild(c.frame, 998));
}

namespace {

// Keys typed into the menu once it is open; xdotool types into the menu's keyboard grab.
void typeIntoMenu(const std::string& keys) {
    // The menu is opened by the test's own thread after the driver is set up, so the keys wait 800
    // ms for it; sent earlier, they would miss the menu.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    xdotool("key --clearmodifiers --delay 80 " + keys);
}

} // namespace

using PopupMenu = DesktopTest;

TEST_F(PopupMenu, KeysChooseAnEntryAndEscapeOrAClickElsewhereChooseNothing) {
    REQUIRE_DESKTOP();
    Controls c;
    const String texts[] = {u"Open", u"Save", u"Close"};
    const ArrayView<const String> view(texts, 3);
    struct Row {
        const char* keys;
        Optional<int> expected;
    };
    // The first Down highlights entry 0, so "Down Return" gives 0 and "Down Down Return" gives 1.
    // An empty key text stands for the mouse click, and an empty expected value for no choice.
    const Row rows[] = {{"Down Down Return", 1}, {"Down Return", 0}, {"Escape", {}}, {"", {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(*row.keys ? row.keys : "a click elsewhere");
        xdotool("mousemove 50 50");
        Optional<int> chosen;
        {
            // doPopupMenu does not return until the menu is closed, so the input has to come from
            // a driver that is started before the call.
            Driver driver([&] {
                if (*row.keys) {
                    typeIntoMenu(row.keys);
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(800));
                    xdotool("mousemove 620 460 click 1");
                }
            });
            chosen = Utils::doPopupMenu(view, c.frame);
        }
        // Whether there is a choice is compared first; the values are read just when both sides
        // have one, since an empty optional must not be dereferenced.
        EXPECT_EQ(bool(chosen), bool(row.expected));
        if (chosen && row.expected) {
            EXPECT_EQ(*chosen, *row.expected);
        }
    }
    // No texts, or no owner: nothing, at once and without a menu.
    EXPECT_FALSE(Utils::doPopupMenu(ArrayView<const String>(), c.frame));
    EXPECT_FALSE(Utils::doPopupMenu(view, nullptr));
}

TEST_F(PopupMenu, TheActionFormRunsOnlyTheChosenAction) {
    REQUIRE_DESKTOP();
    Controls c;
    // The actions capture this array by reference and count their own runs, so it must outlive the
    // entries.
    int runs[3] = {0, 0, 0};
    const std::pair<String, Function<void()>> entries[] = {
        {u"First", [&] { ++runs[0]; }},
        {u"Second", [&] { ++runs[1]; }},
        {u"Third", [&] { ++runs[2]; }},
    };
    const ArrayView<const std::pair<String, Function<void()>>> view(entries, 3);
    xdotool("mousemove 50 50");
    bool ran = false;
    {
        Driver driver([] { typeIntoMenu("Down Down Return"); });
        ran = Utils::doPopupMenu(view, c.frame);
    }
    EXPECT_TRUE(ran);
    EXPECT_EQ(runs[0], 0);
    EXPECT_EQ(runs[1], 1);
    EXPECT_EQ(runs[2], 0);
    {
        Driver driver([] { typeIntoMenu("Escape"); });
        ran = Utils::doPopupMenu(view, c.frame);
    }
    EXPECT_FALSE(ran);
    // The sum is still 1 from the first menu: Escape ran no action.
    EXPECT_EQ(runs[0] + runs[1] + runs[2], 1);
}
