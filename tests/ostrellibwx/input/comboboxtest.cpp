// The combo box on a screen of its own under real pointer input (XTest): the list's frame and its
// window events, opening and closing, rows under the pointer, selection by click, key and wheel
// with the events they send, and the pixels of box and list.

#include "ostrellibwx/combobox.h"

#include "tests/support/command.h"
#include "tests/support/guisession.h"
#include "tests/support/tempfolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/panel.h>

using namespace Ostrel;
using Ostrel::Test::captureScreen;
using Ostrel::Test::pixelText;
using Ostrel::Test::turnLoopFor;
using Ostrel::Test::waitFor;
using Ostrel::Test::XTest;

namespace {

using Calls = std::vector<std::string>;

// A combo box of n entries (ids 100 + i) 120 DIP wide at (10, 10) in a panel of a frame at
// (100, 100); the panel's handler records the selection events, onSelect the callbacks.
struct Fixture {
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    Wx::ComboBox* combo = nullptr;
    Calls calls;
    std::vector<std::pair<wxWindow*, Wx::ComboBox::WindowEvent>> windowEvents;
    std::vector<std::string> windowNames;

    explicit Fixture(int n, bool enabled = true) {
        frame = new wxFrame(nullptr, wxID_ANY, "combo", wxPoint(100, 100), wxSize(300, 200));
        panel = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(300, 200));
        panel->SetBackgroundColour(wxColour(68, 68, 68)); // as in the dialogs
        panel->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& event) {
            calls.push_back("event " + std::to_string(event.GetId()) + " " + std::to_string(event.GetInt()) + " " +
                            std::to_string(intptr_t(event.GetClientData())) + (event.GetEventObject() ? " object" : ""));
        });
        combo = new Wx::ComboBox(panel, 61, 120, [this](int id) { calls.push_back("select " + std::to_string(id)); },
                                 [this](wxWindow* window, Wx::ComboBox::WindowEvent event) {
                                     windowEvents.emplace_back(window, event);
                                     windowNames.push_back(window->GetName().utf8_string());
                                 },
                                 enabled);
        combo->SetForegroundColour(wxColour(200, 200, 200));
        combo->Move(10, 10);
        std::vector<Wx::ComboBox::Item> items;
        for (int i = 0; i < n; ++i)
            items.push_back({String::fromAscii(("Entry " + std::to_string(i)).c_str()), 100 + i, {}});
        combo->setData(ArrayView<const Wx::ComboBox::Item>(items.data(), int64_t(items.size())));
        frame->Show();
        waitFor([this] { return frame->IsShownOnScreen(); });
        turnLoopFor(std::chrono::milliseconds(100));
    }
    // Gone at once: the callbacks point into the fixture.
    ~Fixture() { delete frame; }
    Calls take() { return std::exchange(calls, {}); }
    wxRect boxRect() const { return combo->GetScreenRect(); }
    void clickBox() {
        const wxPoint centre = Ostrel::Test::screenCentreOf(combo);
        XTest::moveTo(centre);
        XTest::click();
    }
    Wx::ComboBoxDropdown* list() const { return combo->getDropdown(); }
    void key(int code, bool control = false) {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = code;
        event.m_controlDown = control;
        event.SetEventObject(combo);
        combo->GetEventHandler()->ProcessEvent(event);
    }
};

} // namespace

TEST(ComboBox, TellsOfItsListFrame) {
    REQUIRE_GUI();
    auto fixture = std::make_unique<Fixture>(3);
    ASSERT_EQ(fixture->windowEvents.size(), 1u);
    EXPECT_EQ(fixture->windowEvents[0].first, fixture->list());
    EXPECT_EQ(fixture->windowEvents[0].second, Wx::ComboBox::CREATED);
    EXPECT_EQ(fixture->list()->GetName(), "ComboBoxDropdown");
    EXPECT_FALSE(fixture->list()->IsShown());

    // told first when the box goes, with the list still alive (its name read then)
    wxWindow* list = fixture->list();
    delete fixture->combo;
    ASSERT_EQ(fixture->windowEvents.size(), 2u);
    EXPECT_EQ(fixture->windowEvents[1].first, list);
    EXPECT_EQ(fixture->windowEvents[1].second, Wx::ComboBox::DESTROYED);
    EXPECT_EQ(fixture->windowNames, (std::vector<std::string>{"ComboBoxDropdown", "ComboBoxDropdown"}));
}

// A sweep over the top-level windows may destroy the list's frame before the box: the box then
// tells of no window that is gone.
TEST(ComboBox, AListDestroyedFirstIsNotToldOfAgain) {
    REQUIRE_GUI();
    auto fixture = std::make_unique<Fixture>(3);
    ASSERT_EQ(fixture->windowEvents.size(), 1u);
    delete fixture->list();
    EXPECT_EQ(fixture->combo->getDropdown(), nullptr);
    delete fixture->combo;
    EXPECT_EQ(fixture->windowEvents.size(), 1u);
}

