#pragma once

// Ostrel::Plugin3dsMaxComponent: the render plug-in for one 3ds Max release (2013 to 2019), installed
// into that release's folder; selected, and with that folder, when the release is installed.
//
//     Plugin3dsMaxComponent component(2017);   // "3ds Max 2017 Plugin", "3ds Max 2017", "Max2017"

#include "ostreldeploy/shared/plugindescriptor.h"

#include <cstdint>

namespace Ostrel {

class Plugin3dsMaxComponent : public Component {
public:
    // Looks the release's install folder up in the registry.
    explicit Plugin3dsMaxComponent(int32_t year);

    // "3ds Max " + year + " Plugin".
    String getDisplayName() const override;
    // "3ds Max " + year.
    String getShortName() const override;
    // "Max" + year.
    String getIdentifier() const override;
    void install(IInstallContext& context) override;
    void copyFiles(IInstallContext& context) override;
    void removeLegacyInstallation() override;
    DeploymentPrerequisites getUnmetPrerequisites() override;
    DeploymentPrerequisites getUnmetPrerequisitesSecondary() override;

    int32_t getYear() const { return m_year; }

private:
    int32_t m_year;
};

} // namespace Ostrel
