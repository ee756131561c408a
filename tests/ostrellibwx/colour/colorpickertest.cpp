// The colour picker dialog on the screen: run modally and driven from inside its loop with real
// clicks and typing (the callbacks' order for OK, Cancel, the close box and "Add color", the
// interaction brackets, a typed number that only the accept commits), and its spinners' numbers in
// each range and space, the temperature row and the averaging choice.

#include "ostrellibwx/colorpicker.h"

#include "ostrellibwx/button.h"
#include "ostrellibwx/checkbox.h"
#include "ostrellibwx/colorcontrols.h"
#include "ostrellibwx/eyedropper.h"
#include "ostrellibwx/spinner.h"
#include "ostrellibwx/textctrl.h"
#include "ostrellibwx/tooltip.h"
#include "tests/ostrellibwx/colour/colourgui.h"

#include <gtest/gtest.h>

#include <cmath>

#include <wx/choice.h>
#include <wx/radiobut.h>

using namespace Ostrel;
using namespace Ostrel::Test;
using Wx::ColorPicker;

namespace {

// Formats to three decimals and leaves alpha out, so two colours count as the same event text once
// they agree after rounding; kStart becomes "(0.200 0.400 0.600)".
std::string text(const Rgb& c) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "(%.3f %.3f %.3f)", c.r, c.g, c.b);
    return buffer;
}

// A picker whose callbacks write themselves down.
struct Recorder {
    std::vector<std::string> events;
    // The lambdas capture this recorder's address, so events land in the object attach was called
    // on and not in a copy of it.
    void attach(ColorPicker& picker) {
        picker.onColorChange = [this](const Rgb& c) { events.push_back("change " + text(c)); };
        picker.onAccept = [this](const Rgb& c) { events.push_back("accept " + text(c)); };
        picker.onCancel = [this] { events.push_back("cancel"); };
        picker.onClose = [this] { events.push_back("close"); };
        picker.onInteractionBegin = [this] { events.push_back("begin"); };
        picker.onInteractionEnd = [this] { events.push_back("end"); };
        picker.onTextFocusGained = [this] { events.push_back("focus"); };
        picker.onTextFocusLost = [this] { events.push_back("unfocus"); };
    }
    // The events without the focus pair.
    std::vector<std::string> changes() const {
        // Focus events come and go with each click into a field, so they would get in the way of
        // exact sequence checks. The others keep their order, and r.events itself stays whole for
        // the tests that look for focus.
        std::vector<std::string> out;
        for (const std::string& e : events)
            if (e != "focus" && e != "unfocus")
                out.push_back(e);
        return out;
    }
};

// Reads the text the user sees, not the row's position, so rounding and the number of decimals are
// checked too.
wxString spinnerText(ColorPicker& picker, ColorPicker::Row row) {
    return picker.getRow(row)->getSpinner()->getTextField()->GetValue();
}

// The picker's range and space as a fresh process has them, whatever a test saved before.
void resetAccessor() {
    // The picker owns the accessor and deletes the one it replaces, so a raw pointer to the
    // earlier accessor must not be used after this call. Tests call it first because the accessor
    // is shared by the whole process.
    ColorPicker::setGlobalStateAccessor(AutoPtr<ColorPicker::IGlobalStateAccessor>(new Wx::DefaultGlobalStateAccessor));
}

const Rgb kStart(0.2f, 0.4f, 0.6f, 1.0f);

