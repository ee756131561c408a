#pragma once

// Ostrel::ContentWindow: the wizard's area that holds its five screens and shows one at a time. A
// screen taller than the area scrolls vertically.

#include "ostrellib/containers/string.h"

#include <wx/scrolwin.h>

#include <cstdint>

class wxBoxSizer;

namespace Ostrel {

class Installer;
class InstallScreen;
class InstallTypeScreen;
class ScreenBase;
class SummaryScreen;

class ContentWindow : public wxScrolledWindow {
public:
    ContentWindow(wxWindow* parent, Installer& installer);
    ~ContentWindow() override;

    // Welcome, Install Type, Options, Install, Summary, in that order; license is the Welcome
    // screen's text.
    void createScreens(const String& license);
    // Hides every screen but n and makes it the current one.
    void showScreen(int32_t n);
    ScreenBase* getCurrentScreen() const { return m_current; }
    ScreenBase* getScreen(int32_t n) const;
    void setResult(int32_t level);

    SummaryScreen* getSummaryScreen() const { return m_summary; }
    InstallTypeScreen* getInstallTypeScreen() const { return m_installType; }
    InstallScreen* getInstallScreen() const { return m_install; }

private:
    Installer* m_installer;
    wxBoxSizer* m_sizer;
    SummaryScreen* m_summary = nullptr;
    InstallTypeScreen* m_installType = nullptr;
    InstallScreen* m_install = nullptr;
    ScreenBase* m_current = nullptr;
};

} // namespace Ostrel
