// The curve dialog on a screen of its own: its controls, the channel it edits, Reset and Reset All
// (through the drop-down's held press under XTest), the interpolation, Equalize, the frame's size,
// and Load and Save through the desktop's real file dialogs driven by xdotool, with the library's
// error box for files that cannot be read or written.

#include "ostrellibwx/widgets/curvedialog.h"

#include "ostrellibwx/button.h"
#include "ostrellibwx/combobox.h"
#include "ostrellibwx/dropdownbutton.h"
#include "ostrellibwx/statictext.h"
#include "ostrellibwx/widgets/curvefile.h"

#include "ostrellib/io/arraystream.h"
#include "tests/ostrellib/platform/desktop/desktopgui.h"
#include "tests/support/guisession.h"
#include "tests/support/filetext.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Ostrel;
using Ostrel::Test::Driver;
using Ostrel::Test::keysTo;
using Ostrel::Test::screenCentreOf;
using Ostrel::Test::turnLoopFor;
using Ostrel::Test::waitFor;
using Ostrel::Test::waitForWindows;
using Ostrel::Test::xdotool;
using Ostrel::Test::ScopedPrefix;
using Ostrel::Test::XTest;

namespace {

// Plays the dialog's owner: it notes every curve reported and every histogram asked for, and gives
// the same histogram for the same request, so that a test can work out the expected result itself.
struct Recorder : Wx::CurveDialogCallbacks {
    std::vector<std::pair<int, Curve>> reports;
    std::vector<std::pair<Range<float, 1>, int32_t>> requests; // range, bins
    // Runs parallel to requests, with the same index for the same call, so the two are cleared
    // together.
    std::vector<int> requestChannels;

    // Notes the request even when a test calls it directly, so a test has to count the requests
    // before it asks for a histogram of its own.
    Histogram getHistogram(const Range<float, 1>& range, CurveChannel channel, int32_t binCount) override {
        requests.emplace_back(range, binCount);
        requestChannels.push_back(int(channel));
        // a skewed histogram: most values low
        Array<uint64_t> bins(std::max(binCount, 1));
        // Gives 1000, 500, 333 and so on. The counts are far from even, so equalizing them has a
        // visible effect.
        for (int64_t i = 0; i < bins.size; ++i)
            bins[i] = uint64_t(1000 / (i + 1));
        return Histogram(std::move(bins), range);
    }
    Optional<float> getMarkedInput() override { return {}; }
    Optional<int32_t> getHistogramBinCount() override { return {}; }
    void curveChanged(CurveChannel channel, Curve curve) override { reports.emplace_back(int(channel), std::move(curve)); }
    // Zero, because the tests read the reports straight after an action, with no wait for a
    // delayed one.
    int32_t getReportDelay() override { return 0; }
};

// Three points, with the middle one at x = 0.5. A height other than 0.5 lifts it off the diagonal,
// and as points[1] it is the one that dragMiddle takes hold of.
Curve bent(float middle) {
    const Vector2 points[] = {{0, 0}, {0.5f, middle}, {1, 1}};
    return Curve(points, CurveInterpolation::PiecewiseCubic);
}

// Channels 0 to 3 get middle heights of about 0.2, 0.3, 0.4 and 0.5. No two are alike, so a curve
// that ends up in the wrong channel is noticed.
ColorCurve someCurves() {
    ColorCurve curves;
    for (int c = 0; c < 4; ++c)
        curves.curves[c] = bent(0.2f + 0.1f * float(c));
    return curves;
}

// Shows the dialog for one test and owns it, deleting it at the end. The recorder is shared with
// the dialog, so the test can go on reading it.
struct Fixture {
    Wx::CurveDialog* dialog = nullptr;
    SharedPtr<Recorder> recorder = makeShared<Recorder>();