TEST(ColorPicker, OkAcceptsTheEnteredColourThenClosesWithoutCancel) {
    REQUIRE_GUI();
    resetAccessor();
    ColorPicker picker(nullptr, u"picker test", wxPoint(50, 50), kStart, ColorPicker::DialogType(0));
    Recorder r;
    r.attach(picker);
    // The driver's timer starts in its constructor, but its steps need a running event loop, so
    // they fire once ShowModal below is turning one. It has to exist before that call, which does
    // not return until the dialog ends.
    ModalDriver driver({[&] { focusWindow("picker test"); },
                        [&] { typeInto(picker.getHexField()->getTextField(), "FF0000", true); },
                        [&] { clickOn(picker.getAcceptButton()); }});
    EXPECT_EQ(picker.GetTitle(), "picker test");
    EXPECT_EQ(picker.getAcceptButton()->GetLabel(), "OK");
    picker.ShowModal();
    // Tells a dialog that ended on the last step from one that closed early with steps left over.
    EXPECT_TRUE(driver.finished());
    const std::string red = text(Rgb(1, 0, 0));
    // The Return after the number gives one begin, change, end group, and OK then adds only the
    // accept and the close. Comparing the whole list also proves that no "cancel" slipped in.
    EXPECT_EQ(r.changes(), (std::vector<std::string>{"begin", "change " + red, "end", "accept " + red, "close"}));
    // The hexadecimal field reported its focus.
    EXPECT_NE(std::find(r.events.begin(), r.events.end(), "focus"), r.events.end());
}

TEST(ColorPicker, CancelAndTheCloseBoxHandBackTheReferenceColourThenCancelThenClose) {
    REQUIRE_GUI();
    resetAccessor();
    // Both ways out must give the same events. A dialog that has ended is not reused: each turn
    // makes its own picker, recorder and driver.
    for (bool closeBox : {false, true}) {
        ColorPicker picker(nullptr, u"picker test", wxPoint(50, 50), kStart, ColorPicker::DialogType(0));
        Recorder r;
        r.attach(picker);
        ModalDriver driver({[&] { typeInto(picker.getHexField()->getTextField(), "00FF00", true); },
                            [&] {
                                // The close box is asked for by a message from a second X
                                // connection, so it arrives through the toolkit's own event
                                // handling like a window manager's request, while Cancel gets a
                                // real click.
                                if (closeBox)
                                    pressCloseBox(&picker);
                                else
                                    clickOn(picker.getCancelButton());
                            }});
        picker.ShowModal();
        EXPECT_TRUE(driver.finished());
        // Green was already reported while editing, so the host has to be told to go back: a last
        // change carries kStart, and it must come before "cancel" so that the host holds the old
        // colour by then. That change has no begin and end around it.
        EXPECT_EQ(r.changes(), (std::vector<std::string>{"begin", "change " + text(Rgb(0, 1, 0)), "end",
                                                         "change " + text(kStart), "cancel", "close"}))
            << (closeBox ? "close box" : "Cancel");
    }
}

TEST(ColorPicker, AddColorHandsOverEachColourAndStaysOpen) {
    REQUIRE_GUI();
    resetAccessor();
    ColorPicker picker(nullptr, u"picker test", wxPoint(50, 50), kStart, ColorPicker::DialogType(1));
    Recorder r;
    r.attach(picker);
    bool openAfterAdding = false;
    // The first click comes before anything is typed and so hands over the reference colour
    // itself; the second hands over the blue entered in between.
    ModalDriver driver({[&] { clickOn(picker.getAcceptButton()); },
                        [&] { typeInto(picker.getHexField()->getTextField(), "0000FF", true); },
                        [&] { clickOn(picker.getAcceptButton()); },
                        [&] {
                            // Has to be read inside the loop: once ShowModal has returned, the
                            // dialog is no longer modal and the answer would be false whatever the
                            // button did.
                            openAfterAdding = picker.IsModal();
                            clickOn(picker.getCancelButton());
                        }});
    EXPECT_EQ(picker.getAcceptButton()->GetLabel(), "Add color");
    picker.ShowModal();
    EXPECT_TRUE(openAfterAdding);
    const std::string blue = text(Rgb(0, 0, 1));
    // Each accept stands alone, with no "close" after it. Cancelling still puts kStart back, even
    // though two colours have been handed over by then.
    EXPECT_EQ(r.changes(), (std::vector<std::string>{"accept " + text(kStart), "begin", "change " + blue, "end",
                                                     "accept " + blue, "change " + text(kStart), "cancel", "close"}));
}

