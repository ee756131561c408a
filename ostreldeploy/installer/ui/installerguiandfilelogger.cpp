/*
 * Passes log texts and status texts on to the colour log, choosing the text's colour by its level.
 */
#include "ostreldeploy/installer/ui/installerguiandfilelogger.h"

#include "ostreldeploy/installer/ui/coloredtextcontrol.h"
#include "ostrellib/common/stop.h"

namespace Ostrel {

namespace {
constexpr const char16_t* kStopSource =
    u"STOP@c:\\ostrel\\src\\ostreldeploy\\installer\\ui\\installerguiandfilelogger.cpp(";
} // namespace

wxColour InstallerGuiAndFileLogger::levelColour(int32_t level) {
    switch (level) {
    case 0:
        return wxColour(190, 190, 190);
    case 1:
        return wxColour(232, 170, 39);
    case 2:
        return wxColour(210, 40, 40);
    default:
        throwStop(kStopSource, 43);
    }
}

void InstallerGuiAndFileLogger::setStatus(const String& text) { m_control->setStatus(text); }

// levelColour is evaluated before append runs, so a level such as 3 ends in throwStop and no text
// is queued.
void InstallerGuiAndFileLogger::display(const String& text, int32_t level) {
    m_control->append(text, levelColour(level));
}

} // namespace Ostrel
