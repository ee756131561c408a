#pragma once

// The installation recorders: observers of the registry wrapper and of folder creation that file
// what the setup creates into the installation database while it installs. The install context
// owns, registers and feeds both.
//
//     auto recorder = makeShared<DatabaseRegistryRecorder>(&database, nullptr);
//     Registry::registerObserver(WeakPtr<Registry::Observer>(recorder));
//     recorder->setCurrentEntry(entry);          // a component begins
//     key->setValue(u"Version", String(u"3"));   // recorded in entry
//     recorder->setCurrentEntry(nullptr);        // between components: the global list
//
// Keys created and values written are recorded as the wrapper reports them (a key that existed
// and was created again is recorded as well), one record per report: nothing is de-duplicated.
// Deletions are not recorded, so removing a previous installation while a recorder listens leaves
// the database as it is. A folder recorder records the folders that createDirs made (with their
// trailing "/", parents first) into the entry it was given, and nothing without one.
//
// The observers are called on the thread that made the change, which in the setup is the thread
// that installs; the recorders take no lock and are used by that one thread.

#include "ostreldeploy/shared/installationdatabase.h"
#include "ostrellib/common/sharedptr.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/io/path.h"
#include "ostrellib/platform/registry.h"

namespace Ostrel {

class DatabaseRegistryRecorder : public WinApi::Registry::Observer {
public:
    // database may be null: then only a current entry receives records.
    DatabaseRegistryRecorder(InstallationDatabase* database, SharedPtr<DatabaseComponentEntry> entry);

    // The entry of the component being installed; empty between components (records then go to
    // the database's global list).
    void setCurrentEntry(SharedPtr<DatabaseComponentEntry> entry);

    void keyCreated(const String& keyPath) override;
    void keyDeleted(const String& keyPath) override;
    void valueSet(const String& keyPath, const String& valueName) override;
    void valueDeleted(const String& keyPath, const String& valueName) override;

private:
    InstallationDatabase* m_database;
    SharedPtr<DatabaseComponentEntry> m_currentEntry;
};

class DatabaseFileSystemRecorder : public Io::FileSystemObserver {
public:
    explicit DatabaseFileSystemRecorder(SharedPtr<DatabaseComponentEntry> entry);

    void directoryCreated(const Io::Path& path) override;

private:
    SharedPtr<DatabaseComponentEntry> m_currentEntry;
};

} // namespace Ostrel