TEST(ColorPicker, ANumberTypedWithoutReturnReachesTheAccept) {
    REQUIRE_GUI();
    resetAccessor();
    ColorPicker picker(nullptr, u"picker test", wxPoint(50, 50), kStart, ColorPicker::DialogType(0));
    Recorder r;
    r.attach(picker);
    // Without Return the 255 is only text in the field when OK is clicked, so the accept has to
    // take it in before it reports. In the byte range and sRGB space that resetAccessor gives, 255
    // is a red of 1.0, while green and blue stay at 0.4 and 0.6.
    ModalDriver driver({[&] { focusWindow("picker test"); },
                        [&] { typeInto(picker.getRow(ColorPicker::RED)->getSpinner()->getTextField(), "255", false); },
                        [&] { clickOn(picker.getAcceptButton()); }});
    picker.ShowModal();
    // Guards the index below: with fewer than two events, size() - 2 would wrap round to a huge
    // unsigned number.
    ASSERT_GE(r.changes().size(), 2u);
    const std::vector<std::string> events = r.changes();
    // Only the last two events are fixed; which changes come before them is left open.
    EXPECT_EQ(events[events.size() - 2], "accept " + text(Rgb(1.0f, 0.4f, 0.6f)));
    EXPECT_EQ(events.back(), "close");
    // The spinner's field reported its focus to the dialog.
    EXPECT_NE(std::find(r.events.begin(), r.events.end(), "focus"), r.events.end());
    // The click on OK takes the focus out of the field, so the loss is reported as well as the
    // gain.
    EXPECT_NE(std::find(r.events.begin(), r.events.end(), "unfocus"), r.events.end());
}

TEST(ColorPicker, DragsResetAndPicksAreBracketed) {
    REQUIRE_GUI();
    resetAccessor();
    ColorPicker picker(nullptr, u"picker test", wxPoint(50, 50), kStart, ColorPicker::DialogType(0));
    Recorder r;
    r.attach(picker);
    picker.Show();
    // Show rather than ShowModal: the test turns the loop itself and can look at the picker
    // between inputs. The window must be on the screen first, since the clicks go to screen
    // coordinates.
    ASSERT_TRUE(waitFor([&] { return picker.IsShownOnScreen(); }));
    turnLoopFor(std::chrono::milliseconds(200));
    // Counts on the unfiltered list by whole text, so "change (...)" entries never match a bare
    // name.
    auto count = [&](const char* name) { return std::count(r.events.begin(), r.events.end(), name); };

    // A drag on the plane.
    const wxPoint from = picker.getPlane()->ClientToScreen(wxPoint(30, 30));
    XTest::moveTo(from);
    // Press, move and release are sent one by one with the loop turned in between, so that each is
    // handled as an event of its own.
    XTest::button(1, true);
    turnLoopFor(std::chrono::milliseconds(60));
    XTest::moveTo(from.x + 20, from.y + 10);
    turnLoopFor(std::chrono::milliseconds(60));
    XTest::button(1, false);
    turnLoopFor(std::chrono::milliseconds(60));
    EXPECT_EQ(r.changes().front(), "begin");
    EXPECT_EQ(r.changes().back(), "end");
    // One begin, a change for the press, at least one for the move, and one end make four or more.
    // However many changes the move gives, the counts below allow just one pair of brackets.
    EXPECT_GE(r.changes().size(), 4u);
    EXPECT_EQ(count("begin"), 1);
    EXPECT_EQ(count("end"), 1);
    // The drag began at column 30 and moved 20 to the right, so the hue is that of column 50 over
    // the plane's full width.
    EXPECT_FLOAT_EQ(picker.getPlane()->hue, 360.0f * 50 / picker.getPlane()->GetClientSize().x);

    // Reset: the reference colour again, bracketed.
    r.events.clear();
    // Half a second is longer than GTK's usual double-click time, so the next press counts as a
    // fresh single click.
    turnLoopFor(std::chrono::milliseconds(500));
    clickOn(picker.getResetButton());
    turnLoopFor(std::chrono::milliseconds(100));
    EXPECT_EQ(r.changes(), (std::vector<std::string>{"begin", "change " + text(kStart), "end"}));

    // A spinner edit: the arrow's press and release.
    r.events.clear();
    Wx::Spinner* spinner = picker.getRow(ColorPicker::GREEN)->getSpinner();
    // Four pixels in from the right edge and three down from the top lies on the spinner's arrow,
    // not on its text field.
    const wxPoint arrow = spinner->ClientToScreen(wxPoint(spinner->GetClientSize().x - 4, 3));
    XTest::moveTo(arrow);
    XTest::click();
    turnLoopFor(std::chrono::milliseconds(100));
    // front() and back() on an empty vector are undefined, so an edit that reported nothing has to
    // stop the test here.
    ASSERT_FALSE(r.changes().empty());
    EXPECT_EQ(r.changes().front(), "begin");
    EXPECT_EQ(r.changes().back(), "end");

    // An eye-dropper pick: released where it was pressed.
    r.events.clear();
    turnLoopFor(std::chrono::milliseconds(500));
    clickOn(picker.getEyeDropper(false));
    turnLoopFor(std::chrono::milliseconds(100));
    // Exactly one change between the brackets. Its colour is not compared, because the button is
    // sampled under the pointer and what it shows there is no part of this test.
    ASSERT_EQ(r.changes().size(), 3u);
    EXPECT_EQ(r.changes()[0], "begin");
    EXPECT_EQ(r.changes()[2], "end");
    picker.Hide();
}

