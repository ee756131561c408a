#pragma once

// The widget tests' GUI: an Xvfb server of the process's own, the widget library's runtime
// started on it once for the process (with its own HOME and XDG folders), real input through
// XTest (wxUIActionSimulator), xdotool for focus, a wait that turns the GUI loop, and the screen's
// pixels as bytes.

#include "ostrellibwx/ostrellibwx.h"

#include "ostrellib/common/lib.h"
#include "ostrellib/image/color.h"
#include "ostrellib/platform/desktop.h"
#include "ostrellib/platform/userpresence.h"
#include "tests/support/command.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"
#include "tests/support/virtualscreen.h"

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

class WidgetGui : public testing::Environment {
public:
    static bool running() { return s_running; }
    static const std::string& home() { return s_home; }

    void SetUp() override {
        m_screen = std::make_unique<VirtualScreen>();
        if (m_screen->display().empty())
            return;
        m_home = std::make_unique<TempFolder>();
        s_home = m_home->path();
        for (const char* folder : {"config", "cache", "data", "runtime"})
            std::filesystem::create_directories(m_home->path() + "/" + folder);
        std::filesystem::permissions(m_home->path() + "/runtime", std::filesystem::perms::owner_all);
        const std::pair<const char*, std::string> variables[] = {
            {"DISPLAY", m_screen->display()},
            {"GDK_BACKEND", "x11"},
            {"NO_AT_BRIDGE", "1"},
            {"GSETTINGS_BACKEND", "memory"},
            {"GTK_THEME", "Adwaita"},
            {"HOME", m_home->path()},
            {"XDG_CONFIG_HOME", m_home->path() + "/config"},
            {"XDG_CACHE_HOME", m_home->path() + "/cache"},
            {"XDG_DATA_HOME", m_home->path() + "/data"},
            {"XDG_RUNTIME_DIR", m_home->path() + "/runtime"},
            {"XDG_CURRENT_DESKTOP", ""},
            {"DBUS_SESSION_BUS_ADDRESS", ""},
            {"BROWSER", ""},
        };
        for (const auto& [name, value] : variables)
            m_environment.emplace_back(name, value.empty() ? nullptr : value.c_str());
        Lib::startup();
        LibWx::startup(LibWx::ApplicationType(1));
        s_running = WinApi::isGuiRunningHere();
    }

    void TearDown() override {
        if (wxTheApp != nullptr) {
            for (wxWindow* window : wxTopLevelWindows)
                window->Destroy();
            LibWx::shutdown();
            Lib::shutdown();
        }
        s_running = false;
        m_environment.clear();
        m_home.reset();
        m_screen.reset();
    }

private:
    static inline bool s_running = false;
    static inline std::string s_home;
    std::unique_ptr<VirtualScreen> m_screen;
    std::unique_ptr<TempFolder> m_home;
    std::list<ScopedEnv> m_environment;
};

#define REQUIRE_GUI()                                                                             \
    if (!::Ostrel::Test::WidgetGui::running())                                                    \
    GTEST_SKIP() << "Xvfb could not be started, or GTK not on it"

// Turns the GUI loop for the time.
inline void pumpFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    do {
        wxTheApp->ProcessPendingEvents();
        while (WinApi::runGuiIteration()) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

// Turns the GUI loop until the condition holds; false on time-out.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        pumpFor(std::chrono::milliseconds(10));
    }
    return true;
}

// The screen's pixels of a rectangle, as bytes.
class Capture {
public:
    Capture(wxPoint origin, wxSize size)
        : m_pixels(Utils::getScreenRegionColors(Bucket(origin.x, origin.y, origin.x + size.x, origin.y + size.y))) {}
    // Of a window's client area.
    explicit Capture(const wxWindow* window) : Capture(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize()) {}

    int width() const { return m_pixels.width; }
    int height() const { return m_pixels.height; }
    RgbBytes at(int x, int y) const {
        const Rgb& p = m_pixels(x, y);
        return {uint8_t(std::lround(p.r * 255)), uint8_t(std::lround(p.g * 255)), uint8_t(std::lround(p.b * 255))};
    }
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
    BitmapImpl<Rgb, 0> m_pixels;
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
