#include "ostreldeploy/shared/databundlecomponents.h"

#include "ostreldeploy/shared/iinstallcontext.h"
#include "ostrellib/io/standardpaths.h"
#include "ostrellib/platform/systeminfo.h"

namespace Ostrel {

LutComponent::LutComponent() : Component(true, requireStandardFolder(Io::StandardPaths::lutBundle())) {}

String LutComponent::getDisplayName() const { return String(u"LUT bundle"); }

void LutComponent::copyFiles(IInstallContext&) {}

IesComponent::IesComponent() : Component(true, requireStandardFolder(Io::StandardPaths::iesBundle())) {}

String IesComponent::getDisplayName() const { return String(u"IES bundle"); }

void IesComponent::copyFiles(IInstallContext&) {}

OptixLibrariesComponent::OptixLibrariesComponent()
    : Component(getGpuVendors().has(GpuVendor::NVIDIA), requireStandardFolder(Io::StandardPaths::optixData())) {}

String OptixLibrariesComponent::getDisplayName() const { return String(u"NVIDIA AI Denoiser"); }

String OptixLibrariesComponent::getIdentifier() const { return String(u"NvidiaAiDenoiser"); }

Optional<String> OptixLibrariesComponent::getVersion(IInstallContext&) { return Optional<String>(); }

void OptixLibrariesComponent::copyFiles(IInstallContext&) {}

MaterialLibraryComponent::MaterialLibraryComponent()
    : Component(true, requireStandardFolder(Io::StandardPaths::materialBundle())) {}

String MaterialLibraryComponent::getDisplayName() const { return String(u"Material Library"); }

String MaterialLibraryComponent::getIdentifier() const { return String(u"MaterialLibrary"); }

Optional<String> MaterialLibraryComponent::getVersion(IInstallContext&) { return Optional<String>(); }

void MaterialLibraryComponent::copyFiles(IInstallContext&) {}

} // namespace Ostrel