TEST(ColorPicker, SpinnersShowTheComponentInEachRangeAndSpace) {
    REQUIRE_GUI();
    resetAccessor();
    // Never shown: the rows' texts follow setSpace, setRange and setColor without the dialog being
    // on the screen.
    ColorPicker picker(nullptr, u"picker test", wxPoint(50, 50), Rgb(0.5f, 0.0f, 0.0f, 1.0f), ColorPicker::DialogType(0));
    struct Case {
        ColorPicker::Space space;
        ColorPicker::Range range;
        const char* red;
    };
    // Linear is a plain power of 2.2 here: 0.5 to the 2.2 is about 0.2176, which reads 0.218, 21.8
    // percent, or 55 as a byte (55.498 rounds down). The piecewise sRGB curve would give 0.214. In
    // sRGB, 127.5 rounds up to 128. The unit range shows three decimals in linear space but two in
    // sRGB.
    const Case cases[] = {
        {ColorPicker::Space::Linear, ColorPicker::Range::Byte, "55"},
        {ColorPicker::Space::Linear, ColorPicker::Range::Unit, "0.218"},
        {ColorPicker::Space::Linear, ColorPicker::Range::Percent, "21.8"},
        {ColorPicker::Space::Srgb, ColorPicker::Range::Byte, "128"},
        {ColorPicker::Space::Srgb, ColorPicker::Range::Unit, "0.50"},
        {ColorPicker::Space::Srgb, ColorPicker::Range::Percent, "50.0"},
    };
    for (const Case& c : cases) {
        picker.setSpace(c.space);
        picker.setRange(c.range);
        EXPECT_EQ(spinnerText(picker, ColorPicker::RED), c.red) << int(c.space) << " " << int(c.range);
        // The setters must move the dialog's own controls too, or the radio buttons and the box
        // would contradict the numbers.
        EXPECT_TRUE(picker.getRangeButton(c.range)->GetValue());
        EXPECT_EQ(picker.getSrgbBox()->GetValue(), c.space == ColorPicker::Space::Srgb);
    }
    // The hue row follows the range too; the space leaves it alone.
    picker.setColor(Rgb(0.0f, 1.0f, 1.0f, 1.0f));
    // Cyan has hue 180, half of the circle, so 128 and 50.0 are expected even in linear space; a
    // hue put through the power curve would read 55 and 21.8.
    picker.setSpace(ColorPicker::Space::Linear);
    picker.setRange(ColorPicker::Range::Byte);
    EXPECT_EQ(spinnerText(picker, ColorPicker::HUE), "128");
    picker.setRange(ColorPicker::Range::Percent);
    EXPECT_EQ(spinnerText(picker, ColorPicker::HUE), "50.0");
}

