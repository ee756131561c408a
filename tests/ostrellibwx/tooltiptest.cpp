/*
 * Tests the tooltip from its line breaking up to the popup on the screen, and the wheel and pinch
 * handling of a scrollable view. Line breaking runs first with an artificial width per character
 * and later with the real font. The popup tests move the X pointer over an owner panel and run the
 * event loop while they measure the delay, because the timer and the repaints need that loop. The
 * pointer is parked at (5, 5), off the windows, between the steps.
 */
#include "ostrellibwx/tooltip.h"

#include "ostrellib/common/memory.h"
#include "ostrellibwx/guiutils.h"
#include "ostrellibwx/zoomablescrollable.h"
#include "tests/support/guisession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>

using namespace Ostrel;
using Clock = std::chrono::steady_clock;
using Ostrel::Test::waitFor;
using Ostrel::Test::XTest;

// The width function is a parameter of the breaker, which lets this test count in characters and
// need no font or window.
TEST(TooltipLines, BreakAtTheLastBlankWithinTheLimitAndAtEveryLineFeed) {
    // one unit of width per character
    const Function<int(const String&)> width = [](const String& text) { return text.getLength(); };
    struct Case {
        const char16_t* text;
        std::vector<std::u16string> lines;
    };
    // With a limit of 10, "aaaa bbbb cccc" is 14 wide and breaks at its second blank, which leaves
    // 9; the blank itself is dropped. The limit is inclusive: "exactly10c" is 10 wide and stays
    // whole. Two line feeds in a row, or one at the end, give an empty line.
    const Case cases[] = {
        {u"short", {u"short"}},
        {u"", {u""}},
        {u"aaaa bbbb cccc", {u"aaaa bbbb", u"cccc"}},                 // checked at the end too
        {u"aaaa bbbb cccc\ndd", {u"aaaa bbbb", u"cccc", u"dd"}},      // and at a line feed
        {u"aa\nbb", {u"aa", u"bb"}},
        {u"aa\n\nbb\n", {u"aa", u"", u"bb", u""}},
        {u"abcdefghijklmno pq", {u"abcdefghijklmno", u"pq"}},        // a long word keeps its line
        {u"aaa bbb ccc ddd eee", {u"aaa bbb", u"ccc ddd", u"eee"}},
        {u"exactly10c more", {u"exactly10c", u"more"}},
    };
    for (const Case& c : cases) {
        const Stack<String> lines = Wx::Detail::breakTooltipLines(c.text, 10, width);
        // Copied into standard strings so that the whole list is compared, and printed on failure,
        // at once.
        std::vector<std::u16string> got;
        for (const String& line : lines)
            got.emplace_back(line.getData(), size_t(line.getLength()));
        EXPECT_EQ(got, c.lines) << String(c.text);
    }
}

namespace {

// A frame with the tooltip's owner, a 200 x 100 panel at (100, 100) of the screen.
struct TooltipFixture {
    // The order of the members matters: they are initialised as declared, and owner needs frame
    // while served needs owner. On the way out served goes last, after the destructor's body has
    // called Destroy() on the frame.
    wxFrame* frame;
    wxPanel* owner;
    Wx::TooltipWindow served;

    // The pointer is moved away before the frame is shown, so the delay cannot start until a test
    // moves it onto the owner.
    explicit TooltipFixture(const String& text)
        : frame(new wxFrame(nullptr, wxID_ANY, "tips", wxPoint(80, 80), wxSize(400, 300), wxBORDER_NONE)),
          owner(new wxPanel(new wxPanel(frame), wxID_ANY, wxPoint(20, 20), wxSize(200, 100))), served(owner) {
        served.setTooltip(text);
        XTest::moveTo(5, 5);
        frame->Show();
        waitFor([this] { return frame->IsShownOnScreen() && frame->GetScreenPosition() == wxPoint(80, 80); });
    }
    ~TooltipFixture() {
        XTest::moveTo(5, 5);
        frame->Destroy();
        LibWx::processAllPendingEvents();
    }
    Wx::Tooltip* tip() const { return served.getTooltip(); }
    // Needs a tooltip to exist, which the constructor sees to by setting the text.
    bool shown() const { return tip()->IsShownOnScreen(); }
};

// Cuts off fractions, so 549.9 ms counts as 549 and the limit of 550 is not reached early.
long msSince(Clock::time_point start) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

} // namespace

