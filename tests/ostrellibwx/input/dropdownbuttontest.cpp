// The drop-down button on a screen of its own under real pointer input (XTest) and the real 150 ms
// timer: a short press clicks the main button, a long one opens the entries below, a release over
// an entry runs it alone; swapping, a lost capture, the corner triangle and the core allocator.

#include "ostrellibwx/dropdownbutton.h"

#include "ostrellib/common/memory.h"

#include "tests/support/guisession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/panel.h>

using namespace Ostrel;
using Ostrel::Test::captureScreen;
using Ostrel::Test::pixelText;
using Ostrel::Test::screenCentreOf;
using Ostrel::Test::turnLoopFor;
using Ostrel::Test::waitFor;
using Ostrel::Test::XTest;

namespace {

using Calls = std::vector<std::string>;

// A panel with one button of three entries. The panel's wxEVT_BUTTON handler and the callbacks
// write into the same list, so a comparison of the list also checks which of the two came first.
struct Fixture {
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    Wx::DropdownButton* button = nullptr;
    Calls calls;

    explicit Fixture(Wx::DropdownButton::Behavior behavior, bool enabled = true) {
        frame = new wxFrame(nullptr, wxID_ANY, "dropdown", wxPoint(100, 100), wxSize(300, 200));
        panel = new wxPanel(frame, wxID_ANY);
        panel->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { calls.push_back("button " + std::to_string(event.GetId())); });
        // The callbacks, ids and labels are parallel: index 0 is the main button, 1 and 2 are the
        // entries that open below it.
        Array<Function<void()>> callbacks(3);
        for (int i = 0; i < 3; ++i)
            callbacks[i] = [this, i] { calls.push_back("callback " + std::to_string(i)); };
        button = new Wx::DropdownButton(panel, GuiSkin(), Array<int>{71, 72, 73}, Array<wxString>{"Main", "One", "Two"},
                                        wxNullBitmap, wxNullBitmap, callbacks, behavior, enabled);
        button->Move(20, 20);
        frame->Show();
        // The tests read screen positions and pixels straight after construction, so the frame
        // must be on the screen and the loop must have had time to paint.
        waitFor([this] { return frame->IsShownOnScreen(); });
        turnLoopFor(std::chrono::milliseconds(100));
    }
    // The frame owns the panel and the button and takes them along. The handlers hold a pointer to
    // this fixture, so none of them may outlive it.
    ~Fixture() { delete frame; }
    // Hands out the records and leaves the list empty, so each check sees just what came since the
    // last one.
    Calls take() { return std::exchange(calls, {}); }
};

} // namespace

TEST(DropdownButton, AShortPressClicksTheMainButton) {
    REQUIRE_XTEST();
    Fixture f(Wx::DropdownButton::PUSH);
    const wxPoint main = screenCentreOf(f.button);
    XTest::moveTo(main);
    turnLoopFor(std::chrono::milliseconds(30));
    XTest::click();
    // One click on the main button makes two records, the event and the callback; waiting for the
    // first alone could compare too early.
    ASSERT_TRUE(waitFor([&f] { return f.calls.size() >= 2; }));
    turnLoopFor(std::chrono::milliseconds(250)); // the timer, if it ran, would open the pop-up now
    EXPECT_EQ(f.take(), (Calls{"button 71", "callback 0"}));
    EXPECT_FALSE(f.button->getPopup()->IsShown());
    XTest::moveTo(20, 20);
}

