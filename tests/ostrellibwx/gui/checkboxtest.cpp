// CheckBox: the size rule, real clicks and Space, setValue with and without notice, the painted
// box, mark, label and focus rectangle, and Tab navigation on release among Focusable siblings.

#include "ostrellibwx/checkbox.h"
#include "ostrellibwx/textctrl.h"

#include "ostrellib/platform/winapi.h"

#include "tests/ostrellibwx/gui/widgetgui.h"

#include <string>
#include <vector>

#include <wx/sizer.h>

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {

// The frame is created with this title and focusWindow() is given the same string, so both have to
// use the one constant.
constexpr const char* kTitle = "checkbox test";

// The onChange handler of each box and the event handler bound on the panel append to the same
// log, so comparing the whole log checks the order of the two and not merely that both ran. An
// "event" entry appears only when the command event has travelled up from the box to its parent.
class CheckBoxTest : public testing::Test {
protected:
    void SetUp() override {
        // Without a GUI session frame and panel stay null, which is why a test body puts
        // REQUIRE_GUI() before its first use of either.
        if (!GuiSession::running())
            return;
        frame = std::make_unique<TestFrame>(wxSize(300, 150), wxPoint(20, 20), kTitle);
        panel = new wxPanel(frame->frame);
        panel->SetBackgroundColour(wxColour(68, 68, 68));
        panel->SetForegroundColour(wxColour(200, 200, 200));
        panel->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
            log.push_back("event " + std::to_string(event.GetInt()));
        });
    }
    // The handlers capture this and write to log. Members are destroyed in reverse order, log
    // before frame, so the frame is dropped here, while log still exists.
    void TearDown() override { frame.reset(); }

    Wx::CheckBox* makeBox(const String& label, wxPoint at) {
        auto* box = new Wx::CheckBox(panel, wxID_ANY, label, at, wxDefaultSize, true);
        // Attached after construction, so the log holds only what happens to a finished box.
        // Entries don't say which box wrote them.
        box->onChange = [this](bool value) { log.push_back(std::string("change ") + (value ? "on" : "off")); };
        return box;
    }

    std::unique_ptr<TestFrame> frame;
    wxPanel* panel = nullptr;
    std::vector<std::string> log;
    Input input;
};

} // namespace

TEST(CheckBoxSize, FifteenSquareWithoutALabelFifteenHighWithOneOthersUnchangedAndDoubledAtFactorTwo) {
    REQUIRE_GUI();
    TestFrame frame;
    auto* panel = new wxPanel(frame.frame);
    for (const int factor : {1, 2}) {
        SCOPED_TRACE(factor);
        Wx::Detail::setDpiFactorForTesting(factor);
        // Each call leaves another box on the panel; the parent owns them, so nothing is deleted
        // here.
        const auto sizeOf = [&](const String& label, wxSize size) {
            return (new Wx::CheckBox(panel, wxID_ANY, label, wxDefaultPosition, size, true))->GetSize();
        };
        EXPECT_EQ(sizeOf(u"", wxDefaultSize), wxSize(15, 15) * factor);
        const wxSize labelled = sizeOf(u"Desktop shortcut", wxDefaultSize);
        EXPECT_EQ(labelled.y, 15 * factor);
        // The label starts at 18, so a labelled box must be wider than that. The exact width
        // depends on the font and is left open.
        EXPECT_GT(labelled.x, 18 * factor);
        EXPECT_EQ(sizeOf(u"Label", wxSize(120, 30)), wxSize(120, 30) * factor);
        EXPECT_EQ(sizeOf(u"", wxSize(40, 20)), wxSize(40, 20) * factor);
        // -1 leaves the height to the control: a width of 90 is kept and 15 filled in, giving 90 x
        // 15 at factor 1 and 180 x 30 at factor 2.
        EXPECT_EQ(sizeOf(u"Label", wxSize(90, -1)), wxSize(90, 15) * factor);
    }
    // The factor isn't tied to this test's objects, so it is put back for the tests that follow.
    // The size checks are EXPECT and not ASSERT, so a failed one still reaches this line.
    Wx::Detail::setDpiFactorForTesting(1);
}

