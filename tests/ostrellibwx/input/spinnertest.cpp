// The spinner on a screen of its own under real pointer input (XTest): arrow images, steps, the
// repeat timing, drags and resets, the typed number and the events in their order.

#include "ostrellibwx/spinner.h"

#include "ostrellibwx/textctrl.h"

#include "tests/support/command.h"
#include "tests/support/guisession.h"
#include "tests/support/locales.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/generic/statbmpg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>

using namespace Ostrel;
using Ostrel::Test::captureScreen;
using Ostrel::Test::pixelText;
using Ostrel::Test::turnLoopFor;
using Ostrel::Test::waitFor;
using Ostrel::Test::XTest;

namespace {

using Clock = std::chrono::steady_clock;

// A spinner alone in a frame at (100, 100), with every event it sends written down.
struct Fixture {
    wxFrame* frame = nullptr;
    Wx::Spinner* spinner = nullptr;
    std::vector<std::string> events;
    // The time of each value change. take() does not clear it, so it covers the fixture's whole
    // life.
    std::vector<Clock::time_point> changes;

    Fixture(float minimum, float maximum, float defaultValue, int precision, float speed) {
        frame = new wxFrame(nullptr, wxID_ANY, "spinner", wxPoint(100, 100), wxSize(200, 60));
        spinner = new Wx::Spinner(frame, 41, 60, minimum, maximum, defaultValue, precision, speed);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(spinner, 0, wxALL, 10);
        frame->SetSizer(sizer);
        frame->Layout();
        frame->Show();
        // The callback is set after the spinner is built, so setting the default value in the
        // constructor leaves no record.
        spinner->callOnValueChange([this](float v) {
            events.push_back("change " + text(v));
            changes.push_back(Clock::now());
        });
        // Makes a handler that writes down its name. An event with another id or sender gets a
        // suffix, so the exact comparisons in the tests fail on it. The name is captured by value
        // because the handler outlives this call.
        auto record = [this](const char* name) {
            return [this, name](wxEvent& event) {
                events.push_back(std::string(name) + (event.GetId() == 41 && event.GetEventObject() == spinner ? "" : " (foreign)"));
            };
        };
        spinner->Bind(Wx::CUSTSPINNER_START_EDITING, record("start"));
        spinner->Bind(Wx::CUSTSPINNER_END_EDITING, record("end"));
        spinner->Bind(Wx::CUSTSPINNER_TEXT_FOCUS_GET, record("focus"));
        spinner->Bind(Wx::CUSTSPINNER_TEXT_FOCUS_LOST, record("unfocus"));
        // nothing of these reaches the frame
        for (const auto& type : {Wx::CUSTSPINNER_START_EDITING, Wx::CUSTSPINNER_END_EDITING})
            frame->Bind(type, [this](wxActivateEvent&) { events.push_back("frame saw editing"); });
        waitFor([this] { return frame->IsShownOnScreen(); });
        turnLoopFor(std::chrono::milliseconds(100));
    }
    ~Fixture() {
        // Destroy only marks a frame for deletion, which happens later in the event loop. The wait
        // on a condition that never holds runs the loop for 20 ms, so the frame can go while the
        // fixture its handlers point to still exists.
        frame->Destroy();
        Ostrel::Test::waitFor([] { return false; }, std::chrono::milliseconds(20));
    }
    // %g drops trailing zeros, so 1.5 is written "1.5" and 10 is written "10", whatever number of
    // decimals the field shows.
    static std::string text(float v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", double(v));
        return buffer;
    }
    std::string shown() const { return spinner->getTextField()->GetValue().utf8_string(); }
    std::vector<std::string> take() { return std::exchange(events, {}); }
    // What was sent beside the field's focus, which a click on an arrow may move to the field.
    std::vector<std::string> takeEdits() {
        // Empties the whole list: the focus records are dropped, not kept for a later take().
        std::vector<std::string> edits;
        for (const std::string& event : take())
            if (event != "focus" && event != "unfocus")
                edits.push_back(event);
        return edits;
    }
    // The middle of an arrow on the screen.
    wxPoint arrowCentre(bool up) const {
        // The arrows are the spinner's generic bitmap children and are told apart by position
        // alone: the smallest y is the upper one, the largest the lower one. Without such a child
        // the result is a point off the screen.
        wxWindow* arrow = nullptr;
        for (wxWindow* child : spinner->GetChildren())
            if (dynamic_cast<wxGenericStaticBitmap*>(child)) {
                if (!arrow || (up ? child->GetPosition().y < arrow->GetPosition().y : child->GetPosition().y > arrow->GetPosition().y))
                    arrow = child;
            }
        if (arrow == nullptr)
            return wxPoint(-1, -1);
        const wxRect rect = arrow->GetScreenRect();
        return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
    }
    // The same choice as in arrowCentre, but it gives the window itself, or null when there is
    // none.
    wxWindow* arrow(bool up) const {
        wxWindow* found = nullptr;
        for (wxWindow* child : spinner->GetChildren())
            if (dynamic_cast<wxGenericStaticBitmap*>(child) &&
                (!found || (up ? child->GetPosition().y < found->GetPosition().y : child->GetPosition().y > found->GetPosition().y)))
                found = child;
        return found;
    }
    // Sends a mouse event straight to the window's handlers, without the real pointer. The y
    // counts from that window's own top, so it may be negative during a drag. The left button is
    // down in all but the release, which makes a motion part of a drag.
    void post(wxWindow* window, wxEventType type, int y) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(5, y));
        event.m_leftDown = type != wxEVT_LEFT_UP;
        event.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(event);
    }
    // The images are 11 by 9, so the middle is 5 right of and 4 below the corner; taking these off
    // again gives the arrow's own rectangle, and pixels in it match those of the image.
    wxRect arrowRect(bool up) const {
        const wxPoint centre = arrowCentre(up);
        return wxRect(centre.x - 5, centre.y - 4, 11, 9);
    }
};

