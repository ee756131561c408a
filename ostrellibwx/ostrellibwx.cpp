#include "ostrellibwx/ostrellibwx.h"

#include "ostrellib/common/stop.h"
#include "ostrellib/platform/display.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/socket.h>

#include <atomic>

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

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellibwx\\ostrellibwx.cpp(";

constinit std::atomic<int32_t> g_startupCount{0};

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
    return true;
}

void shutdown() {
    if (g_startupCount.fetch_sub(1) != 1)
        return;
    if (wxAppConsole* app = wxApp::GetInstance()) {
        app->ProcessIdle();
        app->OnExit();
    }
    wxSocketBase::Shutdown();
    wxUninitialize();
}

} // namespace LibWx

namespace Detail {

int libWxStartupCount() { return g_startupCount.load(); }

} // namespace Detail

} // namespace Ostrel
