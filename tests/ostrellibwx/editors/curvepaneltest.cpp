// The curve panel on a screen of its own under real pointer input (XTest): hits, insertion and
// removal of points at the plot's pixels, the wheel's zoom and the histogram it asks for, the
// colours on the screen, the change reports now or after the delay, and the pick controller.

#include "ostrellibwx/widgets/curvepanel.h"

#include "tests/support/guisession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/frame.h>
#include <wx/sizer.h>

using namespace Ostrel;
using Ostrel::Test::captureScreen;
using Ostrel::Test::turnLoopFor;
using Ostrel::Test::waitFor;
using Ostrel::Test::XTest;

namespace {

// Every question and report of the panel, written down.
struct Recorder : Wx::CurvePanelCallbacks {
    // Milliseconds given to the panel by getReportDelay; 0 makes it report during the edit itself,
    // and the delay test uses 200.
    int32_t delay = 0;
    std::vector<std::pair<Range<float, 1>, int>> histogramRequests; // range, channel
    // One entry for each curveChanged call in order of arrival: the channel as its number, then
    // the curve as it was reported.
    std::vector<std::pair<int, Curve>> reports;
    bool fullHistogram = false;

    // The request is noted before the answer is chosen, so a test can check range and channel even
    // while the answer is an empty histogram.
    Histogram getHistogram(const Range<float, 1>& range, CurveChannel channel, int32_t binCount) override {
        histogramRequests.emplace_back(range, int(channel));
        // The bin count becomes an array size below, so zero and negative counts get the empty
        // histogram as well.
        if (!fullHistogram || binCount <= 0)
            return Histogram();
        // Every bin holds the same count, 10, so no column of the plot is a gap and a screen test
        // may probe any column for the fill.
        return Histogram(Array<uint64_t>(binCount, uint64_t(10)), range);
    }
    Optional<float> getMarkedInput() override { return {}; }
    Optional<int32_t> getHistogramBinCount() override { return {}; }
    void curveChanged(CurveChannel channel, Curve curve) override { reports.emplace_back(int(channel), std::move(curve)); }
    int32_t getReportDelay() override { return delay; }
};

// The panel adds a margin of 5 pixels on each side, so its client size is 266 and the plot runs
// from pixel 5 to pixel 261.
constexpr int PLOT = 256;

// A panel of a 256 x 256 plot alone in a frame at (100, 100); its master curve (0, 0), (0.5, 0.5),
// (1, 1), linear, so the point in the middle sits at pixel (133, 133) of the 266-pixel panel.
struct Fixture {
    // Owned by the fixture and deleted in its destructor; the panel is a child window of the frame
    // and goes with it.
    wxFrame* frame = nullptr;
    Wx::CurvePanel* panel = nullptr;
    SharedPtr<Recorder> recorder = makeShared<Recorder>();

