#pragma once

// The widget tests' GUI: an Xvfb server of the process's own, the core library and the GUI runtime
// (Lib::startup, LibWx::startup) started on it once for the process, with its own HOME and XDG
// folders; real pointer input through XTest; a wait that turns the event loop; screen captures.
// GTK starts once per process, so a test binary registers one session:
//
//     namespace {
//     [[maybe_unused]] testing::Environment* const s_gui =
//         testing::AddGlobalTestEnvironment(new Ostrel::Test::GuiSession(800, 600));
//     }
//     TEST(Tooltip, ...) {
//         REQUIRE_GUI();
//         Ostrel::Test::XTest::moveTo(120, 80);
//         EXPECT_TRUE(Ostrel::Test::waitFor([&] { return tip->IsShown(); }));
//     }
//
// No window manager runs: a top-level window sits where it is put, its client area is its frame.

#include "ostrellib/common/lib.h"
#include "ostrellibwx/ostrellibwx.h"
#include "tests/support/privatedesktop.h"
#include "tests/support/virtualscreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/toplevel.h>

namespace Ostrel::Test {

class GuiSession : public testing::Environment {
public:
    explicit GuiSession(int width = 800, int height = 600) : m_width(width), m_height(height) {}

    static bool running() { return s_running; }
    static const std::string& display() { return s_display; }

    void SetUp() override {
        m_screen = std::make_unique<VirtualScreen>(m_width, m_height);
        if (m_screen->display().empty())
            return;
        s_display = m_screen->display();
        m_desktop.reset(new PrivateDesktop(m_screen->display(), {{"GTK_THEME", "Adwaita"}}));
        Lib::startup();
        LibWx::startup(LibWx::ApplicationType(1));
        s_running = wxTheApp != nullptr && wxTheApp->IsGUI();
    }

    void TearDown() override {
        if (m_screen && !m_screen->display().empty()) {
            for (wxWindow* window : wxTopLevelWindows)
                window->Destroy();
            LibWx::processAllPendingEvents();
            LibWx::shutdown();
            Lib::shutdown();
        }
        s_running = false;
        m_desktop.reset();
        m_screen.reset();
    }

private:
    static inline bool s_running = false;
    static inline std::string s_display;
    int m_width;
    int m_height;
    std::unique_ptr<VirtualScreen> m_screen;
    std::unique_ptr<PrivateDesktop> m_desktop;
};

#define REQUIRE_GUI()                                                                             \
    if (!::Ostrel::Test::GuiSession::running())                                                   \
    GTEST_SKIP() << "Xvfb could not be started, or GTK not on it"

// Turns the event loop until done() holds or the time is up; done()'s last answer.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        LibWx::processAllPendingEvents();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Turns the event loop for the whole time.
inline void turnLoopFor(std::chrono::milliseconds duration) {
    waitFor([] { return false; }, duration);
}

// The centre of a window, in screen coordinates.
inline wxPoint screenCentreOf(const wxWindow* window) {
    const wxRect r = window->GetScreenRect();
    return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
}

// Real input through the X server's XTest extension (libXtst, loaded at run time), on the display
// of the session. Each call is flushed and synchronised before it returns; the events reach the
// windows at the next turns of the loop.
class XTest {
public:
    static bool available() { return instance().m_connection != nullptr; }
    static void moveTo(int x, int y) {
        XTest& self = instance();
        if (self.m_connection) {
            self.m_motion(self.m_connection, -1, x, y, 0);
            self.m_sync(self.m_connection, 0);
        }
    }
    static void moveTo(const wxPoint& point) { moveTo(point.x, point.y); }
    // Buttons 1 left, 2 middle, 3 right, 4 and 5 the wheel up and down.
    static void button(int number, bool down) {
        XTest& self = instance();
        if (self.m_connection) {
            self.m_button(self.m_connection, unsigned(number), down ? 1 : 0, 0);
            self.m_sync(self.m_connection, 0);
        }
    }
    static void click(int number = 1) {
        button(number, true);
        button(number, false);
    }

private:
    using Display = void;
    XTest() {
        void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        void* xtst = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr || xtst == nullptr)
            return;
        const auto open = reinterpret_cast<Display* (*)(const char*)>(::dlsym(x11, "XOpenDisplay"));
        m_sync = reinterpret_cast<int (*)(Display*, int)>(::dlsym(x11, "XSync"));
        m_motion = reinterpret_cast<int (*)(Display*, int, int, int, unsigned long)>(::dlsym(xtst, "XTestFakeMotionEvent"));
        m_button = reinterpret_cast<int (*)(Display*, unsigned, int, unsigned long)>(::dlsym(xtst, "XTestFakeButtonEvent"));
        if (open && m_sync && m_motion && m_button)
            m_connection = open(GuiSession::display().c_str());
    }
    static XTest& instance() {
        static XTest input;
        return input;
    }

