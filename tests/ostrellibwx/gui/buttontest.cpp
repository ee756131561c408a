// Button under real XTest input with the screen's pixels: press colours and capture, the click as
// a command event at the parent and then onClick, releases outside, disabled presses, a capture
// taken by another window, toggles; the painting of frame, bitmap and label; AutoSizedButton's size.

#include "ostrellibwx/button.h"
#include "ostrellibwx/guiutils.h"

#include "tests/ostrellibwx/gui/widgetgui.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {

constexpr RgbBytes kBackground{68, 68, 68};
constexpr RgbBytes kPressed{0, 73, 112};
constexpr RgbBytes kToggled{39, 147, 255};

// The bitmap is taken out of the DC before it is returned, because a bitmap still selected into a
// memory DC must not be used elsewhere.
wxBitmap solidBitmap(int width, int height, const wxColour& colour) {
    wxBitmap bitmap(width, height, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(colour));
    dc.Clear();
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// Gives each test a fresh white frame and one log. The frame's handler and the button's callback
// both append to that log, so comparing it checks the order as well as the number of calls.
class ButtonTest : public testing::Test {
protected:
    void SetUp() override {
        // Without a session the frame stays null. Each test therefore starts with REQUIRE_GUI()
        // before it touches the frame.
        if (!GuiSession::running())
            return;
        frame = std::make_unique<TestFrame>(wxSize(300, 120));
        (*frame)->SetBackgroundColour(wxColour(255, 255, 255));
        (*frame)->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
            log.push_back("event " + std::to_string(event.GetId()) + " " + std::to_string(event.GetInt()) +
                          (event.GetEventObject() == button ? " from button" : " from elsewhere"));
        });
    }
    void TearDown() override { frame.reset(); }

    // Replaces the button member without deleting the previous button; a test that makes several
    // deletes the old one first. The callback reads the member when it runs, so it reports the
    // toggle state at the time of the click.
    Wx::Button* makeButton(Wx::Button::Behavior behavior = Wx::Button::PUSH, bool enabled = true,
                           Flags<SkorvaBorderState> flags = SkorvaBorderState::ENABLED,
                           const wxBitmap& bitmap = wxNullBitmap, const wxBitmap& disabled = wxNullBitmap,
                           const wxString& label = "Next") {
        button = new Wx::Button(frame->frame, GuiSkin(), 4711, label, bitmap, disabled,
                                [this] { log.push_back(std::string("click ") + (button->isToggled() ? "on" : "off")); },
                                behavior, enabled, flags);
        // A frame's only child would fill it.
        button->SetSize(10, 10, 120, 30);
        // Made once per test and kept when the button is replaced, as the frame stays the same.
        if (m_spare == nullptr)
            m_spare = new wxPanel(frame->frame, wxID_ANY, wxPoint(250, 100), wxSize(10, 10));
        frame->show();
        return button;
    }
    // A pixel of the button's face, away from frame and label.
    RgbBytes face() const { return Capture(button).at(6, 15); }
    // The middle of the 120 by 30 pixels set in makeButton, relative to the button.
    wxPoint middle() const { return wxPoint(60, 15); }

    std::unique_ptr<TestFrame> frame;
    Wx::Button* button = nullptr;
    std::vector<std::string> log;
    Input input;

private:
    wxPanel* m_spare = nullptr;
};

} // namespace

TEST_F(ButtonTest, APressColoursAndCapturesAndAReleaseInsideClicksOnce) {
    REQUIRE_GUI();
    makeButton();
    EXPECT_GE(button->GetSize().y, 24);
    EXPECT_FALSE(button->AcceptsFocusFromKeyboard());
    input.moveTo(button, middle());
    EXPECT_EQ(Capture(button).at(1, 1), (RgbBytes{0, 114, 188})); // hovered and enabled
    EXPECT_EQ(face(), kBackground);
    input.press();
    EXPECT_TRUE(button->isPressed());
    EXPECT_TRUE(button->HasCapture());
    EXPECT_EQ(face(), kPressed);
    // The press alone reports nothing; both log entries come with the release.
    EXPECT_TRUE(log.empty());
    input.release();
    EXPECT_FALSE(button->HasCapture());
    EXPECT_EQ(face(), kBackground);
    // The command event reaches the frame before the callback runs. A push button never toggles,
    // so the event's integer is 0 and the callback sees "off".
    EXPECT_EQ(log, (std::vector<std::string>{"event 4711 0 from button", "click off"}));
}