    Fixture() {
        dialog = new Wx::CurveDialog(nullptr, GuiSkin(), u"Curves", someCurves(), recorder);
        dialog->Move(40, 40);
        dialog->Show();
        // Waits until the dialog is on the screen and then lets it settle, as the pointer
        // positions used later come from its real layout.
        waitFor([this] { return dialog->IsShownOnScreen(); });
        turnLoopFor(std::chrono::milliseconds(200));
    }
    ~Fixture() {
        // A failed ASSERT can leave a test between press and release. The button is let go here,
        // before the dialog goes, so that the next test does not start with it held down.
        XTest::button(1, false);
        delete dialog;
        turnLoopFor(std::chrono::milliseconds(20));
    }
    // Returns a copy, so a test can keep the curves from before an action and compare them with
    // those after it.
    ColorCurve curves() const { return dialog->getPanel()->getCurrentCurves(); }
    static void moveTo(wxPoint p) {
        XTest::moveTo(p);
        turnLoopFor(std::chrono::milliseconds(40));
    }
    static void button(bool down) {
        XTest::button(1, down);
        turnLoopFor(std::chrono::milliseconds(40));
    }
    // A drag of the selected curve's middle point (at the plot's centre) upwards.
    void dragMiddle() {
        Wx::CurvePanel* panel = dialog->getPanel();
        const Curve curve = panel->getCurrentCurves().curves[int(panel->getSelectedCurveChannel())];
        const wxPoint at = panel->ClientToScreen(panel->toPixel(curve.points[1]));
        moveTo(at);
        button(true);
        moveTo(at + wxPoint(0, -15));
        moveTo(at + wxPoint(0, -30));
        button(false);
    }
};

std::vector<std::string> labelsOf(wxWindow* window) {
    std::vector<std::string> labels;
    // Looks at direct children only and keeps their order. The cast passes over buttons and
    // choices, which have labels too.
    for (wxWindow* child : window->GetChildren())
        if (dynamic_cast<Wx::StaticText*>(child))
            labels.push_back(child->GetLabel().ToStdString());
    return labels;
}

TEST(CurveDialog, HasTheChoicesAndButtonsWithTheirLabels) {
    REQUIRE_GUI();
    Fixture f;
    EXPECT_EQ(labelsOf(f.dialog), (std::vector<std::string>{"Channel:", "Histogram:", "Interpolation:"}));
    EXPECT_EQ(f.dialog->getChannelChoice()->getCount(), 4);
    EXPECT_EQ(f.dialog->getHistogramChoice()->getCount(), 3);
    EXPECT_EQ(f.dialog->getInterpolationChoice()->getCount(), 2);
    EXPECT_EQ(f.dialog->getResetButton()->GetLabel(), "Reset");
    EXPECT_EQ(f.dialog->getResetButton()->getEntry(1)->GetLabel(), "Reset All");
    EXPECT_EQ(f.dialog->getEqualizeButton()->GetLabel(), "Equalize");
    EXPECT_EQ(f.dialog->getLoadButton()->GetLabel(), "Load");
    EXPECT_EQ(f.dialog->getSaveButton()->GetLabel(), "Save");
    EXPECT_EQ(f.dialog->getPickButton()->GetLabel(), "Pick");
    const long style = f.dialog->GetWindowStyleFlag();
    // The frame can be resized by its border but has no maximize button.
    EXPECT_FALSE(style & wxMAXIMIZE_BOX);
    EXPECT_TRUE(style & wxRESIZE_BORDER);
    EXPECT_EQ(f.dialog->getPanel()->getPlotSize(), wxSize(266, 266));
    EXPECT_STREQ(Wx::CurveDialog::FILE_FILTER, "Photoshop curve files (*.acv)|*.acv");

    EXPECT_FALSE(f.dialog->isPicking());
    // Called directly, without the pointer, because only the switch to picking matters here.
    f.dialog->getPickButton()->doClick(wxPoint());
    EXPECT_TRUE(f.dialog->isPicking());
}

TEST(CurveDialog, TheChosenChannelIsTheOneDraggedResetAndGivenItsInterpolation) {
    REQUIRE_GUI();
    Fixture f;
    const ColorCurve before = f.curves();
    // The choice's id is also the channel's number, so the same 2 turns up in the recorder's
    // reports and in the curve array.
    f.dialog->getChannelChoice()->selectId(2, true); // "Green"
    EXPECT_EQ(f.dialog->getPanel()->getSelectedCurveChannel(), CurveChannel::Green);
    f.dragMiddle();
    ASSERT_FALSE(f.recorder->reports.empty());
    // The drag may report more than once, so the number is left open. What matters is that none of
    // the reports names another channel.
    for (const auto& [channel, curve] : f.recorder->reports)
        EXPECT_EQ(channel, 2);
    ColorCurve after = f.curves();
    EXPECT_FALSE(after.curves[2] == before.curves[2]);
    for (int c : {0, 1, 3})
        EXPECT_TRUE(after.curves[c] == before.curves[c]) << c;

    // Cleared before each action, so that the count below belongs to that action alone.
    f.recorder->reports.clear();
    f.dialog->getInterpolationChoice()->selectId(1, true); // "Linear splines"
    ASSERT_EQ(f.recorder->reports.size(), 1u);
    EXPECT_EQ(f.recorder->reports[0].first, 2);
    EXPECT_EQ(f.curves().curves[2].interpolation, CurveInterpolation::PiecewiseLinear);
    EXPECT_EQ(f.curves().curves[0].interpolation, CurveInterpolation::PiecewiseCubic);

    // "Reset": a click on the main button
    f.recorder->reports.clear();
    f.moveTo(screenCentreOf(f.dialog->getResetButton()));
    // Pressed and released at once, this counts as a plain click and resets just the chosen
    // channel. Channel 1 is checked to have kept its bend.
    f.button(true);
    f.button(false);
    after = f.curves();
    EXPECT_TRUE(after.curves[2].isIdentity());
    EXPECT_FALSE(after.curves[1].isIdentity());
    ASSERT_EQ(f.recorder->reports.size(), 1u);
    EXPECT_EQ(f.recorder->reports[0].first, 2);

    // "Reset All": held, then released over the entry
    f.moveTo(screenCentreOf(f.dialog->getResetButton()));
    f.button(true);
    turnLoopFor(std::chrono::milliseconds(250));
    // Has to hold before going on, since the release below only means "Reset All" if the popup is
    // there to take it. On failure the fixture's destructor lets the button go.
    ASSERT_TRUE(f.dialog->getResetButton()->getPopup()->IsShown());
    f.moveTo(screenCentreOf(f.dialog->getResetButton()->getEntry(1)));
    f.button(false);
    after = f.curves();
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(after.curves[c].isIdentity()) << c;
}

TEST(CurveDialog, EqualizeAsksForTheMasterHistogramOverZeroToTwoAndShowsItCumulative) {
    REQUIRE_GUI();
    Fixture f;
    // Chooses a channel other than the master, to show that Equalize works on channel 0 whatever
    // is selected.
    f.dialog->getChannelChoice()->selectId(1, true);
    // The dialog may have asked for histograms while it was shown or when the channel changed.
    // Without clearing them, the count of one below would mean nothing.
    f.recorder->requests.clear();
    f.recorder->requestChannels.clear();
    f.dialog->getEqualizeButton()->doClick(wxPoint());
    ASSERT_EQ(f.recorder->requests.size(), 1u);
    EXPECT_EQ(f.recorder->requests[0].first.min, 0.0f);
    EXPECT_EQ(f.recorder->requests[0].first.max, 2.0f);
    // One bin for each pixel of the panel's width less 10, so the number follows the window's
    // size.
    EXPECT_EQ(f.recorder->requests[0].second, f.dialog->getPanel()->GetClientSize().x - 10);
    EXPECT_EQ(f.recorder->requestChannels[0], 0);
    // The recorder answers the same request in the same way, so this is the very histogram that
    // the dialog worked from.
    const Histogram expected = f.recorder->getHistogram(Range<float, 1>(0.0f, 2.0f), CurveChannel::Master,
                                                       f.recorder->requests[0].second);
    EXPECT_TRUE(f.curves().curves[0] == expected.computeEqualizingCurve(16));
    EXPECT_EQ(f.dialog->getPanel()->getHistogramType(), Wx::HistogramType::CUMULATIVE);
    // Equalize changes the panel's histogram type itself, and the drop-down has to follow it.
    EXPECT_EQ(*f.dialog->getHistogramChoice()->getSelectedId(), 2);
    ASSERT_FALSE(f.recorder->reports.empty());
    EXPECT_EQ(f.recorder->reports.back().first, 0);
}

TEST(CurveDialog, AResizedFrameResizesThePlotAsMuch) {
    REQUIRE_GUI();
    Fixture f;
    const wxSize plot = f.dialog->getPanel()->getPlotSize();
    f.dialog->SetSize(f.dialog->GetSize() + wxSize(40, 30));
    turnLoopFor(std::chrono::milliseconds(200));
    EXPECT_EQ(f.dialog->getPanel()->getPlotSize(), plot + wxSize(40, 30));
    // Measured against the first size: 40 - 60 and 30 - 50 both leave the plot 20 pixels smaller.
    // Shrinking has to work as exactly as growing.
    f.dialog->SetSize(f.dialog->GetSize() - wxSize(60, 50));
    turnLoopFor(std::chrono::milliseconds(200));
    EXPECT_EQ(f.dialog->getPanel()->getPlotSize(), plot - wxSize(20, 20));
}

// Types the host path into the file dialog of that title; answers GTK's overwrite question and
// the error box that may follow (telling whether it came).
void chooseFile(const std::string& title, const std::string& path, bool saving, std::atomic<bool>& errorShown) {
    // Runs in the driver, beside the thread that is held up in the file dialog. That is why it
    // sleeps instead of turning the event loop, and why the result goes out through an atomic.
    const auto ids = waitForWindows(title);
    if (ids.empty())
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(400)); // GTK fills the dialog after mapping it
    // When saving, the proposed name is selected so that typing replaces it. When loading, Ctrl+L
    // opens GTK's field for typing a path.
    keysTo(ids.back(), saving ? "ctrl+a" : "ctrl+l");
    xdotool("type --delay 5 '" + path + "'");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    xdotool("key --clearmodifiers Return");
    // Success has no sign of its own, so a run without an error box uses up the whole three
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    bool confirmed = false;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto error = waitForWindows("Ostrel Renderer Error", 1, std::chrono::milliseconds(300));
        if (!error.empty()) {
            errorShown = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            keysTo(error.back(), "Return");
            return;
        }
        // A save dialog still open after Return is taken to be asking about an existing file. It
        // is answered once only, so that no second Return goes to whatever window comes next.
        if (saving && !confirmed && !waitForWindows(title, 1, std::chrono::milliseconds(10)).empty()) {
            xdotool("key --clearmodifiers Return"); // the question whether to replace the file
            confirmed = true;
        }
    }
}