    Display* m_connection = nullptr;
    int (*m_sync)(Display*, int) = nullptr;
    int (*m_motion)(Display*, int, int, int, unsigned long) = nullptr;
    int (*m_button)(Display*, unsigned, int, unsigned long) = nullptr;
};

// The GUI and XTest input: a test of real pointer input skips without either.
#define REQUIRE_XTEST()                                                                           \
    REQUIRE_GUI();                                                                                \
    if (!::Ostrel::Test::XTest::available())                                                      \
    GTEST_SKIP() << "no XTest"

// The screen's pixels in the rectangle, read from the X server's root window through GDK (loaded
// with the GUI; wxWidgets' screen context may give an old picture), after the loop has sent what it
// holds for the display.
inline wxImage captureScreen(const wxRect& rect) {
    LibWx::processAllPendingEvents();
    wxImage image(rect.width, rect.height);
    using RootWindow = void* (*)();
    using FromWindow = void* (*)(void*, int, int, int, int);
    using Pixels = unsigned char* (*)(void*);
    using Number = int (*)(void*);
    using Unref = void (*)(void*);
    static const auto root = reinterpret_cast<RootWindow>(::dlsym(RTLD_DEFAULT, "gdk_get_default_root_window"));
    static const auto fromWindow = reinterpret_cast<FromWindow>(::dlsym(RTLD_DEFAULT, "gdk_pixbuf_get_from_window"));
    static const auto pixels = reinterpret_cast<Pixels>(::dlsym(RTLD_DEFAULT, "gdk_pixbuf_get_pixels"));
    static const auto rowStride = reinterpret_cast<Number>(::dlsym(RTLD_DEFAULT, "gdk_pixbuf_get_rowstride"));
    static const auto channels = reinterpret_cast<Number>(::dlsym(RTLD_DEFAULT, "gdk_pixbuf_get_n_channels"));
    static const auto unref = reinterpret_cast<Unref>(::dlsym(RTLD_DEFAULT, "g_object_unref"));
    if (!root || !fromWindow || !pixels || !rowStride || !channels || !unref)
        return image;
    void* picture = fromWindow(root(), rect.x, rect.y, rect.width, rect.height);
    if (picture == nullptr)
        return image;
    const unsigned char* data = pixels(picture);
    const int stride = rowStride(picture);
    const int step = channels(picture);
    for (int y = 0; y < rect.height; ++y)
        for (int x = 0; x < rect.width; ++x) {
            const unsigned char* pixel = data + size_t(y) * size_t(stride) + size_t(x) * size_t(step);
            image.SetRGB(x, y, pixel[0], pixel[1], pixel[2]);
        }
    unref(picture);
    return image;
}

// The pixel of an image as "r,g,b", for messages that say which colour was found.
inline std::string pixelText(const wxImage& image, int x, int y) {
    return std::to_string(image.GetRed(x, y)) + "," + std::to_string(image.GetGreen(x, y)) + "," +
           std::to_string(image.GetBlue(x, y));
}

} // namespace Ostrel::Test
