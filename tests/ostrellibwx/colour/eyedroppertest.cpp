// The eye dropper under real input (XTest) over a patch that another X client (ImageMagick's
// display) shows: the exact colour on release, the sample shown while held, the inverse pick of
// the dialog, the average at the screen's corner, and a pick ended by Escape or the right button.

#include "ostrellibwx/eyedropper.h"

#include "ostrellibwx/colorcontrols.h"
#include "ostrellibwx/colorpicker.h"
#include "ostrellibwx/embeddedimages.h"
#include "ostrellibwx/guiutils.h"
#include "ostrellibwx/textctrl.h"
#include "tests/ostrellibwx/colour/colourgui.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include <wx/panel.h>

// Handed to posix_spawnp so that the child inherits DISPLAY and opens its window on the tests'
// screen.
extern char** environ;

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {

// Must stay the same colour as the one in display's arguments below, since both the wait for the
// patch and the exact picks compare with it.
const RgbBytes kPatch{0x33, 0x66, 0xcc};
// Clear of the dropper's frame at (100, 100), and with its 60 pixels still inside the 1024 x 768
// screen.
const wxPoint kPatchAt(700, 500);

// ImageMagick's display showing a 60 x 60 patch at kPatchAt, for the test's length.
class Patch {
public:
    Patch() {
        // argv keeps a pointer into this string, so it has to be a named variable that lives until
        // the spawn call.
        const std::string geometry = "+" + std::to_string(kPatchAt.x) + "+" + std::to_string(kPatchAt.y);
        const char* argv[] = {"display", "-geometry", geometry.c_str(), "-size", "60x60", "xc:#3366CC", nullptr};
        // posix_spawnp returns the error number itself instead of setting errno. On failure m_pid
        // goes back to 0, which the destructor reads as "no child".
        if (posix_spawnp(&m_pid, "display", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            m_pid = 0;
        // The child needs time to start and map its window, so the patch's centre pixel is polled
        // for up to ten seconds. A failed spawn leaves out the wait.
        m_shown = m_pid != 0 && waitFor([] {
                      const wxImage pixels = captureScreen(wxRect(kPatchAt + wxPoint(30, 30), wxSize(1, 1)));
                      return RgbBytes{pixels.GetRed(0, 0), pixels.GetGreen(0, 0), pixels.GetBlue(0, 0)} == kPatch;
                  }, std::chrono::seconds(10));
    }
    ~Patch() {
        // Without this check a failed spawn would lead to kill(0, ...), which signals the test's
        // whole process group. The waitpid afterwards reaps the child, so no zombie is left.
        if (m_pid != 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool shown() const { return m_shown; }

private:
    pid_t m_pid = 0;
    bool m_shown = false;
};

struct DropperFixture {
    // Declared before the widgets because they are built inside it. The panel belongs to this
    // frame, and the button and field to the panel, so the raw pointers below are not deleted
    // here.
    TestFrame frame{wxSize(200, 100), wxPoint(100, 100), "dropper test"};
    wxPanel* panel = new wxPanel(frame.frame.get());
    Wx::EyeDropperButton* dropper = nullptr;
    Wx::TextControl* field = nullptr;
    std::vector<std::string> events;
    std::vector<Rgb> picked;

    DropperFixture() {
        dropper = new Wx::EyeDropperButton(panel, wxBitmap(Wx::Detail::loadEmbeddedImage(Wx::Detail::EmbeddedImage::DROPPER)));
        dropper->SetPosition(wxPoint(10, 10));
        field = new Wx::TextControl(panel, wxID_ANY, u"", 0, {}, wxSize(80, 24));
        field->SetPosition(wxPoint(60, 10));
        dropper->onBegin = [this] { events.push_back("begin"); };
        dropper->onEnd = [this] { events.push_back("end"); };
        dropper->onPicked = [this](const Rgb& c) {
            events.push_back("picked");
            picked.push_back(c);
        };
        frame.show();
        focusWindow("dropper test");
        // Puts the focus somewhere other than the button, so that the tests can see a pick take it
        // and give it back.
        field->SetFocus();
        turnLoopFor(std::chrono::milliseconds(100));
    }
    // Returns with the left button still down over the patch's centre, (730, 530); the caller has
    // to release it. The loop turns after each step so that the button handles the press and both
    // moves separately.
    void pressAndMoveOntoThePatch() {
        const wxPoint at = dropper->ClientToScreen(centreOf(dropper));
        XTest::moveTo(at);
        XTest::button(1, true);
        turnLoopFor(std::chrono::milliseconds(80));
        XTest::moveTo(kPatchAt.x + 20, kPatchAt.y + 25);
        turnLoopFor(std::chrono::milliseconds(60));
        XTest::moveTo(kPatchAt.x + 30, kPatchAt.y + 30);
        turnLoopFor(std::chrono::milliseconds(120));
    }
};

TEST(EyeDropper, FiveByFiveAtTheScreensCornerAveragesTheNinePixelsOnIt) {
    REQUIRE_GUI();
    TestFrame frame(wxSize(3, 3), wxPoint(0, 0), "corner test");
    frame->SetBackgroundColour(wxColour(10, 200, 90));
    frame.show();
    const wxImage corner = captureScreen(wxRect(0, 0, 3, 3));
    Rgb sum;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            sum = sum + Rgb(corner.GetRed(x, y) / 255.0f, corner.GetGreen(x, y) / 255.0f, corner.GetBlue(x, y) / 255.0f, 1.0f);
    // Ahead of the picks below, which read the screen after this: each read sees the screen as
    // it is then, not as the first one found it.
    EXPECT_TRUE(waitFor([] { return Wx::displayBytes(Wx::Detail::sampleScreen(Pixel(1, 1), 0)) == RgbBytes{10, 200, 90}; }));
    // A radius of 2 round (0, 0) covers -2..2 each way, of which only 0..2 is on the screen: nine
    // pixels of 25. The sums are therefore divided by 9.
    const Rgb mean = Wx::Detail::sampleScreen(Pixel(0, 0), 2);
    EXPECT_NEAR(mean.r, sum.r / 9.0f, 1e-6f);
    EXPECT_NEAR(mean.g, sum.g / 9.0f, 1e-6f);
    EXPECT_NEAR(mean.b, sum.b / 9.0f, 1e-6f);
    EXPECT_FLOAT_EQ(mean.a, 1.0f);
    // Ties the mean to the frame's own green, so the test cannot pass by averaging some other
    // picture twice.
    EXPECT_NEAR(mean.g, 200 / 255.0f, 1e-6f);
    // Wholly off the screens: four zeros.
    const Rgb off = Wx::Detail::sampleScreen(Pixel(-100, -100), 2);
    EXPECT_EQ(off.r + off.g + off.b + off.a, 0.0f);
}

TEST(EyeDropper, ReleasedOverAnotherProgramsWindowItReportsThePixelExactly) {
    REQUIRE_GUI();
    Patch patch;
    ASSERT_TRUE(patch.shown()) << "ImageMagick's display did not show the patch";
    DropperFixture f;
    // A precondition for the last check: the focus can only be seen to return if the field had it
    // before the press.
    ASSERT_EQ(wxWindow::FindFocus(), f.field);
    f.pressAndMoveOntoThePatch();
    EXPECT_TRUE(f.dropper->isPicking());
    EXPECT_EQ(Wx::displayBytes(f.dropper->getLastSample()), kPatch);
    // The button shows the sample inside its frame while held.
    const Capture held(f.dropper);
    // A point inside the button's frame but away from its middle, so it is the sample's fill that
    // is read.
    EXPECT_EQ(held.at(5, 5), kPatch);
    XTest::button(1, false);
    turnLoopFor(std::chrono::milliseconds(100));
    EXPECT_EQ(f.events, (std::vector<std::string>{"begin", "picked", "end"}));
    ASSERT_EQ(f.picked.size(), 1u);
    // Compared without a tolerance: a single pixel has to come out as byte / 255, with no
    // averaging or conversion in between.
    EXPECT_EQ(f.picked[0].r, 0x33 / 255.0f);
    EXPECT_EQ(f.picked[0].g, 0x66 / 255.0f);
    EXPECT_EQ(f.picked[0].b, 0xcc / 255.0f);
    EXPECT_EQ(f.picked[0].a, 1.0f);
    EXPECT_FALSE(f.dropper->isPicking());
    EXPECT_EQ(wxWindow::FindFocus(), f.field);
}

TEST(EyeDropper, EscapeOrTheRightButtonEndsThePickWithoutAColour) {
    REQUIRE_GUI();
    Patch patch;
    ASSERT_TRUE(patch.shown());
    DropperFixture f;
    f.pressAndMoveOntoThePatch();
    // The button holds the focus during a pick, which is how the Escape below reaches it and not
    // the text field.
    EXPECT_EQ(wxWindow::FindFocus(), f.dropper);
    wxUIActionSimulator().Char(WXK_ESCAPE);
    turnLoopFor(std::chrono::milliseconds(100));
    // The left button is still down after Escape. Letting it go must add neither a colour nor a
    // second "end".
    XTest::button(1, false);
    turnLoopFor(std::chrono::milliseconds(100));
    EXPECT_EQ(f.events, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(wxWindow::FindFocus(), f.field);

    f.events.clear();
    turnLoopFor(std::chrono::milliseconds(500));
    // The same again on the same button, which shows that a cancelled pick leaves it ready for
    // another.
    f.pressAndMoveOntoThePatch();
    // The right button goes down and up while the left is held, and the left release afterwards
    // must again add nothing.
    XTest::button(3, true);
    XTest::button(3, false);
    turnLoopFor(std::chrono::milliseconds(100));
    XTest::button(1, false);
    turnLoopFor(std::chrono::milliseconds(100));
    EXPECT_EQ(f.events, (std::vector<std::string>{"begin", "end"}));
    // picked was not cleared between the two attempts, so this covers both.
    EXPECT_TRUE(f.picked.empty());
}

TEST(EyeDropper, TheDialogsInversePickerTintsBackToWhite) {
    REQUIRE_GUI();
    Patch patch;
    ASSERT_TRUE(patch.shown());
    Wx::ColorPicker picker(nullptr, u"dropper dialog", wxPoint(50, 50), Rgb(0, 0, 0, 1), Wx::ColorPicker::DialogType(0));
    picker.Show();
    ASSERT_TRUE(waitFor([&] { return picker.IsShownOnScreen(); }));
    turnLoopFor(std::chrono::milliseconds(200));
    Wx::EyeDropperButton* inverse = picker.getEyeDropper(true);
    const wxPoint at = inverse->ClientToScreen(centreOf(inverse));
    XTest::moveTo(at);
    XTest::button(1, true);
    turnLoopFor(std::chrono::milliseconds(80));
    XTest::moveTo(kPatchAt.x + 30, kPatchAt.y + 30);
    turnLoopFor(std::chrono::milliseconds(120));
    XTest::button(1, false);
    turnLoopFor(std::chrono::milliseconds(100));
    // Computed from the patch's exact bytes with the function itself, so the test checks that the
    // dialog applies it to the sample; the arithmetic is only pinned by the red below.
    const Rgb expected = Wx::pickInverse(Rgb(0x33 / 255.0f, 0x66 / 255.0f, 0xcc / 255.0f, 1.0f));
    EXPECT_EQ(picker.getHexField()->getTextField()->GetValue(), Wx::hexColorText(expected).toWide().get());
    // Red is the patch's lowest channel and comes out at full strength.
    EXPECT_EQ(expected.r, 1.0f);
    picker.Hide();
}

} // namespace