struct FileRun {
    bool errorShown;
    ColorCurve curvesAfter;
};

// Clicks Load or Save while a driver works the file dialog, then returns whether the error box
// came and which curves the dialog holds afterwards.
FileRun runFileAction(Fixture& f, bool saving, const std::string& path) {
    std::atomic<bool> error{false};
    {
        // Started before the click, because doClick does not return until the file dialog is
        // closed. The inner scope ends the driver before error is read.
        Driver driver([&] { chooseFile(saving ? "Save curves" : "Load curves", path, saving, error); });
        (saving ? f.dialog->getSaveButton() : f.dialog->getLoadButton())->doClick(wxPoint());
    }
    turnLoopFor(std::chrono::milliseconds(100));
    return {error, f.curves()};
}

TEST(CurveDialog, SavedCurvesLoadBackAndFilesThatFailShowTheErrorBoxAndChangeNothing) {
    REQUIRE_GUI();
    if (xdotool("version").empty())
        GTEST_SKIP() << "xdotool is missing";
    // Declared before the fixture, so the folder for the files is still there when the dialog is
    // destroyed.
    ScopedPrefix prefix;
    const std::string folder = prefix.driveC() + "/curves";
    std::filesystem::create_directories(folder);
    Fixture f;
    const ColorCurve original = f.curves();

    // saved, then read by the file reader as the same bytes the writer gives
    const FileRun saved = runFileAction(f, true, folder + "/mine.acv");
    EXPECT_FALSE(saved.errorShown);
    {
        Io::ArrayOutputStream expected;
        ASSERT_TRUE(Wx::writeCurveFile(original, expected));
        // Compares whole files, so a byte too many or too few fails as well as a wrong one.
        const std::string bytes = Ostrel::Test::readText(folder + "/mine.acv");
        EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(expected.data().data), size_t(expected.data().count)));
    }

    // another file loaded replaces all four curves and reports them
    {
        // Only channel 1 is bent. The others are identities, unlike the curves on show, so a load
        // that left any of them alone would be seen.
        ColorCurve other;
        other.curves[1] = bent(0.8f);
        std::ofstream out(folder + "/other.acv", std::ios::binary);
        Io::ArrayOutputStream bytes;
        ASSERT_TRUE(Wx::writeCurveFile(other, bytes));
        out.write(reinterpret_cast<const char*>(bytes.data().data), std::streamsize(bytes.data().count));
    }
    f.recorder->reports.clear();
    const FileRun loaded = runFileAction(f, false, folder + "/other.acv");
    EXPECT_FALSE(loaded.errorShown);
    EXPECT_TRUE(loaded.curvesAfter.curves[0].isIdentity());
    EXPECT_FALSE(loaded.curvesAfter.curves[1].isIdentity());
    // One report for each channel, including those that became identities.
    EXPECT_EQ(f.recorder->reports.size(), 4u);
    const FileRun back = runFileAction(f, false, folder + "/mine.acv");
    EXPECT_FALSE(back.errorShown);
    // The file keeps heights as whole steps of 1/255, so they come back rounded: 0.3 x 255 = 76.5
    // falls between two steps. The tolerance of one step allows for that.
    for (int c = 0; c < 4; ++c)
        for (int64_t i = 0; i < original.curves[c].points.size; ++i)
            EXPECT_NEAR(back.curvesAfter.curves[c].points[i].y, original.curves[c].points[i].y, 1.0f / 255) << c;

    // failures: the box, and the curves as they were
    {
        // The lengths are given because the data starts with a zero byte, where a plain C string
        // would end.
        std::ofstream(folder + "/bad.acv", std::ios::binary) << std::string("\x00\x01\x00\x02", 4);
        std::ofstream(folder + "/short.acv", std::ios::binary) << std::string("\x00\x04\x00\x01\x00", 5);
        // Written first and made read-only afterwards, so that the file exists when the save tries
        // to replace it.
        std::ofstream(folder + "/locked.acv") << "x";
        ::chmod((folder + "/locked.acv").c_str(), 0444);
    }
    struct Row {
        const char* what;
        bool saving;
        std::string path;
    };
    // Two loads fail on what the file holds. The saves fail at different moments: /dev/full can be
    // opened but refuses the data, while the read-only file already refuses to be opened for
    // writing.
    const Row rows[] = {
        {"another version", false, folder + "/bad.acv"},
        {"a file cut short", false, folder + "/short.acv"},
        {"a full disk", true, "/dev/full"},
        {"a read-only file", true, folder + "/locked.acv"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Taken anew for each row, so a failure that did change the curves is charged to its own
        // row and not to the next.
        const ColorCurve before = f.curves();
        f.recorder->reports.clear();
        const FileRun run = runFileAction(f, row.saving, row.path);
        EXPECT_TRUE(run.errorShown);
        EXPECT_TRUE(run.curvesAfter == before);
        // A failed load must not report some of the channels before it gives up, and a failed save
        // has nothing to report.
        EXPECT_TRUE(f.recorder->reports.empty());
    }
}

} // namespace
