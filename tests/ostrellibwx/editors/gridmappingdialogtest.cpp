// The grid mapping dialog with a recording host on a screen of its own: the windows it tells of,
// each kind of edit and the one report it gives, Reset, Cancel, OK and the close box with a curve
// edit still waiting for its report, the spinner field's focus, the read-only band's colours at the
// working scale, and the dialog's end (ASan shows the host alive when the list's pop-up goes).

#include "ostrellibwx/widgets/gridmappingdialog.h"

#include "ostrellibwx/button.h"
#include "ostrellibwx/combobox.h"
#include "ostrellibwx/gradientcontrol.h"
#include "ostrellibwx/spinner.h"
#include "ostrellibwx/textctrl.h"

#include "tests/support/command.h"
#include "tests/support/guisession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/weakref.h>

using namespace Ostrel;
using Ostrel::Test::screenCentreOf;
using Ostrel::Test::turnLoopFor;
using Ostrel::Test::waitFor;
using Ostrel::Test::XTest;

namespace {

// Every call of the dialog, written down; mappings as the values that matter here.
struct Host : Wx::GridMappingDialogCallbacks {
    // The order of all calls as short words. Tests compare the whole list, so an additional or
    // missing call fails as well as a wrong order.
    std::vector<std::string> calls;
    // One mapping for each "changed" in calls. take() doesn't empty this list, so back() still
    // gives the last reported mapping afterwards.
    std::vector<GridMapping> mappings;
    // The answer to the Auto-scale button, set by a test just before it clicks.
    float autoScale = 0.0f;
    bool custom = false;
    std::vector<float> bandScales; // the scale of each colour asked for
    wxWindow* dialog = nullptr;

    void mappingChanged(const GridMapping& mapping) override {
        calls.push_back("changed");
        mappings.push_back(mapping);
    }
    float computeAutoScale() override { return autoScale; }
    bool isAutoScaleAvailable() override { return true; }
    void savePosition(wxPoint) override { calls.push_back("position"); }
    void windowOpened(wxWindow* window) override { calls.push_back("opened " + kind(window)); }
    void windowClosed(wxWindow* window) override { calls.push_back("closed " + kind(window)); }
    void textFocusGained() override { calls.push_back("focus"); }
    void textFocusLost() override { calls.push_back("unfocus"); }
    bool usesCustomGradient() override { return custom; }
    // The position becomes the red component, so the band is a ramp from black to red that a
    // screen capture can check, and the scale of every request is kept.
    Rgb customGradientColor(float position, float inputScale) override {
        bandScales.push_back(inputScale);
        return Rgb(position, 0, 0);
    }
    // The pop-up is known by its window name, the dialog by its type. The cast succeeds while the
    // object is still a whole GridMappingDialog; a closing call made from a base class's
    // destructor would be logged as "other".
    static std::string kind(wxWindow* window) {
        if (dynamic_cast<Wx::GridMappingDialog*>(window))
            return "dialog";
        return window->GetName() == "ComboBoxDropdown" ? "popup" : "other";
    }
    // Hands over the calls and leaves an empty list, so each comparison covers the time since the
    // previous take().
    std::vector<std::string> take() { return std::exchange(calls, {}); }
};

// The two arguments are what tells one mapping from another in these tests: the height of the
// curve's middle point and the input scale. Gradient and outer points are the same in all.
GridMapping mappingOf(float middle, float scale) {
    GridMapping m;
    m.gradient.addStop(Hsv(0, 1, 1), 0.0f);
    m.gradient.addStop(Hsv(240, 1, 1), 1.0f);
    const Vector2 points[] = {{0, 0}, {0.5f, middle}, {1, 1}};
    m.curve = Curve(points, CurveInterpolation::PiecewiseCubic);
    m.inputScale = scale;
    return m;
}

using Calls = std::vector<std::string>;

struct Fixture {
    SharedPtr<Host> host = makeShared<Host>();
    // Becomes null when the dialog is destroyed, which is how gone() and the destructor learn of
    // its end without touching a dead window.
    wxWeakRef<Wx::GridMappingDialog> dialog;
    GridMapping opened = mappingOf(0.3f, 2.0f);
    // Differs from the opened mapping in both values (0.7 and 5 against 0.3 and 2), so a test can
    // tell which of the two was restored.
    GridMapping resetTo = mappingOf(0.7f, 5.0f);

