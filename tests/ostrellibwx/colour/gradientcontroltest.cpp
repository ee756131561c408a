// The gradient control under real input (XTest): the band's pixels, dragging a stop, adding one by
// a double click that the picker's Cancel takes back, recolouring and cancelling, removing the last
// stop; the custom band's pixels.

#include "ostrellibwx/gradientcontrol.h"

#include "ostrellibwx/button.h"
#include "ostrellibwx/colorcontrols.h"
#include "ostrellibwx/colorpicker.h"
#include "ostrellibwx/textctrl.h"
#include "ostrellibwx/widgets/colorconversions.h"
#include "tests/ostrellibwx/colour/colourgui.h"

#include <gtest/gtest.h>

#include <wx/panel.h>

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {

// Puts the control on a host panel in a shown frame and collects what its change callback passes
// on. Tests find their pixels through geometry() and marker(), so they follow the control's real
// size and its current stops.
struct GradientFixture {
    float m_minimum;
    float m_maximum;
    TestFrame frame{wxSize(260, 80), wxPoint(300, 40), "gradient test"};
    Wx::GradientControl* control = nullptr;
    // One entry per callback call, oldest first. Tests check its size as well as its contents, so
    // a report too many or too few fails them.
    std::vector<ColorGradient> reports;

    GradientFixture(float lo, float hi, std::initializer_list<std::pair<Hsv, float>> stops) : m_minimum(lo), m_maximum(hi) {
        // A frame's only child would fill it.
        auto* host = new wxPanel(frame.frame.get());
        control = new Wx::GradientControl(host, wxSize(200, 30), lo, hi);
        control->SetPosition(wxPoint(20, 20));
        ColorGradient gradient;
        for (const auto& [c, p] : stops)
            gradient.stops.push(ColorGradient::Stop{c, p});
        control->setGradient(gradient);
        // Installed after setGradient, so reports holds only what the test itself sets off. The
        // lambda keeps this, so the fixture has to stay where it was built.
        control->setOnChangeCallback([this](const ColorGradient& g) { reports.push_back(g); });
        frame.show();
    }
    // Built anew from the client size at each call. Only the 10 is scaled by DPI here, as the
    // width and height already come from the window.
    Wx::Detail::GradientGeometry geometry() const {
        const wxSize size = control->GetClientSize();
        return {Wx::scaleByDpi(10), size.x, size.y, minimum(), maximum()};
    }
    float minimum() const { return m_minimum; }
    float maximum() const { return m_maximum; }
    // Asks the control for the stop's position at the time of the call, so the index follows the
    // sorted order after a drag. The result is in screen coordinates, which XTest needs.
    wxPoint marker(int stop) const {
        const auto g = geometry();
        return control->ClientToScreen(wxPoint(g.markerX(control->getGradient().stops[stop].position), g.markerY()));
    }
};

// Turns the event loop after the move, so that the control has handled the motion before the test
// goes on to press, release or check.
void moveTo(wxPoint p) {
    XTest::moveTo(p);
    turnLoopFor(std::chrono::milliseconds(60));
}
void button(bool down) {
    XTest::button(1, down);
    turnLoopFor(std::chrono::milliseconds(60));
}

TEST(GradientControl, BandColumnsAreTheGradientAndMarkersSitOnItsBottomEdge) {
    REQUIRE_GUI();
    GradientFixture f(0.0f, 1.0f, {{Hsv(0, 1, 1), 0.0f}, {Hsv(240, 1, 1), 1.0f}});
    const Capture shot(f.control);
    const auto g = f.geometry();
    ASSERT_EQ(shot.width(), 200);
    // Every seventh column goes from pixel to gradient position, then through the blended HSV
    // colour and RGB to display bytes, and has to match exactly. Row 2 is near the top, clear of
    // the markers on the bottom edge.
    for (int i = 0; i < g.bandWidth(); i += 7) {
        const int x = g.bandLeft() + i;
        const RgbBytes expected = Wx::displayBytes(Wx::hsvToRgb(f.control->getGradient().getColorAt(g.columnPosition(x))));
        EXPECT_EQ(shot.at(x, 2), expected) << "column " << x;
    }
    // Column 0 and the last column before the band lie in the side margin, which shows the grey
    // background and no gradient.
    EXPECT_EQ(shot.at(0, 2), (RgbBytes{68, 68, 68}));
    EXPECT_EQ(shot.at(g.bandLeft() - 1, 2), (RgbBytes{68, 68, 68}));
    // The red stop's marker at the band's left end, filled red inside its black ring.
    EXPECT_EQ(shot.at(g.bandLeft(), g.markerY()), (RgbBytes{255, 0, 0}));
}

TEST(GradientControl, ADragPastTheLeftEdgeGivesZeroThoughTheRangeStartsAtAQuarter) {
    REQUIRE_GUI();
    GradientFixture f(0.25f, 0.75f, {{Hsv(120, 1, 1), 0.5f}, {Hsv(240, 1, 1), 0.7f}});
    moveTo(f.marker(0));
    button(true);
    EXPECT_EQ(f.control->getSelectedStop().value(), 0);
    // The frame stands at x 300 and the control 20 inside it, so -200 comes out near screen x 120:
    // left of the window but still on the screen. The drag has to go on outside the control.
    moveTo(f.control->ClientToScreen(wxPoint(-150, 10)));
    moveTo(f.control->ClientToScreen(wxPoint(-200, 12)));
    EXPECT_TRUE(f.reports.empty()) << "reported while dragging";
    button(false);
    ASSERT_EQ(f.reports.size(), 1u);
    // The drag ends at exactly 0, not at the range's minimum of 0.25.
    EXPECT_EQ(f.reports[0].stops[0].position, 0.0f);
    EXPECT_EQ(f.control->getGradient().stops[0].color.h, 120.0f);
    EXPECT_FALSE(f.control->getSelectedStop());
    // Drawn at the band's left end.
    const Capture shot(f.control);
    // Position 0 is below the range, yet its marker is drawn at the band's first column and not
    // off to the left.
    EXPECT_EQ(shot.at(f.geometry().bandLeft(), f.geometry().markerY()), (RgbBytes{0, 255, 0}));

    // Dragged across the blue stop, the stops are sorted and the drag stays on the green one.
    moveTo(f.marker(0));
    button(true);
    // The blue stop sits at (0.7 - 0.25) / 0.5, nine tenths along the band. An x of 190 in a 200
    // pixel control is beyond it.
    moveTo(f.control->ClientToScreen(wxPoint(190, 10)));
    button(false);
    ASSERT_EQ(f.reports.size(), 2u);
    // Blue is now the lower stop and takes index 0. Green has moved to index 1, and its hue shows
    // that the drag moved the stop and did not swap the colours.
    EXPECT_EQ(f.reports[1].stops[0].color.h, 240.0f);
    EXPECT_EQ(f.reports[1].stops[1].color.h, 120.0f);
}

TEST(GradientControl, ADoubleClickOnTheBandAddsTheBlendedStopAndCancelRemovesIt) {
    REQUIRE_GUI();
    GradientFixture f(0.0f, 1.0f, {{Hsv(0, 1, 1), 0.0f}, {Hsv(240, 1, 1), 1.0f}});
    const ColorGradient before = f.control->getGradient();
    const auto g = f.geometry();
    // A quarter along the band, well away from both markers, so that the double click meets the
    // band and not a stop.
    const int x = g.bandLeft() + g.bandWidth() / 4;
    const float p = g.columnPosition(x);
    // Starts at a value that cannot pass, so the check for 0 fails if the driver's step never ran.
    size_t reportsWhileOpen = 99;
    int stopsWhileOpen = 0;
    Hsv added;
    // The first step looks at the gradient while the picker is open, the second cancels it. The
    // driver is set up before the clicks, so that it is ready when the picker comes up.
    ModalDriver driver({
        [&] {
            reportsWhileOpen = f.reports.size();
            stopsWhileOpen = int(f.control->getGradient().stops.size);
            // The new stop lies between 0 and 1, so it sorts to index 1. The count is checked
            // first, because without a third stop index 1 would be the blue one.
            if (stopsWhileOpen == 3)
                added = f.control->getGradient().stops[1].color;
            EXPECT_EQ(modalDialog(), f.control->getPicker());
        },
        [&] {
            clickOn(f.control->getPicker()->getCancelButton());
        },
    });
    const wxPoint at = f.control->ClientToScreen(wxPoint(x, 5));
    XTest::moveTo(at);
    XTest::click();
    XTest::click();
    EXPECT_TRUE(waitFor([&] { return driver.finished() && modalDialog() == nullptr; }, std::chrono::seconds(10)));
    EXPECT_EQ(reportsWhileOpen, 0u);
    EXPECT_EQ(stopsWhileOpen, 3);
    const Hsv blend = before.getColorAt(p);
    EXPECT_EQ(added.h, blend.h);
    EXPECT_EQ(added.s, blend.s);
    // The adding sent nothing while the picker was open. The single report comes with the cancel
    // and already lacks the added stop.
    ASSERT_EQ(f.reports.size(), 1u);
    ASSERT_EQ(f.reports[0].stops.size, 2);
    EXPECT_EQ(f.reports[0].stops[1].color.h, 240.0f);
}

TEST(GradientControl, CancellingARecolourGivesBackTheExactStopAlsoWhenClosedByTheCloseBoxOnALaterShowing) {
    REQUIRE_GUI();
    // A grey stop: its hue is lost on the way through RGB.
    const Hsv grey(200.0f, 0.0f, 0.5f, 0.75f);
    GradientFixture f(0.0f, 1.0f, {{grey, 0.0f}, {Hsv(60, 1, 1), 1.0f}});
    // Both showings below use this one picker, so anything it kept from the first could spoil the
    // second.
    Wx::ColorPicker* picker = f.control->getPicker();
    auto typeHexAndReturn = [&](const char* text) { typeInto(picker->getHexField()->getTextField(), text, true); };
    Hsv whileOpen;
    // The clicks of a double click on a marker are a press and a release each, which report.
    size_t reportsBefore = 0;
    size_t reportsWhileOpen = 99;
    // Looks up the marker at each call and clicks it twice for the double click that opens the
    // picker.
    auto openOn = [&](int stop) {
        const wxPoint at = f.marker(stop);
        XTest::moveTo(at);
        XTest::click();
        XTest::click();
    };
    {
        // A first showing accepted with OK.
        ModalDriver driver({[&] { typeHexAndReturn("0000FF"); },
                            [&] {
                                clickOn(picker->getAcceptButton());
                            }});
        openOn(1);
        EXPECT_TRUE(waitFor([&] { return driver.finished() && modalDialog() == nullptr; }, std::chrono::seconds(10)));
        EXPECT_EQ(f.control->getGradient().stops[1].color.h, 240.0f);
    }
    {
        // The same picker again: recoloured live, then closed by its close box.
        ModalDriver driver({[&] { typeHexAndReturn("FF0000"); },
                            [&] {
                                whileOpen = f.control->getGradient().stops[0].color;
                                reportsWhileOpen = f.reports.size();
                                pressCloseBox(picker);
                            }});
        // Counted just before the clicks, because the accepted first showing has already left
        // reports.
        reportsBefore = f.reports.size();
        openOn(0);
        EXPECT_TRUE(waitFor([&] { return driver.finished() && modalDialog() == nullptr; }, std::chrono::seconds(10)));
    }
    // Typing FF0000 also replaces the alpha of 0.75 by 1. This proves that the recolour reached
    // the control before the picker was closed.
    EXPECT_EQ(whileOpen, Hsv(0.0f, 1.0f, 1.0f, 1.0f));
    // At most the two releases of the double click may have reported by now, and the live recolour
    // adds nothing.
    EXPECT_LE(reportsWhileOpen, reportsBefore + 2);
    ASSERT_EQ(f.reports.size(), reportsWhileOpen + 1);
    // Closing sends one report with the old stop. Hue 200 and alpha 0.75 have to match exactly,
    // which a colour rebuilt from grey RGB could not give.
    EXPECT_EQ(f.reports.back().stops[0].color, grey);
    EXPECT_EQ(f.reports.back().stops.size, 2);
}

TEST(GradientControl, ARightClickRemovesEvenTheOnlyStopAndTheEmptyGradientPaintsBlack) {
    REQUIRE_GUI();
    GradientFixture f(0.0f, 1.0f, {{Hsv(30, 1, 1), 0.5f}});
    const wxPoint at = f.marker(0);
    XTest::moveTo(at);
    XTest::click(3);
    EXPECT_TRUE(waitFor([&] { return !f.reports.empty(); }));
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_EQ(f.reports[0].stops.size, 0);
    const Capture shot(f.control);
    EXPECT_EQ(shot.at(f.geometry().bandLeft() + 50, 3), (RgbBytes{0, 0, 0}));
    // A right click beside any stop changes nothing.
    XTest::click(3);
    // A fixed wait, since there is no event to wait for when nothing should happen.
    turnLoopFor(std::chrono::milliseconds(100));
    EXPECT_EQ(f.reports.size(), 1u);
}

TEST(CustomGradient, ItsBandLeavesSixPixelsEachSideAndShowsTheFunction) {
    REQUIRE_GUI();
    TestFrame frame(wxSize(200, 60), wxPoint(40, 200), "custom gradient test");
    auto* host = new wxPanel(frame.frame.get());
    // Red rises, blue falls and green stays level, so a mirrored band or swapped channels would
    // show. The width of 112 is 6 + 100 + 6.
    auto* band = new Wx::CustomGradient([](float p) { return Rgb(p, 0.5f, 1.0f - p, 1.0f); }, host, wxSize(112, 20));
    band->SetPosition(wxPoint(10, 10));
    frame.show();
    const Capture shot(band);
    // Columns 5 and 106 are the last before and the first after the band's columns 6 to 105.
    EXPECT_EQ(shot.at(5, 10), (RgbBytes{68, 68, 68}));
    EXPECT_EQ(shot.at(106, 10), (RgbBytes{68, 68, 68}));
    // Column i stands for i / 99, so the two ends reach exactly 0 and 1: bytes 0, 128, 255 at i =
    // 0 and 255, 128, 0 at i = 99.
    for (int i : {0, 1, 50, 99}) {
        const RgbBytes expected{Wx::displayByte(i / 99.0f), 128, Wx::displayByte(1.0f - i / 99.0f)};
        EXPECT_EQ(shot.at(6 + i, 19), expected) << i;
    }
}

} // namespace
