/*
 * Drives the wizard from a borderless, shaped frame whose step number selects the screen, the
 * button labels, the progress bar's mark and the background picture. The buttons lead to
 * showScreen, which asks the current screen for leave before it changes anything. Going forward
 * into step 3 starts run on the worker; it stores result and queues an event, and onWorkFinished
 * takes over on the main thread and offers Next to the Summary. A frame closed during the run is
 * hidden first and destroyed when that event arrives.
 */
#include "ostreldeploy/installer/ui/mainwindow.h"

#include "ostreldeploy/installer/ui/contentwindow.h"
#include "ostreldeploy/installer/ui/progressbar.h"
#include "ostreldeploy/installer/ui/screens/screens.h"
#include "ostreldeploy/installer/ui/wizardskin.h"
#include "ostreldeploy/installer/ui/wxtext.h"
#include "ostreldeploy/shared/additionaldatadownload.h"
#include "ostreldeploy/shared/installerlogger.h"
#include "ostrellib/common/stop.h"
#include "ostrellibwx/button.h"
#include "ostrellibwx/guiutils.h"
#include "ostrellibwx/messagedialog.h"

#include <wx/dcclient.h>
#include <wx/region.h>
#include <wx/sizer.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <exception>

namespace Ostrel {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostreldeploy\\installer\\ui\\mainwindow.cpp(";

// The frame's own, apart from the prerequisites dialog's.
wxPoint s_lastPosition;

// Joins product name, version and "Installer" with spaces; the frame's title and the message about
// a second instance both use it.
String windowTitle(Installer& installer) {
    PluginDescriptor& descriptor = installer.getPluginDescriptor();
    return descriptor.getProductName() + String(u" ") + descriptor.getVersion() + String(u" Installer");
}

} // namespace

MainWindow::MainWindow(Installer& owner, const Wizard::Resources& resources, int& exitCode)
    : wxFrame(nullptr, wxID_ANY, Wizard::toWx(windowTitle(owner)), wxDefaultPosition, wxSize(600, 400),
              wxBORDER_NONE | wxFRAME_SHAPED),
      installer(&owner), m_exitCode(&exitCode), m_drag(*this, s_lastPosition) {
    *m_exitCode = 1;
    const String title = windowTitle(owner);
    // If the check itself cannot be set up, the setup goes on as if it were alone. When another
    // instance runs, the constructor still continues to its end after Close, because wx defers the
    // deletion of a top-level window to the event loop; the caller tests isClosing and does not
    // show it.
    if (instanceChecker.CreateDefault() && instanceChecker.IsAnotherRunning()) {
        const Wx::MessageDialogControl* const controls[] = {&Wx::MessageDialogButton::OK};
        Detail::showMessageDialogImpl(WindowHandle(), title,
                                      String(u"One instance of ") + title +
                                          String(u" is already running. Wait for it to finish and try again."),
                                      Wx::MessageDialogIcon::ERROR, controls);
        // the own close handler is not bound yet: the default one destroys the frame
        m_closing = true;
        Close();
    }

    for (int i = 0; i < 5; ++i)
        backgrounds[i] = resources.backgrounds[i];

    Wx::setOstrelIcon(this);
    // Pixels of exactly black in the mask, at tolerance 0, are cut out of the window; this needs
    // the wxFRAME_SHAPED style.
    SetShape(wxRegion(resources.mask, *wxBLACK, 0));
    Center(wxBOTH);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The click handlers stay empty here and are set further down, since they reach showScreen,
    // which needs the progress bar and the content window.
    const auto makeButton = [this](const char* caption) {
        auto* button = new Wx::Button(this, Wizard::buttonSkin(), wxID_ANY, wxString::FromUTF8(caption), wxBitmap(),
                                      wxBitmap(), Function<void()>(), Wx::Button::PUSH, true, SkorvaBorderState::ENABLED);
        button->SetMinClientSize(wxSize(62, 24));
        return button;
    };
    backButton = makeButton("Back");
    nextButton = makeButton("Next");
    cancelButton = makeButton("Cancel");
    buttons->Add(backButton, 0, wxLEFT, 13);
    buttons->AddStretchSpacer(1);
    buttons->Add(nextButton, 0, wxLEFT, 13);
    buttons->Add(cancelButton, 0, wxLEFT, 13);

    stepBar = new ProgressBar(this, wxSize(-1, 20));
    stepBar->setCaptions({String(u"Welcome"), String(u"Install Type"), String(u"Options"), String(u"Installation"),
                          String(u"Summary")});

    auto* contentRow = new wxBoxSizer(wxHORIZONTAL);
    content = new ContentWindow(this, owner);
    contentRow->Add(content, 1, wxEXPAND);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(90);
    column->Add(stepBar, 0, wxEXPAND);
    column->AddSpacer(15);
    column->Add(contentRow, 1, wxEXPAND);
    column->AddSpacer(15);
    column->Add(buttons, 0, wxEXPAND);
    column->AddSpacer(20);

    auto* outer = new wxBoxSizer(wxHORIZONTAL);
    // Of the 600 pixels of width, 191 on the left and 30 on the right stay free for the
    // background, which leaves 379 for the column.
    outer->AddSpacer(191);
    outer->Add(column, 1, wxEXPAND);
    outer->AddSpacer(30);
    SetSizerAndFit(outer);
    // SetSizerAndFit has just shrunk the frame to its children's minimum, so the full size is set
    // again and the frame centred anew. The screens are created after this and so do not enter the
    // fit.
    SetSize(600, 400);
    Center(wxBOTH);

    content->createScreens(resources.license);
    Layout();

    backButton->onClick = [this] { onBack(); };
    nextButton->onClick = [this] { onNext(); };
    cancelButton->onClick = [this] { onCancel(); };

    Bind(wxEVT_PAINT, &MainWindow::onPaint, this);
    Bind(wxEVT_THREAD, &MainWindow::onWorkFinished, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainWindow::onClose, this);

    // Here the new step equals the old one, so showScreen sets up the buttons and the screen but
    // calls neither canLeave nor onShow.
    showScreen(step);
    content->getInstallTypeScreen()->setChangeCallback([this](InstallType type) { onInstallTypeChanged(type); });
}

// Balances wxBeginBusyCursor if the frame goes while m_running is still set; onWorkFinished clears
// the flag, so the cursor is not ended twice.
MainWindow::~MainWindow() {
    if (m_running)
        wxEndBusyCursor();
}

void MainWindow::showScreen(int32_t n) {
    const int32_t previous = step;
    const bool backwards = previous >= n;
    // A refusal returns before any button, label or step has changed.
    if (n != previous && content->getCurrentScreen() && !content->getCurrentScreen()->canLeave(backwards))
        return;
    // Each step starts from the same three visible buttons and default labels, and the switch
    // below then changes only what differs.
    backButton->Show();
    nextButton->Show();
    cancelButton->Show();
    backButton->SetLabel(wxString::FromUTF8("Back"));
    nextButton->SetLabel(wxString::FromUTF8("Next"));
    cancelButton->SetLabel(wxString::FromUTF8("Cancel"));
    switch (n) {
    case 0:
        backButton->Hide();
        break;
    case 1:
        onInstallTypeChanged(installer->installType);
        break;
    case 2:
        nextButton->SetLabel(wxString::FromUTF8("Install"));
        break;
    case 3:
        backButton->Hide();
        // Coming back from the Summary shows the finished log with Next alone; without this test
        // the installation would start a second time.
        if (previous == 4) {
            cancelButton->Hide();
        } else {
            nextButton->Hide();
            // GTK's cursor belongs to the main thread: on here, off when the run has finished
            wxBeginBusyCursor(wxHOURGLASS_CURSOR);
            m_running = true;
            // The finishing event waits in the frame's queue until the main thread returns to its
            // loop, so onWorkFinished cannot run in the middle of this method.
            worker.invoke([this] { run(); }, false);
        }
        break;
    case 4:
        content->setResult(result);
        nextButton->Hide();
        cancelButton->SetLabel(wxString::FromUTF8("Finish"));
        break;
    default:
        throwStop(kStopSource, 199);
    }
    step = n;
    content->showScreen(n);
    // Must follow content->showScreen, which makes the new screen the current one.
    if (n != previous)
        content->getCurrentScreen()->onShow(backwards);
    stepBar->setCurrent(n);
    GetSizer()->Layout();
    Refresh();
}

void MainWindow::onBack() { showScreen(step - 1); }

void MainWindow::onNext() {
    // The Options screen is for CUSTOM only: Next goes from 1 to 2 there, and from 1 straight to 3
    // for the other types.
    if (step == 1)
        showScreen(installer->installType == CUSTOM ? 2 : 3);
    else
        showScreen(step + 1);
}

void MainWindow::onInstallTypeChanged(InstallType type) {
    switch (type) {
    case TYPICAL:
        nextButton->SetLabel(wxString::FromUTF8("Install"));
        break;
    case CUSTOM:
        nextButton->SetLabel(wxString::FromUTF8("Next"));
        break;
    case UNPACK:
        nextButton->SetLabel(wxString::FromUTF8("Unpack"));
        break;
    default:
        throwStop(kStopSource, 237);
    }
    GetSizer()->Layout();
}

// On the Summary this button reads "Finish" and asks nothing: a result of 0 or 1 sets the exit
// code to 0, while 2 keeps the 1 set in the constructor. On the other steps a "no" leaves the
// wizard as it was.
void MainWindow::onCancel() {
    if (step != 4) {
        const String text =
            step == 3 && m_running
                ? String(u"The installation is currently running. If you cancel now, the system will be left in an "
                         u"inconsistent state. Ostrel will not be properly installed and you may have to uninstall "
                         u"it manually. Are you sure you want to cancel now?")
                : String(u"Do you really want to cancel the installation?");
        if (!Wx::showYesNoDialog(WindowHandle(), u"Confirmation", text, Wx::MessageDialogIcon::QUESTION))
            return;
    } else if (result < 2) {
        *m_exitCode = 0;
    }
    cancelInstallation();
    Close(true);
}

void MainWindow::onClose(wxCloseEvent&) {
    m_closing = true;
    if (m_running) {
        // The run cannot be stopped: the window goes once it has ended (onWorkFinished).
        cancelInstallation();
        // Destroying the frame now would take away the Install screen's logger, which the worker
        // is still using.
        Hide();
        return;
    }
    Destroy();
}

// Runs on the worker. result is written before the event is queued, and the main thread reads it
// only at step 4, which it can reach once onWorkFinished has shown Next again.
void MainWindow::run() {
    try {
        result = installer->run(content->getInstallScreen()->getLogger());
    } catch (const std::exception& error) {
        content->getInstallScreen()->getLogger().log(String::fromUtf8(error.what()) + String(u"\n"), 2);
        result = 2;
    } catch (...) {
        result = 2;
    }
    // Queued after a caught failure too, as the busy cursor, m_running and a pending close all
    // wait for it.
    QueueEvent(new wxThreadEvent(wxEVT_THREAD, wxID_ANY));
}

void MainWindow::onWorkFinished(wxThreadEvent&) {
    if (m_running) {
        m_running = false;
        wxEndBusyCursor();
    }
    nextButton->SetLabel(wxString::FromUTF8("Next"));
    nextButton->Show();
    cancelButton->Hide();
    GetSizer()->Layout();
    if (m_closing)
        Destroy();
}

void MainWindow::onPaint(wxPaintEvent&) {
    // wx requires a paint handler to create this object even when no picture is drawn.
    wxPaintDC dc(this);
    if (backgrounds[step].IsOk())
        dc.DrawBitmap(backgrounds[step], 0, 0, false);
}

} // namespace Ostrel
