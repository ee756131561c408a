/*
 * Binds each data bundle to its standard folder, its initial selection and the names it goes by.
 * The folder is looked up while the base class is being constructed, so no component exists
 * without one.
 */
#include "ostreldeploy/shared/databundlecomponents.h"

#include "ostreldeploy/shared/iinstallcontext.h"
#include "ostrellib/io/standardpaths.h"
#include "ostrellib/platform/systeminfo.h"

namespace Ostrel {

LutComponent::LutComponent() : Component(true, requireStandardFolder(Io::StandardPaths::lutBundle())) {}

String LutComponent::getDisplayName() const { return String(u"LUT bundle"); }

IesComponent::IesComponent() : Component(true, requireStandardFolder(Io::StandardPaths::iesBundle())) {}

String IesComponent::getDisplayName() const { return String(u"IES bundle"); }

// The adapters are asked at construction; without an NVIDIA one the component still exists but
// starts unselected.
OptixLibrariesComponent::OptixLibrariesComponent()
    : Component(getGpuVendors().has(GpuVendor::NVIDIA), requireStandardFolder(Io::StandardPaths::optixData())) {}

String OptixLibrariesComponent::getDisplayName() const { return String(u"NVIDIA AI Denoiser"); }

// The same text as the pack name that copyFiles downloads and getVersion asks the server about.
String OptixLibrariesComponent::getIdentifier() const { return String(u"NvidiaAiDenoiser"); }

MaterialLibraryComponent::MaterialLibraryComponent()
    : Component(true, requireStandardFolder(Io::StandardPaths::materialBundle())) {}

String MaterialLibraryComponent::getDisplayName() const { return String(u"Material Library"); }

String MaterialLibraryComponent::getIdentifier() const { return String(u"MaterialLibrary"); }

} // namespace Ostrel
