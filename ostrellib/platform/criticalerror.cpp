#include "ostrellib/platform/criticalerror.h"

#include "ostrellib/platform/userpresence.h"

#include <wx/msgdlg.h>

namespace Ostrel {

void showCriticalErrorMessage(const String& caption, const String& text) {
    WinApi::writeUnansweredBox(caption, text);
    // The box only where somebody can answer it: GTK is not touched off the main thread.
    if (WinApi::nobodyAnswers())
        return;
    const wxString message = text.isEmpty() ? wxString() : wxString::FromUTF8(text.toUtf8().get());
    const wxString title = caption.isEmpty() ? wxString() : wxString::FromUTF8(caption.toUtf8().get());
    wxMessageDialog box(nullptr, message, title, wxOK | wxICON_ERROR);
    box.ShowModal();
    WinApi::flushGui();
}

} // namespace Ostrel
