/*
 * Builds each text as one string, prefixed with the mode's title, and writes it to a console
 * stream without reading any input. Even information goes to standard error, which leaves standard
 * output to the prerequisite listing.
 */
#include "ostreldeploy/shared/ui/deploymentcli.h"

#include "ostreldeploy/shared/consoletext.h"

namespace Ostrel {

void DeploymentCli::showError(const String& text) {
    ConsoleText::writeError(getTitle(m_mode) + String(u" Error: ") + text + String(u"\n"));
}

void DeploymentCli::showWarning(const String& text) {
    ConsoleText::writeError(getTitle(m_mode) + String(u" Warning: ") + text + String(u"\n"));
}

void DeploymentCli::showInfo(const String& text) {
    ConsoleText::writeError(getTitle(m_mode) + String(u": ") + text + String(u"\n"));
}

UserResponse DeploymentCli::showPrerequisites(const DeploymentPrerequisites& prerequisites) {
    String listing;
    for (const Detail::ExtendedEnumValue& kind : prerequisiteKindNames()) {
        // A null result means that this kind has no entry, so its heading is left out as well.
        const Stack<String>* items = prerequisites.find(PrerequisiteKind(kind.value));
        if (!items)
            continue;
        listing += getPrerequisiteHeading(int32_t(kind.value)) + String(u":\n");
        for (const String& item : *items)
            listing += String(u"\t") + item + String(u"\n");
    }
    listing += String(u"\nResolve all issues and try again.\n");
    ConsoleText::writeOutput(listing);
    return ABORT;
}

} // namespace Ostrel
