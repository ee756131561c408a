#include "ostreldeploy/shared/installer.h"

#include "ostreldeploy/shared/installerdata.h"
#include "ostrellib/common/exception.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/io/standardpaths.h"

#include <exception>
#include <utility>

namespace Ostrel {

void ComponentCategory::forEachComponent(const Function<void(Component&)>& call) const {
    for (const SharedPtr<Component>& component : components)
        call(*component);
}

DeployBase::DeployBase(PluginDescriptor& pluginDescriptor, DeploymentUserInterface& userInterface)
    : m_pluginDescriptor(&pluginDescriptor), m_userInterface(&userInterface) {
    m_pluginDescriptor->registerComponents(*this);
}

DeployBase::~DeployBase() = default;

int32_t DeployBase::addCategory(int32_t kind) {
    ComponentCategory category;
    category.kind = kind;
    m_categories.push(std::move(category));
    return int32_t(m_categories.size - 1);
}

void DeployBase::addComponent(int32_t category, AutoPtr<Component> component) {
    SharedPtr<Component> shared(component.release());
    m_categories[category].components.push(shared);
    m_components.push(shared);
}

void DeployBase::addComponent(AutoPtr<Component> component) { m_components.push(SharedPtr<Component>(component.release())); }

void DeployBase::forEachCategory(const Function<void(ComponentCategory&)>& call) {
    for (ComponentCategory& category : m_categories)
        call(category);
}

Stack<SharedPtr<Component>> DeployBase::getSelectedComponents() const {
    Stack<SharedPtr<Component>> selected;
    for (const SharedPtr<Component>& component : m_components) {
        if (component->isSelected())
            selected.push(component);
    }
    return selected;
}

InstallationDatabase& DeployBase::getDatabase() {
    if (m_database)
        return *m_database;
    const Io::Path path = Installer::getDatabasePath();
    if (Io::fileExists(path)) {
        InstallationDatabase::ReadResult read = InstallationDatabase::load(path);
        m_database = std::move(read.database);
        if (read.failed) {
            m_databaseLoadFailed = true;
            const Io::Path copy = path.parentDirectory() / String(u"OstrelRemove.corrupted.xml");
            bool copied = false;
            try {
                copied = Io::copyFile(path, copy, Io::OVERWRITE);
            } catch (const std::exception&) {
                copied = false;
            }
            // Without a copy the damaged file is the only record of what was installed.
            m_databaseMayBeReplaced = copied;
            m_userInterface->showError(
                String(u"Installation database failed to load.\n\nSome of the previously installed components may "
                       u"not be properly uninstalled. Please contact Ostrel technical support and attach the "
                       u"following file to your issue report:\n\n") +
                (copied ? copy : path).nativeStr());
        }
    }
    if (!m_database)
        m_database = AutoPtr<InstallationDatabase>(new InstallationDatabase);
    return *m_database;
}

namespace {

// "Ostrel Renderer" below the working folder (normalized keeps a relative path relative).
Io::Path defaultTargetFolder() {
    const Io::Path name(String(u"Ostrel Renderer"));
    const Io::Path working = Io::workingDirectory();
    return (working.genericStr().isEmpty() ? name : working / name).normalized();
}

} // namespace

Installer::Installer(PluginDescriptor& pluginDescriptor, InstallerData& installerData,
                     DeploymentUserInterface& userInterface)
    : DeployBase(pluginDescriptor, userInterface), targetFolder(defaultTargetFolder()),
      programFolder(getDefaultInstallFolder()), m_installerData(&installerData) {
    preselectFromDatabase();
}

Io::Path Installer::getDefaultInstallFolder() {
    return requireStandardFolder(Io::StandardPaths::programFiles64bit()) / String(u"Ostrel");
}

Io::Path Installer::getDatabasePath() { return getDefaultInstallFolder() / String(u"OstrelRemove.xml"); }

bool Installer::hasPreviousInstallation() { return Io::fileExists(getDatabasePath()); }

void Installer::preselectFromDatabase() {
    if (!hasPreviousInstallation())
        return;
    const InstallationDatabase& database = getDatabase();
    // A damaged database cannot say what is installed: every component keeps its own choice.
    if (m_databaseLoadFailed)
        return;
    for (ComponentCategory& category : m_categories) {
        for (const SharedPtr<Component>& component : category.components) {
            if (!component->isTrackedInDatabase())
                continue;
            // A component without a folder (a 3ds Max release removed since) could only fail.
            const bool listed = database.hasComponent(component->getIdentifier());
            component->setSelected(listed && !component->getInstallPath().genericStr().isEmpty());
        }
    }
}

} // namespace Ostrel
