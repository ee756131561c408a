#pragma once

// The product the setup installs and its installable parts. A plug-in descriptor names the
// product, gives its version and edition, loads the data pack and registers the components into
// the installer object while that is built; a component is one installable part, asked by the run
// for its names, version and unmet prerequisites and installed through an install context.
//
//     AutoPtr<PluginDescriptor> descriptor = makePluginDescriptor3dsMax();
//     Expected<ArrayView<const uint8_t>, String> pack = descriptor->loadPackedData();
//     if (!pack) ...                                   // "Installer packed data not found."
//
// The enum tables of the setup program that the component model reads live here too: the 3ds Max
// release years and the product editions (whose name is a segment of the download address).

#include "ostreldeploy/shared/deploymentprerequisites.h"
#include "ostrellib/common/autoptr.h"
#include "ostrellib/common/enumnames.h"
#include "ostrellib/common/object.h"
#include "ostrellib/containers/array.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/expected.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"

#include <cstdint>

namespace Ostrel {

class ComponentRegistrator;
class IInstallContext;

enum MaxVersion : int64_t {
    MAX_2013 = 2013,
    MAX_2014 = 2014,
    MAX_2015 = 2015,
    MAX_2016 = 2016,
    MAX_2017 = 2017,
    MAX_2018 = 2018,
    MAX_2019 = 2019,
};

// The maker's product editions; this setup is MAX and never uses the others.
enum ProductEdition : int64_t {
    EDITION_CORE = 0,
    EDITION_STANDALONE = 1,
    EDITION_MAX = 2,
    EDITION_3 = 3,
    EDITION_4 = 4,
    EDITION_5 = 5,
    EDITION_6 = 6,
    EDITION_7 = 7,
    EDITION_8 = 8,
    EDITION_9 = 9,
    EDITION_10 = 10,
    EDITION_11 = 11,
    EDITION_12 = 12,
    EDITION_13 = 13,
};

// 2013 "2013" ... 2019 "2019".
ArrayView<const Detail::ExtendedEnumValue> maxVersionNames();
// 14 rows of lower-case identifiers; 2 is "max".
ArrayView<const Detail::ExtendedEnumValue> productEditionNames();

class PluginDescriptor : public Polymorphic {
public:
    virtual String getProductName() const = 0;
    // The product's key: the uninstaller's file name, the uninstall entry, the database tags.
    virtual String getShortName() const = 0;
    virtual String getDescription() const = 0;
    virtual String getVersion() const = 0;
    // Called once, by the installer object's constructor; an exception leaves it and that.
    virtual void registerComponents(ComponentRegistrator& registrator) = 0;
    // The data pack's bytes, owned by the descriptor, or why there are none.
    virtual Expected<ArrayView<const uint8_t>, String> loadPackedData() = 0;
    virtual ProductEdition getEdition() const = 0;
};

class PluginDescriptor3dsMax : public PluginDescriptor {
public:
    static constexpr const char16_t* PACK_FILE_NAME = u"OstrelPluginSetupResource.pack";

    String getProductName() const override;
    String getShortName() const override;
    String getDescription() const override;
    String getVersion() const override;
    // The seven 3ds Max releases into a category of kind 0, then kinds 1 and 2; the applications
    // into 2, the LUT and IES bundles into none, the denoiser and the material library into 1.
    void registerComponents(ComponentRegistrator& registrator) override;
    // The pack beside the executable, else in the working folder; read once and then cached. A
    // read that fails gives its error, and the second folder is not tried.
    Expected<ArrayView<const uint8_t>, String> loadPackedData() override;
    ProductEdition getEdition() const override { return EDITION_MAX; }

private:
    Array<uint8_t> m_packedData;
};

AutoPtr<PluginDescriptor> makePluginDescriptor3dsMax();

// One installable part of the product. selected and installPath are set by the component when it
// is built, then by the installer object from the installation database and by the wizard.
class Component : public Polymorphic {
public:
    virtual String getDisplayName() const = 0;
    // Defaults: the display name.
    virtual String getShortName() const;
    // The key of the component in the installation database.
    virtual String getIdentifier() const;
    // Whether the run keeps a database entry for it; every component answers true.
    virtual bool isTrackedInDatabase() const;
    // Absent: the run uses the product version.
    virtual Optional<String> getVersion(IInstallContext& context);
    // Default: copyFiles.
    virtual void install(IInstallContext& context);
    virtual void copyFiles(IInstallContext& context) = 0;
    // What an installation older than the database left; default: nothing.
    virtual void removeLegacyInstallation();
    // Default: none.
    virtual DeploymentPrerequisites getUnmetPrerequisites();
    // Answers as getUnmetPrerequisites; nothing calls it.
    virtual DeploymentPrerequisites getUnmetPrerequisitesSecondary();

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    // Empty when no folder is known: the run then reports an error instead of installing.
    const Io::Path& getInstallPath() const { return m_installPath; }
    void setInstallPath(const Io::Path& path) { m_installPath = path; }

protected:
    Component(bool selected, const Io::Path& installPath) : m_selected(selected), m_installPath(installPath) {}

    bool m_selected = false;
    Io::Path m_installPath;
};

// The folder a standard-paths function gives; its error is thrown as an Exception.
Io::Path requireStandardFolder(const Expected<Io::Path, String>& folder);

} // namespace Ostrel
