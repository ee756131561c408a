#pragma once

// The desktop tests' GUI: an Xvfb server of the process's own (640 x 480), the wx GUI started on
// it once for the process with its own HOME and XDG folders, Lib::startup around each test, and
// xdotool to find, focus, click and type into the windows the code under test opens. The main
// thread is the one that waits in the dialogs and menus, so xdotool runs from a helper thread
// (Driver), which never touches wx.

#include "ostrellib/common/lib.h"
#include "tests/support/command.h"
#include "tests/support/privatedesktop.h"
#include "tests/support/virtualscreen.h"
#include "tests/support/windowgeometry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/toplevel.h>

namespace Ostrel::Test {

class DesktopGui : public testing::Environment {
public:
    static bool running() { return s_running; }
    static const std::string& home() { return s_home; }

    void SetUp() override {
        m_screen = std::make_unique<VirtualScreen>();
        if (m_screen->display().empty())
            return;
        m_desktop.reset(new PrivateDesktop(m_screen->display(), {{"BROWSER", ""}}));
        s_home = m_desktop->home();
        wxApp::SetInstance(new wxApp);
        static char name[] = "ostrellib_platform_desktop_tests";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        s_running = wxEntryStart(argc, argv);
    }

    void TearDown() override {
        if (s_running) {
            for (wxWindow* window : wxTopLevelWindows)
                window->Destroy();
            wxEntryCleanup();
            s_running = false;
        }
        m_desktop.reset();
        m_screen.reset();
    }

private:
    static inline bool s_running = false;
    static inline std::string s_home;
    std::unique_ptr<VirtualScreen> m_screen;
    std::unique_ptr<PrivateDesktop> m_desktop;
};

#define REQUIRE_DESKTOP()                                                                         \
    if (!::Ostrel::Test::DesktopGui::running())                                                   \
    GTEST_SKIP() << "Xvfb could not be started, or GTK not on it"

// The started library around each test.
class DesktopTest : public testing::Test {
protected:
    void SetUp() override { Lib::startup(); }
    void TearDown() override { Lib::shutdown(); }
};

// xdotool calls. Window names are matched as whole names.
inline std::string xdotool(const std::string& arguments) { return commandOutput("xdotool " + arguments + " 2>/dev/null"); }

// The visible windows of that name, oldest first; waits up to timeout for at least count of them.
inline std::vector<std::string> waitForWindows(const std::string& name, size_t count = 1,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::vector<std::string> ids;
        std::istringstream out(xdotool("search --onlyvisible --name '^" + name + "$'"));
        for (std::string id; out >> id;)
            ids.push_back(id);
        if (ids.size() >= count || std::chrono::steady_clock::now() >= deadline)
            return ids;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

// Waits until no visible window of that name is left; false on time-out.
inline bool waitForNoWindow(const std::string& name, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!xdotool("search --onlyvisible --name '^" + name + "$'").empty()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return true;
}

inline WindowGeometry geometryOf(const std::string& id) {
    return parseWindowGeometry(xdotool("getwindowgeometry --shell " + id));
}

// A click at (x, y) of the window's client area (no window manager: the window is its client area).
inline void clickAt(const std::string& id, int x, int y) {
    xdotool("mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

// Keys typed into the window after giving it the focus.
inline void keysTo(const std::string& id, const std::string& keys) {
    xdotool("windowfocus --sync " + id);
    xdotool("key --clearmodifiers --delay 50 " + keys);
}

// Runs the script of xdotool calls on a helper thread while the main thread waits in the code
// under test; joined when it goes.
class Driver {
public:
    explicit Driver(std::function<void()> script) : m_thread(std::move(script)) {}
    ~Driver() {
        if (m_thread.joinable())
            m_thread.join();
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

private:
    std::thread m_thread;
};

} // namespace Ostrel::Test
