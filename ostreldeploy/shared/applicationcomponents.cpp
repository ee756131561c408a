#include "ostreldeploy/shared/applicationcomponents.h"

#include "ostreldeploy/shared/iinstallcontext.h"
#include "ostrellib/io/standardpaths.h"

namespace Ostrel {

namespace {

Io::Path programFolder(const char16_t* name) {
    return requireStandardFolder(Io::StandardPaths::programFiles64bit()) / String(u"Ostrel") / String(name);
}

} // namespace

DrServerComponent::DrServerComponent() : Component(true, programFolder(u"DR Server")) {}

String DrServerComponent::getDisplayName() const { return String(u"DR Server"); }

void DrServerComponent::copyFiles(IInstallContext&) {}

void DrServerComponent::removeLegacyInstallation() {}

DeploymentPrerequisites DrServerComponent::getUnmetPrerequisites() { return DeploymentPrerequisites(); }

DeploymentPrerequisites DrServerComponent::getUnmetPrerequisitesSecondary() { return getUnmetPrerequisites(); }

StandaloneComponent::StandaloneComponent() : Component(true, programFolder(u"Standalone")) {}

String StandaloneComponent::getDisplayName() const { return String(u"Standalone"); }

void StandaloneComponent::install(IInstallContext& context) { copyFiles(context); }

void StandaloneComponent::copyFiles(IInstallContext&) {}

void StandaloneComponent::removeLegacyInstallation() {}

DeploymentPrerequisites StandaloneComponent::getUnmetPrerequisites() { return DeploymentPrerequisites(); }

DeploymentPrerequisites StandaloneComponent::getUnmetPrerequisitesSecondary() { return getUnmetPrerequisites(); }

ImageEditorComponent::ImageEditorComponent() : Component(true, programFolder(u"Image Editor")) {}

String ImageEditorComponent::getDisplayName() const { return String(u"Image Editor"); }

void ImageEditorComponent::install(IInstallContext& context) { copyFiles(context); }

void ImageEditorComponent::copyFiles(IInstallContext&) {}

DeploymentPrerequisites ImageEditorComponent::getUnmetPrerequisites() { return DeploymentPrerequisites(); }

DeploymentPrerequisites ImageEditorComponent::getUnmetPrerequisitesSecondary() { return getUnmetPrerequisites(); }

} // namespace Ostrel
