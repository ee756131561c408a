/*
 * Maps the mode to the program name that starts every message title or prefix, and stops on any
 * value other than 0 or 1.
 */
#include "ostreldeploy/shared/ui/deploymentuserinterface.h"

#include "ostrellib/common/stop.h"

namespace Ostrel {

namespace {
constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostreldeploy\\shared\\ui\\deploymentuserinterface.cpp(";
} // namespace

String DeploymentUserInterface::getTitle(int32_t mode) {
    switch (mode) {
    case 0:
        return u"Ostrel Installer";
    case 1:
        return u"Ostrel Uninstaller";
    default:
        throwStop(kStopSource, 27);
    }
}

} // namespace Ostrel