TEST(Tooltip, RestingOnTheOwnerShowsItAfterTheDelayAtThePointerInTheInfoColours) {
    REQUIRE_GUI();
    ASSERT_TRUE(XTest::available());
    TooltipFixture fixture(u"First line of the tip\nsecond");
    XTest::moveTo(150, 140);
    const Clock::time_point rested = Clock::now();
    // Ends at whichever comes first, the popup or 550 ms. The check after it therefore fails only
    // if the popup came too early; together with the limit of 1000 ms below, this brackets the
    // delay.
    ASSERT_TRUE(waitFor([&] { return fixture.shown() || msSince(rested) >= 550; }));
    EXPECT_FALSE(fixture.shown()) << "shown after " << msSince(rested) << " ms";
    ASSERT_TRUE(waitFor([&] { return fixture.shown(); }, std::chrono::seconds(3)));
    EXPECT_LT(msSince(rested), 1000);

    // The pointer rests at (150, 140), so the popup's corner is 10 pixels right of it and 5 below.
    EXPECT_EQ(fixture.tip()->GetScreenPosition(), wxPoint(160, 145));
    wxClientDC dc(fixture.owner);
    dc.SetFont(fixture.owner->GetFont());
    const wxSize first = dc.GetTextExtent("First line of the tip");
    const wxSize second = dc.GetTextExtent("second");
    // As wide as the wider line and as high as both lines together, plus 6 pixels each way. The DC
    // has the owner's font, so both sides of the comparison measure alike.
    EXPECT_EQ(fixture.tip()->GetClientSize(), wxSize(std::max(first.x, second.x) + 6, first.y + second.y + 6));

    const wxRect rect = fixture.tip()->GetScreenRect();
    // The popup counts as shown before its contents are painted, so the test waits until one
    // border pixel and one inner pixel have their colours.
    ASSERT_TRUE(waitFor([&] {
        const wxImage shot = Ostrel::Test::captureScreen(rect);
        return shot.GetRed(0, 0) == wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT).Red() &&
               shot.GetGreen(1, 1) == wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK).Green();
    }));
    const wxImage shot = Ostrel::Test::captureScreen(rect);
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT);
    const wxColour fill = wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK);
    auto colourText = [](const wxColour& c) {
        return std::to_string(c.Red()) + "," + std::to_string(c.Green()) + "," + std::to_string(c.Blue());
    };
    for (const wxPoint& border : {wxPoint(0, 0), wxPoint(rect.width - 1, 0), wxPoint(0, rect.height - 1),
                                  wxPoint(rect.width - 1, rect.height - 1), wxPoint(rect.width / 2, 0)})
        EXPECT_EQ(Ostrel::Test::pixelText(shot, border.x, border.y), colourText(text)) << border.x << "," << border.y;
    // These points lie directly inside the edges, which proves the border to be a single pixel
    // wide.
    for (const wxPoint& inside : {wxPoint(1, 1), wxPoint(2, rect.height - 2), wxPoint(rect.width - 2, 2)})
        EXPECT_EQ(Ostrel::Test::pixelText(shot, inside.x, inside.y), colourText(fill)) << inside.x << "," << inside.y;

    // leaving hides it
    XTest::moveTo(5, 5);
    EXPECT_TRUE(waitFor([&] { return !fixture.shown(); }));
}

TEST(Tooltip, MotionRestartsTheDelayAndAClickHidesIt) {
    REQUIRE_GUI();
    ASSERT_TRUE(XTest::available());
    TooltipFixture fixture(u"moving");
    XTest::moveTo(150, 140);
    Ostrel::Test::turnLoopFor(std::chrono::milliseconds(400));
    XTest::moveTo(160, 150);
    const Clock::time_point moved = Clock::now();
    // Now 800 ms have passed since the first rest but only 400 since the second, so a popup here
    // could only come from the first timer.
    Ostrel::Test::turnLoopFor(std::chrono::milliseconds(400));
    EXPECT_FALSE(fixture.shown()) << "the first rest's timer went on";
    ASSERT_TRUE(waitFor([&] { return fixture.shown(); }, std::chrono::seconds(3)));
    EXPECT_GE(msSince(moved), 550);

    XTest::click(1);
    EXPECT_TRUE(waitFor([&] { return !fixture.shown(); }));
}

TEST(Tooltip, SettingTheTextTwiceKeepsOnePopupFromTheCoreAllocatorUntilTheOwnerGoes) {
    REQUIRE_GUI();
    // Deletions left over from earlier tests are run now; otherwise they would free memory during
    // the measurement and spoil the balance.
    LibWx::processAllPendingEvents();
    const int64_t before = getAllocatedMemory();
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "allocated");
        auto* owner = new wxPanel(frame);
        Wx::TooltipWindow served(owner);
        served.setTooltip(u"one");
        Wx::Tooltip* first = served.getTooltip();
        ASSERT_NE(first, nullptr);
        EXPECT_GE(getAllocatedMemory() - before, int64_t(sizeof(Wx::Tooltip)));
        served.setTooltip(u"two words");
        // The second call has to reuse the popup and replace its text; the count of the owner's
        // children below rules out a second one.
        EXPECT_EQ(served.getTooltip(), first);
        ASSERT_EQ(first->getLines().size, 1);
        EXPECT_EQ(first->getLines()[0], u"two words");
        int tooltips = 0;
        for (wxWindow* child : owner->GetChildren())
            tooltips += dynamic_cast<Wx::Tooltip*>(child) != nullptr;
        EXPECT_EQ(tooltips, 1);
        frame->Destroy();
    }
    // The frame is deleted some time after Destroy(), so the balance is polled until it is back at
    // exactly the starting value.
    EXPECT_TRUE(waitFor([&] { return getAllocatedMemory() == before; })) << getAllocatedMemory() - before;
}

