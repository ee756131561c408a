// The combo box's entries and selection without windows: the index rules of setData, selectIndex
// and selectId, the keys and the wheel with the events they send, rows under the pointer, and
// where the list scrolls.

#include "ostrellibwx/comboboxmodel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/event.h>

using namespace Ostrel;
using Ostrel::Wx::ComboBoxItem;
using Ostrel::Wx::ComboBoxModel;

namespace {

// Records the selection events and the callback calls in the order they come.
struct Recorder : wxEvtHandler {
    std::vector<std::string> calls;

    Recorder() {
        // Writes down the window id, the index and the client data, read as the item's id. The
        // expected texts have no " with object", so an event that carries an object fails the
        // comparison.
        Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& event) {
            calls.push_back("event id " + std::to_string(event.GetId()) + " index " + std::to_string(event.GetInt()) +
                            " item " + std::to_string(intptr_t(event.GetClientData())) +
                            (event.GetEventObject() ? " with object" : ""));
        });
    }
};

// Joins a model to a recorder through a raw pointer and a lambda that keeps this, so it must not
// be copied or moved. The recorder is declared first and thus outlives the model.
struct Model {
    Recorder recorder;
    ComboBoxModel model;

    // The ids may repeat, and their order gives the entries' indexes.
    explicit Model(std::vector<int> ids) {
        model.eventTarget = &recorder;
        model.id = 77;
        model.onSelect = [this](int id) { recorder.calls.push_back("select " + std::to_string(id)); };
        std::vector<ComboBoxItem> items;
        for (const int id : ids)
            items.push_back({String(u"entry"), id, {}});
        model.setData(ArrayView<const ComboBoxItem>(items.data(), int64_t(items.size())));
    }
    // Hands over the calls and empties the list, so each check sees only what came since the last
    // one.
    std::vector<std::string> take() { return std::exchange(recorder.calls, {}); }
};

using Calls = std::vector<std::string>;

} // namespace

TEST(ComboBoxModel, SetDataSelectIndexAndSelectId) {
    Model m({10, 20, 20, 30});
    EXPECT_EQ(m.model.selected, -1);
    EXPECT_FALSE(m.model.getSelectedIndex());
    EXPECT_FALSE(m.model.getSelectedId());

    m.model.selectId(20, true); // shared: the later entry
    EXPECT_EQ(m.model.selected, 2);
    EXPECT_EQ(m.take(), (Calls{"event id 77 index 2 item 20", "select 20"}));
    // An unknown id clears the selection, and does so without an event although notification was
    // asked for.
    m.model.selectId(99, true);
    EXPECT_EQ(m.model.selected, -1);
    EXPECT_EQ(m.take(), Calls{});
    m.model.selectId(30, false);
    EXPECT_EQ(*m.model.getSelectedIndex(), 3);
    EXPECT_EQ(*m.model.getSelectedId(), 30);
    EXPECT_EQ(m.take(), Calls{});

    m.model.selectIndex(1, true);
    EXPECT_EQ(m.take(), (Calls{"event id 77 index 1 item 20", "select 20"}));
    // 4 is the first index past the four entries, and -2 lies below the -1 that means none. The
    // first bad value moves the selection from 1 to -1, so it is not simply left alone.
    for (const int bad : {4, -2, 1000}) {
        m.model.selectIndex(bad, true);
        EXPECT_EQ(m.model.selected, -1) << bad;
        EXPECT_EQ(m.take(), Calls{});
    }

    // setData: a selection past the new list becomes 0, an empty list -1, others keep the number
    const ComboBoxItem two[] = {{String(u"a"), 1, {}}, {String(u"b"), 2, {}}};
    // Index 3 does not exist among two entries, so the selection falls back to 0. Index 1 still
    // exists and stays, even though its entry is another one now.
    m.model.selectIndex(3, false);
    m.model.setData(two);
    EXPECT_EQ(m.model.selected, 0);
    m.model.selectIndex(1, false);
    m.model.setData(two);
    EXPECT_EQ(m.model.selected, 1);
    m.model.selectIndex(-1, false);
    m.model.setData(two);
    EXPECT_EQ(m.model.selected, -1);
    m.model.selectIndex(1, false);
    m.model.setData({});
    EXPECT_EQ(m.model.selected, -1);
    // Covers all the setData calls above: even those that changed the selection told nobody.
    EXPECT_EQ(m.take(), Calls{});
}

