#pragma once

// The installation database: what the setup installed, per component and globally, kept as the
// XML file "OstrelRemove.xml" in the install folder so that a later run and the uninstaller can
// remove it again.
//
//     InstallationDatabase::ReadResult read = InstallationDatabase::load(folder / u"OstrelRemove.xml");
//     if (read.failed) { ... }                        // set the file aside before it is replaced
//     SharedPtr<DatabaseComponentEntry> entry = read.database->addComponent(id, name, version);
//     entry->addFile(target);                          // the recorders add while it installs
//     String error;
//     if (!read.database->save(folder / u"OstrelRemove.xml", error)) { ... }
//
// File format: root "Database" version="1"; first the global entries in list order, then one
// "Component" (attributes id, name, tags, version, corrupted) per component in ascending code-unit
// order of the id; entries are "Directory" and "File" (path with "/"), "RegistryKey" (key path) and
// "RegistryValue" (value name, attribute keyPath). Tab-indented, no declaration, UTF-8 without mark.
//
// Reading is lenient about what it can use and strict about what it cannot: element names are
// compared exactly, attribute names without regard to ASCII case. Beyond the plain rules, anything
// the reader has to leave out sets `failed`, so that the caller sets the file aside before a run
// replaces it: a document element that is not exactly "Database", a second document element, a
// component whose id was read before (the later one still wins), and an element inside a component
// that is no entry. Records are read as they stand: no path is checked here; what may be deleted
// is for the removal to decide. load never throws for the file system: an unreadable file is a
// failed load of an empty database.
//
// save replaces the file durably: the text goes to a new file made exclusively in the same folder,
// is flushed to the disk and moved over the database with write-through, so that a crash leaves
// either the old or the new file, never a truncated one. A failed save leaves the old file and no
// temporary file.

#include "ostrellib/common/autoptr.h"
#include "ostrellib/common/object.h"
#include "ostrellib/common/sharedptr.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"

#include <map>

namespace Ostrel {

class XmlWriterNode;

// One record of the database.
class DatabaseEntry : public Polymorphic {
public:
    // Appends the entry to parent as one child element.
    virtual void writeXml(XmlWriterNode& parent) const = 0;
};

// A folder that an installation created.
class DatabaseDirectoryEntry : public DatabaseEntry {
public:
    explicit DatabaseDirectoryEntry(const Io::Path& path) : m_path(path) {}
    void writeXml(XmlWriterNode& parent) const override;
    const Io::Path& getPath() const { return m_path; }

private:
    Io::Path m_path;
};

// A file that was installed.
class DatabaseFileEntry : public DatabaseEntry {
public:
    explicit DatabaseFileEntry(const Io::Path& path) : m_path(path) {}
    void writeXml(XmlWriterNode& parent) const override;
    const Io::Path& getPath() const { return m_path; }

private:
    Io::Path m_path;
};

// A registry key, by its full path as the registry wrapper reported it (root name first).
class DatabaseRegistryKeyEntry : public DatabaseEntry {
public:
    explicit DatabaseRegistryKeyEntry(const String& path) : m_path(path) {}
    void writeXml(XmlWriterNode& parent) const override;
    const String& getPath() const { return m_path; }

private:
    String m_path;
};

// A registry value: its key's full path and its name.
class DatabaseRegistryValueEntry : public DatabaseEntry {
public:
    DatabaseRegistryValueEntry(const String& keyPath, const String& valueName)
        : m_keyPath(keyPath), m_valueName(valueName) {}
    void writeXml(XmlWriterNode& parent) const override;
    const String& getKeyPath() const { return m_keyPath; }
    const String& getValueName() const { return m_valueName; }

private:
    String m_keyPath;
    String m_valueName;
};

// One installed component: what its installation recorded, the products that use it (tags), the
// installed version, and whether the installation failed.
class DatabaseComponentEntry : public DatabaseEntry {
public:
    // Starts corrupted: only an installation that ended without an error clears the flag.
    DatabaseComponentEntry(const String& id, const String& name, const String& version, const Stack<String>& tags);

