/*
 * Checks the wx helpers for DPI scaling, fonts, window search, focus, monitors, window owners and
 * clipping, mostly through tables of inputs with literal expected results. Tests that need a real
 * window get it from shownFrame, look it up by screen position, handle or focus, and hand it to
 * destroy before they end. The DPI factor is state shared by the whole process, so tests override
 * it through the scope guard DpiFactor. Monitor arithmetic runs first over made-up display lists
 * without a GUI, then through the public functions on the 800 x 600 test screen.
 */
#include "ostrellibwx/guiutils.h"

#include "ostrellib/platform/desktop.h"
#include "ostrellibwx/skin.h"
#include "tests/support/command.h"
#include "tests/support/guisession.h"

#include <gtest/gtest.h>

#include <string>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>

using namespace Ostrel;
using namespace Ostrel::Wx;
using Ostrel::Test::waitFor;

namespace {

// Sets the DPI factor for the scope.
struct DpiFactor {
    explicit DpiFactor(int factor) { Wx::Detail::setDpiFactorForTesting(factor); }
    // Zero ends the override instead of restoring an earlier one, so guards must not be nested:
    // the inner one would also switch off the outer.
    ~DpiFactor() { Wx::Detail::setDpiFactorForTesting(0); }
};

// A frame at a known place, shown, without a window manager to move it.
wxFrame* shownFrame(const char* title, wxPoint position, wxSize size) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, title, position, size, wxBORDER_NONE);
    frame->Show();
    waitFor([&] { return frame->IsShownOnScreen() && frame->GetScreenPosition() == position; });
    return frame;
}

void destroy(wxWindow* window) {
    // wxWidgets does not delete a top-level window inside Destroy but leaves that to the event
    // loop, so events are processed here and not first in some later test.
    window->Destroy();
    LibWx::processAllPendingEvents();
}

} // namespace

TEST(ScaleByDpi, LengthsAtFactorsOneAndTwo) {
    REQUIRE_GUI();
    struct Case {
        int factor;
        int in;
        int out;
    };
    // -1 is wxWidgets' "default" coordinate and no length, so it stays -1 at factor 2, while -5 is
    // an ordinary number and becomes -10.
    const Case cases[] = {{1, 0, 0}, {1, 12, 12}, {1, -1, -1}, {1, -5, -5}, {2, 0, 0}, {2, 12, 24}, {2, -1, -1}, {2, -5, -10}, {2, 250, 500}};
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so no override is left when the checks after the loop
        // read the real factor.
        DpiFactor factor(c.factor);
        SCOPED_TRACE(std::to_string(c.factor) + " " + std::to_string(c.in));
        EXPECT_EQ(scaleByDpi(c.in), c.out);
        // The tested value sits in x for Pixel and wxSize and in y for wxPoint, with an ordinary
        // number beside it: at factor 2, Pixel(-1, 3) must become Pixel(-1, 6), so each coordinate
        // is judged on its own.
        EXPECT_EQ(scaleByDpi(Pixel(c.in, 3)), Pixel(c.out, 3 * c.factor));
        EXPECT_EQ(scaleByDpi(wxSize(c.in, 20)), wxSize(c.out, 20 * c.factor));
        EXPECT_EQ(scaleByDpi(wxPoint(7, c.in)), wxPoint(7 * c.factor, c.out));
    }
    // the real factor of GTK 3
    EXPECT_EQ(scaleByDpi(1), 1);
    EXPECT_EQ(scaleByDpi(wxSize(-1, 20)), wxSize(-1, 20));
}

TEST(ScaleByDpi, BitmapsStayBelowFactorTwoAndDoubleByNearestPixelAtTwo) {
    REQUIRE_GUI();
    EXPECT_FALSE(scaleByDpi(wxBitmap()).IsOk());
    wxImage source(2, 2);
    source.SetRGB(0, 0, 255, 0, 0);
    source.SetRGB(1, 0, 0, 255, 0);
    source.SetRGB(0, 1, 0, 0, 255);
    source.SetRGB(1, 1, 9, 99, 199);
    const wxBitmap bitmap(source);
    {
        DpiFactor factor(1);
        const wxImage copy = scaleByDpi(bitmap).ConvertToImage();
        ASSERT_EQ(copy.GetSize(), wxSize(2, 2));
        // 12 bytes are the whole image: 2 x 2 pixels of three colour bytes.
        EXPECT_EQ(0, memcmp(copy.GetData(), source.GetData(), 12));
    }
    DpiFactor factor(2);
    const wxImage doubled = scaleByDpi(bitmap).ConvertToImage();
    ASSERT_EQ(doubled.GetSize(), wxSize(4, 4));
    // Integer division maps each 2 x 2 block back to its source pixel: (3, 2) must equal source
    // (1, 1). The four source colours differ, so blended or swapped pixels would show.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Ostrel::Test::pixelText(doubled, x, y), Ostrel::Test::pixelText(source, x / 2, y / 2)) << x << "," << y;
}

