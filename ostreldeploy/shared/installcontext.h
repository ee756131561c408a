#pragma once

// Ostrel::InstallContext: the one implementation of IInstallContext, living for one install or
// unpack. The run opens each component in it, lets the component work and closes it again:
//
//     InstallContext context(logger, &installerData, &database, descriptor.getEdition(), descriptor.getVersion());
//     context.beginComponent(u"DR Server", folder, entry);      // "Installing DR Server... "
//     component.install(context);                               // files, registry, messages
//     const int32_t level = context.endComponent();             // "done\n" or "Operation result: ..."
//     ...
//     return context.getResult();                                // the worst level of the run
//
// While a component is open, every file it installs (unless TEMPORARY or NOT_RECORDED, or already
// a global file of the database such as the licence notices), every folder the extraction makes
// and every registry key created and value written through the registry wrapper, by anybody in the
// process, is recorded into the component's database entry. Registry changes made while no
// component with an entry is open (before the first, between components, or in a component begun
// without an entry) go to the database's global list; files and folders are then not recorded.
// Recording stops when the context is destroyed.
//
// Two result levels (0 done, 1 warnings, 2 failed): endComponent gives the worst level since the
// component began, getResult the worst of the whole run.
//
// Beyond what a component asks for, the context refuses to write outside the folder it was given:
// a relative target that leaves the component's folder (compared folder by folder after "." and
// ".." are resolved), a pack entry that leaves the target folder of installPackedFolder, a relative
// target or recorded path while no folder is set, and an empty packed folder (which would install
// every pack) are reported as errors and nothing is made or recorded for them. setRegistry* also
// report a key that can be neither opened nor created.
//
// The download base is "https://" + the installer server (the build setting
// OSTREL_INSTALLER_HOST) + "/" + the edition's id text + "/" + the version + "/". Test switch:
// OSTREL_TEST_INSTALLER_HOST, read by the constructor, replaces the server by a loopback address
// and port ("127.0.0.1:PORT"); any other value is ignored.
//
// One thread: the one that installs (the observers are told on the thread that made the change).

#include "ostreldeploy/shared/iinstallcontext.h"
#include "ostreldeploy/shared/installationdatabase.h"
#include "ostreldeploy/shared/installationrecorders.h"
#include "ostreldeploy/shared/installerdata.h"
#include "ostreldeploy/shared/installerlogger.h"
#include "ostreldeploy/shared/progresscontext.h"
#include "ostrellib/common/autoptr.h"
#include "ostrellib/common/sharedptr.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"

#include <cstdint>

namespace Ostrel {

enum ProductEdition : int64_t; // plugindescriptor.h

class InstallContext : public IInstallContext {
public:
    // editionId is the product edition's text in the edition table (the download path's first
    // name); installerData and database are not owned and may be null for a context that only
    // reports.
    InstallContext(InstallerLogger& logger, InstallerData* installerData, InstallationDatabase* database,
                   const String& editionId, const String& version);
    // The run's form: the edition's id text from the edition table (productEditionNames).
    InstallContext(InstallerLogger& logger, InstallerData* installerData, InstallationDatabase* database,
                   ProductEdition edition, const String& version);
    ~InstallContext() override;
    InstallContext(const InstallContext&) = delete;
    InstallContext& operator=(const InstallContext&) = delete;

    // Opens a component: name for the log, the folder relative targets go to, the entry that
    // receives its records (may be empty).
    void beginComponent(const String& name, const Io::Path& folder, SharedPtr<DatabaseComponentEntry> entry);
    // Closes it and gives its level; the folder and entry stay as they were for later calls.
    int32_t endComponent();
    int32_t getResult() const { return m_level; }
    InstallerLogger& getLogger() const { return m_logger; }
    const String& getDownloadBase() const { return m_downloadBase; }

    bool downloadAdditionalData(const String& name) override;
    Expected<String, String> getRemoteVersion(const String& name) override;
    const Io::Path& getInstallFolder() const override { return m_installFolder; }
    void recordInstalledPath(const Io::Path& path) override;
    Expected<Io::Path, String> installPackedFile(const Io::Path& target, const Io::Path& packed,
                                                 Flags<InstallFileFlag> flags) override;
    void installPackedFolder(const Io::Path& targetFolder, const Io::Path& packedFolder,
                             Flags<InstallFileFlag> flags) override;
    bool copyDependencies(const Io::Path& folder) override;
    bool copyFullDependencies(const Io::Path& folder) override;
    bool setRegistryNumber(const String& keyPath, const String& valueName, int32_t value) override;
    bool setRegistryPath(const String& keyPath, const String& valueName, const Io::Path& value) override;
    bool setRegistryString(const String& keyPath, const String& valueName, const String& value) override;
    void status(const String& text) override;
    void warning(const String& text) override;
    void error(const String& text) override;

private:
    // The file to write for target: absolute as given, relative joined to the component's folder
    // (the extraction normalizes it). An error text (already reported) when it would leave that
    // folder.
    Expected<Io::Path, String> placeTarget(const Io::Path& target, const char16_t* what);

    String m_componentName;
    Io::Path m_installFolder;
    InstallerLogger& m_logger;
    AutoPtr<ProgressContext> m_progress;
    InstallerData* m_installerData;
    int32_t m_level = 0;
    InstallationDatabase* m_database;
    SharedPtr<DatabaseComponentEntry> m_currentEntry;
    SharedPtr<DatabaseRegistryRecorder> m_registryRecorder;
    String m_downloadBase;
};

} // namespace Ostrel
