/*
 * Builds the wizard's screens in one vertical sizer and makes one visible at a time. A screen's
 * place in that sizer is its step number, the same number that MainWindow passes to showScreen.
 * createScreens has to run first, since showScreen, getScreen and setResult work on what it
 * stores.
 */
#include "ostreldeploy/installer/ui/contentwindow.h"

#include "ostreldeploy/installer/ui/screens/screens.h"

#include <wx/sizer.h>

namespace Ostrel {

ContentWindow::ContentWindow(wxWindow* parent, Installer& installer)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxHSCROLL),
      m_installer(&installer), m_sizer(new wxBoxSizer(wxVERTICAL)) {
    // The screens wrap to the width; only a screen taller than the area needs the scroll bar.
    SetScrollRate(0, 10);
    SetSizerAndFit(m_sizer);
}

ContentWindow::~ContentWindow() = default;

// The array's order fixes the step numbers 0 to 4, so a moved entry must move in
// MainWindow::showScreen too.
void ContentWindow::createScreens(const String& license) {
    SetBackgroundColour(wxColour(51, 51, 51));
    SetForegroundColour(wxColour(190, 190, 190));
    m_installType = nullptr;
    ScreenBase* screens[] = {
        new WelcomeScreen(this, *m_installer, license),
        m_installType = new InstallTypeScreen(this, *m_installer),
        new OptionsScreen(this, *m_installer),
        m_install = new InstallScreen(this),
        m_summary = new SummaryScreen(this),
    };
    for (ScreenBase* screen : screens)
        m_sizer->Add(screen, 1, wxEXPAND);
}

// Gives null outside 0 to the last screen; the cast relies on the sizer holding nothing but
// screens.
ScreenBase* ContentWindow::getScreen(int32_t n) const {
    wxSizerItem* item = n >= 0 && size_t(n) < m_sizer->GetItemCount() ? m_sizer->GetItem(size_t(n)) : nullptr;
    return item ? static_cast<ScreenBase*>(item->GetWindow()) : nullptr;
}

void ContentWindow::showScreen(int32_t n) {
    for (size_t i = 0; i < m_sizer->GetItemCount(); ++i)
        m_sizer->Show(i, false);
    m_sizer->Show(size_t(n), true);
    m_sizer->Layout();
    // The scroll range must follow the screen now visible, and the offset left by the last one is
    // dropped.
    FitInside();
    Scroll(0, 0);
    m_current = getScreen(n);
}

void ContentWindow::setResult(int32_t level) { m_summary->setResult(level); }

} // namespace Ostrel