TEST_F(CheckBoxTest, AClickOrSpaceFlipsItTheHandlerFirstThenTheEventAtTheParent) {
    REQUIRE_GUI();
    auto* box = makeBox(u"Option", wxPoint(10, 10));
    frame->show();
    input.click(box, wxPoint(7, 7)); // on the box
    EXPECT_TRUE(box->GetValue());
    EXPECT_EQ(box->Get3StateValue(), wxCHK_CHECKED);
    EXPECT_TRUE(WinApi::getCheckBoxValue(box));
    input.click(box, wxPoint(box->GetSize().x - 3, 7)); // on the label
    EXPECT_FALSE(box->GetValue());
    EXPECT_EQ(log, (std::vector<std::string>{"change on", "event 1", "change off", "event 0"}));
    // a press inside and a release outside changes nothing
    log.clear();
    input.moveTo(box, wxPoint(7, 7));
    input.press();
    // Relative to the box, which is at (10, 10) and 15 high: the pointer ends at about (210, 110)
    // on the panel, well below the box.
    input.moveTo(box, wxPoint(200, 100));
    input.release();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(box->GetValue());

    // Typed keys go to the focused window, so the frame needs the focus first and then the box
    // inside it.
    focusWindow(kTitle);
    box->SetFocus();
    pumpFor(std::chrono::milliseconds(100));
    input.key(' ');
    EXPECT_TRUE(box->GetValue());
    EXPECT_EQ(log, (std::vector<std::string>{"change on", "event 1"}));
}

TEST_F(CheckBoxTest, SetValueRunsTheHandlerOnlyWhenAskedTo) {
    REQUIRE_GUI();
    auto* box = makeBox(u"Option", wxPoint(10, 10));
    // The box starts off, so this and the two calls below are all real changes; only the second
    // argument decides whether anything is logged.
    box->setValue(true, false);
    EXPECT_TRUE(box->GetValue());
    EXPECT_TRUE(log.empty());
    box->setValue(false, true);
    EXPECT_EQ(log, (std::vector<std::string>{"change off", "event 0"}));
    box->setValue(true, true);
    EXPECT_EQ(log.back(), "event 1");
}