TEST(ComboBox, OpensBelowAndClosesAgain) {
    REQUIRE_XTEST();
    for (const int n : {3, 30}) {
        SCOPED_TRACE(n);
        Fixture f(n);
        f.combo->selectIndex(n - 1, false);
        f.clickBox();
        ASSERT_TRUE(waitFor([&f] { return f.list()->IsShownOnScreen(); }));
        turnLoopFor(std::chrono::milliseconds(50));
        const wxRect box = f.boxRect();
        const wxRect list = f.list()->GetScreenRect();
        EXPECT_EQ(list.GetTopLeft(), wxPoint(box.x, box.y + box.height));
        EXPECT_EQ(list.width, f.combo->GetClientSize().x);
        EXPECT_EQ(list.height, n == 3 ? 56 : 308);
        // the last entry is in view
        int position = 0;
        f.list()->getScrolledList()->GetViewStart(nullptr, &position);
        const int rowTop = (n - 1) * 18 + 2 - position * 6;
        EXPECT_GE(rowTop, 0);
        EXPECT_LE(rowTop + 18, f.list()->getScrolledList()->GetSize().y);
        // open, the box's frame is blue
        EXPECT_EQ(pixelText(captureScreen(box), 1, 1), "0,114,188");
        f.clickBox();
        ASSERT_TRUE(waitFor([&f] { return !f.list()->IsShown(); }));
        EXPECT_EQ(f.take(), Calls{});
    }
    XTest::moveTo(20, 20);
}

TEST(ComboBox, RowsHighlightUnderThePointerAndAClickSelects) {
    REQUIRE_XTEST();
    Fixture f(3);
    f.clickBox();
    ASSERT_TRUE(waitFor([&f] { return f.list()->IsShownOnScreen(); }));
    turnLoopFor(std::chrono::milliseconds(50));
    const wxPoint canvas = f.list()->getCanvas()->GetScreenPosition();
    XTest::moveTo(canvas.x + 60, canvas.y + 2 + 18 + 9); // row 1
    ASSERT_TRUE(waitFor([&f] { return f.list()->getCanvas()->highlighted == 1; }));
    turnLoopFor(std::chrono::milliseconds(50));
    const wxImage rows = captureScreen(wxRect(canvas.x, canvas.y, 40, 56));
    EXPECT_EQ(pixelText(rows, 2, 2 + 18 + 1), "0,114,188");
    EXPECT_EQ(pixelText(rows, 2, 2 + 1), "68,68,68");
    XTest::click();
    ASSERT_TRUE(waitFor([&f] { return !f.list()->IsShown(); }));
    EXPECT_EQ(f.take(), (Calls{"event 61 1 101", "select 101"}));
    EXPECT_EQ(*f.combo->getSelectedId(), 101);
    XTest::moveTo(20, 20);
}

TEST(ComboBox, KeysAndWheelStep) {
    REQUIRE_GUI();
    Fixture f(3);
    f.key(WXK_DOWN);
    f.key(WXK_DOWN);
    f.key(WXK_END); // already at the end
    f.key(WXK_DOWN, true);
    f.key(WXK_HOME);
    f.key(WXK_UP);
    EXPECT_EQ(f.take(), (Calls{"event 61 0 100", "select 100", "event 61 1 101", "select 101", "event 61 2 102",
                               "select 102", "event 61 0 100", "select 100"}));
    if (!XTest::available())
        return;
    const wxRect box = f.boxRect();
    XTest::moveTo(box.x + 20, box.y + 5);
    turnLoopFor(std::chrono::milliseconds(30));
    XTest::click(5); // wheel down: the next entry
    ASSERT_TRUE(waitFor([&f] { return !f.calls.empty(); }));
    XTest::click(4);
    ASSERT_TRUE(waitFor([&f] { return f.calls.size() >= 4; }));
    EXPECT_EQ(f.take(), (Calls{"event 61 1 101", "select 101", "event 61 0 100", "select 100"}));
    f.combo->Enable(false);
    XTest::click(5);
    turnLoopFor(std::chrono::milliseconds(100));
    EXPECT_EQ(f.take(), Calls{});
    XTest::moveTo(20, 20);
}

