#pragma once

// Ostrel::MainWindow: the setup wizard, a borderless frame of 600 x 400 shaped by the pack's mask,
// with the step bar, the content window showing one of the five screens and the Back, Next and
// Cancel buttons. It owns the step machine and runs the installation on a worker thread at the
// Installation step.
//
//     int exitCode = 1;
//     auto* window = new MainWindow(installer, resources, exitCode);
//     if (!window->isClosing()) window->Show();
//     LibWx::runEventLoop();                   // ends when the window is gone
//
// Beyond the plain wizard:
// - The busy cursor is GTK's, so it begins on the main thread before the run is handed to the
//   worker and ends when the run has finished.
// - A close while the run goes on (Cancel confirmed, or any close request) sets the cancel flag and
//   hides the window; the loop keeps turning, so a question about prerequisites still reaches the
//   main thread (and is answered Abort without a dialog, as the run is cancelled), and the window
//   goes when the run has ended. So the window never freezes in a join, nor deadlocks on the
//   question.
// - exitCode becomes 0 at Finish after a run of level 0 or 1; a run of level 2, a cancel or the
//   refusal of a second instance leave it 1.

#include "ostreldeploy/installer/ui/windowdrag.h"
#include "ostreldeploy/shared/installer.h"
#include "ostrellib/thread/standbythread.h"

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/snglinst.h>

#include <atomic>
#include <cstdint>

class wxThreadEvent;

namespace Ostrel {

class ContentWindow;
class ProgressBar;

namespace Wizard {
struct Resources;
}

namespace Wx {
class Button;
}

class MainWindow : public wxFrame {
public:
    MainWindow(Installer& installer, const Wizard::Resources& resources, int& exitCode);
    ~MainWindow() override;

    // The step machine; the only way the step changes.
    void showScreen(int32_t n);
    void onBack();
    void onNext();
    void onCancel();
    void onInstallTypeChanged(InstallType type);
    void onWorkFinished(wxThreadEvent& event);

    int32_t getStep() const { return step; }
    // Closed during construction (another instance runs) or after a close during the run.
    bool isClosing() const { return m_closing; }
    bool isRunning() const { return m_running; }

    Installer* installer;
    StandbyThread worker;
    std::atomic<int32_t> result{0};
    int32_t step = 0;
    wxBitmap backgrounds[5];
    ProgressBar* stepBar = nullptr;
    ContentWindow* content = nullptr;
    wxSingleInstanceChecker instanceChecker;
    Wx::Button* backButton = nullptr;
    Wx::Button* nextButton = nullptr;
    Wx::Button* cancelButton = nullptr;

private:
    void run();
    void onClose(wxCloseEvent& event);
    void onPaint(wxPaintEvent& event);

    int* m_exitCode;
    bool m_running = false;
    bool m_closing = false;
    WindowDrag m_drag;
};

} // namespace Ostrel
