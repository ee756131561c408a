// The colour picker's controls on the screen under real input (XTest): the strip's positions,
// drag brackets and pixels, the plane's background and marker, the swatch's outline and the
// hexadecimal field's text, parsing and entry.

#include "ostrellibwx/colorcontrols.h"

#include "ostrellibwx/textctrl.h"
#include "tests/ostrellibwx/colour/colourgui.h"

#include <gtest/gtest.h>

#include <wx/panel.h>

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {

// XTest works in screen coordinates, so the client point is converted first. The loop then turns
// for a while, because the window sees the motion only when its events are handled; an expectation
// placed straight after would come too early.
void moveTo(const wxWindow* window, wxPoint client) {
    const wxPoint at = window->ClientToScreen(client);
    XTest::moveTo(at);
    turnLoopFor(std::chrono::milliseconds(50));
}
// Presses or releases the left button wherever the pointer stands, so moveTo has to come first.
void button(bool down) {
    XTest::button(1, down);
    turnLoopFor(std::chrono::milliseconds(50));
}

// The frame is declared before the panel because the panel's initialiser uses it as parent. The
// panel and the controls put on it are raw pointers owned by their wxWidgets parents, so the tests
// never delete them.
struct Host {
    TestFrame frame{wxSize(300, 160), wxPoint(200, 200), "colour controls test"};
    wxPanel* panel = new wxPanel(frame.frame.get());
};

TEST(ColorSlider, AHundredPixelStripMapsClicksAndDragsAndBracketsEachDragOnce) {
    REQUIRE_GUI();
    Host host;
    auto* strip = new Wx::ColorSlider([](float p) { return Rgb(p, 1.0f - p, 0.5f, 1.0f); }, host.panel, wxSize(100, 12));
    strip->SetPosition(wxPoint(50, 20));
    std::vector<std::string> events;
    // The three callbacks write to one list, so the test can check the order between them as well
    // as their number.
    strip->onBegin = [&] { events.push_back("begin"); };
    strip->onEnd = [&] { events.push_back("end"); };
    strip->onChange = [&](float p) { events.push_back(std::to_string(p)); };
    host.frame.show();
    ASSERT_FALSE(strip->vertical);

    // The marker is 5 pixels wide and leaves 100 - 5 = 95 pixels of travel, so x 19 is 19 / 95 =
    // 0.2 and x 95 is already the end.
    moveTo(strip, wxPoint(19, 6));
    button(true);
    button(false);
    EXPECT_EQ(events, (std::vector<std::string>{"begin", std::to_string(0.2f), "end"}));
    EXPECT_FLOAT_EQ(strip->position, 0.2f);

    // Past the double-click time, so the next press is a press.
    turnLoopFor(std::chrono::milliseconds(600));
    events.clear();
    // The pointer still stands at x 19 from the click before, so the drag starts inside the strip.
    button(true);
    moveTo(strip, wxPoint(95, 6));
    EXPECT_EQ(strip->position, 1.0f);
    // This point is below the 12-pixel strip and the next one is left of it. The drag must go on
    // outside the window, with the position held within 0 to 1.
    moveTo(strip, wxPoint(99, 30));
    EXPECT_EQ(strip->position, 1.0f);
    moveTo(strip, wxPoint(-40, 6));
    EXPECT_EQ(strip->position, 0.0f);
    button(false);
    EXPECT_EQ(events.front(), "begin");
    EXPECT_EQ(std::count(events.begin(), events.end(), "begin"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "end"), 1);
    EXPECT_EQ(events.back(), "end");

    // A capture lost in the middle of a drag ends it once; the release after it adds nothing.
    turnLoopFor(std::chrono::milliseconds(600));
    events.clear();
    moveTo(strip, wxPoint(40, 6));
    button(true);
    ASSERT_TRUE(strip->HasCapture());
    // Gives the capture up and delivers the loss event by hand, as when another window takes the
    // mouse. The real button is still down at this point and is released only afterwards.
    strip->ReleaseMouse();
    wxMouseCaptureLostEvent lost(strip->GetId());
    strip->GetEventHandler()->ProcessEvent(lost);
    button(false);
    EXPECT_EQ(std::count(events.begin(), events.end(), "begin"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "end"), 1);
}

TEST(ColorSlider, ColumnsShowTheGradientAndTheMarkerIsAWhiteBoxOutlinedBlack) {
    REQUIRE_GUI();
    Host host;
    auto* strip = new Wx::ColorSlider([](float p) { return Rgb(p, 1.0f - p, 0.5f, 1.0f); }, host.panel, wxSize(100, 12));
    strip->SetPosition(wxPoint(50, 20));
    strip->position = 0.5f;
    host.frame.show();
    const Capture shot(strip);
    ASSERT_EQ(shot.width(), 100);
    // These columns keep clear of the marker, which covers 47 to 51 at position 0.5.
    for (int x : {0, 10, 30, 60, 90, 96, 99})
        EXPECT_EQ(shot.at(x, 6), (RgbBytes{Wx::displayByte(strip->positionAt(x)), Wx::displayByte(1.0f - strip->positionAt(x)), 128}))
            << "column " << x;
    // int((100 - 5) x 0.5) = 47: a 5-pixel box from 47.
    const int left = 47;
    EXPECT_EQ(shot.at(left, 6), (RgbBytes{0, 0, 0}));
    EXPECT_EQ(shot.at(left + 4, 6), (RgbBytes{0, 0, 0}));
    EXPECT_EQ(shot.at(left + 2, 0), (RgbBytes{0, 0, 0}));
    EXPECT_EQ(shot.at(left + 2, 6), (RgbBytes{255, 255, 255}));

    // A hidden marker leaves the gradient.
    strip->markerShown = false;
    // markerShown is a plain field and setting it repaints nothing, so the test asks for the
    // repaint.
    strip->Refresh();
    const Capture bare(strip);
    // Column 49 was the white middle of the marker above and must now show its own gradient
    // colour.
    EXPECT_EQ(bare.at(left + 2, 6), (RgbBytes{Wx::displayByte(strip->positionAt(49)), Wx::displayByte(1.0f - strip->positionAt(49)), 128}));
}

TEST(HwbSlice, BackgroundIsHueAcrossAndBlacknessDownAndKeepsItsSizeWhenResized) {
    REQUIRE_GUI();
    Host host;
    // At 72 x 40 a column is 360 / 72 = 5 degrees of hue and a row is 1 / 40 of blackness, so
    // column 18 is 90 degrees and row 10 is 0.25.
    auto* plane = new Wx::HwbSlice(host.panel, wxSize(72, 40));
    plane->SetPosition(wxPoint(20, 20));
    std::vector<std::pair<float, float>> changes;
    int begins = 0, ends = 0;
    plane->onChange = [&](float h, float b) { changes.emplace_back(h, b); };
    plane->onBegin = [&] { ++begins; };
    plane->onEnd = [&] { ++ends; };
    // Set before the frame is shown, so the first paint has the marker in the middle: 180 / 360 of
    // 72 is 36, and half of 40 is 20.
    plane->hue = 180.0f;
    plane->blackness = 0.5f;
    host.frame.show();
    {
        const Capture shot(plane);
        for (const auto& [x, y] : {std::pair{0, 0}, {10, 5}, {30, 39}, {71, 2}, {50, 30}}) {
            const RgbBytes expected = Wx::displayBytes(Wx::hsvToRgb(Hsv(360.0f * x / 72.0f, 1.0f, 1.0f - y / 40.0f)));
            EXPECT_TRUE(Capture::near(shot.at(x, y), expected, 1)) << x << "," << y;
        }
        // The marker at (36, 20) in the colour of hue 360: red; the upper pentagon's middle.
        EXPECT_TRUE(Capture::near(shot.at(36, 17), RgbBytes{255, 0, 0}, 40)) << int(shot.at(36, 17).r);
    }
    // A click at (18, 10): hue 90, blackness 0.25.
    moveTo(plane, wxPoint(18, 10));
    button(true);
    button(false);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FLOAT_EQ(changes[0].first, 90.0f);
    EXPECT_FLOAT_EQ(changes[0].second, 0.25f);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);

    plane->SetSize(wxSize(100, 60));
    plane->hue = 180.0f;
    plane->blackness = 0.5f;
    plane->Refresh();
    const Capture resized(plane);
    // The expected colour still uses the old 72 x 40 scale: (60, 10) is hue 300 at brightness
    // 0.75. A background stretched to 100 x 60 would show hue 216 at about 0.83 there.
    const RgbBytes old = Wx::displayBytes(Wx::hsvToRgb(Hsv(360.0f * 60 / 72.0f, 1.0f, 1.0f - 10 / 40.0f)));
    EXPECT_TRUE(Capture::near(resized.at(60, 10), old, 1));
    // The marker follows the new size: (50, 30).
    EXPECT_TRUE(Capture::near(resized.at(50, 27), RgbBytes{255, 0, 0}, 40));
}

