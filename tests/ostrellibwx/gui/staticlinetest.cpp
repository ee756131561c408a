// StaticLine on the screen: its thickness is its number of colours, each line one of them.

#include "ostrellibwx/staticline.h"

#include "tests/ostrellibwx/gui/widgetgui.h"
#include "tests/support/ostrelmatchers.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>

using namespace Ostrel;
using namespace Ostrel::Test;

TEST(StaticLine, LinesAreOnePixelEachInTheirColoursAndTheThicknessIsTheirCount) {
    REQUIRE_GUI();
    TestFrame frame(wxSize(200, 100));
    frame->SetBackgroundColour(wxColour(255, 255, 255));
    // Each colour is strong in a different channel, so swapped or blended lines can't pass.
    const RgbBytes three[] = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}};
    auto* vertical = new Wx::StaticLine(frame.frame, wxVERTICAL, ArrayView<const RgbBytes>(three, 3));
    // Given no colours, it falls back to its own two, checked at the end: 37 above 100.
    auto* horizontal = new Wx::StaticLine(frame.frame, wxHORIZONTAL);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(vertical, 0, wxEXPAND | wxALL, 10);
    sizer->Add(horizontal, 1, wxALIGN_CENTRE_VERTICAL | wxALL, 10);
    frame->SetSizer(sizer);
    frame.show();

    EXPECT_EQ(vertical->GetSize().x, 3);
    // The frame's height of 100 less the sizer border of 10 at top and bottom.
    EXPECT_EQ(vertical->GetSize().y, 80);
    EXPECT_EQ(horizontal->GetSize().y, 2);
    const Capture left(vertical);
    // Must hold before columns 0 to 2 are read.
    ASSERT_EQ(left.width(), 3);
    for (int y : {0, 40, 79})
        for (int x = 0; x < 3; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            EXPECT_EQ(left.at(x, y), three[x]);
        }
    const Capture rule(horizontal);
    ASSERT_EQ(rule.height(), 2);
    for (int x : {0, rule.width() / 2, rule.width() - 1}) {
        EXPECT_EQ(rule.at(x, 0), (RgbBytes{37, 37, 37}));
        EXPECT_EQ(rule.at(x, 1), (RgbBytes{100, 100, 100}));
    }
}

TEST(StaticLine, AnotherOrientationIsAStopAtConstructionAndInThePainter) {
    REQUIRE_GUI();
    TestFrame frame;
    // The expected text includes the line of the stop in staticline.cpp, so moving that statement
    // means changing this number too; the same goes for the painter's stop below.
    EXPECT_EQ(messageOf([&] { new Wx::StaticLine(frame.frame, wxBOTH); }),
              "STOP@c:\\ostrel\\src\\ostrellibwx\\staticline.cpp(34)");
    // The stop leaves no half-made child behind in the frame.
    EXPECT_TRUE(frame->GetChildren().empty());

    auto* line = new Wx::StaticLine(frame.frame, wxHORIZONTAL);
    // Set directly, since the constructor refuses such a value. This is the way to reach the
    // painter's own check, and the memory DC lets it run without a paint event.
    line->orientation = 0;
    wxBitmap bitmap(10, 10);
    wxMemoryDC dc(bitmap);
    EXPECT_EQ(messageOf([&] { line->drawLines(dc, wxSize(10, 10)); }),
              "STOP@c:\\ostrel\\src\\ostrellibwx\\staticline.cpp(64)");
}