TEST(ComboBox, PaintsFrameArrowAndLabel) {
    REQUIRE_GUI();
    Fixture f(3);
    const wxRect box = f.boxRect();
    const int w = box.width;
    const int h = box.height;
    wxImage shot = captureScreen(box);
    // the arrow: the bar at its left two columns, the triangle's tip at column 8, row 12
    const int ax = w - 15 - 2;
    const int ay = (h - 20) / 2;
    EXPECT_EQ(pixelText(shot, ax, ay + 5), "37,37,37");
    EXPECT_EQ(pixelText(shot, ax + 1, ay + 5), "37,37,37");
    EXPECT_EQ(pixelText(shot, ax + 8, ay + 12), "200,200,200");
    EXPECT_EQ(pixelText(shot, ax + 5, ay + 9), "200,200,200");
    EXPECT_EQ(pixelText(shot, ax + 4, ay + 9), "68,68,68");
    EXPECT_EQ(pixelText(shot, ax + 7, ay + 12), "68,68,68");
    // nothing selected: no text left of the arrow
    auto textPixels = [&](const wxImage& image, const wxColour& colour) {
        int count = 0;
        for (int y = 2; y < h - 2; ++y)
            for (int x = 2; x < ax; ++x)
                count += image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
                         image.GetBlue(x, y) == colour.Blue();
        return count;
    };
    EXPECT_EQ(textPixels(shot, wxColour(200, 200, 200)), 0);
    f.combo->selectIndex(1, false);
    turnLoopFor(std::chrono::milliseconds(50));
    shot = captureScreen(box);
    EXPECT_GT(textPixels(shot, wxColour(200, 200, 200)), 10);
    // the label starts at x = 8
    int left = w;
    for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < ax; ++x)
            if (shot.GetRed(x, y) > 150 && x < left)
                left = x;
    EXPECT_GE(left, 8);
    EXPECT_LE(left, 10);
    EXPECT_EQ(pixelText(shot, 1, 1), "37,37,37");
    // focused, the inner frame is blue (refreshed here: without a window manager the frame is
    // never active, and GTK sends no focus event to the box)
    f.combo->SetFocus();
    if (waitFor([&f] { return f.combo->HasFocus(); }, std::chrono::milliseconds(500))) {
        f.combo->Refresh();
        turnLoopFor(std::chrono::milliseconds(50));
        EXPECT_EQ(pixelText(captureScreen(box), 1, 1), "0,114,188");
    }
    f.combo->Enable(false);
    f.combo->Refresh();
    turnLoopFor(std::chrono::milliseconds(50));
    shot = captureScreen(box);
    EXPECT_GT(textPixels(shot, wxColour(110, 110, 110)), 10);
    EXPECT_EQ(textPixels(shot, wxColour(200, 200, 200)), 0);
}

TEST(ComboBox, LosingTheFocusOutsideClosesTheList) {
    REQUIRE_XTEST();
    Fixture f(3);
    auto loseFocus = [&f](wxWindow* to) {
        wxFocusEvent event(wxEVT_KILL_FOCUS, f.list()->GetId());
        event.SetWindow(to);
        event.SetEventObject(f.list()->getCanvas());
        f.list()->getCanvas()->GetEventHandler()->ProcessEvent(event);
    };
    f.clickBox(); // the pointer stays on the box
    ASSERT_TRUE(waitFor([&f] { return f.list()->IsShownOnScreen(); }));
    loseFocus(f.combo);
    EXPECT_TRUE(f.list()->IsShown()) << "the pointer is on the box";
    XTest::moveTo(20, 20);
    turnLoopFor(std::chrono::milliseconds(30));
    loseFocus(nullptr);
    EXPECT_FALSE(f.list()->IsShown()) << "focus to nowhere known";
    f.clickBox();
    ASSERT_TRUE(waitFor([&f] { return f.list()->IsShownOnScreen(); }));
    XTest::moveTo(20, 20);
    turnLoopFor(std::chrono::milliseconds(30));
    loseFocus(f.panel);
    EXPECT_FALSE(f.list()->IsShown()) << "the pointer outside both";
    EXPECT_EQ(f.take(), Calls{});
}

// Building the list is timed into the debug output, which writes only on a development machine: a
// child of this test program on a machine prefix with the flag builds one box.
TEST(ComboBox, TimesTheBuildingOfItsList) {
    REQUIRE_GUI();
    if (std::getenv("OSTREL_COMBO_TIMING_CHILD")) {
        Fixture f(2);
        return;
    }
    const Ostrel::Test::TempFolder prefix;
    std::filesystem::create_directories(prefix.path() + "/registry");
    std::ofstream(prefix.path() + "/registry/HKEY_LOCAL_MACHINE.reg", std::ios::binary)
        << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer]\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer\\Internal]\r\n\"DevelopmentStation\"=dword:4f5d2c61\r\n\r\n";
    std::string output;
    const int status = Ostrel::Test::runCommand("OSTREL_COMBO_TIMING_CHILD=1 OSTREL_DEBUG_OUTPUT= OSTREL_PREFIX='" +
                                                    prefix.path() + "' '" + std::string(OSTREL_INPUT_TESTS_BINARY) +
                                                    "' --gtest_filter=ComboBox.TimesTheBuildingOfItsList 2>&1",
                                                &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find(">>>  Function call:  Ostrel::Wx::ComboBoxDropdown::ComboBoxDropdown took "), std::string::npos)
        << output;
}