TEST(ColorDisplay, IsASwatchOutlinedInGrey) {
    REQUIRE_GUI();
    Host host;
    // The blue of 2.0 lies outside the byte range on purpose and must show as 255 rather than
    // wrap; 0.5 rounds to 128.
    auto* swatch = new Wx::ColorDisplay(host.panel, wxSize(20, 40), Rgb(1.0f, 0.5f, 2.0f, 1.0f));
    swatch->SetPosition(wxPoint(10, 10));
    host.frame.show();
    const Capture shot(swatch);
    for (const auto& [x, y] : {std::pair{0, 0}, {19, 0}, {0, 39}, {19, 39}, {10, 0}, {0, 20}})
        EXPECT_EQ(shot.at(x, y), (RgbBytes{105, 105, 105})) << x << "," << y;
    EXPECT_EQ(shot.at(10, 20), (RgbBytes{255, 128, 255}));
}

TEST(HexColorEdit, ShowsParsesAndReportsAnEnteredColour) {
    REQUIRE_GUI();
    Host host;
    const GuiSkin skin;
    auto* edit = new Wx::HexColorEdit(host.panel, &skin, wxSize(60, 16));
    edit->SetPosition(wxPoint(10, 10));
    std::vector<Rgb> entered;
    edit->onColorEntered = [&](const Rgb& c) { entered.push_back(c); };
    int textEvents = 0;
    edit->getTextField()->Bind(wxEVT_TEXT, [&](wxCommandEvent&) { ++textEvents; });
    host.frame.show();

    edit->setColor(Rgb(1.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_EQ(edit->getTextField()->GetValue(), "FF8000");
    // Setting the colour from code must not look like typing, so the field's text changes without
    // a text event.
    EXPECT_EQ(textEvents, 0);

    // The text carries whole bytes only: 0.5 was written as 80, which is 128, and reads back as
    // 128 / 255, not as 0.5.
    const Rgb orange(1.0f, 128 / 255.0f, 0.0f, 1.0f);
    struct Case {
        const char* text;
        Rgb color;
    };
    // Leading blanks are skipped and reading stops at the first character that is no hexadecimal
    // digit. Of seven digits the last six count, so 1FF8000 is still orange. Text that does not
    // begin with a digit, such as #FF8000, gives opaque black.
    const Case cases[] = {{"ff8000", orange}, {"  FF8000", orange}, {"FF8000xyz", orange}, {"1FF8000", orange},
                          {"#FF8000", Rgb(0, 0, 0, 1)}, {"", Rgb(0, 0, 0, 1)}};
    for (const Case& c : cases) {
        edit->getTextField()->ChangeValue(c.text);
        const Rgb parsed = edit->parseColor();
        EXPECT_FLOAT_EQ(parsed.r, c.color.r) << c.text;
        EXPECT_FLOAT_EQ(parsed.g, c.color.g) << c.text;
        EXPECT_FLOAT_EQ(parsed.b, c.color.b) << c.text;
        EXPECT_EQ(parsed.a, 1.0f) << c.text;
    }

    // Keys go to the window that has the focus, so the frame is brought forward and the field is
    // clicked before any typing.
    focusWindow("colour controls test");
    Wx::TextControl* field = edit->getTextField();
    moveTo(field, centreOf(field));
    button(true);
    button(false);
    // With everything selected, the typed digits replace what the last case left in the field
    // instead of joining it.
    field->SelectAll();
    Input input;
    input.text("00ff80");
    input.key(WXK_RETURN);
    // One report for six digits and Return: the colour is handed over on entry, not at each key.
    // The field then shows it again in capitals.
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0].g, 1.0f);
    EXPECT_FLOAT_EQ(entered[0].b, 128 / 255.0f);
    EXPECT_EQ(field->GetValue(), "00FF80");
}

} // namespace