TEST(Fonts, TwelvePixelFontsByFlagAndFactor) {
    REQUIRE_GUI();
    // Bold and italic from the start, so that the case without flags proves that
    // setupStaticTextFont resets weight and style and doesn't just leave them alone.
    const wxFont start(wxFontInfo(20).Bold().Italic().FaceName("DejaVu Sans"));
    const wxFont sized = setDefaultFontSize(start, 1.5f);
    // The second argument multiplies the 12 pixel base: 12 * 1.5 = 18, and below 12 * 1.99 =
    // 23.88, cut to 23.
    EXPECT_EQ(sized.GetPixelSize().y, 18);
    EXPECT_EQ(setDefaultFontSize(start, 1.0f).GetPixelSize().y, 12);
    EXPECT_EQ(setDefaultFontSize(start, 1.99f).GetPixelSize().y, 23); // truncated
    struct Case {
        Flags<TextFlag> flags;
        wxFontWeight weight;
        wxFontStyle style;
    };
    const Case cases[] = {
        {{}, wxFONTWEIGHT_NORMAL, wxFONTSTYLE_NORMAL},
        {TextFlag::BOLD, wxFONTWEIGHT_BOLD, wxFONTSTYLE_NORMAL},
        {TextFlag::ITALIC, wxFONTWEIGHT_NORMAL, wxFONTSTYLE_ITALIC},
        {TextFlag::BOLD | TextFlag::ITALIC, wxFONTWEIGHT_BOLD, wxFONTSTYLE_ITALIC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags.getValue());
        const wxFont font = setupStaticTextFont(start, c.flags);
        EXPECT_EQ(font.GetPixelSize().y, 12);
        EXPECT_EQ(font.GetWeight(), c.weight);
        EXPECT_EQ(font.GetStyle(), c.style);
    }
    // From here the base itself doubles, 12 * 2 = 24, for both font helpers.
    DpiFactor factor(2);
    EXPECT_EQ(setupStaticTextFont(start, {}).GetPixelSize().y, 24);
    EXPECT_EQ(setDefaultFontSize(start, 1.0f).GetPixelSize().y, 24);
}