    explicit Fixture(bool custom = false, CurveInterpolation kind = CurveInterpolation::PiecewiseCubic) {
        host->custom = custom;
        // Changed before the dialog is made, so the dialog starts with this kind and the tests'
        // comparisons with opened include it.
        opened.curve.interpolation = kind;
        dialog = new Wx::GridMappingDialog(nullptr, u"Mapping", opened, resetTo, host, wxPoint(60, 40));
        waitFor([this] { return dialog->IsShownOnScreen(); });
        turnLoopFor(std::chrono::milliseconds(200));
    }
    ~Fixture() {
        XTest::button(1, false);
        // Gone within the test: the session's end destroys every top-level window, the list's
        // pop-up before the list.
        if (dialog) {
            // Destroy on a top-level window merely schedules the deletion; the loop has to turn
            // until the weak reference is empty.
            dialog->Destroy();
            waitFor([this] { return !dialog; });
        }
        turnLoopFor(std::chrono::milliseconds(50));
    }
    static void moveTo(wxPoint p) {
        XTest::moveTo(p);
        turnLoopFor(std::chrono::milliseconds(40));
    }
    static void button(bool down) {
        XTest::button(1, down);
        turnLoopFor(std::chrono::milliseconds(40));
    }
    // A real pointer click on the middle of the window. It takes about 120 ms in all, with the
    // release, the part that counts as the click, after some 80 ms.
    static void click(wxWindow* window) {
        moveTo(screenCentreOf(window));
        button(true);
        button(false);
    }
    // Drags the curve's middle point up by 30 pixels.
    void dragCurve() {
        Wx::CurvePanel* panel = dialog->getCurvePanel();
        const Curve curve = panel->getCurrentCurves().curves[0];
        // The pixel is worked out from the curve as it is now, so the drag still finds the point
        // after the curve was changed.
        const wxPoint at = panel->ClientToScreen(panel->toPixel(curve.points[1]));
        moveTo(at);
        button(true);
        // Screen rows grow downward, so -30 raises the point. The method returns about 80 ms after
        // this move, within the 200 ms that a curve edit waits for its report.
        moveTo(at + wxPoint(0, -30));
        button(false);
    }
    bool gone() {
        return waitFor([this] { return !dialog; });
    }
};

TEST(GridMappingDialog, TellsOfTheListsPopupThenOfItselfAndShowsItself) {
    REQUIRE_GUI();
    Fixture f;
    // The list's pop-up is created while the dialog is being built, so its message comes before
    // the dialog's own.
    EXPECT_EQ(f.host->take(), (Calls{"opened popup", "opened dialog"}));
    EXPECT_TRUE(f.dialog->IsShown());
    EXPECT_TRUE(f.dialog->GetWindowStyleFlag() & wxCLOSE_BOX);
    EXPECT_NE(f.dialog->getGradientControl(), nullptr);
    // The dialog holds one of two bands: the editable one here, the read-only one when the host
    // uses a custom gradient.
    EXPECT_EQ(f.dialog->getCustomGradient(), nullptr);
    EXPECT_FLOAT_EQ(f.dialog->getScaleSpinner()->getValue(), 2.0f);
    EXPECT_EQ(*f.dialog->getInterpolationChoice()->getSelectedIndex(), 0);
    EXPECT_EQ(f.dialog->getAutoScaleButton()->GetLabel(), "Auto-scale");
    EXPECT_EQ(f.dialog->getResetButton()->GetLabel(), "Reset");
    EXPECT_EQ(f.dialog->getOkButton()->GetLabel(), "OK");
    EXPECT_EQ(f.dialog->getCancelButton()->GetLabel(), "Cancel");
}

TEST(GridMappingDialog, EachEditGivesOneReportOfTheWorkingMappingAndACurveEditItsReport200MsLater) {
    REQUIRE_GUI();
    Fixture f;
    // Drops the two opening messages so that the comparisons below see the edits alone.
    f.host->take();

    // a gradient stop dragged along the band
    Wx::GradientControl* band = f.dialog->getGradientControl();
    const wxSize size = band->GetClientSize();
    // The same geometry as the band's, built from its client size, gives the pixel of the marker
    // at position 1, the last stop.
    const Wx::Detail::GradientGeometry geometry{Wx::scaleByDpi(10), size.x, size.y, 0.0f, 1.0f};
    const wxPoint stop = band->ClientToScreen(wxPoint(geometry.markerX(1.0f), geometry.markerY()));
    f.moveTo(stop);
    f.button(true);
    // Two moves to the left with the button held; the number of reports during this drag is left
    // open, so the last mapping is the one checked.
    f.moveTo(stop - wxPoint(60, 0));
    f.moveTo(stop - wxPoint(100, 0));
    f.button(false);
    turnLoopFor(std::chrono::milliseconds(100));
    ASSERT_FALSE(f.host->mappings.empty());
    EXPECT_LT(f.host->mappings.back().gradient.stops[1].position, 0.9f);
    // The report holds the whole working mapping, so the parts that were not edited must still
    // equal the opened ones.
    EXPECT_EQ(f.host->mappings.back().curve, f.opened.curve);
    f.host->take();
    f.host->mappings.clear();

    // the curve: nothing at once, the edited curve after 200 ms
    f.dragCurve();
    // About 80 ms have passed since the point moved, so the report must still be waiting.
    EXPECT_TRUE(f.host->take().empty());
    turnLoopFor(std::chrono::milliseconds(300));
    EXPECT_EQ(f.host->take(), Calls{"changed"});
    // The middle point began at 0.3; the margin of 0.05 makes sure that the drag and not rounding
    // raised it.
    EXPECT_GT(f.host->mappings.back().curve.points[1].y, 0.3f + 0.05f);

    // the interpolation list, the spinner and Auto-scale: one report each
    f.dialog->getInterpolationChoice()->selectIndex(1, true);
    EXPECT_EQ(f.host->take(), Calls{"changed"});
    EXPECT_EQ(f.host->mappings.back().curve.interpolation, CurveInterpolation::PiecewiseLinear);
    // The choice must reach the curve panel too: its curve is what the user sees and edits next.
    EXPECT_EQ(f.dialog->getCurvePanel()->getCurrentCurves().curves[0].interpolation, CurveInterpolation::PiecewiseLinear);

    // True as the second argument makes the spinner notify as if the user had entered the value,
    // here and for the list above.
    f.dialog->getScaleSpinner()->setValue(2.5f, true);
    EXPECT_EQ(f.host->take(), Calls{"changed"});
    EXPECT_FLOAT_EQ(f.host->mappings.back().inputScale, 2.5f);

    f.host->autoScale = 0.0f; // raised to the spinner's minimum
    Fixture::click(f.dialog->getAutoScaleButton());
    EXPECT_EQ(f.host->take(), Calls{"changed"});
    // The host answered 0, but the scale passes through the spinner's range and arrives as its
    // smallest value, 0.000001.
    EXPECT_FLOAT_EQ(f.host->mappings.back().inputScale, 0.000001f);
    f.host->autoScale = 7.25f;
    Fixture::click(f.dialog->getAutoScaleButton());
    EXPECT_EQ(f.host->take(), Calls{"changed"});
    EXPECT_FLOAT_EQ(f.host->mappings.back().inputScale, 7.25f);
}

TEST(GridMappingDialog, ResetRestoresTheSecondMappingAndCancelTheFirstWithOneMoreReport) {
    REQUIRE_GUI();
    Fixture f;
    // A scale that is in neither mapping, so both Reset (5) and Cancel (2) have something visible
    // to restore.
    f.dialog->getScaleSpinner()->setValue(3.0f, true);
    Fixture::click(f.dialog->getResetButton());
    f.host->take();
    EXPECT_FLOAT_EQ(f.host->mappings.back().inputScale, 5.0f);
    EXPECT_EQ(f.host->mappings.back().curve, f.resetTo.curve);
    // Reset must update the controls as well as the mapping, or the next edit would start from
    // values the user can't see.
    EXPECT_FLOAT_EQ(f.dialog->getScaleSpinner()->getValue(), 5.0f);
    EXPECT_EQ(f.dialog->getCurvePanel()->getCurrentCurves().curves[0], f.resetTo.curve);

    Fixture::click(f.dialog->getCancelButton());
    ASSERT_TRUE(f.gone());
    // Cancel reports the restored mapping first, then the position is saved, and the dialog's
    // closing comes before its pop-up's. The windows were opened in the opposite order.
    EXPECT_EQ(f.host->take(), (Calls{"changed", "position", "closed dialog", "closed popup"}));
    EXPECT_FLOAT_EQ(f.host->mappings.back().inputScale, 2.0f);
    EXPECT_EQ(f.host->mappings.back().curve, f.opened.curve);
    EXPECT_EQ(f.host->mappings.back().gradient.stops.size, 2);
}

TEST(GridMappingDialog, ACurveEditWithinTheDelayIsKeptByOkAndTheCloseBoxAndRevertedByCancelAndNothingComesLater) {
    REQUIRE_GUI();
    struct Row {
        const char* how;
        Calls calls;
        bool kept;
    };
    // OK and the close box deliver the waiting edit as one report. Cancel delivers it too and then
    // reports the opened mapping, hence "changed" twice; a host that follows the reports ends with
    // the right mapping in each case.
    const Row rows[] = {
        {"OK", {"changed", "position", "closed dialog", "closed popup"}, true},
        {"close box", {"changed", "position", "closed dialog", "closed popup"}, true},
        {"Cancel", {"changed", "changed", "position", "closed dialog", "closed popup"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        Fixture f;
        f.host->take();
        f.dragCurve();
        const std::string how = row.how;
        // doClick is called directly because a pointer click would use up time: its 80 ms before
        // the release and the drag's 80 ms come to 160 of the 200 ms.
        if (how == "OK")
            f.dialog->getOkButton()->doClick(wxPoint());
        else if (how == "Cancel")
            f.dialog->getCancelButton()->doClick(wxPoint());
        else
            f.dialog->Close(); // as the title bar's box does
        ASSERT_TRUE(f.gone());
        // Longer than the report delay, so a timer that outlived the dialog would add a call to
        // the list and fail the comparison.
        turnLoopFor(std::chrono::milliseconds(300));
        EXPECT_EQ(f.host->take(), row.calls);
        ASSERT_GE(f.host->mappings.size(), 1u);
        EXPECT_GT(f.host->mappings[0].curve.points[1].y, 0.35f) << "the edit came first";
        // After Cancel the last mapping must equal the opened curve, after the other two it must
        // differ from it.
        EXPECT_EQ(f.host->mappings.back().curve == f.opened.curve, !row.kept);
    }
}

TEST(GridMappingDialog, AKindTheListDoesNotOfferSelectsNothingAndChoosingAnEntrySetsIt) {
    REQUIRE_GUI();
    for (const CurveInterpolation kind : {CurveInterpolation::PiecewiseCubicUniform, CurveInterpolation::PiecewiseCubicChordal}) {
        Fixture f(false, kind);
        EXPECT_FALSE(f.dialog->getInterpolationChoice()->getSelectedIndex().hasValue());
        // Forces a paint while the list has no selected index, a state in which the paint code has
        // no entry to draw.
        f.dialog->Refresh();
        turnLoopFor(std::chrono::milliseconds(100)); // painted with nothing selected
        f.dialog->getInterpolationChoice()->selectIndex(0, true);
        // Entry 0 is the plain cubic kind; choosing it replaces the kind that the list could not
        // show.
        EXPECT_EQ(f.host->mappings.back().curve.interpolation, CurveInterpolation::PiecewiseCubic);
    }
}

TEST(GridMappingDialog, TheSpinnerFieldsFocusReachesTheHost) {
    REQUIRE_GUI();
    Fixture f;
    // A second window gives the focus somewhere to go. It has its own title for xdotool and stands
    // away from the dialog so as not to cover it.
    wxFrame* other = new wxFrame(nullptr, wxID_ANY, "elsewhere", wxPoint(700, 500), wxSize(100, 100));
    other->Show();
    waitFor([other] { return other->IsShownOnScreen(); });
    // The focus is set through the X server, and --sync makes the command wait until it has
    // arrived.
    Ostrel::Test::commandOutput("xdotool search --onlyvisible --name '^Mapping$' windowfocus --sync 2>/dev/null");
    turnLoopFor(std::chrono::milliseconds(100));
    // Whatever the focus changes so far have logged is dropped, so the first call below stems from
    // the click into the field.
    f.host->take();
    Fixture::click(f.dialog->getScaleSpinner()->getTextField());
    turnLoopFor(std::chrono::milliseconds(100));
    Ostrel::Test::commandOutput("xdotool search --onlyvisible --name '^elsewhere$' windowfocus --sync 2>/dev/null");
    turnLoopFor(std::chrono::milliseconds(200));
    const Calls calls = f.host->take();
    // Before the checks, since a failing ASSERT leaves the test at once and the frame would remain
    // for the tests after it.
    other->Destroy();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "focus");
    // First and last call are compared, not the whole list, so further focus changes in between do
    // no harm.
    EXPECT_EQ(calls.back(), "unfocus");
}

TEST(GridMappingDialog, TheReadOnlyBandAsksForItsColoursAtTheWorkingScaleAndRepaintsWhenItChanges) {
    REQUIRE_GUI();
    Fixture f(true);
    ASSERT_NE(f.dialog->getCustomGradient(), nullptr);
    EXPECT_EQ(f.dialog->getGradientControl(), nullptr);
    turnLoopFor(std::chrono::milliseconds(100));
    ASSERT_FALSE(f.host->bandScales.empty());
    for (float scale : f.host->bandScales)
        EXPECT_FLOAT_EQ(scale, 2.0f);
    // Cleared before the edit, so every scale found below was asked for by a paint after the
    // change; without a repaint the list would stay empty.
    f.host->bandScales.clear();
    f.dialog->getScaleSpinner()->setValue(4.0f, true);
    turnLoopFor(std::chrono::milliseconds(200));
    ASSERT_FALSE(f.host->bandScales.empty());
    for (float scale : f.host->bandScales)
        EXPECT_FLOAT_EQ(scale, 4.0f);
    // the band shows the host's colours: red rising to the right
    const wxRect r = f.dialog->getCustomGradient()->GetScreenRect();
    const wxImage band = Ostrel::Test::captureScreen(r);
    // Read 8 pixels from each end to keep clear of the edges. A ramp over the full width rises by
    // nearly 255, so 150 leaves room for borders and rounding.
    EXPECT_LT(band.GetRed(8, r.height / 2) + 150, band.GetRed(r.width - 8, r.height / 2));
}

} // namespace
