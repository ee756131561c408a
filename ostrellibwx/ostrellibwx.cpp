#include "ostrellibwx/ostrellibwx.h"

#include "ostrellib/common/lib.h"
#include "ostrellib/common/stop.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/platform/display.h"
#include "ostrellib/platform/windowmessages.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/socket.h>
#include <wx/timer.h>

#include <atomic>
#include <exception>
#include <glib-unix.h>
#include <glib.h>

namespace Ostrel {

// The application object. Without a display it starts only wxWidgets' base (GTK would fail to
// start and say so on standard error) and reports itself as no GUI, so that windows, dialogs and
// message boxes take the answer of a box nobody sees; it stays a wxApp either way, as the library
// and wxWidgets take the application object for one.
class OstrelApp : public wxApp {
public:
    explicit OstrelApp(bool gui) : m_gui(gui) {}
    ~OstrelApp() override = default;

    bool Initialize(int& count, wxChar** arguments) override {
        return m_gui ? wxApp::Initialize(count, arguments) : wxAppConsole::Initialize(count, arguments);
    }
    void CleanUp() override {
        if (m_gui)
            wxApp::CleanUp();
        else
            wxAppConsole::CleanUp();
    }
    bool IsGUI() const override { return m_gui; }

private:
    bool m_gui;
};

// Runs the idle handlers every 2000 ms, so that deferred deletions and UI updates also happen when
// no event arrives. Its ticks come to itself.
class ProcessEventsTimer : public wxTimer {
public:
    ProcessEventsTimer() { SetOwner(this, -1); }
    void Notify() override {
        if (wxAppConsole* app = wxAppConsole::GetInstance())
            app->ProcessIdle();
    }
};

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellibwx\\ostrellibwx.cpp(";

// Enough for every message the main thread's queue can hold and what their calls queue behind them.
constexpr int kMostPendingTurns = 20000;
// Messages dispatched per wake-up of the queue's watch before GTK's other sources get their turn.
constexpr int kMessagesPerWatchTurn = 64;

constinit std::atomic<int32_t> g_startupCount{0};
ProcessEventsTimer* g_timer = nullptr;
GSource* g_queueWatch = nullptr;

gboolean dispatchQueuedMessages(gint, GIOCondition, gpointer) {
    WinApi::Message message;
    // An exception must not unwind through GLib's C frames; the calls behind it run at the next turn.
    try {
        for (int count = 0; count < kMessagesPerWatchTurn && WinApi::peekMessage(message, true); ++count)
            WinApi::dispatchMessage(message);
    } catch (const std::exception& error) {
        debugPrint(u"A queued main-thread call threw:", String::fromUtf8(error.what()));
    } catch (...) {
        debugPrint(u"A queued main-thread call threw");
    }
    return G_SOURCE_CONTINUE;
}

// The main thread's message queue as a source of GTK's main loop. It may run inside its own
// dispatch (a queued call that opens a modal dialog), as a Windows message loop nests.
void watchMessageQueue() {
    const int eventFd = WinApi::messageQueueEventFd();
    if (eventFd < 0)
        return;
    g_queueWatch = g_unix_fd_source_new(eventFd, G_IO_IN);
    g_source_set_callback(g_queueWatch, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(dispatchQueuedMessages)),
                          nullptr, nullptr);
    g_source_set_can_recurse(g_queueWatch, TRUE);
    g_source_attach(g_queueWatch, nullptr);
}

void unwatchMessageQueue() {
    if (g_queueWatch == nullptr)
        return;
    g_source_destroy(g_queueWatch);
    g_source_unref(g_queueWatch);
    g_queueWatch = nullptr;
}

bool guiRunning() {
    const wxAppConsole* app = wxAppConsole::GetInstance();
    return app != nullptr && app->IsGUI();
}

} // namespace

namespace LibWx {

bool startup(ApplicationType type) {
    if (g_startupCount.fetch_add(1) != 0)
        return true;
    wxLog::EnableLogging(false);
    wxApp::SetInstance(new OstrelApp(Detail::displayAnswers()));
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxICOHandler);
    wxImage::AddHandler(new wxBMPHandler);
    wxImage::AddHandler(new wxGIFHandler);
    wxImage::AddHandler(new wxTIFFHandler);
    wxImage::AddHandler(new wxTGAHandler);
    wxInitialize();
    wxSocketBase::Initialize();
    if (guiRunning())
        watchMessageQueue();
    switch (int32_t(type)) {
    case 0:
    case 1:
        if (wxAppConsole* app = wxApp::GetInstance())
            app->CallOnInit();
        break;
    case 2:
        break;
    default:
        throwStop(kStopSource, 98);
    }
    // GTK's timers need GTK; without it the idle handlers run in processAllPendingEvents only.
    if (guiRunning()) {
        g_timer = new ProcessEventsTimer;
        g_timer->Start(2000, wxTIMER_CONTINUOUS);
    }
    return true;
}

void shutdown() {
    int32_t before = g_startupCount.load();
    do {
        if (before <= 0) {
            // Taking the count below zero would make the next startup do nothing and answer true.
            debugPrint(u"LibWx::shutdown without a matching LibWx::startup; start-up count stays", before);
            return;
        }
    } while (!g_startupCount.compare_exchange_weak(before, before - 1));
    if (before != 1)
        return;
    // A start that ended in the STOP for its type made no timer.
    if (g_timer != nullptr) {
        g_timer->Stop();
        delete g_timer;
        g_timer = nullptr;
    }
    unwatchMessageQueue();
    if (wxAppConsole* app = wxApp::GetInstance()) {
        app->ProcessIdle();
        app->OnExit();
    }
    wxSocketBase::Shutdown();
    wxUninitialize();
}

int runEventLoop() {
    wxAppConsole* app = wxAppConsole::GetInstance();
    // Without GTK there is no loop that stopEventLoop could end.
    if (app == nullptr || !app->IsGUI())
        return 1;
    return app->OnRun();
}

void stopEventLoop() {
    if (wxAppConsole* app = wxAppConsole::GetInstance())
        app->ExitMainLoop();
}

void processWxWidgetsPendingEvents() {
    if (wxAppConsole* app = wxAppConsole::GetInstance())
        app->ProcessPendingEvents();
}

void processAllPendingEvents() {
    processWxWidgetsPendingEvents();
    for (int turn = 0; turn < kMostPendingTurns && Lib::runSingleEventLoopIteration(true); ++turn) {
    }
}

} // namespace LibWx

namespace Detail {

int libWxStartupCount() { return g_startupCount.load(); }
bool libWxIdleTimerRunning() { return g_timer != nullptr && g_timer->IsRunning(); }
bool libWxQueueWatched() { return g_queueWatch != nullptr; }

} // namespace Detail

} // namespace Ostrel
