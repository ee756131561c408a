// StaticText's wrapping and alignment, TextButton under real enter and leave (colours, the hand
// cursor, the callback, a link opened through the desktop's handler), TextControl's keyboard
// navigation and disabled colour.

#include "ostrellibwx/statictext.h"
#include "ostrellibwx/textctrl.h"

#include "tests/ostrellibwx/gui/widgetgui.h"
#include "tests/support/scopedenv.h"

#include <fstream>
#include <sstream>
#include <vector>

#include <dlfcn.h>
#include <wx/sizer.h>
#include <wx/tokenzr.h>

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {

// Splits at spaces and line breaks alike, so a wrapped text and its original give the same list.
std::vector<wxString> wordsOf(const wxString& text) {
    std::vector<wxString> words;
    wxStringTokenizer tokens(text, " \n");
    while (tokens.HasMoreTokens())
        words.push_back(tokens.GetNextToken());
    return words;
}

// A file that doesn't exist yet reads as empty text, which lets a caller poll for it.
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// GDK's type of the cursor (GDK_HAND2 is 60), through the GDK that wxWidgets loaded.
int cursorType(const wxCursor& cursor) {
    using TypeFn = int (*)(void*);
    // Looked up once among the libraries already loaded in the process. If the symbol is missing,
    // the result is -1, which matches no cursor type.
    static const auto type = reinterpret_cast<TypeFn>(::dlsym(RTLD_DEFAULT, "gdk_cursor_get_cursor_type"));
    return type != nullptr && cursor.IsOk() ? type(cursor.GetCursor()) : -1;
}
constexpr int kHandCursor = 60;

// The leftmost and rightmost columns holding ink of the colour (within 40 per lane).
std::pair<int, int> inkColumns(const Capture& shot, RgbBytes ink) {
    // Without any ink the result stays {100000, -1}, which fails a check for ink near the left
    // edge as well as one near the right.
    int left = 100000;
    int right = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (Capture::near(shot.at(x, y), ink, 40)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

} // namespace

TEST(StaticText, EachWrapWrapsTheProgramsTextAndNoLineIsWiderThanAsked) {
    REQUIRE_GUI();
    TestFrame frame(wxSize(600, 300));
    wxString text;
    for (int i = 0; i < 40; ++i)
        text << "word" << i << " ";
    text.Trim();
    auto* label = new Wx::StaticText(frame.frame, wxID_ANY, String::fromUtf8(text.utf8_str().data()), 0, {}, wxDefaultSize);
    // Narrow first, then wide: if the second call worked on the lines already broken, it couldn't
    // end up with fewer of them.
    label->Wrap(200);
    const size_t narrowLines = wxSplit(label->GetLabel(), '\n').size();
    label->Wrap(400);
    const wxArrayString lines = wxSplit(label->GetLabel(), '\n');
    EXPECT_LT(lines.size(), narrowLines);
    EXPECT_GT(lines.size(), 1u);
    for (const wxString& line : lines)
        EXPECT_LE(label->GetTextExtent(line).x, 400) << line;
    // Wrapping may only turn spaces into line breaks; no word is lost, split or moved.
    EXPECT_EQ(wordsOf(label->GetLabel()), wordsOf(text));
    EXPECT_EQ(label->unwrappedText, String::fromUtf8(text.utf8_str().data()));
    // the program's own label replaces the text that wraps
    label->SetLabel("short one");
    label->Wrap(400);
    EXPECT_EQ(label->GetLabel(), "short one");
    EXPECT_EQ(label->unwrappedText, String(u"short one"));
}

TEST(StaticText, TheStylesAlignmentPlacesTheInk) {
    REQUIRE_GUI();
    TestFrame frame(wxSize(400, 120));
    frame->SetBackgroundColour(wxColour(0, 0, 0));
    // Both labels are 300 wide and don't shrink to their text, which leaves room for the alignment
    // to show.
    auto* left = new Wx::StaticText(frame.frame, wxID_ANY, u"Left", wxST_NO_AUTORESIZE, {}, wxSize(300, 20));
    auto* right = new Wx::StaticText(frame.frame, wxID_ANY, u"Right", wxALIGN_RIGHT | wxST_NO_AUTORESIZE, {},
                                     wxSize(300, 20));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(left, 0, wxALL, 10);
    sizer->Add(right, 0, wxALL, 10);
    frame->SetSizer(sizer);
    for (auto* label : {left, right}) {
        label->SetForegroundColour(wxColour(255, 255, 255));
        label->SetBackgroundColour(wxColour(0, 0, 0));
    }
    frame.show();
    const auto [leftStart, leftEnd] = inkColumns(Capture(left), {255, 255, 255});
    const auto [rightStart, rightEnd] = inkColumns(Capture(right), {255, 255, 255});
    EXPECT_LE(leftStart, 3);
    EXPECT_LT(leftEnd, 100);
    // The last column is 299, so the ink has to end within the last four.
    EXPECT_GE(rightEnd, 300 - 4);
    EXPECT_GT(rightStart, 200);
}

// The button is the frame's child and counts its clicks through the callback, which captures the
// fixture.
class TextButtonTest : public testing::Test {
protected:
    void SetUp() override {
        if (!GuiSession::running())
            return;
        frame = std::make_unique<TestFrame>(wxSize(300, 100));
        button = new Wx::TextButton(frame->frame, wxID_ANY, u"Visit us", [this] { ++clicks; }, wxPoint(20, 20),
                                    wxDefaultSize);
        new wxPanel(frame->frame, wxID_ANY, wxPoint(250, 80), wxSize(10, 10)); // a frame's only child fills it
        button->setNormalColour(wxColour(10, 20, 30));
        button->setHoverColour(wxColour(40, 50, 60));
        button->setVisitedColour(wxColour(70, 80, 90));
        frame->show();
        // Parks the pointer away from the button and lets the pending events run, so each test
        // starts with the button not hovered.
        XTest::moveTo(600, 400);
        pumpFor(std::chrono::milliseconds(50));
    }
    void TearDown() override { frame.reset(); }

    std::unique_ptr<TestFrame> frame;
    Wx::TextButton* button = nullptr;
    int clicks = 0;
    Input input;
};

TEST_F(TextButtonTest, ColoursFollowTheStateAndANormalColourSetWhileHoveredShowsAfterLeave) {
    REQUIRE_GUI();
    EXPECT_EQ(button->GetForegroundColour(), wxColour(10, 20, 30));
    input.moveTo(button, wxPoint(5, 5));
    ASSERT_TRUE(button->isHovered());
    EXPECT_EQ(button->GetForegroundColour(), wxColour(40, 50, 60));
    EXPECT_EQ(cursorType(button->GetCursor()), kHandCursor);
    // While hovered, the new normal colour is only remembered. The hover colour stays on show
    // until the pointer leaves.
    button->setNormalColour(wxColour(100, 110, 120));
    EXPECT_EQ(button->GetForegroundColour(), wxColour(40, 50, 60));
    input.moveTo(wxPoint(600, 400));
    EXPECT_FALSE(button->isHovered());
    EXPECT_EQ(button->GetForegroundColour(), wxColour(100, 110, 120));

    // From here on the order of precedence shows: hover beats visited, and visited beats normal.
    button->setVisited(true);
    EXPECT_EQ(button->GetForegroundColour(), wxColour(70, 80, 90));
    input.moveTo(button, wxPoint(5, 5));
    EXPECT_EQ(button->GetForegroundColour(), wxColour(40, 50, 60));
    input.moveTo(wxPoint(600, 400));
    EXPECT_EQ(button->GetForegroundColour(), wxColour(70, 80, 90));
    button->setVisited(false);
    EXPECT_EQ(button->GetForegroundColour(), wxColour(100, 110, 120));
}

TEST_F(TextButtonTest, AReleaseRunsTheCallbackAndALinkOpensThroughTheDesktopsHandler) {
    REQUIRE_GUI();
    input.click(button, wxPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->isVisited()); // the program sets it, not the click

    // A handler of https addresses that records its argument, found by xdg-open in the session's
    // data and configuration folders.
    const std::string record = Ostrel::Test::installRecordingHandler(
        std::getenv("HOME"), {"x-scheme-handler/https", "x-scheme-handler/http"});
    // xdg-open can take its browser from this variable, which would bypass the recording handler;
    // the change lasts for this scope.
    ScopedEnv noBrowser("BROWSER", nullptr);
    // Takes an address in place of a callback, so the click itself has to open it.
    auto* link = new Wx::TextButton(frame->frame, wxID_ANY, u"Website", u"https://www.example.com/setup");
    link->Move(20, 50);
    pumpFor(std::chrono::milliseconds(200));
    input.click(link, wxPoint(5, 5));
    // The handler runs in another process, so its record appears some time after the click.
    EXPECT_TRUE(waitFor([&] { return !fileText(record).empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(fileText(record), "https://www.example.com/setup\n");
}

TEST(TextButton, ASkinAppliedRecursivelyGivesANestedOneTheLinkColour) {
    REQUIRE_GUI();
    TestFrame frame;
    auto* outer = new wxPanel(frame.frame);
    auto* middle = new wxPanel(outer);
    auto* inner = new wxPanel(middle);
    // Three panels deep and with an empty callback: only a walk through all descendants of the
    // frame reaches it.
    auto* link = new Wx::TextButton(inner, wxID_ANY, u"Deep", Function<void()>(), wxDefaultPosition, wxDefaultSize);
    GuiSkin skin;
    // Only the link colour is changed; the 68 checked on the inner panel comes from the default
    // skin.
    skin.link = {1, 2, 3};
    Wx::applySkinRecursive(frame.frame, skin);
    EXPECT_EQ(link->GetForegroundColour(), wxColour(1, 2, 3));
    EXPECT_EQ(inner->GetBackgroundColour(), wxColour(68, 68, 68));
    // Sets the foreground again from the stored colours, which shows that the skin replaced the
    // stored normal colour and not just the one on display.
    link->setVisited(false); // the normal colour
    EXPECT_EQ(link->GetForegroundColour(), wxColour(1, 2, 3));
}

TEST(TextControl, ReadOnlyOnesAreSkippedByTabAndDisabledTextIsGrey) {
    REQUIRE_GUI();
    TestFrame frame(wxSize(320, 160), wxPoint(20, 20), "textcontrol test");
    // A plain control as the starting point; the sizes and creation order put the read-only one
    // between it and the editable one.
    auto* start = new wxTextCtrl(frame.frame, wxID_ANY, "", wxDefaultPosition, wxSize(200, 30));
    auto* readOnly = new Wx::TextControl(frame.frame, wxID_ANY, u"read only", wxTE_READONLY, {}, wxSize(200, 30));
    auto* editable = new Wx::TextControl(frame.frame, wxID_ANY, u"WWWWWW", 0, {}, wxSize(200, 30));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    for (wxWindow* window : {static_cast<wxWindow*>(start), static_cast<wxWindow*>(readOnly), static_cast<wxWindow*>(editable)})
        sizer->Add(window, 0, wxALL, 4);
    frame->SetSizer(sizer);
    frame.show();
    focusWindow("textcontrol test");
    EXPECT_FALSE(readOnly->AcceptsFocusFromKeyboard());
    EXPECT_TRUE(editable->AcceptsFocusFromKeyboard());
    start->SetFocus();
    pumpFor(std::chrono::milliseconds(100));
    Input input;
    // A single Tab must land on the editable control, so the read-only one isn't a stop on the
    // way.
    input.key(WXK_TAB);
    EXPECT_TRUE(waitFor([&] { return editable->HasFocus(); }, std::chrono::seconds(2)));

    // disabled, the glyphs are in the skin's disabled text colour
    editable->applySkin(GuiSkin());
    start->SetFocus(); // no selection shown
    editable->SetSelection(0, 0);
    pumpFor(std::chrono::milliseconds(200));
    // inside the control's own border
    const auto inside = [&] {
        // Captured by screen position. Starting 4 pixels in and taking 8 off the size leaves a
        // margin of 4 on every side.
        return Capture(editable->ClientToScreen(wxPoint(4, 4)), editable->GetClientSize() - wxSize(8, 8));
    };
    const Capture enabledShot = inside();
    EXPECT_GT(enabledShot.count({200, 200, 200}, 30), 20);
    editable->Enable(false);
    pumpFor(std::chrono::milliseconds(200));
    const Capture disabledShot = inside();
    // The two tolerances don't overlap: 110 + 20 = 130 stays below 200 - 30 = 170, so a grey glyph
    // can't be counted as an enabled one.
    EXPECT_GT(disabledShot.count({110, 110, 110}, 20), 20);
    EXPECT_EQ(disabledShot.count({200, 200, 200}, 30), 0);
}