TEST_F(ButtonTest, AReleaseOutsideGivesNothingAndTheBackgroundAgain) {
    REQUIRE_GUI();
    makeButton();
    input.moveTo(button, middle());
    input.press();
    // Relative to the button, 200, 60 lies beyond its 120 by 30 pixels.
    input.moveTo(button, wxPoint(200, 60));
    EXPECT_EQ(face(), kPressed); // still pressed: the capture keeps it
    // Thanks to the capture the button still receives this release, and must end the press without
    // a click.
    input.release();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(face(), kBackground);
}

// wxWidgets reports the second press as a double click event instead of a button down. The button
// must treat it as a press too, or the second pair of log entries would be missing.
TEST_F(ButtonTest, ADoubleClickPressesAgain) {
    REQUIRE_GUI();
    makeButton();
    input.doubleClick(button, middle());
    EXPECT_EQ(log, (std::vector<std::string>{"event 4711 0 from button", "click off", "event 4711 0 from button",
                                             "click off"}));
}

TEST_F(ButtonTest, ADisabledButtonIgnoresPresses) {
    REQUIRE_GUI();
    makeButton(Wx::Button::PUSH, false);
    input.moveTo(button, middle());
    // The pointer is over the button, yet the border keeps its dark colour instead of the hover
    // blue.
    EXPECT_EQ(Capture(button).at(1, 1), (RgbBytes{37, 37, 37}));
    input.press();
    EXPECT_FALSE(button->isPressed());
    EXPECT_FALSE(button->HasCapture());
    EXPECT_EQ(face(), kBackground);
    input.release();
    EXPECT_TRUE(log.empty());
    // enabled again it works
    button->Enable(true);
    input.click(button, middle());
    // One event and one callback; the presses ignored before leave nothing behind.
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(ButtonTest, ACaptureTakenByAnotherWindowEndsThePressWithoutAClick) {
    REQUIRE_GUI();
    makeButton();
    auto* other = new wxPanel(frame->frame, wxID_ANY, wxPoint(150, 60), wxSize(40, 40));
    pumpFor(std::chrono::milliseconds(100));
    input.moveTo(button, middle());
    input.press();
    ASSERT_TRUE(button->isPressed());
    // The mouse button is still down here, so the press has to end through the loss of the capture
    // and not through a release.
    other->CaptureMouse();
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(face(), kBackground);
    // wxWidgets returns the capture to the window that held it before, although that button is no
    // longer pressed.
    other->ReleaseMouse();
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(wxWindow::GetCapture(), nullptr); // the capture handed back is let go
    input.release();
    EXPECT_TRUE(log.empty());
}

TEST_F(ButtonTest, AToggleFlipsBeforeTheEventAndShowsTheToggledColours) {
    REQUIRE_GUI();
    makeButton(Wx::Button::TOGGLE);
    (*frame)->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        // Handlers bound later run first, so this one logs ahead of the fixture's handler.
        log.push_back(std::string("handler sees ") + (button->isToggled() ? "on" : "off"));
        // Without Skip() the fixture's handler would not run and the "event" entry would be
        // missing.
        event.Skip();
    });
    input.click(button, middle());
    // The state has flipped before the first handler runs, and the event's integer carries it: 1
    // for on, 0 for off after the second click.
    EXPECT_EQ(log, (std::vector<std::string>{"handler sees on", "event 4711 1 from button", "click on"}));
    input.moveTo(button, wxPoint(200, 60)); // leave, so that the frame is not blue
    EXPECT_EQ(face(), kToggled);
    EXPECT_EQ(button->GetForegroundColour(), wxColour(0, 0, 0));
    log.clear();
    input.click(button, middle());
    EXPECT_EQ(log, (std::vector<std::string>{"handler sees off", "event 4711 0 from button", "click off"}));
    EXPECT_EQ(face(), kBackground);
}

