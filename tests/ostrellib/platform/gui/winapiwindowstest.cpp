// The window operations of WinApi on real wxWidgets windows, on an X server of the test's own. The
// process starts the GUI once (a global environment) and stops it, then the server, at the end.

#include "ostrellib/platform/winapi.h"
#include "tests/support/scopedenv.h"
#include "tests/support/virtualscreen.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/stattext.h>

using namespace Ostrel;

namespace {

class Gui : public testing::Environment {
public:
    static bool running() { return s_running; }

    void SetUp() override {
        m_screen = std::make_unique<Test::VirtualScreen>();
        if (m_screen->display().empty())
            return;
        m_environment.emplace_back("DISPLAY", m_screen->display());
        m_environment.emplace_back("GDK_BACKEND", "x11");
        m_environment.emplace_back("NO_AT_BRIDGE", "1");           // no accessibility bus to look for
        m_environment.emplace_back("GSETTINGS_BACKEND", "memory"); // no settings daemon either
        wxApp::SetInstance(new wxApp);
        static char name[] = "ostrellib_platform_gui_tests";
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
        m_environment.clear();
        m_screen.reset();
    }

private:
    static inline bool s_running = false;
    std::unique_ptr<Test::VirtualScreen> m_screen;
    std::list<Test::ScopedEnv> m_environment;
};

[[maybe_unused]] testing::Environment* const s_gui = testing::AddGlobalTestEnvironment(new Gui);

#define REQUIRE_GUI()                                                                             \
    if (!Gui::running())                                                                          \
    GTEST_SKIP() << "Xvfb could not be started, or GTK not on it"

// A frame, destroyed when the test ends:
//   frame
//     outer (panel)
//       first (check box)
//       inner (panel)
//         second (3-state check box)
//         third (check box)
//       empty (panel, no children)
//     last (static text)
//     dialog (top-level, owned by the frame)
//       inDialog (check box)
struct Windows {
    Windows() {
        frame = new wxFrame(nullptr, wxID_ANY, "Frame");
        outer = new wxPanel(frame);
        first = new wxCheckBox(outer, wxID_ANY, "first");
        inner = new wxPanel(outer);
        second = new wxCheckBox(inner, wxID_ANY, "second", wxDefaultPosition, wxDefaultSize,
                                wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER);
        third = new wxCheckBox(inner, wxID_ANY, "third");
        empty = new wxPanel(outer);
        last = new wxStaticText(frame, wxID_ANY, "last");
        dialog = new wxDialog(frame, wxID_ANY, "Dialog");
        inDialog = new wxCheckBox(dialog, wxID_ANY, "in dialog");
    }
    ~Windows() { frame->Destroy(); }
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    std::vector<wxWindow*> childrenOf(wxWindow* parent) const {
        std::vector<wxWindow*> seen;
        WinApi::enumChildWindows(parent, [&seen](HWND window) { seen.push_back(window); });
        return seen;
    }

    wxFrame* frame;
    wxPanel* outer;
    wxCheckBox* first;
    wxPanel* inner;
    wxCheckBox* second;
    wxCheckBox* third;
    wxPanel* empty;
    wxStaticText* last;
    wxDialog* dialog;
    wxCheckBox* inDialog;
};

std::string utf8(const wxString& text) { return std::string(text.utf8_str()); }

} // namespace

TEST(WindowHandleTest, HoldsOneWindowByValue) {
    static_assert(sizeof(WindowHandle) == sizeof(HWND));
    const WindowHandle none;
    EXPECT_FALSE(none);
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_EQ(none, nullptr);
    auto* fake = reinterpret_cast<wxWindow*>(alignof(void*)); // only compared, never used
    const WindowHandle some = fake;
    const WindowHandle copy = some;
    EXPECT_TRUE(copy);
    EXPECT_EQ(copy.get(), fake);
    EXPECT_EQ(copy, some);
    EXPECT_NE(copy, none);
}

