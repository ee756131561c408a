/*
 * Supplies the product's texts, its component list and its data pack, together with the default
 * behaviour that components inherit. Registration builds each component and hands it to the
 * registrator in an AutoPtr, while the pack's bytes stay in the descriptor and callers get only a
 * view of them. That view must therefore not outlive the descriptor. The Component defaults call
 * one another virtually, so overriding one can change what another answers.
 */
#include "ostreldeploy/shared/plugindescriptor.h"

#include "ostreldeploy/shared/applicationcomponents.h"
#include "ostreldeploy/shared/databundlecomponents.h"
#include "ostreldeploy/shared/iinstallcontext.h"
#include "ostreldeploy/shared/installer.h"
#include "ostreldeploy/shared/plugin3dsmaxcomponent.h"
#include "ostrellib/common/exception.h"
#include "ostrellib/containers/staticarray.h"
#include "ostrellib/io/filehelpers.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/utility/utils.h"
#include "ostrellib/version.h"

#include <utility>

namespace Ostrel {

namespace {

// The size counts value and name pairs, so 7 goes with fourteen arguments. Another year needs a
// row here, a MaxVersion value and a wider loop in registerComponents.
constinit const StaticArray<Detail::ExtendedEnumValue, 7> kMaxVersion(2013, u"2013", 2014, u"2014", 2015, u"2015",
                                                                      2016, u"2016", 2017, u"2017", 2018, u"2018",
                                                                      2019, u"2019");
constinit const StaticArray<Detail::ExtendedEnumValue, 14> kProductEdition(
    0, u"core", 1, u"standalone", 2, u"max", 3, u"edition3", 4, u"edition4", 5, u"edition5", 6, u"edition6",
    7, u"edition7", 8, u"edition8", 9, u"edition9", 10, u"edition10", 11, u"edition11", 12, u"edition12", 13,
    u"edition13");

} // namespace

ArrayView<const Detail::ExtendedEnumValue> maxVersionNames() { return kMaxVersion; }

ArrayView<const Detail::ExtendedEnumValue> productEditionNames() { return kProductEdition; }

String PluginDescriptor3dsMax::getProductName() const { return String(u"Ostrel Renderer for 3ds Max"); }

String PluginDescriptor3dsMax::getShortName() const { return String(u"OstrelForMax"); }

String PluginDescriptor3dsMax::getDescription() const {
    return String(u"Install Ostrel plugins for all 3ds Max versions detected, plus Ostrel DR server, Ostrel Image "
                  u"Editor and Ostrel Material Library.");
}

String PluginDescriptor3dsMax::getVersion() const { return getLibVersion().toString(String()); }

void PluginDescriptor3dsMax::registerComponents(ComponentRegistrator& registrator) {
    // The argument is the category's kind; the returned number is what addComponent takes to place
    // a component, so the two are not interchangeable.
    const int32_t plugins = registrator.addCategory(0);
    // Each year gets a component whether or not that release is installed; the constructor decides
    // whether it starts selected.
    for (int32_t year = 2013; year <= 2019; ++year)
        registrator.addComponent(plugins, AutoPtr<Component>(new Plugin3dsMaxComponent(year)));
    const int32_t data = registrator.addCategory(1);
    const int32_t applications = registrator.addCategory(2);
    registrator.addComponent(applications, AutoPtr<Component>(new DrServerComponent));
    registrator.addComponent(applications, AutoPtr<Component>(new StandaloneComponent));
    registrator.addComponent(applications, AutoPtr<Component>(new ImageEditorComponent));
    registrator.addComponent(AutoPtr<Component>(new LutComponent));
    registrator.addComponent(AutoPtr<Component>(new IesComponent));
    registrator.addComponent(data, AutoPtr<Component>(new OptixLibrariesComponent));
    registrator.addComponent(data, AutoPtr<Component>(new MaterialLibraryComponent));
}

Expected<ArrayView<const uint8_t>, String> PluginDescriptor3dsMax::loadPackedData() {
    // The cache is recognised by its size, so a pack that was read but held no bytes is read again
    // on the next call.
    if (m_packedData.size != 0)
        return ArrayView<const uint8_t>(m_packedData.data, m_packedData.size);
    // The empty second path leaves the bare file name as candidate, which the system resolves
    // against the working folder.
    const Io::Path folders[] = {Utils::getExecutableFilePath().parentDirectory(), Io::Path()};
    for (const Io::Path& folder : folders) {
        const Io::Path candidate = folder / String(PACK_FILE_NAME);
        if (!Io::fileExists(candidate))
            continue;
        Expected<Array<uint8_t>, String> bytes = Io::readBinaryFile(candidate);
        if (!bytes)
            return Unexpected(std::move(bytes).error());
        // The bytes move into the member before the view is made, because the local array ends
        // with this call.
        m_packedData = std::move(bytes).value();
        return ArrayView<const uint8_t>(m_packedData.data, m_packedData.size);
    }
    return Unexpected(String(u"Installer packed data not found."));
}

AutoPtr<PluginDescriptor> makePluginDescriptor3dsMax() { return AutoPtr<PluginDescriptor>(new PluginDescriptor3dsMax); }

String Component::getShortName() const { return getDisplayName(); }

// A component that overrides only getDisplayName also gets its database key from it, so rewording
// the display name changes the key.
String Component::getIdentifier() const { return getDisplayName(); }

bool Component::isTrackedInDatabase() const { return true; }

Optional<String> Component::getVersion(IInstallContext&) { return Optional<String>(); }

// An override replaces this call, so it must call copyFiles itself, as
// Plugin3dsMaxComponent::install does.
void Component::install(IInstallContext& context) { copyFiles(context); }

void Component::removeLegacyInstallation() {}

DeploymentPrerequisites Component::getUnmetPrerequisites() { return DeploymentPrerequisites(); }

DeploymentPrerequisites Component::getUnmetPrerequisitesSecondary() { return getUnmetPrerequisites(); }

Io::Path requireStandardFolder(const Expected<Io::Path, String>& folder) {
    if (!folder)
        throw Exception(folder.error());
    return folder.value();
}

} // namespace Ostrel