TEST(FindWindowByPosition, HiddenAndDisabledSubtreesAndOverlappingSiblings) {
    REQUIRE_GUI();
    wxFrame* frame = shownFrame("find", wxPoint(50, 60), wxSize(300, 200));
    wxPanel* root = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(300, 200));
    // a hidden panel holding a shown child
    wxPanel* hidden = new wxPanel(root, wxID_ANY, wxPoint(10, 10), wxSize(80, 80));
    wxPanel* hiddenChild = new wxPanel(hidden, wxID_ANY, wxPoint(10, 10), wxSize(40, 40));
    hidden->Hide();
    // a disabled panel holding an enabled child
    wxPanel* disabled = new wxPanel(root, wxID_ANY, wxPoint(100, 10), wxSize(80, 80));
    wxPanel* disabledChild = new wxPanel(disabled, wxID_ANY, wxPoint(10, 10), wxSize(40, 40));
    disabled->Disable();
    // two overlapping siblings
    wxPanel* first = new wxPanel(root, wxID_ANY, wxPoint(200, 10), wxSize(60, 60));
    wxPanel* second = new wxPanel(root, wxID_ANY, wxPoint(220, 30), wxSize(60, 60));
    LibWx::processAllPendingEvents();
    // Hiding or disabling a panel leaves the child's own flag as it was. The cases below rely on
    // that: the children may be passed over only because of their parent's state.
    ASSERT_TRUE(hiddenChild->IsShown());
    ASSERT_TRUE(disabledChild->IsThisEnabled());

    // The search takes screen coordinates. The frame has no border, so its client area starts
    // exactly at the position given to shownFrame.
    const Pixel origin(50, 60);
    auto at = [&](int x, int y) { return Pixel(origin.x + x, origin.y + y); };
    struct Case {
        Pixel point;
        Flags<FindWindowFlag> flags;
        wxWindow* expected;
    };
    // Without a flag, a point over a hidden or disabled panel falls through to root. With it, the
    // deepest match wins: (30, 30) lies in hiddenChild, which starts at (20, 20) of the frame, but
    // (15, 15) only in hidden. At (240, 50) both siblings match and the one created first is
    // expected. (299, 199) is the frame's last pixel, (300, 200) already outside.
    const Case cases[] = {
        {at(30, 30), {}, root},
        {at(30, 30), FindWindowFlag::INCLUDE_HIDDEN, hiddenChild},
        {at(15, 15), FindWindowFlag::INCLUDE_HIDDEN, hidden},
        {at(120, 30), {}, root},
        {at(120, 30), FindWindowFlag::INCLUDE_DISABLED, disabledChild},
        {at(105, 15), FindWindowFlag::INCLUDE_DISABLED, disabled},
        {at(240, 50), {}, first},
        {at(275, 80), {}, second},
        {at(205, 15), {}, first},
        {at(299, 199), {}, root},
        {at(300, 200), {}, nullptr},
        {Pixel(0, 0), FindWindowFlag::INCLUDE_HIDDEN | FindWindowFlag::INCLUDE_DISABLED, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findWindowByPosition(frame, c.point, c.flags), c.expected)
            << c.point.x << "," << c.point.y << " flags " << c.flags.getValue();
    EXPECT_EQ(findWindowByPosition(nullptr, at(30, 30)), nullptr);

    // by native handle: the window itself, below the root only
    EXPECT_EQ(findWindowByNativeHandle(frame, getWindowNativeHandle(disabledChild)), disabledChild);
    // disabledChild exists, but under a sibling of hidden, so a search that starts at hidden must
    // not find it.
    EXPECT_EQ(findWindowByNativeHandle(hidden, getWindowNativeHandle(disabledChild)), nullptr);
    EXPECT_EQ(findWindowByNativeHandle(frame, WindowHandle()), nullptr);
    EXPECT_EQ(findTopLevelWxWindowForNativeHandle(getWindowNativeHandle(frame)), frame);
    // root has a native handle of its own but is no top-level window.
    EXPECT_EQ(findTopLevelWxWindowForNativeHandle(getWindowNativeHandle(root)), nullptr);
    destroy(frame);
}

namespace {

// Focusable is what tells this panel from a plain wxPanel when moveFocus looks for the next
// sibling.
struct FocusPanel : wxPanel, Focusable {
    FocusPanel(wxWindow* parent, int x) : wxPanel(parent, wxID_ANY, wxPoint(x, 0), wxSize(20, 20)) {}
    bool AcceptsFocus() const override { return true; }
};

} // namespace

TEST(MoveFocus, BothWaysAmongFocusableSiblingsWrappingAround) {
    REQUIRE_GUI();
    wxFrame* frame = shownFrame("focus", wxPoint(400, 300), wxSize(300, 60));
    wxPanel* row = new wxPanel(frame);
    FocusPanel* a = new FocusPanel(row, 0);
    wxPanel* plain = new wxPanel(row, wxID_ANY, wxPoint(30, 0), wxSize(20, 20)); // takes focus, not Focusable
    FocusPanel* b = new FocusPanel(row, 60);
    FocusPanel* off = new FocusPanel(row, 90);
    off->Disable();
    FocusPanel* c = new FocusPanel(row, 120);
    frame->Raise();
    a->SetFocus();
    // Keyboard focus arrives through the X server some time after SetFocus, hence the wait. It is
    // an ASSERT because each step below starts from the window that has the focus.
    ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == a; })) << "no keyboard focus for the frame";

    // The order matters, as each step continues from the one before. The siblings are a, plain, b,
    // off, c: forward from a passes over plain to b, from b over the disabled off to c, and from c
    // wraps around to a.
    const std::pair<MoveFocusDirection, wxWindow*> steps[] = {
        {FORWARD, b}, {FORWARD, c}, {FORWARD, a}, {BACKWARD, c}, {BACKWARD, b}, {BACKWARD, a},
    };
    for (const auto& [direction, expected] : steps) {
        moveFocus(wxWindow::FindFocus(), direction);
        EXPECT_TRUE(waitFor([&] { return wxWindow::FindFocus() == expected; }))
            << "direction " << int(direction) << " focus " << wxWindow::FindFocus();
    }
    (void)plain;

    // alone among its siblings, or without a parent: nothing happens
    moveFocus(frame, FORWARD);
    // The frame has no parent and so no siblings to move among; the focus must still be where the
    // last step left it.
    EXPECT_EQ(wxWindow::FindFocus(), a);
    moveFocus(nullptr, FORWARD);
    destroy(frame);
}

