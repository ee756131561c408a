/*
 * Checks the painted border first as pixels in memory, then as a live window on the screen, and
 * last the colours that a skin gives to a tree of windows. The memory tests draw into a bitmap and
 * compare single pixels as "r,g,b" texts. The screen tests move the real pointer over a panel at a
 * known place, wait for the state flags to follow and read the colour back from a screen capture.
 * They share one pointer, so each parks it at (5, 5) before its window appears.
 */
#include "ostrellibwx/skin.h"

#include "tests/support/guisession.h"

#include <gtest/gtest.h>

#include <string>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

using namespace Ostrel;
using Ostrel::Test::captureScreen;
using Ostrel::Test::pixelText;
using Ostrel::Test::waitFor;
using Ostrel::Test::XTest;

namespace {

constexpr const char* kOuter = "54,54,54";
constexpr const char* kDark = "37,37,37";
constexpr const char* kBlue = "0,114,188";
constexpr const char* kShade = "85,85,85";
constexpr const char* kShadeEnd = "70,70,70";
// The colour the bitmap is cleared to. It differs from the other five, so a pixel that still has
// it was left alone by the painter.
constexpr const char* kFill = "1,2,3";

wxImage paintedFrame(int width, int height, Flags<SkorvaBorderState> state) {
    wxBitmap bitmap(width, height, 24);
    {
        // The DC has a block of its own because the bitmap must be deselected again, which the
        // DC's destructor does, before its pixels are converted to an image.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(wxColour(1, 2, 3)));
        dc.Clear();
        Detail::paintSkorvaFrame(dc, width, height, state);
    }
    return bitmap.ConvertToImage();
}

} // namespace

// Walks the border from the outside in. The inner rectangle turns blue only when HOVERED and
// ENABLED are both set; either one alone leaves it dark.
TEST(SkorvaFrame, PaintsThePixelsOfEachState) {
    REQUIRE_GUI();
    // Width and height differ, so a painter that mixed them up would fail. Here the outer frame is
    // columns 0 and 19 with row 0, the inner rectangle spans (1, 1) to (18, 8), and (2, 2) to (17,
    // 7) must stay unpainted.
    constexpr int w = 20;
    constexpr int h = 10;
    struct Case {
        Flags<SkorvaBorderState> state;
        const char* inner;
    };
    const Case cases[] = {
        {{}, kDark},
        {SkorvaBorderState::ENABLED, kDark},
        {SkorvaBorderState::HOVERED, kDark},
        {SkorvaBorderState::HOVERED | SkorvaBorderState::ENABLED, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state.getValue());
        const wxImage image = paintedFrame(w, h, c.state);
        // outer frame: top row, left and right columns
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(pixelText(image, x, 0), kOuter) << "x " << x;
        // Stops at row 8, since the two ends of row 9 belong to the shading and have a colour of
        // their own.
        for (int y = 0; y < h - 1; ++y) {
            EXPECT_EQ(pixelText(image, 0, y), kOuter) << "y " << y;
            EXPECT_EQ(pixelText(image, w - 1, y), kOuter) << "y " << y;
        }
        // the bottom shading row over the outer frame's bottom, its two ends 70
        EXPECT_EQ(pixelText(image, 0, h - 1), kShadeEnd);
        EXPECT_EQ(pixelText(image, w - 1, h - 1), kShadeEnd);
        for (int x = 1; x < w - 1; ++x)
            EXPECT_EQ(pixelText(image, x, h - 1), kShade) << "x " << x;
        // the inner rectangle (1, 1, w - 2, h - 2)
        for (int x = 1; x < w - 1; ++x) {
            EXPECT_EQ(pixelText(image, x, 1), c.inner) << "x " << x;
            EXPECT_EQ(pixelText(image, x, h - 2), c.inner) << "x " << x;
        }
        for (int y = 1; y < h - 1; ++y) {
            EXPECT_EQ(pixelText(image, 1, y), c.inner) << "y " << y;
            EXPECT_EQ(pixelText(image, w - 2, y), c.inner) << "y " << y;
        }
        // nothing filled
        for (int y = 2; y < h - 2; ++y)
            for (int x = 2; x < w - 2; ++x)
                ASSERT_EQ(pixelText(image, x, y), kFill) << x << "," << y;
    }
}

