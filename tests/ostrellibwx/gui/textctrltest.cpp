// TextCtrl under real input: its own mouse selection, the line selection, Ctrl+A and the keys that
// must reach the native control; the append that keeps the reader's place.

#include "ostrellibwx/textctrl.h"

#include "tests/ostrellibwx/gui/widgetgui.h"

#include <wx/sizer.h>

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {

constexpr const char* kTitle = "textctrl test";

struct Selection {
    long from = -1;
    long to = -1;
    friend bool operator==(const Selection&, const Selection&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Selection& s) {
        return out << "(" << s.from << ", " << s.to << ")";
    }
};

Selection selectionOf(const wxTextCtrl* text) {
    Selection s;
    text->GetSelection(&s.from, &s.to);
    return s;
}

class TextCtrlTest : public testing::Test {
protected:
    void SetUp() override {
        if (!GuiSession::running())
            return;
        m_frame = std::make_unique<TestFrame>(wxSize(320, 200), wxPoint(20, 20), kTitle);
        text = new Wx::TextCtrl(m_frame->frame, wxID_ANY, "", wxDefaultPosition, wxSize(300, 150),
                                wxTE_MULTILINE | wxTE_RICH2 | wxBORDER_NONE);
        other = new wxTextCtrl(m_frame->frame, wxID_ANY, "", wxDefaultPosition, wxSize(300, 30));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(text, 0, wxALL, 5);
        sizer->Add(other, 0, wxLEFT, 5);
        (*m_frame)->SetSizer(sizer);
        m_frame->show();
        focusWindow(kTitle);
    }
    void TearDown() override { m_frame.reset(); }

    // The client point at the middle of the character's left half.
    wxPoint pointOf(long position) const {
        const wxPoint at = text->PositionToCoords(position);
        return at + wxPoint(2, text->GetCharHeight() / 2);
    }

    // The character the native control finds at the client point.
    long hit(wxPoint point) const {
        long position = -1;
        text->HitTest(point, &position);
        return position;
    }

    Wx::TextCtrl* text = nullptr;
    wxTextCtrl* other = nullptr;
    Input input;

private:
    std::unique_ptr<TestFrame> m_frame;
};

} // namespace

TEST_F(TextCtrlTest, ADragSelectsFromThePressToThePointerClampedToTheClientArea) {
    REQUIRE_GUI();
    EXPECT_FALSE(text->HasFlag(wxTE_RICH2));
    text->SetValue("first line\nsecond line\nthird");
    pumpFor(std::chrono::milliseconds(100));

    const long pressed = hit(pointOf(6)); // in "line" of the first line
    input.moveTo(text, pointOf(6));
    input.press();
    EXPECT_TRUE(text->dragging);
    EXPECT_EQ(text->anchor, pressed);
    EXPECT_TRUE(text->HasFocus());
    input.moveTo(text, pointOf(14)); // into "second"
    EXPECT_EQ(selectionOf(text), (Selection{pressed, hit(pointOf(14))}));
    // far below and right of the control: the clamped pointer lies past the last line
    input.moveTo(text, wxPoint(text->GetClientSize().x + 60, text->GetClientSize().y + 30));
    input.release();
    EXPECT_FALSE(text->dragging);
    EXPECT_FALSE(text->HasCapture());
    EXPECT_EQ(selectionOf(text), (Selection{pressed, text->GetLastPosition()}));
    // motion without a press selects nothing
    input.moveTo(text, pointOf(2));
    EXPECT_EQ(selectionOf(text), (Selection{pressed, text->GetLastPosition()}));
}

TEST_F(TextCtrlTest, PositionsPastSixtyFiveThousandCharactersKeepTheirWidth) {
    REQUIRE_GUI();
    wxString value;
    for (int line = 0; line < 1000; ++line)
        value << wxString::Format("%04d", line) << wxString('x', 66) << "\n";
    value << "last line";
    ASSERT_GT(value.length(), 70000u);
    text->SetValue(value);
    text->ShowPosition(text->GetLastPosition());
    pumpFor(std::chrono::milliseconds(200));

    const long lastLine = text->XYToPosition(0, 1000);
    ASSERT_GT(lastLine, 65535);
    const long from = hit(pointOf(lastLine + 1));
    const long to = hit(pointOf(lastLine + 7));
    ASSERT_GT(from, 65535);
    input.moveTo(text, pointOf(lastLine + 1));
    input.press();
    input.moveTo(text, pointOf(lastLine + 7));
    input.release();
    EXPECT_EQ(selectionOf(text), (Selection{from, to}));
    EXPECT_GT(to, from);
}