    // The delay is written to the recorder before the panel exists, so the panel can't see another
    // value whenever it asks.
    explicit Fixture(int32_t delay = 0) {
        recorder->delay = delay;
        frame = new wxFrame(nullptr, wxID_ANY, "curve panel", wxPoint(100, 100), wxSize(300, 300), wxBORDER_NONE);
        GuiSkin skin;
        panel = new Wx::CurvePanel(frame, skin, wxSize(PLOT, PLOT), ColorCurve(), recorder);
        const Vector2 points[] = {{0, 0}, {0.5f, 0.5f}, {1, 1}};
        // The last argument false sets the curve without a report, which lets tests expect an
        // empty report list until their own first edit. With true, as in the delay test, setting a
        // curve counts as an edit.
        panel->setCurve(Curve(points, CurveInterpolation::PiecewiseLinear), CurveChannel::Master, false);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        // Added without a proportion or expand flag, the panel keeps its own 266 pixels. A frame
        // with a single child and no sizer stretches that child over its client area, and the
        // pixel numbers in the tests would no longer hold.
        sizer->Add(panel);
        frame->SetSizer(sizer);
        frame->Layout();
        frame->Show();
        // Real pointer input needs a window that is really on the screen; the further 150 ms let
        // the first layout and paint events run before a test moves the pointer.
        waitFor([this] { return frame->IsShownOnScreen(); });
        turnLoopFor(std::chrono::milliseconds(150));
    }
    ~Fixture() {
        // A failed ASSERT can leave a test in the middle of a drag; the button is released here so
        // that the next test doesn't begin with it held down.
        XTest::button(1, false);
        delete frame;
        turnLoopFor(std::chrono::milliseconds(20));
    }
    wxPoint screen(int x, int y) const { return panel->ClientToScreen(wxPoint(x, y)); }
    // Takes panel pixels. The loop is turned after each input so that the panel has handled the
    // event before the test goes on to the next step or reads the result.
    void moveTo(int x, int y) {
        const wxPoint p = screen(x, y);
        XTest::moveTo(p);
        turnLoopFor(std::chrono::milliseconds(40));
    }
    void button(int number, bool down) {
        XTest::button(number, down);
        turnLoopFor(std::chrono::milliseconds(40));
    }
    // The stop halfway gives the panel a motion event inside the gesture as well as at its end:
    // from (141, 133) to (151, 113) the pointer passes (146, 123).
    void drag(wxPoint from, wxPoint to) {
        moveTo(from.x, from.y);
        button(1, true);
        moveTo((from.x + to.x) / 2, (from.y + to.y) / 2);
        moveTo(to.x, to.y);
        button(1, false);
    }
    // Index 0 is the master channel, the one the constructor fills; the other channels follow as
    // red 1, green 2 and blue 3.
    Stack<Vector2> master() const { return panel->getCurrentCurves().curves[0].points; }
    Stack<Vector2> masterPoints() const { return panel->getCurrentCurves().curves[0].points; }
};

// The test is written as a negated greater-than so that an x that is not a number fails too. Lists
// with no point or one point pass.
bool strictlyIncreasing(const Stack<Vector2>& points) {
    for (int64_t i = 1; i < points.size; ++i)
        if (!(points[i].x > points[i - 1].x))
            return false;
    return true;
}

TEST(CurvePanel, PointsSetByTheOwnerSitAtTheirPixelsAndPixelsMapBack) {
    REQUIRE_GUI();
    Fixture f;
    EXPECT_EQ(f.panel->GetClientSize(), wxSize(PLOT + 10, PLOT + 10));
    // The plot's y axis points up and the pixels' down: x is 5 + 0.5 * 256 = 133 and y is 5 + (1 -
    // 0.5) * 256 = 133, while (0, 0) lands at the bottom left, (5, 261).
    EXPECT_EQ(f.panel->toPixel(Vector2(0.5f, 0.5f)), wxPoint(133, 133));
    EXPECT_EQ(f.panel->toPixel(Vector2(0, 0)), wxPoint(5, 261));
    EXPECT_EQ(f.panel->toPixel(Vector2(1, 1)), wxPoint(261, 5));
    // The way back: x is (69 - 5) / 256 = 0.25 and y is (261 - 197) / 256 = 0.25.
    const Vector2 back = f.panel->toCurve(wxPoint(69, 197));
    EXPECT_FLOAT_EQ(back.x, 0.25f);
    EXPECT_FLOAT_EQ(back.y, 0.25f);
}

TEST(CurvePanel, APressNearAPointDragsItNearTheCurveInsertsOneAndFartherAwayDoesNothing) {
    REQUIRE_GUI();
    struct Row {
        const char* what;
        wxPoint press;
        int64_t pointsAfter;
        bool moved; // the drag changed the curve
    };
    // The curve y = x passes pixel (60, 206); 55 pixels above it nothing is near.
    const Row rows[] = {
        {"8 pixels right of the middle point", {141, 133}, 3, true},
        {"10 pixels above the curve", {60, 196}, 4, true},
        {"55 pixels above the curve", {60, 151}, 3, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new panel for each row, since a point inserted or moved by one row would change what
        // the next press hits.
        Fixture f;
        f.drag(row.press, row.press + wxPoint(10, -20));
        const Stack<Vector2> points = f.masterPoints();
        EXPECT_EQ(points.size, row.pointsAfter);
        EXPECT_TRUE(strictlyIncreasing(points));
        // The fixture's delay is 0, so reports are already in the list when the drag ends; a press
        // that hits nothing must leave it empty although the pointer moved.
        EXPECT_EQ(!f.recorder->reports.empty(), row.moved);
        EXPECT_FALSE(f.panel->isDragging());
        // Checked for the missed press too: a capture left behind would keep sending the pointer's
        // events to this panel.
        EXPECT_FALSE(f.panel->HasCapture());
        // The press was 8 pixels right of the point, yet the point ends exactly under the pointer:
        // the distance at the press is not kept during the drag.
        if (row.pointsAfter == 3 && row.moved) {
            // the middle point followed the pointer to (151, 113)
            EXPECT_EQ(f.panel->toPixel(points[1]), wxPoint(151, 113));
        }
    }
}

TEST(CurvePanel, APressTwelvePixelsAboveAPointTakesItAndADragStopsAPixelBeforeItsNeighbour) {
    REQUIRE_GUI();
    Fixture f;
    // Squared distance 144: no point hit (below 144), yet on the curve (at most 144); a second
    // point at x = 0.5 would give a segment of zero width.
    f.drag(wxPoint(133, 121), wxPoint(133, 101));
    Stack<Vector2> points = f.masterPoints();
    ASSERT_EQ(points.size, 3);
    // Pointer column 133 maps to (133 - 5) / 256 = 0.5, so a purely vertical drag must leave x as
    // it was.
    EXPECT_FLOAT_EQ(points[1].x, 0.5f);
    EXPECT_EQ(f.panel->toPixel(points[1]).y, 101);

    // Dragged far beyond the last point: it stays a plot pixel left of it.
    f.drag(wxPoint(133, 101), wxPoint(270, 60));
    // The drag ended at column 270, outside the 266-pixel panel, and asked for an x of 265 / 256,
    // beyond the last point at 1.
    points = f.masterPoints();
    ASSERT_EQ(points.size, 3);
    EXPECT_TRUE(strictlyIncreasing(points));
    // One plot pixel is 1 / 256 of the axis, so the point rests at 0.99609375.
    EXPECT_NEAR(points[1].x, 1.0f - 1.0f / PLOT, 1e-6f);
    const Curve curve = f.panel->getCurrentCurves().curves[0];
    // The step 1 / 512 is exact in a float, so the loop reaches 1.0 itself. Half-pixel steps put a
    // sample inside the last segment, just 1 / 256 wide, where a division by a width of zero would
    // show as a value that is not finite.
    for (float x = 0; x <= 1.0f; x += 1.0f / 512)
        ASSERT_TRUE(std::isfinite(curve(x))) << x;
}

TEST(CurvePanel, ARightReleaseRemovesInnerPointsOnly) {
    REQUIRE_GUI();
    Fixture f;
    // The two ends of the curve at their pixels; both must survive a right click made exactly on
    // them. Button 3 is the right button in X.
    for (const wxPoint end : {wxPoint(5, 261), wxPoint(261, 5)}) {
        f.moveTo(end.x, end.y);
        f.button(3, true);
        f.button(3, false);
        EXPECT_EQ(f.master().size, 3);
    }
    EXPECT_TRUE(f.recorder->reports.empty());
    // Two pixels off the middle point in each direction, a squared distance of 8, well within the
    // hit limit of 144.
    f.moveTo(135, 131);
    f.button(3, true);
    f.button(3, false);
    ASSERT_EQ(f.master().size, 2);
    // Press and release together give one report, and it carries the curve with the point already
    // gone.
    ASSERT_EQ(f.recorder->reports.size(), 1u);
    EXPECT_EQ(f.recorder->reports[0].first, 0);
    EXPECT_EQ(f.recorder->reports[0].second.points.size, 2);
}

TEST(CurvePanel, TheWheelZoomsByStepsWithinItsLimitsAndAsksForTheHistogramUpToOneOverZoom) {
    REQUIRE_GUI();
    Fixture f;
    // The wheel goes to the window under the pointer, so the pointer has to be over the plot
    // first.
    f.moveTo(133, 133);
    float expected = 1.0f;
    // X sends the wheel as buttons 4 (up) and 5 (down). Five steps of 1.5 give 7.59375, the upper
    // limit, and the sixth must change nothing.
    for (int i = 0; i < 6; ++i) {
        f.button(4, true);
        f.button(4, false);
        expected = std::min(expected * 1.5f, 7.59375f);
        EXPECT_FLOAT_EQ(f.panel->getZoom(), expected) << "step " << i;
    }
    EXPECT_FLOAT_EQ(f.panel->getZoom(), 7.59375f);
    ASSERT_FALSE(f.recorder->histogramRequests.empty());
    EXPECT_FLOAT_EQ(f.recorder->histogramRequests.back().first.min, 0.0f);
    // At zoom z the plot shows inputs from 0 to 1 / z, so the histogram is asked for just that
    // part: about 0.1317 here.
    EXPECT_FLOAT_EQ(f.recorder->histogramRequests.back().first.max, 1.0f / 7.59375f);
    // Ten steps lead from 1.5 to the power 5 down to 1.5 to the power -5, the lower limit
    // 0.13168724; the eleventh must stay there.
    for (int i = 0; i < 11; ++i) {
        f.button(5, true);
        f.button(5, false);
    }
    EXPECT_FLOAT_EQ(f.panel->getZoom(), 0.13168724f);
    EXPECT_FLOAT_EQ(f.recorder->histogramRequests.back().first.max, 1.0f / 0.13168724f);
    // a point is then drawn where the zoom puts it
    EXPECT_EQ(f.panel->toPixel(Vector2(1, 1)).x, int(std::floor(PLOT * 0.13168724f)) + 5);
}

TEST(CurvePanel, ThePlotTheGridAndTheHistogramInTheChannelsColourAreOnTheScreen) {
    REQUIRE_GUI();
    Fixture f;
    f.recorder->fullHistogram = true;
    f.moveTo(400, 400); // off the panel: no hover text
    struct Row {
        CurveChannel channel;
        RgbBytes colour;
    };
    const Row rows[] = {{CurveChannel::Master, {170, 170, 170}}, {CurveChannel::Red, {220, 100, 100}},
                        {CurveChannel::Green, {100, 220, 100}}, {CurveChannel::Blue, {100, 100, 220}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.channel));
        f.panel->setSelectedCurve(row.channel);
        f.panel->setHistogramType(Wx::HistogramType::LINEAR);
        // First a capture with an empty histogram, which shows plot and grid uncovered; the same
        // pixels are read again once the histogram is filled.
        f.recorder->fullHistogram = false;
        f.panel->updateHistogram();
        turnLoopFor(std::chrono::milliseconds(150));
        // The capture starts at the panel's top left corner, so pixel positions in the image are
        // panel pixels.
        wxImage plain = captureScreen(wxRect(f.screen(0, 0), f.panel->GetClientSize()));
        // plot, grid line at x = 0.25 and y = 0.75, the panel's margin
        EXPECT_EQ(Ostrel::Test::pixelText(plain, 40, 150), "60,60,60");
        EXPECT_EQ(Ostrel::Test::pixelText(plain, 69, 150), "120,120,120");
        EXPECT_EQ(Ostrel::Test::pixelText(plain, 200, 69), "120,120,120");
        EXPECT_EQ(Ostrel::Test::pixelText(plain, 2, 100), "68,68,68");

        f.recorder->fullHistogram = true;
        f.panel->updateHistogram();
        EXPECT_EQ(f.recorder->histogramRequests.back().second, int(row.channel));
        turnLoopFor(std::chrono::milliseconds(150));
        wxImage filled = captureScreen(wxRect(f.screen(0, 0), f.panel->GetClientSize()));
        // Put together as red, green and blue with commas, the form in which pixelText gives a
        // pixel.
        const std::string colour = std::to_string(row.colour.r) + "," + std::to_string(row.colour.g) + "," +
                                   std::to_string(row.colour.b);
        EXPECT_EQ(Ostrel::Test::pixelText(filled, 40, 150), colour);
        // Column 2 lies in the margin left of the plot, which begins at column 5; a fill drawn
        // without clipping would change it.
        EXPECT_EQ(Ostrel::Test::pixelText(filled, 2, 100), "68,68,68") << "clipped to the plot";
    }
}

TEST(CurvePanel, WithoutADelayEachEditIsReportedAtOnceAndWithOneEachChannelOnceWhenTheTimerFires) {
    REQUIRE_GUI();
    {
        Fixture f(0);
        f.panel->setCurve(Curve(), CurveChannel::Green, true);
        // The loop has not been turned since setCurve, so the report must have come from within
        // that call.
        ASSERT_EQ(f.recorder->reports.size(), 1u);
        EXPECT_EQ(f.recorder->reports[0].first, 2);
    }
    // The inner scope has already closed the first fixture, so this frame doesn't share the screen
    // position with another panel.
    Fixture f(200);
    f.moveTo(133, 133);
    f.button(1, true);
    f.moveTo(133, 120);
    f.moveTo(133, 106);
    f.panel->setCurve(Curve(), CurveChannel::Blue, true);
    f.panel->setCurve(Curve(), CurveChannel::Red, true);
    f.button(1, false);
    // From the first move of the point to here the gesture has waited three times 40 ms, 120 ms in
    // all, so the timer is not due yet.
    EXPECT_TRUE(f.recorder->reports.empty()) << "before 200 ms";
    turnLoopFor(std::chrono::milliseconds(300));
    ASSERT_EQ(f.recorder->reports.size(), 3u);
    // The edits were made in the order master, blue, red, but the reports come in channel order:
    // 0, 1, 3. Green was not touched and is not reported.
    EXPECT_EQ(f.recorder->reports[0].first, 0);
    EXPECT_EQ(f.recorder->reports[1].first, 1);
    EXPECT_EQ(f.recorder->reports[2].first, 3);
    // The drag passed row 120 first; the one delayed report carries the last position, row 106.
    EXPECT_EQ(f.panel->toPixel(f.recorder->reports[0].second.points[1]).y, 106);
    turnLoopFor(std::chrono::milliseconds(300));
    EXPECT_EQ(f.recorder->reports.size(), 3u) << "reported once";
}

TEST(CurvePanel, APickTakesOrInsertsThePointAtTheChannelsValueAndTheControllerOutlivesThePanelHarmlessly) {
    REQUIRE_GUI();
    // Declared outside the panel's scope so that it is still there after the fixture has destroyed
    // the panel.
    std::unique_ptr<Wx::ICurvePanelController> controller;
    {
        Fixture f;
        controller.reset(f.panel->getController());
        // master: the mean, 0.4, inserted on the curve
        controller->pickPress(Rgb(0.2f, 0.4f, 0.6f));
        Stack<Vector2> points = f.masterPoints();
        ASSERT_EQ(points.size, 4);
        // The inserted point takes index 1, between the first point at 0 and the middle one at
        // 0.5, which moves up to index 2.
        EXPECT_FLOAT_EQ(points[1].x, 0.4f);
        EXPECT_FLOAT_EQ(points[1].y, 0.4f);
        EXPECT_TRUE(f.panel->isDragging());
        controller->pickMove(Rgb(0.3f, 0.3f, 0.3f));
        points = f.masterPoints();
        // A pick may settle on the nearest plot pixel, so a difference of one pixel's width is
        // accepted.
        EXPECT_NEAR(points[1].x, 0.3f, 1.0f / PLOT);
        controller->pickRelease();
        EXPECT_FALSE(f.panel->isDragging());
        EXPECT_FALSE(f.panel->HasCapture());

        // the middle point is taken, not doubled; red picks its own component
        controller->pickPress(Rgb(0.5f, 0.5f, 0.5f));
        controller->pickRelease();
        EXPECT_EQ(f.master().size, 4);
        f.panel->setSelectedCurve(CurveChannel::Red);
        controller->pickPress(Rgb(0.75f, 0.0f, 0.0f));
        controller->pickRelease();
        // Red's curve was never set by the fixture and is still the default one; the pick brings
        // it to three points with the new one in the middle.
        ASSERT_EQ(f.panel->getCurrentCurves().curves[1].points.size, 3);
        EXPECT_FLOAT_EQ(f.panel->getCurrentCurves().curves[1].points[1].x, 0.75f);

        // values that are not finite do nothing; negative ones become 0 (the first point)
        const size_t reports = f.recorder->reports.size();
        // Red is the selected channel, so the bad value sits in the component that the pick reads.
        controller->pickPress(Rgb(NAN, 0, 0));
        controller->pickPress(Rgb(INFINITY, 0, 0));
        EXPECT_FALSE(f.panel->isDragging());
        EXPECT_EQ(f.recorder->reports.size(), reports);
        controller->pickPress(Rgb(-3.0f, 0, 0));
        EXPECT_TRUE(f.panel->isDragging());
        controller->pickRelease();
        // The clamped value 0 meets the curve's first point, which is taken instead of a second
        // one being inserted at the same x.
        EXPECT_EQ(f.panel->getCurrentCurves().curves[1].points.size, 3);
    }
    // the panel is gone
    controller->pickPress(Rgb(0.2f, 0.4f, 0.6f));
    // Nothing is left to compare here: these calls pass by returning without touching the
    // destroyed panel.
    controller->pickMove(Rgb(0.3f, 0.3f, 0.3f));
    controller->pickRelease();
}

} // namespace
