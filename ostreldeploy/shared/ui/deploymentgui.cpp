/*
 * Turns the engine's messages into modal boxes and its prerequisite question into a dialog whose
 * result code is mapped back to a UserResponse. The three message methods share one helper and
 * differ in title suffix and icon.
 */
#include "ostreldeploy/shared/ui/deploymentgui.h"

#include "ostreldeploy/installer/ui/installprerequisitesdialog.h"
#include "ostreldeploy/shared/additionaldatadownload.h"
#include "ostrellib/common/stop.h"
#include "ostrellibwx/messagedialog.h"

namespace Ostrel {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostreldeploy\\shared\\ui\\deploymentgui.cpp(";

void showBox(const String& title, const String& text, Wx::MessageDialogIcon icon) {
    // OK is the only button, so the box's result carries no choice and is dropped.
    const Wx::MessageDialogControl* const controls[] = {&Wx::MessageDialogButton::OK};
    Detail::showMessageDialogImpl(WindowHandle(), title, text, icon, controls);
}

} // namespace

void DeploymentGui::showError(const String& text) {
    showBox(getTitle(m_mode) + String(u" Error"), text, Wx::MessageDialogIcon::ERROR);
}

void DeploymentGui::showWarning(const String& text) {
    showBox(getTitle(m_mode) + String(u" Warning"), text, Wx::MessageDialogIcon::WARNING);
}

void DeploymentGui::showInfo(const String& text) { showBox(getTitle(m_mode), text, Wx::MessageDialogIcon::INFORMATION); }

UserResponse DeploymentGui::responseFromResult(int result) {
    switch (result) {
    case InstallPrerequisitesDialog::ABORT_RESULT:
        return ABORT;
    case InstallPrerequisitesDialog::RETRY_RESULT:
        return RETRY;
    case InstallPrerequisitesDialog::IGNORE_RESULT:
        return IGNORE;
    // Only the three codes above count as answers; stopping here keeps an unexpected one from
    // passing as a choice.
    default:
        throwStop(kStopSource, 77);
    }
}

UserResponse DeploymentGui::showPrerequisites(const DeploymentPrerequisites& prerequisites) {
    // Tested before the dialog is built, so a cancelled run does not use m_parent here.
    if (isInstallationCanceled())
        return ABORT;
    InstallPrerequisitesDialog dialog(m_parent);
    dialog.CentreOnParent(wxBOTH);
    for (const Detail::ExtendedEnumValue& kind : prerequisiteKindNames()) {
        const Stack<String>* items = prerequisites.find(PrerequisiteKind(kind.value));
        if (!items)
            continue;
        dialog.appendColoredText(getPrerequisiteHeading(int32_t(kind.value)) + String(u":\n"), wxColour(210, 40, 40));
        for (const String& item : *items)
            dialog.appendLine(String(u"  \u2022 ") + item);
    }
    // ShowModal returns only once the dialog is closed, so all the text has to be appended before
    // it.
    return responseFromResult(dialog.ShowModal());
}

} // namespace Ostrel