TEST(SkorvaFrame, FlatDrawsOnlyTheInnerRectangleAtTheEdge) {
    REQUIRE_GUI();
    constexpr int w = 12;
    constexpr int h = 7;
    // The first FLAT is wrapped in Flags because all elements of a braced list in a range-for need
    // the same type, and the combined value is already a Flags.
    for (const auto& [state, inner] :
         {std::pair{Flags(SkorvaBorderState::FLAT), kDark},
          std::pair{SkorvaBorderState::FLAT | SkorvaBorderState::HOVERED | SkorvaBorderState::ENABLED, kBlue}}) {
        const wxImage image = paintedFrame(w, h, state);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // With FLAT there is no outer frame or shading, so the inner colour moves out to
                // the bitmap's border: 34 of the 84 pixels here, with the other 50 unpainted.
                const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                ASSERT_EQ(pixelText(image, x, y), edge ? inner : kFill) << x << "," << y;
            }
    }
}

namespace {

// A framed panel at a known place of the screen, inside a frame of its own.
struct FramedPanel {
    // Neither pointer is deleted here: the frame goes through Destroy() and takes its child
    // windows, the panel among them, with it.
    wxFrame* frame;
    SkorvaBorder* panel;

    // The panel lands at (120, 120) on the screen with 80 x 40 pixels. The wait is needed because
    // the window system shows and places a window some time after Show() returns, and the captures
    // below rely on that place.
    explicit FramedPanel(Flags<SkorvaBorderState> state) {
        frame = new wxFrame(nullptr, wxID_ANY, "framed", wxPoint(100, 100), wxSize(200, 120), wxBORDER_NONE);
        // a frame's only child fills it: the panel sits in a plain one
        wxPanel* background = new wxPanel(frame);
        panel = new SkorvaBorder(background, wxID_ANY, wxTAB_TRAVERSAL | wxNO_BORDER, state);
        panel->SetSize(20, 20, 80, 40);
        frame->Show();
        waitFor([this] { return frame->IsShownOnScreen() && frame->GetScreenPosition() == wxPoint(100, 100); });
    }
    // Destroy() on a top-level window only schedules the deletion, so the pending events are run
    // before the next test starts.
    ~FramedPanel() {
        frame->Destroy();
        Ostrel::LibWx::processAllPendingEvents();
    }
    // The inner frame's colour on the screen.
    std::string inner() const {
        // Column 1 lies just inside the outer frame's column 0, and half the height, row 20, keeps
        // clear of the top and bottom edges.
        const wxRect rect = panel->GetScreenRect();
        return pixelText(captureScreen(rect), 1, rect.height / 2);
    }
    wxPoint centre() const {
        const wxRect rect = panel->GetScreenRect();
        return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
    }
};

// Takes a new capture at each try, for a changed state reaches the screen only with a later
// repaint.
bool innerBecomes(const FramedPanel& framed, const std::string& colour) {
    return waitFor([&] { return framed.inner() == colour; }, std::chrono::seconds(3));
}

} // namespace

TEST(SkorvaBorder, TheRealPointerTurnsTheInnerFrameBlueWhileOverAnEnabledPanel) {
    REQUIRE_GUI();
    ASSERT_TRUE(XTest::available());
    XTest::moveTo(5, 5);
    FramedPanel framed(SkorvaBorderState::ENABLED);
    EXPECT_TRUE(innerBecomes(framed, kDark)) << framed.inner();

    XTest::moveTo(framed.centre().x, framed.centre().y);
    // The flag is awaited before the colour, so a failure tells a missed pointer event from a
    // missed repaint.
    EXPECT_TRUE(waitFor([&] { return framed.panel->getState().has(SkorvaBorderState::HOVERED); }));
    EXPECT_TRUE(innerBecomes(framed, kBlue)) << framed.inner();

    XTest::moveTo(5, 5);
    EXPECT_TRUE(waitFor([&] { return !framed.panel->getState().has(SkorvaBorderState::HOVERED); }));
    EXPECT_TRUE(innerBecomes(framed, kDark)) << framed.inner();
}