using Events = std::vector<std::string>;

} // namespace

TEST(Spinner, ArrowImagesMatchTheirDescription) {
    // Form 0 is the idle arrow, 1 the hovered and 2 the pressed one; the click and drag tests read
    // these same colours from the screen.
    const struct {
        bool up;
        int form;
        const char* fill;
        const char* triangle;
    } forms[] = {{true, 0, "68,68,68", "200,200,200"}, {true, 1, "68,68,68", "0,114,188"}, {true, 2, "0,73,122", "0,114,188"},
                 {false, 0, "68,68,68", "200,200,200"}, {false, 1, "68,68,68", "0,114,188"}, {false, 2, "0,73,122", "0,114,188"}};
    for (const auto& f : forms) {
        SCOPED_TRACE(testing::Message() << (f.up ? "up " : "down ") << f.form);
        const wxImage image = Wx::Detail::spinnerArrowImage(f.up, f.form);
        ASSERT_EQ(image.GetWidth(), 11);
        ASSERT_EQ(image.GetHeight(), 9);
        EXPECT_EQ(pixelText(image, 5, 0), "54,54,54");
        EXPECT_EQ(pixelText(image, 0, 4), "54,54,54");
        EXPECT_EQ(pixelText(image, 10, 4), "54,54,54");
        EXPECT_EQ(pixelText(image, 5, 8), "85,85,85");
        // The bottom corners are the one part of the border that differs between the two
        // directions.
        EXPECT_EQ(pixelText(image, 0, 8), f.up ? "85,85,85" : "70,70,70");
        EXPECT_EQ(pixelText(image, 10, 8), f.up ? "85,85,85" : "70,70,70");
        EXPECT_EQ(pixelText(image, 2, 2), f.fill);
        // the triangle: 1, 3, 5 pixels pointing up, or 5, 3, 1 pointing down
        const int widths[3] = {f.up ? 1 : 5, 3, f.up ? 5 : 1};
        // Column 5 is the middle, and half the width, rounded down, is the reach to each side. For
        // the up arrow, row 0 has 1 / 2 = 0 and colours x = 5 alone, row 2 has 5 / 2 = 2 and
        // colours x = 3 to 7. Columns 0 and 10 are border and left out.
        for (int row = 0; row < 3; ++row)
            for (int x = 1; x < 10; ++x)
                EXPECT_EQ(pixelText(image, x, 3 + row), std::abs(x - 5) <= widths[row] / 2 ? f.triangle : f.fill)
                    << "at " << x << ", " << 3 + row;
    }
}

