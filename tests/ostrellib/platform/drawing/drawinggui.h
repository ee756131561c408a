/*
 * Starts wx once for the test process on a virtual screen and shuts it down after the last test.
 * SetUp makes the screen, sets the environment and then enters wx; TearDown goes back in reverse
 * order. If there is no display or wx does not start, running() stays false and
 * REQUIRE_DRAWING_GUI skips the test.
 */
#pragma once

// The drawing tests' GUI: the wx GUI started once for the process on an Xvfb server of its own.

#include "tests/support/scopedenv.h"
#include "tests/support/virtualscreen.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/toplevel.h>

namespace Ostrel::Test {

class DrawingGui : public testing::Environment {
public:
    static bool running() { return s_running; }

    void SetUp() override {
        m_screen = std::make_unique<VirtualScreen>();
        if (m_screen->display().empty())
            return;
        // Set before wxEntryStart, because GTK reads its display and backend when it starts.
        m_environment.emplace_back("DISPLAY", m_screen->display());
        m_environment.emplace_back("GDK_BACKEND", "x11");
        m_environment.emplace_back("NO_AT_BRIDGE", "1");
        m_environment.emplace_back("GSETTINGS_BACKEND", "memory");
        m_environment.emplace_back("DBUS_SESSION_BUS_ADDRESS", nullptr);
        wxApp::SetInstance(new wxApp);
        static char name[] = "ostrellib_platform_drawing_tests";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        s_running = wxEntryStart(argc, argv);
    }

    void TearDown() override {
        if (s_running) {
            // Destroy() on a top-level window queues its deletion, so the list stays intact during
            // the walk.
            for (wxWindow* window : wxTopLevelWindows)
                window->Destroy();
            wxEntryCleanup();
            s_running = false;
        }
        // The environment and the screen go last, as wx uses both until its cleanup.
        m_environment.clear();
        m_screen.reset();
    }

private:
    static inline bool s_running = false;
    std::unique_ptr<VirtualScreen> m_screen;
    std::list<ScopedEnv> m_environment;
};

#define REQUIRE_DRAWING_GUI()                                                                     \
    if (!::Ostrel::Test::DrawingGui::running())                                                   \
    GTEST_SKIP() << "Xvfb could not be started, or GTK not on it"

} // namespace Ostrel::Test