TEST(SkorvaBorder, ADisabledPanelStaysDarkUnderThePointerAndTurnsBlueAtTheRepaintAfterEnable) {
    REQUIRE_GUI();
    ASSERT_TRUE(XTest::available());
    XTest::moveTo(5, 5);
    FramedPanel framed(SkorvaBorderState::ENABLED);
    EXPECT_FALSE(framed.panel->Enable(false) && framed.panel->IsThisEnabled());
    EXPECT_FALSE(framed.panel->getState().has(SkorvaBorderState::ENABLED));

    XTest::moveTo(framed.centre().x, framed.centre().y);
    EXPECT_TRUE(waitFor([&] { return framed.panel->getState().has(SkorvaBorderState::HOVERED); }));
    // The colour is dark already, so waiting for it would prove nothing. The loop runs for a while
    // instead, to give a wrong blue repaint the time to appear.
    Ostrel::Test::turnLoopFor(std::chrono::milliseconds(200));
    EXPECT_EQ(framed.inner(), kDark);

    // enabled under the pointer, the frame turns blue at the next repaint (GTK's crossing event for
    // the change of sensitivity brings one at once)
    EXPECT_TRUE(framed.panel->Enable(true));
    // The pointer has not moved since the panel was disabled, so HOVERED must have outlived the
    // change.
    EXPECT_EQ(framed.panel->getState(), SkorvaBorderState::ENABLED | SkorvaBorderState::HOVERED);
    framed.panel->Refresh();
    EXPECT_TRUE(innerBecomes(framed, kBlue)) << framed.inner();
    XTest::moveTo(5, 5);
}

TEST(Skin, DefaultsAndRecursiveApplication) {
    REQUIRE_GUI();
    const GuiSkin defaults;
    EXPECT_EQ(defaults.text, (RgbBytes{200, 200, 200}));
    EXPECT_EQ(defaults.disabledText, (RgbBytes{110, 110, 110}));
    EXPECT_EQ(defaults.background, (RgbBytes{68, 68, 68}));
    EXPECT_EQ(defaults.spare, (RgbBytes{37, 37, 37}));
    EXPECT_EQ(defaults.toggledText, (RgbBytes{0, 0, 0}));
    EXPECT_EQ(defaults.toggledBackground, (RgbBytes{39, 147, 255}));
    EXPECT_EQ(defaults.pressedBackground, (RgbBytes{0, 73, 112}));
    EXPECT_EQ(defaults.link, (RgbBytes{81, 167, 241}));

    // The frame is never shown, as the colours can be read without it. The tree is frame, outer,
    // then middle with inner beside sibling, so the walk has to go down to the fourth level and
    // also return for the second branch.
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "skinned");
    wxPanel* outer = new wxPanel(frame);
    wxPanel* middle = new wxPanel(outer);
    wxStaticText* inner = new wxStaticText(middle, wxID_ANY, "deep");
    wxPanel* sibling = new wxPanel(outer);
    GuiSkin skin;
    skin.text = {30, 30, 30};
    skin.background = {230, 80, 42};
    Wx::applySkinRecursive(frame, skin);
    for (wxWindow* window : {static_cast<wxWindow*>(frame), static_cast<wxWindow*>(outer), static_cast<wxWindow*>(middle),
                             static_cast<wxWindow*>(inner), static_cast<wxWindow*>(sibling)}) {
        EXPECT_EQ(window->GetBackgroundColour(), wxColour(230, 80, 42)) << window->GetClassInfo()->GetClassName();
        EXPECT_EQ(window->GetForegroundColour(), wxColour(30, 30, 30)) << window->GetClassInfo()->GetClassName();
    }

    // a skinnable control keeps its own skin until it is given one
    auto* field = new Wx::SkinnableMixin<wxPanel>(frame, wxID_ANY);
    field->applySkin(GuiSkin());
    EXPECT_EQ(field->GetBackgroundColour(), wxColour(68, 68, 68));
    EXPECT_EQ(field->GetForegroundColour(), wxColour(200, 200, 200));
    frame->Destroy();
    Ostrel::LibWx::processAllPendingEvents();
}