TEST(ColorPicker, TheTemperatureRowShowsItsNumberUntilAnotherRowThanHueMoves) {
    REQUIRE_GUI();
    resetAccessor();
    ColorPicker picker(nullptr, u"picker test", wxPoint(50, 50), kStart, ColorPicker::DialogType(0));
    Wx::ColorSliderWithSpinner* temperature = picker.getRow(ColorPicker::TEMPERATURE);
    // A colour given from outside has no temperature, so the row starts with an empty field and no
    // marker instead of a made-up number.
    EXPECT_EQ(temperature->getSpinner()->getTextField()->GetValue(), "");
    EXPECT_FALSE(temperature->getSlider()->markerShown);
    Recorder r;
    r.attach(picker);
    picker.Show();
    ASSERT_TRUE(waitFor([&] { return picker.IsShownOnScreen(); }));
    turnLoopFor(std::chrono::milliseconds(200));

    typeInto(temperature->getSpinner()->getTextField(), "8350", true);
    turnLoopFor(std::chrono::milliseconds(100));
    // 8350 belongs at the square root of one half, about 0.7071, and not at the position 0.5; the
    // field must still read back the very number typed.
    EXPECT_NEAR(temperature->getPosition(), std::sqrt(0.5f), 1e-4f);
    EXPECT_EQ(temperature->getSpinner()->getTextField()->GetValue(), "8350");
    EXPECT_TRUE(temperature->getSlider()->markerShown);
    // The typed temperature has to become the picker's colour, seen here through the hexadecimal
    // field.
    EXPECT_EQ(picker.getHexField()->getTextField()->GetValue(),
              Wx::hexColorText(Wx::temperatureColor(8350.0f)).toWide().get());

    // The hue row keeps it.
    clickOn(picker.getRow(ColorPicker::HUE)->getSlider(), wxPoint(50, 7));
    turnLoopFor(std::chrono::milliseconds(100));
    EXPECT_EQ(temperature->getSpinner()->getTextField()->GetValue(), "8350");
    EXPECT_TRUE(temperature->getSlider()->markerShown);

    // The strip clears it.
    turnLoopFor(std::chrono::milliseconds(500));
    // Moving whiteness means the colour no longer comes from the typed temperature, so the number
    // and the marker must go together.
    clickOn(picker.getWhitenessStrip(), wxPoint(10, 40));
    turnLoopFor(std::chrono::milliseconds(100));
    EXPECT_EQ(temperature->getSpinner()->getTextField()->GetValue(), "");
    EXPECT_FALSE(temperature->getSlider()->markerShown);
    picker.Hide();
}