TEST(Monitors, NearestDisplayRegionsAndPlacementOverDisplayLists) {
    using Wx::Detail::DisplayArea;
    // The first rectangle is the whole display, the second its work area: left loses 40 pixels at
    // the bottom, right 30 at the top. The lists are passed in, so this test needs no GUI.
    const DisplayArea left{wxRect(0, 0, 1000, 800), wxRect(0, 0, 1000, 760)};
    const DisplayArea right{wxRect(1000, 0, 800, 600), wxRect(1000, 30, 800, 570)};
    const Stack<DisplayArea> none;
    const Stack<DisplayArea> one{left};
    const Stack<DisplayArea> two{left, right};
    const Stack<DisplayArea> same{left, left};
    struct Case {
        const Stack<DisplayArea>* displays;
        Pixel point;
        int nearest;
    };
    const Case cases[] = {
        {&none, Pixel(0, 0), -1},
        {&one, Pixel(5000, -3000), 0},
        {&two, Pixel(999, 799), 0},   // inside the left one, last pixel
        {&two, Pixel(1000, 0), 1},    // first pixel of the right one
        {&two, Pixel(1400, 700), 1},  // below the right one: distance 101
        {&two, Pixel(1100, 805), 0},  // left: 101 across, 6 down; right: 206 down
        {&two, Pixel(-50, 300), 0},   // outside all, left of the left one
        {&same, Pixel(10, 10), 0},    // ties: the first
        {&two, Pixel(999, 600), 0},   // left: inside; right: dx 1, dy 1
    };
    // The result is an index into the list, -1 when the list is empty. Distance counts from the
    // last pixel inside: 700 is 101 below row 599.
    for (const Case& c : cases)
        EXPECT_EQ(Wx::Detail::nearestDisplay(*c.displays, c.point), c.nearest) << c.point.x << "," << c.point.y;

    // Bucket holds edges, not a size: x 1000 with width 800 gives the right edge 1800. An empty
    // display list gives an empty Bucket.
    EXPECT_EQ(Wx::Detail::monitorRegion(two, Pixel(1200, 100), WHOLE_MONITOR), Bucket(1000, 0, 1800, 600));
    EXPECT_EQ(Wx::Detail::monitorRegion(two, Pixel(1200, 100), WORK_AREA), Bucket(1000, 30, 1800, 600));
    EXPECT_EQ(Wx::Detail::monitorRegion(none, Pixel(1, 1), WORK_AREA), Bucket());

    // placement inside the work area of the nearest display
    EXPECT_EQ(Wx::Detail::smartPosition(two, wxSize(300, 200), Pixel(1790, 590)), Pixel(1500, 400));
    EXPECT_EQ(Wx::Detail::smartPosition(two, wxSize(300, 200), Pixel(1200, 0)), Pixel(1200, 30));
    // Larger than the work area: pushing back would give 1800 - 900 = 900 and 600 - 700 = -100, so
    // the top left corner takes precedence and the window sticks out right and below.
    EXPECT_EQ(Wx::Detail::smartPosition(two, wxSize(900, 700), Pixel(1700, 500)), Pixel(1000, 30));
    EXPECT_EQ(Wx::Detail::smartPosition(one, wxSize(300, 200), Pixel(100, 100)), Pixel(100, 100));
    // With no display to fit into, the wanted position comes back unchanged, even a negative one.
    EXPECT_EQ(Wx::Detail::smartPosition(none, wxSize(300, 200), Pixel(-7, 9)), Pixel(-7, 9));
}

