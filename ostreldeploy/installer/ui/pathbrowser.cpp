#include "ostreldeploy/installer/ui/pathbrowser.h"

#include "ostreldeploy/installer/ui/wxtext.h"
#include "ostrellib/platform/desktop.h"
#include "ostrellibwx/button.h"
#include "ostrellibwx/textctrl.h"

#include <wx/sizer.h>

namespace Ostrel {

namespace {

Detail::DirSelectFunction& dirSelectOverride() {
    static Detail::DirSelectFunction dialog;
    return dialog;
}

} // namespace

void Detail::setDirSelectForTesting(DirSelectFunction dialog) { dirSelectOverride() = std::move(dialog); }

PathBrowser::PathBrowser(wxWindow* parent, const wxPoint& position, const wxSize& size, const Io::Path& initial)
    : wxPanel(parent, wxID_ANY, position, size, wxTAB_TRAVERSAL | wxBORDER_NONE) {
    field = new Wx::TextControl(this, wxID_ANY, initial.nativeStr(), wxBORDER_SIMPLE, {}, wxDefaultSize);
    wxFont font = field->GetFont();
    font.SetPointSize(font.GetPointSize() - 2);
    field->SetFont(font);
    field->SetBackgroundColour(wxColour(51, 51, 51));
    field->SetForegroundColour(wxColour(190, 190, 190));

    browseButton = new Wx::Button(this, GuiSkin(), wxID_ANY, wxString::FromUTF8("Browse"), wxBitmap(), wxBitmap(),
                                  [this] { browse(); }, Wx::Button::PUSH, true, SkorvaBorderState::ENABLED);
    browseButton->SetMinClientSize(wxSize(75, -1));

    field->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (m_callback)
            m_callback(getPath());
    });

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(field, 1, wxEXPAND);
    row->Add(browseButton, 0, wxEXPAND | wxLEFT, 5);
    SetSizerAndFit(row);
}

PathBrowser::~PathBrowser() = default;

void PathBrowser::setPathChangedCallback(Function<void(const Io::Path&)> callback) { m_callback = std::move(callback); }

Io::Path PathBrowser::getPath() const { return Io::Path(Wizard::fromWx(field->GetValue())); }

void PathBrowser::browse() {
    const String title(u"Select directory");
    const Io::Path chosen = dirSelectOverride() ? dirSelectOverride()(WindowHandle(this), title, getPath())
                                                : Utils::dirSelectDlg(WindowHandle(this), title, getPath());
    if (chosen.genericStr().isEmpty())
        return;
    field->ChangeValue(Wizard::toWx(chosen.nativeStr()));
    if (m_callback)
        m_callback(chosen);
}

} // namespace Ostrel
