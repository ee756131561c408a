// The colour picker button under real input: the disabled stripes pixel by pixel, the dialog it
// opens (its title, where the last one closed, previews, Cancel), and a real drag of its colour
// onto another button by xdotool in a child process while the loop turns.

#include "ostrellibwx/colorpickerbutton.h"

#include "ostrellibwx/button.h"
#include "ostrellibwx/colorcontrols.h"
#include "ostrellibwx/colorpicker.h"
#include "ostrellibwx/textctrl.h"
#include "tests/ostrellibwx/colour/colourgui.h"

#include <gtest/gtest.h>

#include <future>

#include <wx/panel.h>

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {

// Writes a colour with three decimals so that events can be compared as strings without noise in
// the last float digits. Alpha is left out, so a difference in alpha alone would not show.
std::string text(const Rgb& c) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "(%.3f %.3f %.3f)", c.r, c.g, c.b);
    return buffer;
}

// Two buttons on one panel that log to a single list, which lets a test check the order of events
// across both. The members depend on their order: the panel needs the frame, and the buttons need
// the panel.
struct Buttons {
    TestFrame frame{wxSize(300, 100), wxPoint(150, 550), "button test"};
    wxPanel* panel = new wxPanel(frame.frame.get());
    Wx::ColorPickerButton* a = new Wx::ColorPickerButton(panel, u"A", wxSize(40, 20), true);
    Wx::ColorPickerButton* b = new Wx::ColorPickerButton(panel, u"B", wxSize(40, 20), true);
    std::vector<std::string> events;

    Buttons() {
        a->SetPosition(wxPoint(10, 10));
        b->SetPosition(wxPoint(150, 10));
        for (auto [button, name] : {std::pair{a, std::string("A")}, {b, std::string("B")}}) {
            // The callbacks outlive the loop, so each copies its name. They also keep this, so a
            // Buttons object must stay where it was built.
            button->onChange = [this, name](const Rgb& c) { events.push_back(name + " change " + text(c)); };
            button->onPreview = [this, name](const Rgb& c) { events.push_back(name + " preview " + text(c)); };
        }
        frame.show();
    }
};

// Runs the action on the open picker; a failure when none is open.
void withPicker(const std::function<void(Wx::ColorPicker&)>& action) {
    // The cast gives null both when no dialog is open and when the open one is of another kind.
    // ADD_FAILURE records this without throwing, so the remaining steps still run.
    if (auto* picker = dynamic_cast<Wx::ColorPicker*>(modalDialog()))
        action(*picker);
    else
        ADD_FAILURE() << "no colour picker open";
}


TEST(ColorPickerButton, ADisabledSwatchIsStripedFivePixelsInTen) {
    REQUIRE_GUI();
    Buttons f;
    f.a->setColor(Rgb(0, 0, 0, 1), false);
    f.b->setColor(Rgb(1.0f, 0.5f, 0.1f, 1), false);
    f.a->Enable(false);
    f.b->Enable(false);
    turnLoopFor(std::chrono::milliseconds(100));
    // Each stripe channel lies 30 from the swatch's: 0 and 26 go up to 30 and 56, while 255 and
    // 128 go down to 225 and 98.
    for (auto [button, swatch, stripe] : {std::tuple{f.a, RgbBytes{0, 0, 0}, RgbBytes{30, 30, 30}},
                                          {f.b, RgbBytes{255, 128, 26}, RgbBytes{225, 98, 56}}}) {
        const Capture shot(button);
        int wrong = 0;
        // The one-pixel border is left out and checked separately. The stripes run diagonally: (1,
        // 1) sums to 2 and is stripe, (4, 1) sums to 5 and is swatch. Mismatches are counted, so a
        // shifted pattern gives one failure instead of hundreds.
        for (int y = 1; y < shot.height() - 1; ++y)
            for (int x = 1; x < shot.width() - 1; ++x)
                if (shot.at(x, y) != ((x + y) % 10 < 5 ? stripe : swatch))
                    ++wrong;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(shot.at(0, 0), (RgbBytes{0, 0, 0}));
        EXPECT_EQ(shot.at(shot.width() - 1, 5), (RgbBytes{0, 0, 0}));
    }
    // A click on a disabled button opens nothing.
    clickOn(f.a);
    // That no dialog opens can only be seen by waiting as long as one might take to appear.
    turnLoopFor(std::chrono::milliseconds(400));
    EXPECT_EQ(modalDialog(), nullptr);
    EXPECT_FALSE(f.a->IsEnabled());
    f.b->Enable(true);
    const Capture plain(f.b);
    // Once enabled, the whole inside is the plain colour: at 40 x 20 that is 38 x 18 = 684 pixels.
    EXPECT_EQ(plain.count(RgbBytes{255, 128, 26}), (plain.width() - 2) * (plain.height() - 2));
}

