// The assertion window over wxWidgets: a dialog of 580 x 180 client pixels in the middle of the
// screen, polled with Lib::runSingleEventLoopIteration until one of its buttons answers. Each
// window keeps its own answer, so an assertion raised while a window's loop runs gets a window and
// an answer of its own, and the outer window stays open until it is answered itself. Closing the
// window through its close box counts as Dismiss (the loop would otherwise wait for a window that
// is gone). Lines of the report keep "\n", GTK's line end.

#include "ostrellib/platform/assertdialog.h"

#include "ostrellib/common/assert.h"
#include "ostrellib/common/lib.h"
#include "ostrellib/platform/shell.h"
#include "ostrellib/platform/userpresence.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/generic/stattextg.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

namespace Ostrel::Detail {

const char16_t* const kAssertSupportLink = u"https://www.ostrel.com/link/2010";

namespace {

// Set by the first Lib::startup, cleared by the balancing shutdown; touched on the main thread.
constinit std::atomic<bool> g_classRegistered{false};

enum ControlId : int {
    ID_DISMISS = 1234,
    ID_IGNORE_THIS = 1235,
    ID_IGNORE_ALL = 1236,
    ID_CRASH = 1237,
    ID_KILL = 1238,
    ID_SUPPORT = 1239,
};

wxString wxText(const String& text) { return wxString::FromUTF8(text.toUtf8().get()); }

void writeToStandardError(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// A store to address zero, so that the system's crash handling ends the process (and can take a
// dump). The compiler cannot see that the address is zero; the sanitizers' null check is off here,
// as it would end the process its own way.
__attribute__((noinline, no_sanitize_undefined)) void crashForDump() {
    volatile int32_t* volatile address = nullptr;
    *address = 666;
}

class AssertDialog : public wxDialog {
public:
    explicit AssertDialog(const String& report)
        : wxDialog(nullptr, wxID_ANY, wxT("Ostrel Assert dialog"), wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
        SetClientSize(580, 180);
        const wxFont font = wxSystemSettings::GetFont(wxSYS_ANSI_VAR_FONT);
        const String supportText = String(u"An assertion in Ostrel failed. Please send the message below to ") +
                                   String(kAssertSupportLink) +
                                   String(u", with the scene or description how to reproduce it:");
        // The generic control is a window of its own, so it gets the click.
        auto* support = new wxGenericStaticText(this, ID_SUPPORT, wxText(supportText), wxPoint(5, 5), wxSize(570, 40));
        support->SetForegroundColour(*wxBLACK);
        support->Wrap(570);
        support->SetSize(5, 5, 570, 40);
        support->Bind(wxEVT_LEFT_UP, [](wxMouseEvent&) { Utils::openInBrowser(kAssertSupportLink); });
        auto* text = new wxTextCtrl(this, wxID_ANY, wxText(report), wxPoint(5, 50), wxSize(570, 100),
                                    wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
        wxWindow* controls[7] = {support, text};
        const struct {
            int id;
            const wchar_t* label;
            int x;
        } buttons[] = {
            {ID_DISMISS, L"Dismiss", 5},
            {ID_IGNORE_THIS, L"Dismiss+Ignore this", 120},
            {ID_IGNORE_ALL, L"Dismiss+Ignore all", 235},
            {ID_CRASH, L"Crash app (get dump)", 350},
            {ID_KILL, L"Kill app", 465},
        };
        int made = 2;
        for (const auto& button : buttons)
            controls[made++] = new wxButton(this, button.id, button.label, wxPoint(button.x, 155), wxSize(110, 20));
        for (wxWindow* control : controls)
            control->SetFont(font);
        Bind(wxEVT_BUTTON, &AssertDialog::onButton, this);
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { answer(1); });

        // Centred on the desktop, as (desktop - window) / 2 with integer division.
        const wxRect desktop = wxDisplay(0u).GetGeometry();
        Move((desktop.GetRight() + 1 - 580) / 2, (desktop.GetBottom() + 1 - 180) / 2);
    }

    // 0 while open; 1 dismissed (also "Ignore all"), 2 "Ignore this".
    int result() const { return m_result; }

private:
    void answer(int result) {
        Hide();
        m_result = result;
    }

    void onButton(wxCommandEvent& event) {
        switch (event.GetId()) {
        case ID_DISMISS:
            answer(1);
            break;
        case ID_IGNORE_THIS:
            answer(2);
            break;
        case ID_IGNORE_ALL:
            setIgnoreAllAsserts();
            answer(1);
            break;
        case ID_CRASH:
            crashForDump();
            break;
        case ID_KILL:
            std::quick_exit(1);
        default:
            event.Skip();
        }
    }

    int m_result = 0;
};

} // namespace

bool showAssertWindow(const String& report) {
    if (!g_classRegistered.load()) {
        const String text =
            String(u"Error showing assert dialog: Lib::startup() was probably not called at application start. "
                   u"The original assert was:\n\n ") +
            report;
        if (WinApi::nobodyAnswers())
            writeToStandardError(std::string("Ostrel Assert: ") + text.toUtf8().get() + "\n");
        else
        {
            wxMessageBox(wxText(text), wxT("Ostrel Assert"), wxOK);
            WinApi::flushGui();
        }
        return true;
    }
    if (WinApi::nobodyAnswers()) {
        writeToStandardError(std::string("!!! CASSERT fired:\n") + report.toUtf8().get() + "\n");
        return false;
    }
    auto* dialog = new AssertDialog(report);
    dialog->Show();
    while (dialog->result() == 0)
        Lib::runSingleEventLoopIteration(false);
    const bool ignoreThis = dialog->result() == 2;
    // Outside its own handlers now, so it can go at once.
    delete dialog;
    WinApi::flushGui();
    return ignoreThis;
}

void registerAssertDialogClass() { g_classRegistered.store(true); }

void unregisterAssertDialogClass() { g_classRegistered.store(false); }

} // namespace Ostrel::Detail
