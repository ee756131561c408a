#pragma once

// The controls' tests on the widget tests' GUI session (guisession.h): a frame at a fixed place,
// real input through XTest (wxUIActionSimulator), xdotool for focus, a wait that turns the GUI
// loop, and the screen's pixels as bytes.

#include "ostrellibwx/ostrellibwx.h"

#include "ostrellib/common/lib.h"
#include "ostrellib/image/color.h"
#include "ostrellib/platform/desktop.h"
#include "ostrellib/platform/userpresence.h"
#include "tests/support/command.h"
#include "tests/support/guisession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

namespace Ostrel::Test {

// Turns the GUI loop for the time.
inline void pumpFor(std::chrono::milliseconds time) { turnLoopFor(time); }

// The screen's pixels of a rectangle, as bytes.
class Capture {
public:
    Capture(wxPoint origin, wxSize size) : m_pixels(captureScreen(wxRect(origin, size))) {}
    // Of a window's client area.
    explicit Capture(const wxWindow* window) : Capture(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize()) {}

    int width() const { return m_pixels.GetWidth(); }
    int height() const { return m_pixels.GetHeight(); }
    RgbBytes at(int x, int y) const { return {m_pixels.GetRed(x, y), m_pixels.GetGreen(x, y), m_pixels.GetBlue(x, y)}; }
    // Pixels of the colour, within the tolerance on each lane.
    int count(RgbBytes colour, int tolerance = 0) const {
        int n = 0;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                if (near(at(x, y), colour, tolerance))
                    ++n;
        return n;
    }
    static bool near(RgbBytes a, RgbBytes b, int tolerance) {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
    }

private:
    wxImage m_pixels;
};

// A shown frame at a fixed place, destroyed at the end of the test.
class TestFrame {
public:
    explicit TestFrame(wxSize size = wxSize(400, 300), wxPoint position = wxPoint(20, 20), const char* title = "widget test")
        : frame(new wxFrame(nullptr, wxID_ANY, title, position, size, wxBORDER_NONE)) {}
    ~TestFrame() {
        if (wxFrame* f = frame.get())
            f->Destroy();
        pumpFor(std::chrono::milliseconds(20));
    }
    TestFrame(const TestFrame&) = delete;
    TestFrame& operator=(const TestFrame&) = delete;

    // Shows it and waits until it is on the screen and painted.
    void show() {
        frame->Show();
        frame->Raise();
        waitFor([this] { return frame->IsShownOnScreen(); });
        pumpFor(std::chrono::milliseconds(250));
    }
    wxFrame* operator->() const { return frame.get(); }

    wxWeakRef<wxFrame> frame;
};

// Real input through XTest. Points are in screen coordinates; each call lets the GUI handle it.
class Input {
public:
    void moveTo(wxPoint point) {
        m_simulator.MouseMove(point);
        settle();
    }
    void moveTo(const wxWindow* window, wxPoint client) { moveTo(window->ClientToScreen(client)); }
    void press() {
        m_simulator.MouseDown();
        settle();
    }
    void release() {
        m_simulator.MouseUp();
        settle();
    }
    void click(const wxWindow* window, wxPoint client) {
        moveTo(window, client);
        press();
        release();
    }
    void doubleClick(const wxWindow* window, wxPoint client) {
        moveTo(window, client);
        m_simulator.MouseDblClick();
        settle();
    }
    void key(int keyCode, int modifiers = wxMOD_NONE) {
        m_simulator.Char(keyCode, modifiers);
        settle();
    }
    void keyDown(int keyCode, int modifiers = wxMOD_NONE) {
        m_simulator.KeyDown(keyCode, modifiers);
        settle();
    }
    void keyUp(int keyCode, int modifiers = wxMOD_NONE) {
        m_simulator.KeyUp(keyCode, modifiers);
        settle();
    }
    void text(const char* characters) {
        m_simulator.Text(characters);
        settle();
    }

private:
    static void settle() { pumpFor(std::chrono::milliseconds(60)); }
    wxUIActionSimulator m_simulator;
};

// Gives the top-level window of that title the keyboard focus (no window manager does).
inline void focusWindow(const std::string& title) {
    commandOutput("xdotool search --onlyvisible --name '^" + title + "$' windowfocus --sync 2>/dev/null");
    pumpFor(std::chrono::milliseconds(100));
}

} // namespace Ostrel::Test
