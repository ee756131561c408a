#pragma once

// Ostrel::InstallPrerequisitesDialog: the modal question about unmet prerequisites, a list in a
// colour log with Retry, Ignore and Abort below it. ShowModal gives 5116, 5117 or 5115; a dialog
// closed any other way (a close request, Escape) ends with Abort's 5115, so the caller always gets
// one of the three. It is moved by a drag on its free area, as the wizard is.
//
//     InstallPrerequisitesDialog dialog(nullptr);
//     dialog.appendColoredText(u"These applications appear to be running...:\n", wxColour(210, 40, 40));
//     dialog.appendLine(u"  \u2022 3ds Max");
//     const int answer = dialog.ShowModal();

#include "ostreldeploy/installer/ui/windowdrag.h"
#include "ostrellib/containers/string.h"

#include <wx/dialog.h>

namespace Ostrel {

class ColoredTextControl;

namespace Wx {
class Button;
}

class InstallPrerequisitesDialog : public wxDialog {
public:
    static constexpr int RETRY_RESULT = 5116;
    static constexpr int IGNORE_RESULT = 5117;
    static constexpr int ABORT_RESULT = 5115;

    explicit InstallPrerequisitesDialog(wxWindow* parent);
    ~InstallPrerequisitesDialog() override;

    void appendColoredText(const String& text, const wxColour& colour);
    void appendLine(const String& text);

    // Any result but the three buttons' becomes Abort's.
    void EndModal(int returnCode) override;

    Wx::Button* retryButton = nullptr;
    Wx::Button* ignoreButton = nullptr;
    Wx::Button* abortButton = nullptr;
    ColoredTextControl* text = nullptr;

private:
    WindowDrag m_drag;
};

} // namespace Ostrel