TEST_F(ButtonTest, TheBitmapSitsTwoPixelsInOrOneWhenFlatAndDisabledFallsBackToIt) {
    REQUIRE_GUI();
    const wxBitmap red = solidBitmap(8, 8, wxColour(250, 0, 0));
    struct Row {
        const char* name;
        Flags<SkorvaBorderState> flags;
        bool enabled;
        wxBitmap disabled;
        // The bitmap's first column and row. Being 8 pixels wide, it covers 2 to 9 when this is 2,
        // and 1 to 8 when flat.
        int at;
        RgbBytes colour;
    };
    const Row rows[] = {
        {"framed", SkorvaBorderState::ENABLED, true, wxNullBitmap, 2, {250, 0, 0}},
        {"flat", SkorvaBorderState::ENABLED | SkorvaBorderState::FLAT, true, wxNullBitmap, 1, {250, 0, 0}},
        {"disabled without its bitmap", {}, false, wxNullBitmap, 2, {250, 0, 0}},
        {"disabled with its bitmap", {}, false, solidBitmap(8, 8, wxColour(0, 0, 250)), 2, {0, 0, 250}},
    };
    XTest::moveTo(600, 400); // away, so that no frame is blue
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The old button would otherwise stay in the frame at the same place as the new one.
        if (button != nullptr)
            delete button;
        makeButton(Wx::Button::PUSH, row.enabled, row.flags, red, row.disabled, "");
        const Capture shot(button);
        // Both opposite corners must have the colour, and the pixels just left and right of the
        // bitmap must not; together this fixes its place and width.
        EXPECT_EQ(shot.at(row.at, row.at), row.colour);
        EXPECT_EQ(shot.at(row.at + 7, row.at + 7), row.colour);
        EXPECT_NE(shot.at(row.at - 1, row.at + 3), row.colour);
        EXPECT_NE(shot.at(row.at + 8, row.at + 3), row.colour);
        if (row.flags.has(SkorvaBorderState::FLAT)) {
            EXPECT_EQ(shot.at(0, 0), (RgbBytes{37, 37, 37}));
        } else {
            EXPECT_EQ(shot.at(0, 0), (RgbBytes{54, 54, 54}));
            // Row 29 is the last of the 30, so this reads the bottom edge and the next line its
            // left corner.
            EXPECT_EQ(shot.at(60, 29), (RgbBytes{85, 85, 85}));
            EXPECT_EQ(shot.at(0, 29), (RgbBytes{70, 70, 70}));
        }
    }
}

// Finds the label by its colour on the screen and compares the middle of the ink with the middle
// computed from the text width.
TEST_F(ButtonTest, TheLabelIsCentredBesideTheBitmapAndGreyWhenDisabled) {
    REQUIRE_GUI();
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        if (button != nullptr)
            delete button;
        makeButton(Wx::Button::PUSH, enabled, enabled ? Flags(SkorvaBorderState::ENABLED) : Flags<SkorvaBorderState>(),
                   solidBitmap(20, 8, wxColour(250, 0, 0)), wxNullBitmap, "WWW");
        const RgbBytes ink = enabled ? RgbBytes{200, 200, 200} : RgbBytes{110, 110, 110};
        const Capture shot(button);
        // Start values beyond either end, so the first ink pixel replaces both; right stays -1
        // when there is no ink.
        int left = 1000;
        int right = -1;
        // The two outermost pixels on every side are left out, so the frame cannot count as ink.
        for (int y = 2; y < 28; ++y)
            for (int x = 2; x < 118; ++x)
                if (Capture::near(shot.at(x, y), ink, 12)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0) << "no label ink";
        // One pixel is enough, as the DC only measures text and draws nothing.
        wxBitmap scratch(1, 1);
        wxMemoryDC dc(scratch);
        dc.SetFont(Wx::setDefaultFontSize(button->GetFont(), 1.0f));
        const int tw = dc.GetTextExtent("WWW").x;
        // The label is centred in what the 20 pixel bitmap leaves of the 120. A text 40 wide
        // starts at 20 + (120 - 40 - 20) / 2 = 50, so its middle is at 70.
        const int start = 20 + (120 - tw - 20) / 2;
        // The ink need not fill the measured width evenly, hence the tolerance.
        EXPECT_NEAR((left + right) / 2.0, start + tw / 2.0, 1.5);
    }
}