TEST(ColorPickerButton, ItsDialogPreviewsCancelRestoresAndTheNextOpensWhereTheLastClosed) {
    REQUIRE_GUI();
    Buttons f;
    const Rgb start(0.2f, 0.4f, 0.6f, 1.0f);
    // With false the colour is set without a callback; the events expected below hold none for it.
    f.a->setColor(start, false);
    std::string title;
    Rgb shownWhileOpen;
    // The steps are prepared before the click that opens the dialog. The last one reads the
    // button's shown colour before it clicks Cancel, because cancelling puts the starting colour
    // back.
    ModalDriver first({[&] {
                           withPicker([&](Wx::ColorPicker& picker) {
                               title = picker.GetTitle().ToStdString();
                               picker.Move(wxPoint(333, 111));
                               focusWindow(title);
                           });
                       },
                       [&] {
                           withPicker([](Wx::ColorPicker& picker) {
                               typeInto(picker.getHexField()->getTextField(), "FF0000", true);
                           });
                       },
                       [&] {
                           shownWhileOpen = f.a->getShownColor();
                           withPicker([](Wx::ColorPicker& picker) { clickOn(picker.getCancelButton()); });
                       }});
    clickOn(f.a);
    // Both conditions are needed: the last step only clicks Cancel, and the dialog closes some
    // time after that.
    EXPECT_TRUE(waitFor([&] { return first.finished() && modalDialog() == nullptr; }, std::chrono::seconds(10)));
    EXPECT_EQ(title, "Color Selector: A");
    EXPECT_EQ(shownWhileOpen.r, 1.0f);
    // Cancel sends a second preview, with the starting colour, and no change event, so a listener
    // that followed the previews ends where it began.
    EXPECT_EQ(f.events, (std::vector<std::string>{"A preview " + text(Rgb(1, 0, 0)), "A preview " + text(start)}));
    EXPECT_EQ(f.a->getShownColor().r, start.r);
    EXPECT_EQ(f.a->getColor().g, start.g);
    // The closing position is kept for all buttons together, not for each, which is why B's dialog
    // is expected at the place where A's was left.
    EXPECT_EQ(Wx::Detail::colorPickerButtonDialogPosition(), wxPoint(333, 111));

    // The other button's dialog opens there; its OK commits.
    f.events.clear();
    turnLoopFor(std::chrono::milliseconds(500));
    wxPoint openedAt;
    ModalDriver second({[&] {
                            withPicker([&](Wx::ColorPicker& picker) { focusWindow(picker.GetTitle().ToStdString()); });
                        },
                        [&] {
                            withPicker([](Wx::ColorPicker& picker) {
                                typeInto(picker.getHexField()->getTextField(), "00FF00", true);
                            });
                        },
                        [&] {
                            withPicker([&](Wx::ColorPicker& picker) {
                                // Read before the click on the accept button, while the dialog is
                                // still open at the place it was given.
                                openedAt = picker.GetScreenPosition();
                                clickOn(picker.getAcceptButton());
                            });
                        }});
    clickOn(f.b);
    EXPECT_TRUE(waitFor([&] { return second.finished() && modalDialog() == nullptr; }, std::chrono::seconds(10)));
    EXPECT_EQ(openedAt, wxPoint(333, 111));
    const std::string green = text(Rgb(0, 1, 0));
    // Accepting adds a single change and no further preview, since the typed colour has already
    // been previewed.
    EXPECT_EQ(f.events, (std::vector<std::string>{"B preview " + green, "B change " + green}));
    EXPECT_EQ(f.b->getColor().g, 1.0f);
}