TEST(DropdownButton, AHeldPressOpensTheEntriesAndAReleaseRunsOne) {
    REQUIRE_XTEST();
    Fixture f(Wx::DropdownButton::PUSH);
    const wxPoint main = screenCentreOf(f.button);
    XTest::moveTo(main);
    turnLoopFor(std::chrono::milliseconds(30));
    // Presses without releasing, so the timer can run out while the button is down.
    XTest::button(1, true);
    turnLoopFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(f.button->getPopup()->IsShown()) << "before 150 ms";
    ASSERT_TRUE(waitFor([&f] { return f.button->getPopup()->IsShownOnScreen(); }));
    turnLoopFor(std::chrono::milliseconds(50));
    const wxRect buttonRect = f.button->GetScreenRect();
    const wxRect one = f.button->getEntry(1)->GetScreenRect();
    const wxRect two = f.button->getEntry(2)->GetScreenRect();
    // The entries are stacked without a gap: the first touches the button's lower edge, the second
    // starts one entry height of 24 further down.
    EXPECT_EQ(one.GetTopLeft(), wxPoint(buttonRect.x, buttonRect.y + buttonRect.height));
    EXPECT_EQ(one.GetSize(), wxSize(73, 24));
    EXPECT_EQ(two.GetTopLeft(), wxPoint(buttonRect.x, one.y + 24));

    const wxPoint overTwo = screenCentreOf(f.button->getEntry(2));
    XTest::moveTo(overTwo);
    turnLoopFor(std::chrono::milliseconds(80));
    EXPECT_EQ(pixelText(captureScreen(two), 1, 1), "0,114,188") << "the entry under the pointer";
    EXPECT_NE(pixelText(captureScreen(one), 1, 1), "0,114,188");
    XTest::button(1, false);
    ASSERT_TRUE(waitFor([&f] { return !f.button->getPopup()->IsShown(); }));
    turnLoopFor(std::chrono::milliseconds(30));
    // An entry run this way gives its callback alone. The panel sees no "button 73", unlike a
    // click on the main button, which gives both.
    EXPECT_EQ(f.take(), (Calls{"callback 2"}));

    // released elsewhere: nothing
    XTest::moveTo(main);
    XTest::button(1, true);
    ASSERT_TRUE(waitFor([&f] { return f.button->getPopup()->IsShownOnScreen(); }));
    // 150 pixels right of the button's middle is past the right edge of the entries, which are 73
    // wide and start at the button's left.
    XTest::moveTo(main.x + 150, main.y + 100);
    turnLoopFor(std::chrono::milliseconds(30));
    XTest::button(1, false);
    ASSERT_TRUE(waitFor([&f] { return !f.button->getPopup()->IsShown(); }));
    turnLoopFor(std::chrono::milliseconds(30));
    EXPECT_EQ(f.take(), Calls{});
    XTest::moveTo(20, 20);
}

TEST(DropdownButton, SwapSelectedTradesLabelsAndActions) {
    REQUIRE_XTEST();
    Fixture f(Wx::DropdownButton::SWAP_SELECTED);
    const wxPoint main = screenCentreOf(f.button);
    XTest::moveTo(main);
    XTest::button(1, true);
    ASSERT_TRUE(waitFor([&f] { return f.button->getPopup()->IsShownOnScreen(); }));
    const wxPoint overOne = screenCentreOf(f.button->getEntry(1));
    XTest::moveTo(overOne);
    turnLoopFor(std::chrono::milliseconds(30));
    XTest::button(1, false);
    ASSERT_TRUE(waitFor([&f] { return !f.calls.empty(); }));
    // The callback that runs is the chosen entry's own, and it runs once although the swap also
    // makes it the main button's.
    EXPECT_EQ(f.take(), (Calls{"callback 1"}));
    EXPECT_EQ(f.button->GetLabel(), "One");
    EXPECT_EQ(f.button->getEntry(1)->GetLabel(), "Main");
    // The ids stay with the places while labels and callbacks move. After the swap the main button
    // therefore sends id 71 but runs callback 1, as the click below shows.
    EXPECT_EQ(f.button->GetId(), 71);
    EXPECT_EQ(f.button->getEntry(1)->GetId(), 72);
    XTest::moveTo(main);
    turnLoopFor(std::chrono::milliseconds(30));
    XTest::click();
    ASSERT_TRUE(waitFor([&f] { return f.calls.size() >= 2; }));
    EXPECT_EQ(f.take(), (Calls{"button 71", "callback 1"}));

    // The index names a place, not the entry first created there: after the swap, 0 is still the
    // main button, though it shows another entry's label.
    f.button->setText(2, u"Second");
    EXPECT_EQ(f.button->getEntry(2)->GetLabel(), "Second");
    f.button->setText(0, u"First");
    EXPECT_EQ(f.button->GetLabel(), "First");
    XTest::moveTo(20, 20);
}