TEST(WindowOperationsTest, NullWindowIsRefusedWithoutTheGui) {
    EXPECT_FALSE(WinApi::setWindowTitle(nullptr, u"title"));
    EXPECT_FALSE(WinApi::getCheckBoxValue(nullptr));
    int calls = 0;
    WinApi::enumChildWindows(nullptr, [&calls](HWND) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(WindowOperationsTest, SetWindowTitleSetsTitleOrLabel) {
    REQUIRE_GUI();
    Windows w;
    struct Row {
        const char* name;
        wxWindow* window;
        String title;
        const char* expected;
    };
    const Row rows[] = {
        {"frame title", w.frame, u"Grüße aus Köln", "Grüße aus Köln"},
        {"dialog title", w.dialog, u"Über", "Über"},
        {"check box label", w.first, u"Option ✓", "Option ✓"},
        {"static text label", w.last, u"Schritt 2 von 3", "Schritt 2 von 3"},
        {"emptied", w.frame, String(), ""},
        {"lone surrogate replaced", w.frame, String(u"a\xD800z"), "a\xEF\xBF\xBDz"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(WinApi::setWindowTitle(row.window, row.title));
        const auto* topLevel = dynamic_cast<wxTopLevelWindow*>(row.window);
        EXPECT_EQ(utf8(topLevel ? topLevel->GetTitle() : row.window->GetLabel()), row.expected);
    }
}

TEST(WindowOperationsTest, CheckBoxValueCountsUndeterminedAsChecked) {
    REQUIRE_GUI();
    Windows w;
    EXPECT_FALSE(WinApi::getCheckBoxValue(w.first));
    w.first->SetValue(true);
    EXPECT_TRUE(WinApi::getCheckBoxValue(w.first));
    w.first->SetValue(false);
    EXPECT_FALSE(WinApi::getCheckBoxValue(w.first));

    struct Row {
        const char* name;
        wxCheckBoxState state;
        bool expected;
    };
    const Row rows[] = {
        {"unchecked", wxCHK_UNCHECKED, false},
        {"checked", wxCHK_CHECKED, true},
        {"undetermined", wxCHK_UNDETERMINED, true},
        {"unchecked again", wxCHK_UNCHECKED, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w.second->Set3StateValue(row.state);
        EXPECT_EQ(WinApi::getCheckBoxValue(w.second), row.expected);
    }

    // Windows that are no check boxes have no check.
    for (wxWindow* other : std::vector<wxWindow*>{w.frame, w.outer, w.last})
        EXPECT_FALSE(WinApi::getCheckBoxValue(other)) << utf8(other->GetClassInfo()->GetClassName());
}

TEST(WindowOperationsTest, EnumChildWindowsWalksAllDescendantsDepthFirst) {
    REQUIRE_GUI();
    Windows w;
    EXPECT_EQ(w.childrenOf(w.frame), (std::vector<wxWindow*>{w.outer, w.first, w.inner, w.second, w.third, w.empty, w.last}));
    EXPECT_EQ(w.childrenOf(w.inner), (std::vector<wxWindow*>{w.second, w.third}));
    // An owned dialog is a window of its own, with its own children.
    EXPECT_EQ(w.childrenOf(w.dialog), (std::vector<wxWindow*>{w.inDialog}));
    // Without children, no call at all.
    for (wxWindow* leaf : std::vector<wxWindow*>{w.empty, w.first, w.inDialog})
        EXPECT_TRUE(w.childrenOf(leaf).empty());
    // An empty callback is never called.
    WinApi::enumChildWindows(w.frame, Function<void(HWND)>());
}

TEST(WindowOperationsTest, EnumChildWindowsSurvivesCallbacksThatChangeTheTree) {
    REQUIRE_GUI();
    Windows w;
    // Destroying the inner panel on the way takes its children along: they are not visited; the
    // window made on the way is not visited either; the walk goes on to the end.
    std::vector<wxWindow*> seen;
    wxWindow* made = nullptr;
    WinApi::enumChildWindows(w.frame, [&](HWND window) {
        seen.push_back(window);
        if (window == w.first) {
            w.inner->Destroy();
            made = new wxPanel(w.outer);
        }
    });
    EXPECT_EQ(seen, (std::vector<wxWindow*>{w.outer, w.first, w.empty, w.last}));
    EXPECT_EQ(w.childrenOf(w.outer), (std::vector<wxWindow*>{w.first, w.empty, made}));
}

TEST(WindowOperationsTest, OtherThreadsTouchNoWindow) {
    REQUIRE_GUI();
    Windows w;
    w.first->SetValue(true);
    bool titleSet = true;
    bool checked = true;
    int calls = 0;
    std::thread([&] {
        titleSet = WinApi::setWindowTitle(w.frame, u"from a worker");
        checked = WinApi::getCheckBoxValue(w.first);
        WinApi::enumChildWindows(w.frame, [&calls](HWND) { ++calls; });
    }).join();
    EXPECT_FALSE(titleSet);
    EXPECT_FALSE(checked);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(utf8(w.frame->GetTitle()), "Frame");
}