// xdotool drags from one point to another in its own process while this one's loop turns.
bool dragWithXdotool(wxPoint from, wxPoint to) {
    // The command blocks until the drag is over, so it runs on another thread. That thread gets
    // copies of the two points and touches no window, as wxWidgets windows belong to the main
    // thread.
    auto done = std::async(std::launch::async, [from, to] {
        const std::string a = std::to_string(from.x) + " " + std::to_string(from.y);
        const std::string mid = std::to_string((from.x + to.x) / 2) + " " + std::to_string((from.y + to.y) / 2);
        const std::string b = std::to_string(to.x) + " " + std::to_string(to.y);
        const std::string nearB = std::to_string(to.x - 3) + " " + std::to_string(to.y - 1);
        // GTK's drag looks for its target on each motion, so the pointer keeps moving over it.
        return runCommand("xdotool mousemove " + a + " sleep 0.2 mousedown 1 sleep 0.2 mousemove " + mid +
                          " sleep 0.3 mousemove " + nearB + " sleep 0.2 mousemove " + b + " sleep 0.2 mousemove " +
                          nearB + " sleep 0.2 mousemove " + b + " sleep 0.3 mouseup 1 sleep 0.3");
    });
    // Polls without blocking, so the loop keeps turning and the drag's events are handled. If the
    // 20 seconds run out, the get below still waits for the command to end.
    waitFor([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, std::chrono::seconds(20));
    // The drop may still be on its way when the command returns, so the loop gets time to deliver
    // it.
    turnLoopFor(std::chrono::milliseconds(300));
    return done.get() == 0;
}

TEST(ColorPickerButton, ADraggedSwatchGivesItsCommittedColourToTheButtonItIsDroppedOn) {
    REQUIRE_GUI();
    Buttons f;
    const Rgb committed(0.25f, 0.5f, 0.75f, 1.0f);
    f.a->setColor(committed, false);
    f.b->setColor(Rgb(1, 1, 1, 1), false);
    // The target is disabled: it takes drops all the same.
    f.b->Enable(false);
    ASSERT_TRUE(dragWithXdotool(f.a->ClientToScreen(centreOf(f.a)), f.b->ClientToScreen(centreOf(f.b))));
    // A drop commits first and previews second, the reverse of the dialog's order. The button
    // dragged from logs nothing and keeps its colour.
    EXPECT_EQ(f.events, (std::vector<std::string>{"B change " + text(committed), "B preview " + text(committed)}));
    EXPECT_EQ(f.b->getColor().b, 0.75f);
    EXPECT_FALSE(f.b->IsEnabled());
    EXPECT_EQ(f.b->getShownColor().g, 0.5f);
    EXPECT_EQ(f.a->getColor().r, 0.25f);
    EXPECT_EQ(modalDialog(), nullptr);

    // Dropped beside every button: nothing changes.
    f.events.clear();
    turnLoopFor(std::chrono::milliseconds(500));
    // The buttons are 20 pixels high and start at y 10, so the point (100, 70) lies on bare panel,
    // below and between them.
    ASSERT_TRUE(dragWithXdotool(f.a->ClientToScreen(centreOf(f.a)), f.panel->ClientToScreen(wxPoint(100, 70))));
    EXPECT_TRUE(f.events.empty());
    EXPECT_EQ(modalDialog(), nullptr);
}

} // namespace