TEST(AutoSizedButton, TheMinimumSizeFollowsTheLabelAndTheMinimums) {
    REQUIRE_GUI();
    TestFrame frame;
    auto* small = new Wx::AutoSizedButton(frame.frame, "OK", 75, 24);
    wxBitmap scratch(1, 1);
    wxMemoryDC dc(scratch);
    // The measurement must use the button's own font at the same size, or the expected sizes would
    // not match.
    dc.SetFont(Wx::setDefaultFontSize(small->GetFont(), 1.0f));
    // "OK" is narrow enough for the minimum width of 75 to win, while the height is the larger of
    // 24 and the text height plus 14.
    EXPECT_EQ(small->GetMinSize(), wxSize(75, std::max(24, dc.GetTextExtent("OK").y + 14)));
    const wxString longLabel = "A label far longer than seventy-five pixels";
    auto* wide = new Wx::AutoSizedButton(frame.frame, longLabel, 75, 24);
    const wxSize extent = dc.GetTextExtent(longLabel);
    // Here the text decides the width: its extent plus 14 pixels, with no upper limit.
    EXPECT_EQ(wide->GetMinSize(), wxSize(extent.x + 10 + 4, std::max(24, extent.y + 10 + 4)));
    // a new label resizes; an empty one leaves the minimums, a negative height counts as 0
    wide->SetLabel("");
    EXPECT_EQ(wide->GetMinSize(), wxSize(75, 24));
    auto* flat = new Wx::AutoSizedButton(frame.frame, "", -5, -5);
    // With neither a label nor a usable minimum, a width of 4 remains.
    EXPECT_EQ(flat->GetMinSize().x, 4);
    EXPECT_GE(flat->GetMinSize().y, 4);
}

// Places the button between two text fields, so a single Tab from the first must pass over it to
// the second.
TEST(ButtonFocus, TabNeverLandsOnAButton) {
    REQUIRE_GUI();
    TestFrame frame(wxSize(300, 150), wxPoint(20, 20), "button focus test");
    // The panel provides the Tab navigation between its children, which follows the order they are
    // created in.
    auto* panel = new wxPanel(frame.frame);
    auto* before = new wxTextCtrl(panel, wxID_ANY, "", wxPoint(10, 10), wxSize(100, 25));
    auto* button = new Wx::Button(panel, GuiSkin(), wxID_ANY, "Skip me", wxNullBitmap, wxNullBitmap, {},
                                  Wx::Button::PUSH, true, SkorvaBorderState::ENABLED);
    button->SetSize(10, 45, 100, 30);
    auto* after = new wxTextCtrl(panel, wxID_ANY, "", wxPoint(10, 85), wxSize(100, 25));
    frame.show();
    // Key input goes to the window that has the focus on the display, so the frame is focused by
    // its title before the field inside it.
    focusWindow("button focus test");
    before->SetFocus();
    pumpFor(std::chrono::milliseconds(100));
    Input input;
    input.key(WXK_TAB);
    // The focus moves only once the key event has been processed, so the test waits for it, for
    // two seconds at most.
    EXPECT_TRUE(waitFor([&] { return after->HasFocus(); }, std::chrono::seconds(2)));
    EXPECT_FALSE(button->HasFocus());
}