TEST_F(TextCtrlTest, ADoubleClickSelectsItsLineAndOnTheLastLineUpToTheEnd) {
    REQUIRE_GUI();
    text->SetValue("alpha\nbravo charlie\nlast one");
    pumpFor(std::chrono::milliseconds(100));
    input.doubleClick(text, pointOf(9)); // in "bravo"
    EXPECT_EQ(selectionOf(text), (Selection{6, 19}));
    EXPECT_EQ(text->GetStringSelection(), "bravo charlie");
    input.moveTo(text, pointOf(0)); // away, so that the next clicks are no triple click
    pumpFor(std::chrono::milliseconds(600));
    input.doubleClick(text, pointOf(22));
    EXPECT_EQ(selectionOf(text), (Selection{20, 28}));
    EXPECT_EQ(text->GetStringSelection(), "last one");
}

TEST_F(TextCtrlTest, CtrlASelectsAllAndEveryOtherKeyReachesTheControl) {
    REQUIRE_GUI();
    text->SetValue("abc");
    input.click(text, pointOf(3));
    ASSERT_TRUE(text->HasFocus());
    text->SetInsertionPointEnd();
    input.text("de");
    EXPECT_EQ(text->GetValue(), "abcde");
    input.key(WXK_LEFT);
    input.key(WXK_LEFT);
    EXPECT_EQ(text->GetInsertionPoint(), 3);
    input.key('A', wxMOD_CONTROL);
    EXPECT_EQ(selectionOf(text), (Selection{0, 5}));
    input.key('C', wxMOD_CONTROL);
    pumpFor(std::chrono::milliseconds(100));
    // a real clipboard reader: xclip asks the running program for the selection
    std::string copied;
    std::thread reader([&] { copied = commandOutput("timeout 5 xclip -o -selection clipboard"); });
    waitFor([&] { return !copied.empty(); }, std::chrono::seconds(5));
    reader.join();
    EXPECT_EQ(copied, "abcde");
}

TEST_F(TextCtrlTest, AnAppendAtTheEndFollowsTheTextAndASelectionKeepsItsPlace) {
    REQUIRE_GUI();
    wxString value;
    for (int line = 0; line < 100; ++line)
        value << "line " << line << "\n";
    text->SetValue(value);
    other->SetFocus();
    pumpFor(std::chrono::milliseconds(100));

    // unfocused, any empty selection counts as the end
    text->SetSelection(10, 10);
    text->AppendText("appended 1\n");
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(selectionOf(text), (Selection{text->GetLastPosition(), text->GetLastPosition()}));
    const auto visible = [&](long position) {
        const wxPoint at = text->PositionToCoords(position);
        return at.y >= 0 && at.y < text->GetClientSize().y;
    };
    EXPECT_TRUE(visible(text->GetLastPosition()));
    EXPECT_FALSE(visible(0));

    // a selection in the middle stays, and so does the first visible line
    const long middle = text->XYToPosition(0, 50);
    text->ShowPosition(middle);
    pumpFor(std::chrono::milliseconds(200));
    text->SetSelection(middle, middle + 4);
    pumpFor(std::chrono::milliseconds(100));
    const wxPoint before = text->PositionToCoords(middle);
    ASSERT_TRUE(visible(middle));
    for (int i = 2; i < 6; ++i)
        text->AppendText(wxString::Format("appended %d\n", i));
    pumpFor(std::chrono::milliseconds(400)); // longer than the view's scrolling animation
    EXPECT_EQ(selectionOf(text), (Selection{middle, middle + 4}));
    EXPECT_EQ(text->PositionToCoords(middle), before);

    // focused: only the caret at the very end follows
    text->SetFocus();
    pumpFor(std::chrono::milliseconds(100));
    text->SetSelection(20, 20);
    text->AppendText("appended 6\n");
    EXPECT_EQ(selectionOf(text), (Selection{20, 20}));
    text->SetInsertionPointEnd();
    text->AppendText("appended 7\n");
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(selectionOf(text), (Selection{text->GetLastPosition(), text->GetLastPosition()}));
    EXPECT_TRUE(visible(text->GetLastPosition()));
}