TEST(ComboBoxModel, KeysAndWheelStepOncePerChange) {
    struct Case {
        int count;
        int from;
        int key;
        int to; // -1: nothing sent
    };
    // With nothing selected, Down and Home go to the first entry, End goes to the last and Up does
    // nothing. A key that would not change the selection sends no event, nor does a key the model
    // has no use for.
    const Case cases[] = {
        {3, -1, WXK_DOWN, 0}, {3, 0, WXK_DOWN, 1},  {3, 2, WXK_DOWN, -1}, {3, 1, WXK_UP, 0},
        {3, 0, WXK_UP, -1},   {3, -1, WXK_UP, -1},  {3, 2, WXK_HOME, 0},  {3, 0, WXK_HOME, -1},
        {3, -1, WXK_HOME, 0}, {3, 0, WXK_END, 2},   {3, 2, WXK_END, -1},  {3, -1, WXK_END, 2},
        {0, -1, WXK_DOWN, -1}, {0, -1, WXK_UP, -1}, {0, -1, WXK_HOME, -1}, {0, -1, WXK_END, -1},
        {3, 1, WXK_LEFT, -1}, {3, 1, 'A', -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " entries from " << c.from << ", key " << c.key);
        // All entries share id 5, so the step has to go by index. Selecting id 5 from entry 0
        // would land on the last entry, 2, where Down must give 1.
        Model m(std::vector<int>(size_t(c.count), 5));
        m.model.selectIndex(c.from, false);
        m.model.handleKey(c.key);
        if (c.to < 0) {
            EXPECT_EQ(m.model.selected, c.from);
            EXPECT_EQ(m.take(), Calls{});
        } else {
            EXPECT_EQ(m.model.selected, c.to);
            EXPECT_EQ(m.take(), (Calls{"event id 77 index " + std::to_string(c.to) + " item 5", "select 5"}));
        }
    }

    Model m({1, 2, 3});
    // A negative turn steps towards the end: from -1 to 0, 1 and 2. The fourth call has no room
    // left, the fifth has no direction, and the last goes back to 1, which makes four changes with
    // two calls each.
    m.model.wheelStep(-120);
    m.model.wheelStep(-120);
    m.model.wheelStep(-120); // at the last entry
    m.model.wheelStep(0);
    m.model.wheelStep(120);
    EXPECT_EQ(m.take(), (Calls{"event id 77 index 0 item 1", "select 1", "event id 77 index 1 item 2", "select 2",
                               "event id 77 index 2 item 3", "select 3", "event id 77 index 1 item 2", "select 2"}));
    m.model.selectIndex(-1, false);
    m.model.wheelStep(120); // back from nothing: nothing
    EXPECT_EQ(m.model.selected, -1);
    EXPECT_EQ(m.take(), Calls{});
}

TEST(ComboBoxModel, RowsAndScrolling) {
    Model m(std::vector<int>(30, 0));
    // The row height is the text height rounded up to a multiple of the scroll unit: 18 stays 18
    // with a unit of 6, 19 becomes 24, and 18 with a unit of 5 becomes 20.
    const int h = Wx::Detail::comboRowHeight(6, 18);
    EXPECT_EQ(h, 18);
    EXPECT_EQ(Wx::Detail::comboRowHeight(6, 19), 24);
    EXPECT_EQ(Wx::Detail::comboRowHeight(5, 18), 20);
    // Rows times height plus 2 pixels, with at most 17 rows: 3 x 18 + 2 = 56 and 17 x 18 + 2 = 308
    // for thirty entries.
    EXPECT_EQ(Wx::Detail::comboListHeight(3, h), 56);
    EXPECT_EQ(Wx::Detail::comboListHeight(30, h), 308);
    EXPECT_EQ(Wx::Detail::comboListHeight(0, h), 2);

    // Rows begin 2 pixels down, so y = 20 gives (20 - 2) / 18 = 1, while 0 and 1 still count as
    // row 0. The last row ends before 2 + 30 x 18 = 542.
    const std::pair<int, int> rows[] = {{0, 0}, {1, 0}, {2, 0}, {19, 0}, {20, 1}, {2 + 29 * 18, 29}, {2 + 30 * 18, -1}, {-40, -1}};
    for (const auto& [y, row] : rows)
        EXPECT_EQ(m.model.rowAt(y, h), row) << y;
    Model empty({});
    EXPECT_EQ(empty.model.rowAt(5, h), -1);

    // a view of 17 rows and 2 pixels, scrolled to the top
    const int view = 17 * h + 2;
    // No row, or one that is already fully in view, needs no scrolling. Row 16 is the last of the
    // 17 in view.
    EXPECT_FALSE(Wx::Detail::comboScrollTarget(-1, h, 6, 0, view));
    EXPECT_FALSE(Wx::Detail::comboScrollTarget(0, h, 6, 0, view));
    EXPECT_FALSE(Wx::Detail::comboScrollTarget(16, h, 6, 0, view));
    // row 29 at the bottom: ((29 - 17 + 1) x 18 + 2 - 2) / 6
    EXPECT_EQ(*Wx::Detail::comboScrollTarget(29, h, 6, 0, view), 39);
    // scrolled down to row 13 at the top, row 2 comes back to the top
    EXPECT_EQ(*Wx::Detail::comboScrollTarget(2, h, 6, 39, view), 6);
}