TEST_F(CheckBoxTest, TheBoxFrameNeverTurnsBlueTheMarkIsWhiteOnlyWhenOnAndTheLabelStartsAt18) {
    REQUIRE_GUI();
    auto* box = makeBox(u"IIII", wxPoint(10, 10));
    // Holds the focus while the first box is sampled, so that no focus rectangle is in the
    // picture.
    auto* other = makeBox(u"", wxPoint(10, 60));
    frame->show();
    focusWindow(kTitle);
    other->SetFocus(); // the first child took the focus when the frame was shown
    input.moveTo(box, wxPoint(7, 7)); // hovered: a framed panel would turn blue
    // Counts nearly white pixels in columns and rows 2 to 12, the 11 x 11 inside of the 15-pixel
    // box without its frame. It takes a fresh capture each time, so the same call serves before
    // and after the change.
    const auto whiteInBox = [&] {
        const Capture shot(box);
        int n = 0;
        for (int y = 2; y < 13; ++y)
            for (int x = 2; x < 13; ++x)
                n += Capture::near(shot.at(x, y), {255, 255, 255}, 60) ? 1 : 0;
        return n;
    };
    Capture shot(box);
    EXPECT_EQ(shot.at(0, 0), (RgbBytes{54, 54, 54}));
    EXPECT_EQ(shot.at(1, 1), (RgbBytes{37, 37, 37}));
    EXPECT_EQ(shot.at(7, 14), (RgbBytes{85, 85, 85}));
    EXPECT_EQ(whiteInBox(), 0);
    box->SetValue(true);
    pumpFor(std::chrono::milliseconds(100));
    // A lower bound, which leaves the exact shape of the mark open.
    EXPECT_GT(whiteInBox(), 8);
    shot = Capture(box);
    EXPECT_EQ(shot.at(1, 1), (RgbBytes{37, 37, 37}));

    // the label's ink begins at 18 (or just after, by the glyph's bearing)
    int firstInk = 1000;
    // Starting at column 15 keeps the box and its mark out of the search for the label's leftmost
    // ink.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 15; x < shot.width(); ++x)
            if (Capture::near(shot.at(x, y), {200, 200, 200}, 40))
                firstInk = std::min(firstInk, x);
    EXPECT_GE(firstInk, 18);
    // Fails as well when no ink was found, since firstInk is then still 1000.
    EXPECT_LE(firstInk, 21);

    // focused: a dotted rectangle round the label from x = 17
    const auto dotsInColumn17 = [&] {
        // Column 17 lies just left of the label's first ink, so a pixel of the text colour there
        // can only belong to the focus rectangle.
        const Capture s(box);
        int n = 0;
        for (int y = 0; y < s.height(); ++y)
            n += Capture::near(s.at(17, y), {200, 200, 200}, 40) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(dotsInColumn17(), 0);
    box->SetFocus();
    pumpFor(std::chrono::milliseconds(150));
    ASSERT_TRUE(box->HasFocus());
    const int dots = dotsInColumn17();
    EXPECT_GE(dots, 3);
    // With a height of 15 this allows 3 to 12 dots; a solid line would fill nearly the whole
    // column.
    EXPECT_LT(dots, box->GetSize().y - 2); // dotted, not solid
    other->SetFocus();
    pumpFor(std::chrono::milliseconds(150));
    EXPECT_TRUE(other->HasFocus());
    EXPECT_FALSE(box->HasFocus());
    EXPECT_EQ(dotsInColumn17(), 0);
}

TEST_F(CheckBoxTest, TabAndShiftTabMoveTheFocusOnReleaseToTheNextAndPreviousFocusableSibling) {
    REQUIRE_GUI();
    auto* first = makeBox(u"First", wxPoint(10, 10));
    // Created between the two boxes, so a Tab walk that took every sibling would stop here.
    new wxTextCtrl(panel, wxID_ANY, "not ours", wxPoint(10, 35), wxSize(100, 25)); // not Focusable
    auto* second = makeBox(u"Second", wxPoint(10, 70));
    auto* last = new Wx::TextCtrl(panel, wxID_ANY, "", wxPoint(10, 95), wxSize(100, 25), 0);
    frame->show();
    focusWindow(kTitle);
    first->SetFocus();
    pumpFor(std::chrono::milliseconds(100));
    ASSERT_TRUE(first->HasFocus());

    input.keyDown(WXK_TAB);
    EXPECT_TRUE(first->HasFocus()); // nothing moves on the press
    input.keyUp(WXK_TAB);
    EXPECT_TRUE(waitFor([&] { return second->HasFocus(); }, std::chrono::seconds(2)));
    input.key(WXK_TAB);
    EXPECT_TRUE(waitFor([&] { return last->HasFocus(); }, std::chrono::seconds(2)));
    // Put back by hand, so that the one step backwards has to pass over the plain text control
    // again, this time from the other side.
    second->SetFocus();
    pumpFor(std::chrono::milliseconds(100));
    input.key(WXK_TAB, wxMOD_SHIFT);
    EXPECT_TRUE(waitFor([&] { return first->HasFocus(); }, std::chrono::seconds(2)));
    input.key(WXK_TAB, wxMOD_SHIFT); // wraps round to the last Focusable sibling
    EXPECT_TRUE(waitFor([&] { return last->HasFocus(); }, std::chrono::seconds(2)));
}
