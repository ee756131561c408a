// What the data bundle components do: each installs one pack folder into its own folder; the
// material library and the denoiser first download the pack that holds theirs, and take their
// version from the server.

#include "ostreldeploy/shared/databundlecomponents.h"
#include "ostreldeploy/shared/iinstallcontext.h"

namespace Ostrel {

namespace {

// The remote version, or the empty text when the server gives none: the database then records
// an empty version instead of the product's.
Optional<String> remoteVersion(IInstallContext& context, const String& name) {
    const Expected<String, String> version = context.getRemoteVersion(name);
    return Optional<String>(version ? *version : String());
}

void installBundle(IInstallContext& context, const String& packFolder) {
    context.installPackedFolder(Io::Path(), Io::Path(packFolder), {});
}

} // namespace

void LutComponent::copyFiles(IInstallContext& context) { installBundle(context, u"LUT"); }

void IesComponent::copyFiles(IInstallContext& context) { installBundle(context, u"IES"); }

Optional<String> OptixLibrariesComponent::getVersion(IInstallContext& context) {
    return remoteVersion(context, u"NvidiaAiDenoiser");
}

void OptixLibrariesComponent::copyFiles(IInstallContext& context) {
    // a failed download is the context's to report
    context.downloadAdditionalData(u"NvidiaAiDenoiser");
    installBundle(context, u"optix");
}

Optional<String> MaterialLibraryComponent::getVersion(IInstallContext& context) {
    return remoteVersion(context, u"MaterialLibrary");
}

void MaterialLibraryComponent::copyFiles(IInstallContext& context) {
    context.downloadAdditionalData(u"MaterialLibrary");
    installBundle(context, u"materials");
}

} // namespace Ostrel
