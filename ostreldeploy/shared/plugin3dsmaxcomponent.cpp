/*
 * Turns one release year into a component; a year whose folder lookup finds nothing stays
 * unselected with an empty install path.
 */
#include "ostreldeploy/shared/plugin3dsmaxcomponent.h"

#include "ostreldeploy/shared/iinstallcontext.h"
#include "ostrellib/platform/hostapplications.h"

namespace Ostrel {

namespace {

String yearText(int32_t year) { return Detail::valueToString(year, maxVersionNames()); }

} // namespace

Plugin3dsMaxComponent::Plugin3dsMaxComponent(int32_t year) : Component(false, Io::Path()), m_year(year) {
    if (Optional<Io::Path> folder = WinApi::maxInstallPath(year)) {
        m_installPath = *folder;
        m_selected = true;
    }
}

String Plugin3dsMaxComponent::getDisplayName() const { return String(u"3ds Max ") + yearText(m_year) + u" Plugin"; }

String Plugin3dsMaxComponent::getShortName() const { return String(u"3ds Max ") + yearText(m_year); }

// Other text here would no longer match what the installation database holds under the earlier
// identifier.
String Plugin3dsMaxComponent::getIdentifier() const { return String(u"Max") + yearText(m_year); }

} // namespace Ostrel
