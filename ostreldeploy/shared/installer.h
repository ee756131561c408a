#pragma once

// Ostrel::Installer: the object of one setup run. It points to the plug-in descriptor, the user
// interface and the installer data (all three the entry's, which outlive it) and owns the component
// categories and components that the descriptor registers while it is built, and the installation
// database, loaded on first use.
//
//     Installer installer(*descriptor, data, userInterface);   // registers, then preselects
//     for (const SharedPtr<Component>& component : installer.getSelectedComponents()) ...
//
// Preselection follows the database of a previous installation: a component of a category is
// selected exactly when the database lists it. Beyond that plain rule:
// - A database that failed to load changes no selection (its entries cannot be trusted to say what
//   is installed), and a component without an install path (a 3ds Max release removed since) is
//   never selected by it, as its run could only fail.
// - A database that failed to load is copied aside as "OstrelRemove.corrupted.xml" and reported
//   once. When that copy could not be made, databaseMayBeReplaced answers false: the file is then
//   the only record of what was installed, and the run must not write over it.

#include "ostreldeploy/shared/deploymentprerequisites.h"
#include "ostreldeploy/shared/installationdatabase.h"
#include "ostreldeploy/shared/plugindescriptor.h"
#include "ostreldeploy/shared/ui/deploymentuserinterface.h"
#include "ostrellib/common/autoptr.h"
#include "ostrellib/common/function.h"
#include "ostrellib/common/object.h"
#include "ostrellib/common/sharedptr.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/io/path.h"

#include <cstdint>

namespace Ostrel {

class IInstallContext;
class InstallContext;
class InstallerData;
class InstallerLogger;

// Components the wizard shows together; the kind (0, 1 or 2) decides its layout.
struct ComponentCategory {
    Stack<SharedPtr<Component>> components;
    int32_t kind = 0;

    // In registration order.
    void forEachComponent(const Function<void(Component&)>& call) const;
    int32_t getKind() const { return kind; }
};

enum InstallType : int32_t {
    TYPICAL = 0, // the selected components (an update when a previous installation exists)
    CUSTOM = 1,  // after the user chose components and folders
    UNPACK = 2,  // every component's files into the target folder, nothing else
};

// What the descriptor sees while it registers its components.
class ComponentRegistrator {
public:
    virtual ~ComponentRegistrator() = default;
    // A new empty category; its index is the number of categories before it.
    virtual int32_t addCategory(int32_t kind) = 0;
    // Into the category of that index (one addCategory returned; not checked) and the full list.
    virtual void addComponent(int32_t category, AutoPtr<Component> component) = 0;
    // Into the full list only.
    virtual void addComponent(AutoPtr<Component> component) = 0;
};

class DeployBase : public Polymorphic, public ComponentRegistrator {
public:
    // Registers the descriptor's components; an exception of the registration leaves it.
    DeployBase(PluginDescriptor& pluginDescriptor, DeploymentUserInterface& userInterface);
    ~DeployBase() override;
    DeployBase(const DeployBase&) = delete;
    DeployBase& operator=(const DeployBase&) = delete;

    int32_t addCategory(int32_t kind) override;
    void addComponent(int32_t category, AutoPtr<Component> component) override;
    void addComponent(AutoPtr<Component> component) override;

    void forEachCategory(const Function<void(ComponentCategory&)>& call);
    PluginDescriptor& getPluginDescriptor() const { return *m_pluginDescriptor; }
    DeploymentUserInterface& getUserInterface() const { return *m_userInterface; }
    // Every registered component, in registration order.
    const Stack<SharedPtr<Component>>& getComponents() const { return m_components; }
    // The selected ones, in registration order.
    Stack<SharedPtr<Component>> getSelectedComponents() const;

    // Loaded on first use from the database file, set aside and reported when it fails to load;
    // never empty.
    InstallationDatabase& getDatabase();
    // False after a database that failed to load could not be copied aside.
    bool databaseMayBeReplaced() const { return m_databaseMayBeReplaced; }
    // True once the database file was loaded and the loader reported a failure.
    bool databaseLoadFailed() const { return m_databaseLoadFailed; }

protected:
    PluginDescriptor* m_pluginDescriptor;
    DeploymentUserInterface* m_userInterface;
    Stack<ComponentCategory> m_categories;
    Stack<SharedPtr<Component>> m_components;
    AutoPtr<InstallationDatabase> m_database;
    bool m_databaseLoadFailed = false;
    bool m_databaseMayBeReplaced = true;
};

class Installer : public DeployBase {
public:
    Installer(PluginDescriptor& pluginDescriptor, InstallerData& installerData, DeploymentUserInterface& userInterface);

    InstallerData& getInstallerData() const { return *m_installerData; }

    // The runs give the result level (0 done, 1 warnings, 2 failed). run is the wizard's: the
    // licence notices, install or unpack, the temporary files removed, "Installation finished".
    // runCommandLine leaves the last two to the installer data's end and the entry.
    int32_t run(InstallerLogger& logger);
    int32_t runCommandLine(InstallerLogger& logger);
    // Install types 0 and 1: the uninstaller and its entry, the prerequisites question, each
    // selected component, the database. Beyond the plain run: records that the removal of a
    // previous installation could not remove, and an old entry that another product's tag kept,
    // go into the component's new entry ahead of its own records; an exception out of a component
    // fails that component only; a database that may not be replaced, or whose save fails, is an
    // error of its step and makes the run's level 2.
    int32_t install(InstallerLogger& logger);
    // Install type 2: every component's files below targetFolder, then the folder opened.
    int32_t unpack(InstallerLogger& logger);

    // 64-bit program files / "Ostrel"; throws when program files cannot be found.
    static Io::Path getDefaultInstallFolder();
    // The default install folder / "OstrelRemove.xml".
    static Io::Path getDatabasePath();
    static bool hasPreviousInstallation();

    InstallType installType = TYPICAL;
    // The unpack folder, "Ostrel Renderer" below the working folder at first.
    Io::Path targetFolder;
    Io::Path programFolder;

private:
    void preselectFromDatabase();

    Io::Path getLicenseNoticesFolder() const;
    String getEditionText() const;
    String currentVersion(Component& component, IInstallContext& context) const;
    void copyLicenseNotices();
    void installUninstaller(InstallContext& context);
    Optional<DeploymentPrerequisites> collectPrerequisites();
    // Asked on the main thread; a question that fails or cannot be posted is reported and answers
    // ABORT.
    UserResponse askAboutPrerequisites(const DeploymentPrerequisites& prerequisites, InstallContext& context);
    void installSelectedComponents(InstallContext& context);
    // Each gives the records that stay on the machine and so must stay on record.
    Stack<SharedPtr<DatabaseEntry>> removePreviousVersion(InstallerLogger& logger, Component& component);
    Stack<SharedPtr<DatabaseEntry>> removePreviousInstallation(InstallerLogger& logger, Component& component);
    Stack<SharedPtr<DatabaseEntry>> removeRecordedEntries(InstallerLogger& logger, const DatabaseComponentEntry& entry,
                                                         const Component& component);
    // version: the current version of a tracked component (for its new entry).
    SharedPtr<DatabaseComponentEntry> installComponent(InstallContext& context, Component& component,
                                                       const String& version,
                                                       const Stack<SharedPtr<DatabaseEntry>>& kept);
    bool writeDatabase(InstallerLogger& logger);

    InstallerData* m_installerData;
};

} // namespace Ostrel
