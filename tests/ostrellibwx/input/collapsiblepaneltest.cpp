// The collapsible panel on a screen of its own under real pointer input (XTest): it starts
// collapsed, a click on the title or the arrow toggles it with the callback and the pane event,
// and the arrow's pixels come from the first skin painted.

#include "ostrellibwx/collapsiblepanel.h"

#include "tests/support/command.h"
#include "tests/support/guisession.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <wx/collpane.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>

using namespace Ostrel;
using Ostrel::Test::captureScreen;
using Ostrel::Test::pixelText;
using Ostrel::Test::turnLoopFor;
using Ostrel::Test::waitFor;
using Ostrel::Test::XTest;

namespace {

struct Fixture {
    wxFrame* frame = nullptr;
    wxPanel* parent = nullptr;
    wxPanel* content = nullptr;
    Wx::CollapsiblePanel* panel = nullptr;
    std::vector<std::string> calls;

    Fixture(const GuiSkin& skin, int x) {
        frame = new wxFrame(nullptr, wxID_ANY, "collapsible", wxPoint(x, 100), wxSize(250, 300));
        parent = new wxPanel(frame, wxID_ANY);
        content = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(200, 120));
        panel = new Wx::CollapsiblePanel(parent, skin, u"Options", content, nullptr, 4, wxSize(-1, -1));
        panel->onToggle = [this](bool collapsed) { calls.push_back(collapsed ? "toggle collapsed" : "toggle expanded"); };
        parent->Bind(wxEVT_COLLAPSIBLEPANE_CHANGED, [this](wxCollapsiblePaneEvent& event) {
            calls.push_back(std::string("pane ") + (event.GetCollapsed() ? "collapsed" : "expanded") +
                            (event.GetEventObject() == panel ? "" : " (foreign)"));
        });
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 0, wxEXPAND);
        parent->SetSizer(sizer);
        frame->Show();
        waitFor([this] { return frame->IsShownOnScreen(); });
        parent->Layout();
        turnLoopFor(std::chrono::milliseconds(100));
    }
    ~Fixture() { delete frame; }
    std::vector<std::string> take() { return std::exchange(calls, {}); }
    wxWindow* tick() const {
        for (wxWindow* child : panel->GetChildren())
            if (dynamic_cast<Wx::CollapsiblePanel::Tick*>(child))
                return child;
        return nullptr;
    }
};

using Calls = std::vector<std::string>;

} // namespace

TEST(CollapsiblePanel, StartsCollapsedAndClicksToggle) {
    REQUIRE_GUI();
    GuiSkin skin;
    Fixture f(skin, 100);
    EXPECT_TRUE(f.panel->isCollapsed());
    EXPECT_FALSE(f.content->IsShown());
    EXPECT_EQ(f.panel->GetLabel(), "Options");
    f.panel->SetLabel("More");
    EXPECT_EQ(f.panel->GetLabel(), "More");
    const int collapsedHeight = f.panel->GetSize().y;

    f.panel->setCollapsed(true); // already: nothing
    EXPECT_EQ(f.take(), Calls{});
    if (!XTest::available())
        GTEST_SKIP() << "no XTest";

    // the title
    wxWindow* title = nullptr;
    for (wxWindow* child : f.panel->GetChildren())
        if (child->GetLabel() == "More")
            title = child;
    ASSERT_NE(title, nullptr);
    const wxRect at = title->GetScreenRect();
    XTest::moveTo(at.x + 5, at.y + at.height / 2);
    XTest::click();
    ASSERT_TRUE(waitFor([&f] { return f.calls.size() >= 2; }));
    EXPECT_EQ(f.take(), (Calls{"toggle expanded", "pane expanded"}));
    EXPECT_FALSE(f.panel->isCollapsed());
    EXPECT_TRUE(f.content->IsShown());
    EXPECT_GE(f.panel->GetSize().y, collapsedHeight + 120);

    // the arrow
    const wxRect arrow = f.tick()->GetScreenRect();
    XTest::moveTo(arrow.x + 4, arrow.y + 4);
    XTest::click();
    ASSERT_TRUE(waitFor([&f] { return f.calls.size() >= 2; }));
    EXPECT_EQ(f.take(), (Calls{"toggle collapsed", "pane collapsed"}));
    EXPECT_TRUE(f.panel->isCollapsed());
    EXPECT_EQ(f.panel->GetSize().y, collapsedHeight);
    XTest::moveTo(20, 20);
}

// The arrow's colours are the process's first painted skin's: a child of this test program paints
// two panels of different skins before any other.
TEST(CollapsiblePanel, TheArrowPointsAndKeepsTheFirstSkinsColours) {
    REQUIRE_GUI();
    if (!std::getenv("OSTREL_COLLAPSIBLE_CHILD")) {
        std::string output;
        const int status = Ostrel::Test::runCommand(
            "OSTREL_COLLAPSIBLE_CHILD=1 '" + std::string(OSTREL_INPUT_TESTS_BINARY) +
                "' --gtest_filter=CollapsiblePanel.TheArrowPointsAndKeepsTheFirstSkinsColours 2>&1",
            &output);
        EXPECT_EQ(status, 0) << output;
        return;
    }
    GuiSkin first;
    first.spare = {10, 20, 30};
    first.toggledBackground = {200, 100, 50};
    GuiSkin second;
    second.spare = {1, 2, 3};
    second.toggledBackground = {4, 5, 6};
    Fixture a(first, 100);
    turnLoopFor(std::chrono::milliseconds(50));
    Fixture b(second, 400);
    turnLoopFor(std::chrono::milliseconds(50));
    for (Fixture* f : {&a, &b}) {
        const wxRect rect = f->tick()->GetScreenRect();
        ASSERT_EQ(rect.width, 9);
        ASSERT_EQ(rect.height, 9);
        // collapsed: pointing right, so the middle of the left edge is inside, the right top corner not
        wxImage shot = captureScreen(rect);
        EXPECT_EQ(pixelText(shot, 2, 4), "200,100,50");
        EXPECT_EQ(pixelText(shot, 0, 4), "10,20,30");
        EXPECT_NE(pixelText(shot, 7, 1), "200,100,50");
        f->panel->setCollapsed(false);
        turnLoopFor(std::chrono::milliseconds(50));
        // expanded: pointing down, the middle of the top edge inside, the left bottom corner not
        shot = captureScreen(f->tick()->GetScreenRect());
        EXPECT_EQ(pixelText(shot, 4, 2), "200,100,50");
        EXPECT_EQ(pixelText(shot, 4, 0), "10,20,30");
        EXPECT_NE(pixelText(shot, 1, 7), "200,100,50");
    }
}