TEST(DropdownButton, ACaptureLostHidesTheEntriesAndTheLateTimerDoesNothing) {
    REQUIRE_XTEST();
    Fixture f(Wx::DropdownButton::PUSH);
    const wxPoint main = screenCentreOf(f.button);
    XTest::moveTo(main);
    XTest::button(1, true);
    // Long enough for the press to arrive and take the capture, which ReleaseMouse needs, and well
    // short of the 150 ms at which the entries would open.
    turnLoopFor(std::chrono::milliseconds(30));
    wxMouseCaptureLostEvent lost(f.button->GetId());
    // The capture is given up before the event is sent by hand, so the handler finds the button as
    // after a real loss.
    f.button->ReleaseMouse();
    f.button->GetEventHandler()->ProcessEvent(lost);
    // Waits past the moment the timer was due; a timer left running would show the entries here.
    turnLoopFor(std::chrono::milliseconds(250));
    EXPECT_FALSE(f.button->getPopup()->IsShown());
    // The late release must not count as a click either: the list stays empty to the end.
    XTest::button(1, false);
    turnLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(f.take(), Calls{});
    XTest::moveTo(20, 20);
}

TEST(DropdownButton, TheCornerTriangle) {
    REQUIRE_GUI();
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        Fixture f(Wx::DropdownButton::PUSH, enabled);
        const wxRect r = f.button->GetScreenRect();
        const wxImage shot = captureScreen(r);
        // inside the triangle near its right angle
        EXPECT_EQ(pixelText(shot, r.width - 4, r.height - 4), enabled ? "39,147,255" : "135,135,135");
        // A disabled button must ignore the press for both purposes, so the wait is longer than
        // the timer before the list and the pop-up are checked.
        if (!enabled) {
            XTest::moveTo(r.x + 10, r.y + 10);
            XTest::click();
            turnLoopFor(std::chrono::milliseconds(250));
            EXPECT_EQ(f.take(), Calls{});
            EXPECT_FALSE(f.button->getPopup()->IsShown());
        }
    }
    XTest::moveTo(20, 20);
}

TEST(DropdownButton, ComesFromTheCoreAllocator) {
    REQUIRE_GUI();
    // Calls the class's own operators directly. No constructor runs on the block, so it goes back
    // through operator delete and not through a delete expression.
    void* block = Wx::DropdownButton::operator new(sizeof(Wx::DropdownButton));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    Wx::DropdownButton::operator delete(block);
    // Taken once the raw block is back and before the fixture exists, so that the last check can
    // ask for exactly this number again.
    const int64_t before = getAllocatedMemory();
    {
        Fixture f(Wx::DropdownButton::PUSH);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(f.button) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(f.button->getEntry(1)) % 16, 0u);
        // A lower bound: the button and its two entries must be counted, and whatever else the
        // fixture takes from the allocator may add to it.
        EXPECT_GE(getAllocatedMemory() - before, int64_t(sizeof(Wx::DropdownButton) + 2 * sizeof(Wx::Button)));
    }
    // wxWidgets deleted the button and its entries with delete: the memory went back to the allocator
    EXPECT_EQ(getAllocatedMemory(), before);
}

TEST(DropdownButton, AToggleMainButtonAndTheHoveredOutline) {
    REQUIRE_XTEST();
    Fixture f(Wx::DropdownButton::TOGGLE);
    const wxPoint main = screenCentreOf(f.button);
    const wxRect r = f.button->GetScreenRect();
    XTest::moveTo(main);
    turnLoopFor(std::chrono::milliseconds(50));
    // hovered: the triangle's outline along its long side is blue
    wxImage shot = captureScreen(r);
    EXPECT_EQ(pixelText(shot, r.width - 2, r.height - 6), "0,114,188");
    XTest::click();
    // The records are not taken between the clicks, so the first click brings the count to 2 and
    // the second to 4.
    ASSERT_TRUE(waitFor([&f] { return f.calls.size() >= 2; }));
    EXPECT_TRUE(f.button->isToggled());
    XTest::click();
    ASSERT_TRUE(waitFor([&f] { return f.calls.size() >= 4; }));
    EXPECT_FALSE(f.button->isToggled());
    EXPECT_EQ(f.take(), (Calls{"button 71", "callback 0", "button 71", "callback 0"}));
    // With the pointer gone the same pixel must turn from blue to grey, which shows that the blue
    // came from hovering and not from the toggling.
    XTest::moveTo(20, 20);
    turnLoopFor(std::chrono::milliseconds(50));
    shot = captureScreen(r);
    EXPECT_EQ(pixelText(shot, r.width - 2, r.height - 6), "37,37,37");
}