    void writeXml(XmlWriterNode& parent) const override;

    // Appended as they happen, without looking for duplicates.
    void addDirectory(const Io::Path& path);
    void addFile(const Io::Path& path);
    void addRegistryKey(const String& keyPath);
    void addRegistryValue(const String& keyPath, const String& valueName);
    // A record of another entry, carried over as it is.
    void addEntry(const SharedPtr<DatabaseEntry>& entry) { m_entries.push(entry); }

    const Stack<SharedPtr<DatabaseEntry>>& getEntries() const { return m_entries; }
    const String& getId() const { return m_id; }
    const String& getName() const { return m_name; }
    const String& getVersion() const { return m_version; }
    const Stack<String>& getTags() const { return m_tags; }

    // Tags are equal when their code units are (two empty tags are equal).
    void addTag(const String& tag);
    void addTags(const Stack<String>& tags);
    // The first equal tag; the others keep their order.
    void removeTag(const String& tag);

    bool isCorrupted() const { return m_corrupted; }
    void setCorrupted(bool corrupted) { m_corrupted = corrupted; }

private:
    friend class DatabaseReader;

    String m_id;
    String m_name;
    Stack<SharedPtr<DatabaseEntry>> m_entries;
    Stack<String> m_tags;
    String m_version;
    bool m_corrupted = true;
};

class InstallationDatabase : public Noncopyable {
public:
    struct ReadResult {
        // Something could not be read, or was left out; the database holds what could be read.
        bool failed = false;
        AutoPtr<InstallationDatabase> database;
    };

    // A new entry (corrupted, no entries, no tags) stored under id; one stored under the same id
    // before is replaced and released.
    SharedPtr<DatabaseComponentEntry> addComponent(const String& id, const String& name, const String& version);
    // Erases the component stored under the entry's id, if any.
    void removeComponent(const DatabaseComponentEntry& entry);
    Optional<DatabaseComponentEntry*> findComponent(const String& id) const;
    bool hasComponent(const String& id) const;

    // Appended to the global list, never de-duplicated.
    void addFile(const Io::Path& path);
    void addRegistryKey(const String& keyPath);
    void addRegistryValue(const String& keyPath, const String& valueName);
    // A global file entry equal to path (Io::Path equality: without regard to case); entries inside
    // components are not looked at.
    bool hasGlobalFile(const Io::Path& path) const;

    const Stack<SharedPtr<DatabaseEntry>>& getGlobalEntries() const { return m_globalEntries; }
    // Removes the global entries from index from on that name the same thing as one before it (an
    // install run records the global key and the uninstall entry again on every run).
    void dropGlobalEntriesRecordedBefore(int64_t from);
    // By ascending code units of the id.
    const std::map<String, SharedPtr<DatabaseComponentEntry>>& getComponents() const { return m_components; }
    // 1 after a file of version 1 was read, else 0.
    int getVersion() const { return m_version; }

    String toXml() const;
    // Never throws but for memory: see the header comment for what sets failed.
    static ReadResult fromXml(const String& text);
    // The file as text (the encoding from its byte-order mark, UTF-8 without one; CR LF and CR read
    // as LF), then fromXml. A file that cannot be read is a failed read of an empty database.
    static ReadResult load(const Io::Path& path);

    // Writes toXml as UTF-8 without a mark and replaces the file durably (header comment). False,
    // with the reason in error, when the file could not be replaced; the old file is then untouched.
    bool save(const Io::Path& path, String& error) const;
    // Removes the new files that saves cut off (a killed process) left beside the database at path.
    static void removeAbandonedSaves(const Io::Path& path);

private:
    std::map<String, SharedPtr<DatabaseComponentEntry>> m_components;
    Stack<SharedPtr<DatabaseEntry>> m_globalEntries;
    int m_version = 0;
};

} // namespace Ostrel