TEST(ColorPicker, RangeAndSpaceLiveOnInTheAccessorAndTheAveragingChoiceFollowsTheRadius) {
    REQUIRE_GUI();
    resetAccessor();
    {
        ColorPicker first(nullptr, u"picker test", wxPoint(50, 50), kStart, ColorPicker::DialogType(0));
        EXPECT_EQ(first.getSpace(), ColorPicker::Space::Srgb);
        EXPECT_EQ(first.getRange(), ColorPicker::Range::Byte);
        // The settings are changed by clicks and the dialog is then cancelled: Cancel puts back
        // the colour, but not the range or the space.
        ModalDriver driver({[&] { clickOn(first.getRangeButton(ColorPicker::Range::Percent)); },
                            [&] { clickOn(first.getSrgbBox(), wxPoint(7, 7)); },
                            [&] { clickOn(first.getCancelButton()); }});
        first.ShowModal();
        EXPECT_EQ(first.getRange(), ColorPicker::Range::Percent);
        EXPECT_EQ(first.getSpace(), ColorPicker::Space::Linear);
    }
    // The first picker is already destroyed, so the second can only have its range and space from
    // the shared accessor.
    ColorPicker second(nullptr, u"picker test", wxPoint(50, 50), kStart, ColorPicker::DialogType(0));
    EXPECT_EQ(second.getRange(), ColorPicker::Range::Percent);
    EXPECT_EQ(second.getSpace(), ColorPicker::Space::Linear);
    EXPECT_EQ(ColorPicker::getGlobalStateAccessor()->getRange(), ColorPicker::Range::Percent);

    for (bool inverse : {false, true}) {
        const Wx::Tooltip* tip = second.getEyeDropper(inverse)->getTooltip();
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->getLines()[0], inverse ? String(u"Pick Inverse") : String(u"Pick Color"));
    }
    EXPECT_EQ(second.getAveragingChoice()->GetSelection(), 0);
    EXPECT_EQ(second.getAveragingChoice()->GetString(4), "31 by 31 Average");
    // Each row is the radius asked for, the choice's index and the radius kept. Values between the
    // offered ones go down to the next lower (4 becomes 2), and those outside are clamped: -7
    // becomes 0 and 40 becomes 15. A radius r averages 2r + 1 pixels a side, so 15 is the "31 by
    // 31" entry at index 4.
    for (const auto& [radius, index, taken] : {std::tuple{-7, 0, 0}, {3, 2, 2}, {4, 2, 2}, {40, 4, 15}, {5, 3, 5}}) {
        second.setEyeDropperAveragingRadius(radius);
        EXPECT_EQ(second.getAveragingChoice()->GetSelection(), index) << radius;
        EXPECT_EQ(second.getEyeDropperAveragingRadius(), taken) << radius;
        EXPECT_EQ(second.getEyeDropper(true)->averagingRadius, taken) << radius;
    }
    // Percent and linear would otherwise live on in the process and change the numbers of any
    // later test that does not reset first.
    resetAccessor();
}

} // namespace

namespace {

// Hands back what an older program may have saved.
class StrangeAccessor : public ColorPicker::IGlobalStateAccessor {
public:
    void saveSpace(ColorPicker::Space value) override { saved = int(value); }
    // Casts to numbers that name no enumerator, as a host might do with a stored integer it never
    // checked.
    ColorPicker::Space getSpace() override { return ColorPicker::Space(7); }
    void saveRange(ColorPicker::Range) override {}
    ColorPicker::Range getRange() override { return ColorPicker::Range(-3); }
    // Starts at -1 so that a space never saved can be told from any value the picker writes.
    int saved = -1;
};

TEST(ColorPicker, SettingsOutsideTheirEnumsFromAHostsAccessorFallBackToSrgbAndByte) {
    REQUIRE_GUI();
    // The picker's global state owns this object from the next line on. The raw pointer stays good
    // until resetAccessor at the end replaces it, so saved must be read before that.
    auto* accessor = new StrangeAccessor;
    ColorPicker::setGlobalStateAccessor(AutoPtr<ColorPicker::IGlobalStateAccessor>(accessor));
    {
        ColorPicker picker(nullptr, u"picker test", wxPoint(50, 50), kStart, ColorPicker::DialogType(0));
        EXPECT_EQ(picker.getSpace(), ColorPicker::Space::Srgb);
        EXPECT_EQ(picker.getRange(), ColorPicker::Range::Byte);
        // Checks that the fallback reaches the rows and not just the getters: green 0.4 in sRGB
        // bytes is 102, while linear space would show another number.
        EXPECT_EQ(spinnerText(picker, ColorPicker::GREEN), "102");
        picker.Close();
    }
    // Neither the initial -1 nor the 7 handed out: the picker wrote a valid space back, so the
    // strange value does not survive in the host's settings.
    EXPECT_EQ(accessor->saved, 1);
    resetAccessor();
}

} // namespace