TEST(Spinner, TypedNumbersCommitOnReturn) {
    REQUIRE_GUI();
    Fixture f(0.0f, 10.0f, 2.0f, 3, 0.0f);
    EXPECT_EQ(f.shown(), "2.0");
    EXPECT_EQ(f.take(), Events{});

    auto type = [&f](const char* text) {
        // ChangeValue sends no text event, so the spinner learns of the new text from the Enter
        // event alone.
        f.spinner->getTextField()->ChangeValue(text);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, f.spinner->getTextField()->GetId());
        enter.SetEventObject(f.spinner->getTextField());
        f.spinner->getTextField()->GetEventHandler()->ProcessEvent(enter);
    };
    for (const char* text : {"1,5", "1.5"}) {
        SCOPED_TRACE(text);
        // Puts the value back without notifying. Without this the second round would type the
        // number already set and get no events.
        f.spinner->setValue(2.0f, false);
        type(text);
        EXPECT_EQ(f.take(), (Events{"start", "change 1.5", "end"}));
        EXPECT_EQ(f.shown(), "1.50");
        long from = 0, to = 0;
        f.spinner->getTextField()->GetSelection(&from, &to);
        EXPECT_EQ(from, 0);
        // The whole text is selected after a commit, so typing on replaces it.
        EXPECT_EQ(to, f.spinner->getTextField()->GetLastPosition());
    }
    type("1.5"); // the same number: no event
    EXPECT_EQ(f.take(), Events{});
    // Text that is no number is thrown away: the field shows the last value again and nothing is
    // sent.
    type("abc");
    EXPECT_EQ(f.take(), Events{});
    EXPECT_EQ(f.shown(), "1.50");
    // Above the maximum of 10 the number is clamped first, and the event carries the clamped
    // value.
    type("25");
    EXPECT_EQ(f.take(), (Events{"start", "change 10", "end"}));
    EXPECT_EQ(f.shown(), "10.0");
}

// GTK's start sets the user's locale: in a German one the text shows a comma, and the number read
// back is still 2.5. The separator is read once per process, so a child process of this test
// program checks it.
TEST(Spinner, ShowsTheUsersDecimalSeparator) {
    REQUIRE_GUI();
    // The child takes this branch and returns, so it does not start a child of its own.
    if (std::getenv("OSTREL_SPINNER_SEPARATOR_CHILD")) {
        Fixture f(0.0f, 10.0f, 2.5f, 1, 0.0f);
        EXPECT_EQ(f.shown(), "2,5");
        EXPECT_EQ(f.spinner->getValue(), 2.5f);
        // With one decimal the value itself is rounded, not just its text: 1.54 is read back as
        // 1.5.
        f.spinner->setValue(1.54f, false);
        EXPECT_EQ(f.shown(), "1,5");
        EXPECT_EQ(f.spinner->getValue(), 1.5f);
        return;
    }
    ASSERT_TRUE(Ostrel::Test::localeInstalled("de_DE.UTF-8")) << Ostrel::Test::localeMissing("de_DE.UTF-8");
    std::string output;
    const int status = Ostrel::Test::runCommand(
        "OSTREL_SPINNER_SEPARATOR_CHILD=1 LC_ALL=de_DE.UTF-8 '" + std::string(OSTREL_INPUT_TESTS_BINARY) +
            "' --gtest_filter=Spinner.ShowsTheUsersDecimalSeparator 2>&1",
        &output);
    // A failed check in the child turns up here as a nonzero status, with its output as the
    // message.
    EXPECT_EQ(status, 0) << output;
}

TEST(Spinner, NumbersThatAreNotFiniteChangeNothing) {
    REQUIRE_GUI();
    // The maximum is infinite, so clamping alone would let infinity through; it has to be refused
    // for not being finite.
    Fixture f(0.000001f, std::numeric_limits<float>::infinity(), 1.0f, 3, 0.0f);
    f.spinner->setValue(std::numeric_limits<float>::quiet_NaN(), true);
    f.spinner->setValue(std::numeric_limits<float>::infinity(), true);
    EXPECT_EQ(f.take(), Events{});
    EXPECT_EQ(f.shown(), "1.0");
    EXPECT_EQ(f.spinner->getValue(), 1.0f);
}

TEST(Spinner, ClickStepsAndShowsThePressedArrow) {
    REQUIRE_XTEST();
    Fixture f(0.0f, 100.0f, 5.0f, 0, 2.5f);
    const wxPoint up = f.arrowCentre(true);
    XTest::moveTo(up);
    turnLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(pixelText(captureScreen(f.arrowRect(true)), 5, 3), "0,114,188") << "hovered";
    XTest::button(1, true);
    // The first record comes with the press, before any step: the press is shorter than the 200 ms
    // after which repeating starts, so the step is made on release.
    ASSERT_TRUE(waitFor([&f] { return !f.events.empty(); }));
    turnLoopFor(std::chrono::milliseconds(50));
    const wxImage pressed = captureScreen(f.arrowRect(true));
    EXPECT_EQ(pixelText(pressed, 2, 2), "0,73,122");
    EXPECT_EQ(pixelText(pressed, 5, 3), "0,114,188");
    XTest::button(1, false);
    ASSERT_TRUE(waitFor([&f] { return !f.events.empty() && f.events.back() == "end"; }));
    // The speed of 2.5 takes 5 to 7.5, which is shown and reported as 8. Taking the records here
    // also matters for the next wait, which would otherwise be met by this click's "end".
    EXPECT_EQ(f.takeEdits(), (Events{"start", "change 8", "end"}));
    EXPECT_EQ(f.shown(), "8");
    XTest::click();
    ASSERT_TRUE(waitFor([&f] { return !f.events.empty() && f.events.back() == "end"; }));
    EXPECT_EQ(f.shown(), "10"); // the half kept from 7.5
    f.take();

    // a right click on an idle arrow: the default
    const wxPoint down = f.arrowCentre(false);
    XTest::moveTo(down);
    XTest::click(3);
    ASSERT_TRUE(waitFor([&f] { return f.shown() == "5"; }));
    turnLoopFor(std::chrono::milliseconds(30));
    // A reset by right click is a bare change, without the start and end that surround a press of
    // the left button.
    EXPECT_EQ(f.takeEdits(), (Events{"change 5"}));
    EXPECT_EQ(f.shown(), "5");
    XTest::moveTo(20, 20);
}

