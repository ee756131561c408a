#include "ostreldeploy/shared/installationrecorders.h"

#include <utility>

namespace Ostrel {

DatabaseRegistryRecorder::DatabaseRegistryRecorder(InstallationDatabase* database, SharedPtr<DatabaseComponentEntry> entry)
    : m_database(database), m_currentEntry(std::move(entry)) {}

void DatabaseRegistryRecorder::setCurrentEntry(SharedPtr<DatabaseComponentEntry> entry) { m_currentEntry = std::move(entry); }

void DatabaseRegistryRecorder::keyCreated(const String& keyPath) {
    if (m_currentEntry)
        m_currentEntry->addRegistryKey(keyPath);
    else if (m_database)
        m_database->addRegistryKey(keyPath);
}

void DatabaseRegistryRecorder::keyDeleted(const String&) {}

void DatabaseRegistryRecorder::valueSet(const String& keyPath, const String& valueName) {
    if (m_currentEntry)
        m_currentEntry->addRegistryValue(keyPath, valueName);
    else if (m_database)
        m_database->addRegistryValue(keyPath, valueName);
}

void DatabaseRegistryRecorder::valueDeleted(const String&, const String&) {}

DatabaseFileSystemRecorder::DatabaseFileSystemRecorder(SharedPtr<DatabaseComponentEntry> entry)
    : m_currentEntry(std::move(entry)) {}

void DatabaseFileSystemRecorder::directoryCreated(const Io::Path& path) {
    if (m_currentEntry)
        m_currentEntry->addDirectory(path);
}

} // namespace Ostrel