TEST(Monitors, OnTheVirtualScreenBothRegionsAreTheScreen) {
    REQUIRE_GUI();
    for (MonitorRegionType type : {WORK_AREA, WHOLE_MONITOR}) {
        // The numbers are the size of the session's screen and must change with it. The far point
        // below gets the same region, as the nearest display is used.
        EXPECT_EQ(getMonitorRegionByPoint(Pixel(10, 10), type), Bucket(0, 0, 800, 600));
        EXPECT_EQ(getMonitorRegionByPoint(Pixel(5000, 5000), type), Bucket(0, 0, 800, 600));
    }
    wxFrame* frame = shownFrame("placed", wxPoint(10, 10), wxSize(300, 200));
    EXPECT_EQ(getMonitorRegionByWindow(frame, WORK_AREA), Bucket(0, 0, 800, 600));
    smartPositionWindow(frame, Pixel(790, 590));
    // 800 - 300 = 500 and 600 - 200 = 400. Enlarged to 900 x 700, the frame no longer fits and
    // goes to the screen's top left corner.
    EXPECT_TRUE(waitFor([&] { return frame->GetScreenRect() == wxRect(500, 400, 300, 200); })) << frame->GetScreenPosition().x;
    frame->SetSize(900, 700);
    smartPositionWindow(frame, Pixel(100, 50));
    EXPECT_TRUE(waitFor([&] { return frame->GetScreenPosition() == wxPoint(0, 0); })) << frame->GetScreenPosition().x;
    destroy(frame);
}

TEST(Owner, SetFromANativeHandleIsTheOwnerTheDesktopHelpersAndTheXServerSee) {
    REQUIRE_GUI();
    wxFrame* owner = shownFrame("ownerframe", wxPoint(20, 20), wxSize(200, 100));
    wxFrame* owned = shownFrame("ownedframe", wxPoint(300, 20), wxSize(100, 100));
    EXPECT_EQ(setOwnerFromNativeHandle(owned, getWindowNativeHandle(owner)), owned);
    EXPECT_EQ(Utils::getOwnerAsNativeHandle(owned), WindowHandle(owner));
    {
        // Disabling the owner must reach the owned frame too, and the end of the scope must enable
        // it again.
        WindowDisabler disabler(owner);
        EXPECT_FALSE(owned->IsEnabled());
        EXPECT_FALSE(owner->IsEnabled());
    }
    EXPECT_TRUE(owned->IsEnabled());
    // The tools below are separate processes that ask the X server, so our own pending work is
    // handled first.
    LibWx::processAllPendingEvents();
    const std::string display = " -display " + Ostrel::Test::GuiSession::display();
    // sed keeps just the hexadecimal window id, to be searched for in xprop's output.
    const std::string ownerId = Ostrel::Test::commandOutput("xwininfo" + display + " -name ownerframe | sed -n 's/.*Window id: \\(0x[0-9a-f]*\\).*/\\1/p'");
    const std::string transient = Ostrel::Test::commandOutput("xprop" + display + " -name ownedframe WM_TRANSIENT_FOR");
    // An empty id would be found in any text and make the next check pass for nothing.
    ASSERT_FALSE(ownerId.empty());
    EXPECT_NE(transient.find(ownerId), std::string::npos) << transient << " / " << ownerId;

    // taken away again
    setOwnerFromNativeHandle(owned, WindowHandle());
    EXPECT_EQ(Utils::getOwnerAsNativeHandle(owned), WindowHandle());
    destroy(owned);
    destroy(owner);
}

TEST(ScopedClippingRegion, DrawingStaysInsideTheRectangleUntilItGoes) {
    REQUIRE_GUI();
    wxBitmap bitmap(10, 10, 24);
    {
        // The inner scope ends the DC before ConvertToImage reads the bitmap, which is selected
        // into the DC until then.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        {
            ScopedClippingRegion clip(dc, wxRect(2, 3, 4, 5));
            dc.SetBackground(*wxWHITE_BRUSH);
            // Clear would fill the whole bitmap; under the clip it may whiten only columns 2 to 5
            // and rows 3 to 7.
            dc.Clear();
        }
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(*wxRED_BRUSH);
        // This pixel lies outside the former clip, so it turns red only if the clipping has been
        // lifted.
        dc.DrawRectangle(9, 9, 1, 1); // no clipping left
    }
    const wxImage image = bitmap.ConvertToImage();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
            const char* expected = x == 9 && y == 9 ? "255,0,0" : inside ? "255,255,255" : "0,0,0";
            ASSERT_EQ(Ostrel::Test::pixelText(image, x, y), expected) << x << "," << y;
        }
}
