#pragma once

// The product's programs, each in its own folder below 64-bit program files / "Ostrel", all
// selected when built: the distributed-rendering server, the standalone renderer and the image
// editor. The constructors throw the standard folder's error when program files cannot be found.

#include "ostreldeploy/shared/plugindescriptor.h"

namespace Ostrel {

// "DR Server" in "DR Server".
class DrServerComponent : public Component {
public:
    DrServerComponent();
    String getDisplayName() const override;
    void copyFiles(IInstallContext& context) override;
    void removeLegacyInstallation() override;
    DeploymentPrerequisites getUnmetPrerequisites() override;
    DeploymentPrerequisites getUnmetPrerequisitesSecondary() override;
};

// "Standalone" in "Standalone".
class StandaloneComponent : public Component {
public:
    StandaloneComponent();
    String getDisplayName() const override;
    void install(IInstallContext& context) override;
    void copyFiles(IInstallContext& context) override;
    void removeLegacyInstallation() override;
    DeploymentPrerequisites getUnmetPrerequisites() override;
    DeploymentPrerequisites getUnmetPrerequisitesSecondary() override;
};

// "Image Editor" in "Image Editor".
class ImageEditorComponent : public Component {
public:
    ImageEditorComponent();
    String getDisplayName() const override;
    void install(IInstallContext& context) override;
    void copyFiles(IInstallContext& context) override;
    DeploymentPrerequisites getUnmetPrerequisites() override;
    DeploymentPrerequisites getUnmetPrerequisitesSecondary() override;
};

} // namespace Ostrel
