#include "ostrellib/platform/criticalerror.h"

#include "ostrellib/platform/userpresence.h"

#include <cstdio>
#include <string>
#include <wx/msgdlg.h>

namespace Ostrel {

void showCriticalErrorMessage(const String& caption, const String& text) {
    // One write, so that the line stays whole beside other threads' output.
    std::string line;
    if (!caption.isEmpty())
        line += caption.toUtf8().get();
    line += ": ";
    if (!text.isEmpty())
        line += text.toUtf8().get();
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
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