TEST(Spinner, HoldingRepeatsAfter200ThenEvery50Milliseconds) {
    REQUIRE_XTEST();
    Fixture f(0.0f, 1000.0f, 0.0f, 0, 1.0f);
    const wxPoint up = f.arrowCentre(true);
    XTest::moveTo(up);
    turnLoopFor(std::chrono::milliseconds(30));
    // Taken before the press is sent, so the measured time includes its delivery. The lower limits
    // allow 5 ms of jitter, the upper ones are wide for a slow machine.
    const Clock::time_point pressed = Clock::now();
    XTest::button(1, true);
    turnLoopFor(std::chrono::milliseconds(480));
    XTest::button(1, false);
    ASSERT_TRUE(waitFor([&f] { return !f.events.empty() && f.events.back() == "end"; }));
    // the release steps once more only when nothing moved: it did not
    ASSERT_GE(f.changes.size(), 3u);
    const double first = std::chrono::duration<double, std::milli>(f.changes[0] - pressed).count();
    EXPECT_GE(first, 195.0);
    EXPECT_LT(first, 400.0);
    // Leaves out the last change, the step of the release, which may follow the last repeat at any
    // distance. With repeats at 200, 250 and so on to 450 ms and the release at 480, there are 7
    // changes and the last gap is just 30 ms.
    for (size_t i = 1; i + 1 < f.changes.size(); ++i) {
        const double gap = std::chrono::duration<double, std::milli>(f.changes[i] - f.changes[i - 1]).count();
        EXPECT_GE(gap, 45.0) << "step " << i;
        EXPECT_LT(gap, 200.0) << "step " << i;
    }
    // 200 + about 5 x 50 ms of repeats, then the release's own step
    EXPECT_GE(f.changes.size(), 4u);
    EXPECT_LE(f.changes.size(), 9u);
    XTest::moveTo(20, 20);
}

TEST(Spinner, DragFromThePressAndRightClickRestores) {
    REQUIRE_XTEST();
    Fixture f(-1000.0f, 1000.0f, 0.0f, 0, 1.0f);
    // an earlier motion over the arrow must not count into the drag
    const wxPoint up = f.arrowCentre(true);
    XTest::moveTo(up.x, up.y + 3);
    turnLoopFor(std::chrono::milliseconds(30));
    XTest::moveTo(up);
    turnLoopFor(std::chrono::milliseconds(30));
    XTest::button(1, true);
    turnLoopFor(std::chrono::milliseconds(30));
    // At speed 1 a pixel upwards adds 1, so 10 pixels give 10.
    XTest::moveTo(up.x, up.y - 10);
    ASSERT_TRUE(waitFor([&f] { return f.shown() == "10"; })) << f.shown();
    turnLoopFor(std::chrono::milliseconds(50));
    // both arrows pressed while dragging
    EXPECT_EQ(pixelText(captureScreen(f.arrowRect(false)), 2, 2), "0,73,122");
    XTest::click(3); // right: back to the value of the press
    ASSERT_TRUE(waitFor([&f] { return f.shown() == "0"; })) << f.shown();
    // The left button was still held during the right click. Its release must neither step nor
    // bring back the dragged value, and both arrows lose their pressed look.
    XTest::button(1, false);
    turnLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(f.shown(), "0");
    EXPECT_EQ(pixelText(captureScreen(f.arrowRect(false)), 2, 2), "68,68,68");
    XTest::moveTo(20, 20);
}

