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

// The application object of a program with a display.
class OstrelApp : public wxApp {
public:
    ~OstrelApp() override = default;
};

// Without a display: wxWidgets' base only (GTK would fail to start and say so on standard error).
class OstrelConsoleApp : public wxAppConsole {
public:
    ~OstrelConsoleApp() override = default;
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
    wxAppConsole* app = nullptr;
    if (Detail::displayAnswers())
        app = new OstrelApp;
    else
        app = new OstrelConsoleApp;
    wxApp::SetInstance(app);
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
        if (wxTheApp)
            wxTheApp->CallOnInit();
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
    if (wxAppConsole* app = wxTheApp) {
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