TEST(Tooltip, FortyShortWordsGiveLinesWithinTheLimitNoneAbleToTakeTheNextWord) {
    REQUIRE_GUI();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "words");
    auto* owner = new wxPanel(frame);
    std::u16string text;
    const char16_t* words[] = {u"tone", u"map", u"of", u"the", u"scene", u"in", u"linear", u"light"};
    // The eight words are repeated five times, joined by single blanks, so the text can be rebuilt
    // from the lines.
    for (int i = 0; i < 40; ++i)
        text += std::u16string(i ? u" " : u"") + words[i % 8];
    text += u"\nlast";
    Wx::TooltipWindow served(owner);
    served.setTooltip(String(text.c_str()));
    const Stack<String>& lines = served.getTooltip()->getLines();
    wxClientDC dc(owner);
    dc.SetFont(owner->GetFont());
    auto width = [&dc](const String& line) { return dc.GetTextExtent(Wx::Detail::toWxString(line)).x; };
    // With three lines at least, there is one pair of wrapped neighbours for the check inside the
    // loop.
    ASSERT_GE(lines.size, 3);
    EXPECT_EQ(lines.back(), u"last");
    String joined;
    for (int64_t i = 0; i + 1 < lines.size; ++i) {
        EXPECT_LE(width(lines[i]), 250) << lines[i];
        // The last wrapped line is left out: what follows it is "last", which starts a line
        // because of the line feed and might well have fitted.
        if (i + 2 < lines.size) {
            const String& next = lines[i + 1];
            const int blank = next.find(u" ");
            const String nextWord = blank == String::nPos ? next : next.getSubstr(0, blank);
            // Shows that the breaking is greedy: with a blank and the next line's first word
            // added, the line would pass 250 pixels.
            EXPECT_GT(width(lines[i] + u" " + nextWord), 250) << lines[i];
        }
        joined = i == 0 ? lines[i] : joined + u" " + lines[i];
    }
    // Each break may swallow one blank and nothing else, so joining the lines with blanks must
    // give back the text.
    EXPECT_EQ(joined + u"\nlast", String(text.c_str()));
    frame->Destroy();
    LibWx::processAllPendingEvents();
}

namespace {

// Records the amounts it is given. The wxPanel base is constructed before the body runs, so the
// view is a complete window when the events are bound to it.
struct ZoomView : wxPanel, ZoomableScrollable {
    explicit ZoomView(wxWindow* parent) : wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxSize(200, 150)) {
        bindScrollAndZoomEvents(this);
    }
    void onScrollOrZoom(wxMouseEvent&, int amount) override { amounts.push_back(amount); }
    std::vector<int> amounts;
};

// The event is handled within this call, so the recorded amounts can be checked directly
// afterwards without a wait.
void magnify(wxWindow* window, float magnification) {
    wxMouseEvent event(wxEVT_MAGNIFY);
    event.m_magnification = magnification;
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

} // namespace

TEST(ZoomableScrollable, WheelClicksGiveTheirRotationAndAFinishedPinchOneStep) {
    REQUIRE_GUI();
    ASSERT_TRUE(XTest::available());
    auto* frame = new wxFrame(nullptr, wxID_ANY, "zoom", wxPoint(300, 300), wxSize(200, 150), wxBORDER_NONE);
    auto* view = new ZoomView(new wxPanel(frame));
    frame->Show();
    ASSERT_TRUE(waitFor([&] { return frame->IsShownOnScreen() && frame->GetScreenPosition() == wxPoint(300, 300); }));
    XTest::moveTo(350, 350);
    // Lets the view take note of the pointer before the wheel turns.
    Ostrel::Test::turnLoopFor(std::chrono::milliseconds(100));
    // X11 reports the wheel as buttons, 4 for up and 5 for down; each click arrives as a rotation
    // of 120 or -120.
    XTest::click(4);
    XTest::click(5);
    XTest::click(5);
    ASSERT_TRUE(waitFor([&] { return view->amounts.size() >= 3; }));
    EXPECT_EQ(view->amounts, (std::vector<int>{120, -120, -120}));

    view->amounts.clear();
    // The steps are only gathered, 0.13 in sum, and nothing is reported until an event with
    // magnification 0 ends the pinch. The sum's sign then gives the one step: 1 here, and -1 for
    // the -0.3 of the second pinch.
    for (float step : {0.1f, 0.05f, -0.02f})
        magnify(view, step);
    EXPECT_TRUE(view->amounts.empty());
    magnify(view, 0.0f);
    for (float step : {-0.1f, -0.2f, 0.0f})
        magnify(view, step);
    magnify(view, 0.0f); // nothing gathered: not above 0
    EXPECT_EQ(view->amounts, (std::vector<int>{1, -1, -1}));
    XTest::moveTo(5, 5);
    frame->Destroy();
    LibWx::processAllPendingEvents();
}