TEST(Spinner, ADragWrapsThePointerAtTheScreensEdges) {
    REQUIRE_XTEST();
    // The range is far wider than the screen is high, so no clamping can hide a wrong sum.
    Fixture f(-100000.0f, 100000.0f, 0.0f, 0, 1.0f);
    const wxPoint up = f.arrowCentre(true);
    XTest::moveTo(up);
    turnLoopFor(std::chrono::milliseconds(30));
    XTest::button(1, true);
    turnLoopFor(std::chrono::milliseconds(30));
    XTest::moveTo(up.x, 0); // onto the top row, moving up
    // The expected positions hold for a screen 600 rows high. From the top row 0 the pointer is
    // put on row 598, one short of the bottom row, so that the jump does not set off the opposite
    // one.
    ASSERT_TRUE(waitFor([] { return wxGetMousePosition().y == 600 - 2; })) << wxGetMousePosition().y;
    turnLoopFor(std::chrono::milliseconds(100)); // GTK takes in the warp before further motion
    const float atTop = f.spinner->getValue();
    // The pointer went from up.y to 0, which is up.y steps of 1; the jump to the bottom must add
    // nothing.
    EXPECT_EQ(atTop, float(up.y));
    // From row 598 to row 588 is 10 upwards.
    XTest::moveTo(up.x, 600 - 12); // on up from the bottom: the value keeps rising
    ASSERT_TRUE(waitFor([&f, atTop] { return f.spinner->getValue() == atTop + 10.0f; }))
        << f.spinner->getValue() << " from " << atTop << ", pointer at " << wxGetMousePosition().y << ", events "
        << testing::PrintToString(f.events);
    XTest::moveTo(up.x, 599); // onto the bottom row, moving down
    ASSERT_TRUE(waitFor([] { return wxGetMousePosition().y == 1; })) << wxGetMousePosition().y;
    turnLoopFor(std::chrono::milliseconds(100));
    // From row 588 down to row 599 is 11, so the value ends 1 below atTop; the jump to row 1 again
    // does not count.
    EXPECT_EQ(f.spinner->getValue(), atTop + 10.0f - 11.0f);
    XTest::button(1, false);
    turnLoopFor(std::chrono::milliseconds(30));
    XTest::moveTo(20, 20);
}

// The drag measures from the press: a y kept from a motion over the other arrow (another origin)
// made the first step jump.
TEST(Spinner, TheFirstDragStepStartsAtThePress) {
    REQUIRE_GUI();
    Fixture f(-100.0f, 100.0f, 0.0f, 0, 1.0f);
    wxWindow* up = f.arrow(true);
    wxWindow* down = f.arrow(false);
    ASSERT_TRUE(up && down);
    // Leaves a y of 8 behind from the other arrow. Measured from there, the motion to 2 after the
    // press would already give 6 instead of 0.
    f.post(down, wxEVT_MOTION, 8);
    f.post(up, wxEVT_LEFT_DOWN, 2);
    f.post(up, wxEVT_MOTION, 2); // no movement since the press
    EXPECT_EQ(f.spinner->getValue(), 0.0f);
    // From the press at 2 to -3 is 5 pixels upwards, so the value is 5.
    f.post(up, wxEVT_MOTION, -3);
    EXPECT_EQ(f.spinner->getValue(), 5.0f);
    f.post(up, wxEVT_LEFT_UP, -3);
    EXPECT_EQ(f.spinner->getValue(), 5.0f); // dragged: no step on release
    EXPECT_EQ(f.takeEdits(), (Events{"start", "change 5", "end"}));
}

TEST(Spinner, TheFieldsFocusCommitsAndIsAnnounced) {
    REQUIRE_GUI();
    Fixture f(0.0f, 10.0f, 2.0f, 1, 0.0f);
    Wx::TextControl* field = f.spinner->getTextField();
    // The focus events are sent by hand, so the test does not depend on the window really getting
    // the focus.
    auto focus = [field](wxEventType type) {
        wxFocusEvent event(type, field->GetId());
        event.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(event);
    };
    focus(wxEVT_SET_FOCUS);
    field->ChangeValue("3,5");
    focus(wxEVT_KILL_FOCUS);
    // The typed number is committed before the loss of focus is announced, so a listener for
    // "unfocus" already finds the new value. The comma is read as a decimal separator here too.
    EXPECT_EQ(f.take(), (Events{"focus", "start", "change 3.5", "end", "unfocus"}));
    EXPECT_EQ(f.shown(), "3.5");
    focus(wxEVT_SET_FOCUS);
    focus(wxEVT_KILL_FOCUS); // nothing typed: no edit
    EXPECT_EQ(f.take(), (Events{"focus", "unfocus"}));
}
