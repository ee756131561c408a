/*
 * Lays out the prerequisites warning as a column of heading, colour log and button row, without a
 * title bar. The caller fills the log through the two append methods and then runs the dialog
 * modally. The buttons and the close request both go through the overridden EndModal, which
 * narrows the result to one of the three constants.
 */
#include "ostreldeploy/installer/ui/installprerequisitesdialog.h"

#include "ostreldeploy/installer/ui/coloredtextcontrol.h"
#include "ostreldeploy/installer/ui/wizardskin.h"
#include "ostrellibwx/button.h"
#include "ostrellibwx/statictext.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

namespace Ostrel {

namespace {

// The dialog's own, apart from the wizard's.
wxPoint s_lastPosition;

} // namespace

InstallPrerequisitesDialog::InstallPrerequisitesDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("Ostrel (Un)installer warning"), wxDefaultPosition, wxDefaultSize, 0),
      m_drag(*this, s_lastPosition) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(5);

    auto* header = new wxBoxSizer(wxHORIZONTAL);
    header->AddSpacer(5);
    {
        // Silences wx's log messages while the icon is fetched, so a picture that fails to load
        // opens no message box; the block's end turns them on again.
        wxLogNull quiet;
        header->Add(new wxStaticBitmap(this, wxID_ANY, Wizard::productIcon(30)));
    }
    header->AddSpacer(5);
    auto* heading = new Wx::StaticText(this, wxID_ANY, u"Some unmet prerequisites occurred:", 0, {}, wxDefaultSize);
    heading->SetForegroundColour(wxColour(190, 190, 190));
    header->Add(heading, 0, wxALIGN_BOTTOM);
    column->Add(header);
    column->AddSpacer(5);

    text = new ColoredTextControl(this, wxColour(190, 190, 190));
    column->Add(text, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);
    column->AddSpacer(5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer(1);
    // The right margins are 13 between buttons and 5 at the edge. At their minimum width the
    // buttons take 3 * 62 + 13 + 13 + 5 = 217 of the 300 pixels, and the stretch spacer before
    // them takes the rest.
    const struct {
        const char* caption;
        int result;
        int flags;
        int border;
        Wx::Button** field;
    } rows[] = {{"Retry", RETRY_RESULT, wxRIGHT, 13, &retryButton},
                {"Ignore", IGNORE_RESULT, wxRIGHT, 13, &ignoreButton},
                {"Abort", ABORT_RESULT, wxRIGHT, 5, &abortButton}};
    for (const auto& row : rows) {
        // Copied by value into the click handler, which runs long after this loop's row is gone.
        const int result = row.result;
        auto* button = new Wx::Button(this, Wizard::buttonSkin(), wxID_ANY, wxString::FromUTF8(row.caption), wxBitmap(),
                                      wxBitmap(), [this, result] { EndModal(result); }, Wx::Button::PUSH, true,
                                      SkorvaBorderState::ENABLED);
        button->SetMinClientSize(wxSize(62, 24));
        buttons->Add(button, 0, row.flags, row.border);
        *row.field = button;
    }
    column->Add(buttons, 0, wxEXPAND);
    column->AddSpacer(5);

    SetSizer(column);
    SetSize(300, 200);
    SetBackgroundColour(wxColour(51, 51, 51));
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(ABORT_RESULT); });
}

InstallPrerequisitesDialog::~InstallPrerequisitesDialog() = default;

// Adds no line break, unlike appendLine: the caller ends the text with its own.
void InstallPrerequisitesDialog::appendColoredText(const String& line, const wxColour& colour) {
    text->append(line, colour);
}

void InstallPrerequisitesDialog::appendLine(const String& line) { text->append(line + String(u"\n")); }

void InstallPrerequisitesDialog::EndModal(int returnCode) {
    // A result such as wxID_CANCEL turns into 5115 here.
    if (returnCode != RETRY_RESULT && returnCode != IGNORE_RESULT)
        returnCode = ABORT_RESULT;
    // wxDialog::EndModal may only be called while the modal loop runs, so a request outside it is
    // dropped.
    if (IsModal())
        wxDialog::EndModal(returnCode);
}

} // namespace Ostrel
