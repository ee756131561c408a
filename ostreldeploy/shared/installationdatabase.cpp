/*
 * Keeps what an installation has put on the machine, as global entries and as components with
 * entries of their own, and moves it to and from an XML file. Saving prints the entries into one
 * buffer, writes that to a temporary file and moves it over the old database. Loading keeps
 * whatever can be read and sets a failed flag when something was lost, so the caller gets a
 * database either way. An entry kind is spelled out in its writeXml, in sameRecord, in
 * DatabasePrinter and in DatabaseReader, and these must agree.
 */
#include "ostreldeploy/shared/installationdatabase.h"

#include "ostrellib/common/badalloc.h"
#include "ostrellib/common/exception.h"
#include "ostrellib/containers/expected.h"
#include "ostrellib/io/filehelpers.h"
#include "ostrellib/io/filestream.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/io/textstream.h"
#include "ostrellib/io/xmlnode.h"
#include "ostrellib/platform/winapi.h"

#include <string_view>
#include <utility>

namespace Ostrel {

// Entries ------------------------------------------------------------------------------------------

void DatabaseDirectoryEntry::writeXml(XmlWriterNode& parent) const { parent.addChild(u"Directory", m_path.genericStr()); }

void DatabaseFileEntry::writeXml(XmlWriterNode& parent) const { parent.addChild(u"File", m_path.genericStr()); }

void DatabaseRegistryKeyEntry::writeXml(XmlWriterNode& parent) const { parent.addChild(u"RegistryKey", m_path); }

// The value's name is the element's text and its key an attribute, the layout that readEntry
// expects.
void DatabaseRegistryValueEntry::writeXml(XmlWriterNode& parent) const {
    parent.addChild(u"RegistryValue", m_valueName).addAttribute(u"keyPath", m_keyPath);
}

// The tags are taken as given; only addTag and addTags look for duplicates.
DatabaseComponentEntry::DatabaseComponentEntry(const String& id, const String& name, const String& version,
                                               const Stack<String>& tags)
    : m_id(id), m_name(name), m_tags(tags), m_version(version) {}

// DatabasePrinter::component prints the same element without building nodes, so a change to the
// attributes or their order belongs in both.
void DatabaseComponentEntry::writeXml(XmlWriterNode& parent) const {
    String tags;
    // Tags a and b become "a b". The reader splits at spaces, so a tag must not contain one.
    for (int64_t i = 0; i < m_tags.size; ++i) {
        if (i > 0)
            tags += String(u" ");
        tags += m_tags[i];
    }
    XmlWriterNode& element = parent.addChild(u"Component", String());
    element.addAttribute(u"id", m_id)
        .addAttribute(u"name", m_name)
        .addAttribute(u"tags", tags)
        .addAttribute(u"version", m_version)
        .addAttribute(u"corrupted", toString(m_corrupted ? 1 : 0));
    // Each entry adds itself below this element; a component among the entries recurses here.
    for (const SharedPtr<DatabaseEntry>& entry : m_entries)
        entry->writeXml(element);
}

// The add methods append without looking for an equal entry, so the entries stay in the order they
// were recorded.
void DatabaseComponentEntry::addDirectory(const Io::Path& path) { m_entries.push(makeShared<DatabaseDirectoryEntry>(path)); }

void DatabaseComponentEntry::addFile(const Io::Path& path) { m_entries.push(makeShared<DatabaseFileEntry>(path)); }

void DatabaseComponentEntry::addRegistryKey(const String& keyPath) {
    m_entries.push(makeShared<DatabaseRegistryKeyEntry>(keyPath));
}

void DatabaseComponentEntry::addRegistryValue(const String& keyPath, const String& valueName) {
    m_entries.push(makeShared<DatabaseRegistryValueEntry>(keyPath, valueName));
}

void DatabaseComponentEntry::addTag(const String& tag) {
    // A linear search keeps the tags in the order they were first added, which is also the order
    // they are written in.
    for (const String& present : m_tags)
        if (present == tag)
            return;
    m_tags.push(tag);
}

void DatabaseComponentEntry::addTags(const Stack<String>& tags) {
    for (const String& tag : tags)
        addTag(tag);
}

void DatabaseComponentEntry::removeTag(const String& tag) {
    for (int64_t i = 0; i < m_tags.size; ++i) {
        if (m_tags[i] == tag) {
            // Swaps the tag step by step to the end, where pop takes it, so the others keep their
            // order: removing a from a, b, c gives b, a, c, then b, c, a, then b, c.
            for (int64_t j = i; j + 1 < m_tags.size; ++j)
                std::swap(m_tags[j], m_tags[j + 1]);
            m_tags.pop();
            // The size has just changed, and the search ends with the first match.
            return;
        }
    }
}

// The database ---------------------------------------------------------------------------------------

SharedPtr<DatabaseComponentEntry> InstallationDatabase::addComponent(const String& id, const String& name,
                                                                    const String& version) {
    SharedPtr<DatabaseComponentEntry> entry = makeShared<DatabaseComponentEntry>(id, name, version, Stack<String>());
    // An earlier component of the same id is replaced, along with its entries and tags. The map
    // and the caller share the new entry, so what the caller records into it afterwards is part of
    // the database.
    m_components[id] = entry;
    return entry;
}

// Goes by id, not by object. The map's hold on the entry ends here, so unless another shared
// pointer keeps it alive, the reference passed in must not be used afterwards.
void InstallationDatabase::removeComponent(const DatabaseComponentEntry& entry) { m_components.erase(entry.getId()); }

// The pointer is borrowed from the map and holds until the component is removed or replaced; an
// unknown id gives the empty Optional.
Optional<DatabaseComponentEntry*> InstallationDatabase::findComponent(const String& id) const {
    const auto found = m_components.find(id);
    if (found == m_components.end())
        return {};
    return Optional<DatabaseComponentEntry*>(found->second.get());
}

bool InstallationDatabase::hasComponent(const String& id) const { return m_components.count(id) != 0; }

// Global entries are appended, so a position in the stack tells older records from newer ones;
// dropGlobalEntriesRecordedBefore depends on that.
void InstallationDatabase::addFile(const Io::Path& path) { m_globalEntries.push(makeShared<DatabaseFileEntry>(path)); }

void InstallationDatabase::addRegistryKey(const String& keyPath) {
    m_globalEntries.push(makeShared<DatabaseRegistryKeyEntry>(keyPath));
}

void InstallationDatabase::addRegistryValue(const String& keyPath, const String& valueName) {
    m_globalEntries.push(makeShared<DatabaseRegistryValueEntry>(keyPath, valueName));
}

bool InstallationDatabase::hasGlobalFile(const Io::Path& path) const {
    for (const SharedPtr<DatabaseEntry>& entry : m_globalEntries) {
        // Folders and registry records are passed over, and files recorded by components are not
        // looked at.
        const auto* file = dynamic_cast<const DatabaseFileEntry*>(entry.get());
        if (file != nullptr && file->getPath() == path)
            return true;
    }
    return false;
}

namespace {

// Whether two records name the same thing (paths compared as Io::Path does, without regard to case).
bool sameRecord(const DatabaseEntry& left, const DatabaseEntry& right) {
    // The left record's type decides and the right one must have the same type, so a file and a
    // folder with the same path are different records.
    if (const auto* file = dynamic_cast<const DatabaseFileEntry*>(&left)) {
        const auto* other = dynamic_cast<const DatabaseFileEntry*>(&right);
        return other != nullptr && other->getPath() == file->getPath();
    }
    if (const auto* folder = dynamic_cast<const DatabaseDirectoryEntry*>(&left)) {
        const auto* other = dynamic_cast<const DatabaseDirectoryEntry*>(&right);
        return other != nullptr && other->getPath() == folder->getPath();
    }
    if (const auto* key = dynamic_cast<const DatabaseRegistryKeyEntry*>(&left)) {
        const auto* other = dynamic_cast<const DatabaseRegistryKeyEntry*>(&right);
        return other != nullptr && other->getPath() == key->getPath();
    }
    if (const auto* value = dynamic_cast<const DatabaseRegistryValueEntry*>(&left)) {
        const auto* other = dynamic_cast<const DatabaseRegistryValueEntry*>(&right);
        // Both parts must match, since one key can hold many values.
        return other != nullptr && other->getKeyPath() == value->getKeyPath() &&
               other->getValueName() == value->getValueName();
    }
    // Components end here and never count as the same, not even when compared with themselves.
    return false;
}

} // namespace

// Drops the records from index from onwards that repeat one before it; the older record stays.
// With from = 2, the records A, B, A, C become A, B, C. Two equal records that both lie at or
// after from are both kept, and a from of 0 or past the end drops nothing.
void InstallationDatabase::dropGlobalEntriesRecordedBefore(int64_t from) {
    Stack<SharedPtr<DatabaseEntry>> kept;
    for (int64_t i = 0; i < int64_t(m_globalEntries.size); ++i) {
        bool repeated = false;
        // For a record before from the first condition fails at once, so it is kept without any
        // comparison.
        for (int64_t j = 0; i >= from && j < from && j < int64_t(m_globalEntries.size) && !repeated; ++j)
            repeated = sameRecord(*m_globalEntries.data[i], *m_globalEntries.data[j]);
        if (!repeated)
            kept.push(m_globalEntries.data[i]);
    }
    m_globalEntries = std::move(kept);
}

namespace {

// The text that the entries' writeXml trees print (XmlWriterNode::toString with indentation),
// written straight into one buffer: a database of 100,000 entries would otherwise build, print and
// free as many writer nodes. Attribute values go in double quotes, or in single quotes when they
// hold a double quote; <, >, & and the quote in use become entities, and in text both quotes.
class DatabasePrinter {
public:
    // Open to toXml, which adds the ends of the root element's tags itself.
    std::u16string text;

    // Leaves the tag open so that attributes can follow; closeTag, or a caller appending the
    // bracket itself, must finish it.
    void openTag(const char16_t* name, int depth) {
        text.append(size_t(depth), u'\t');
        text += u'<';
        text += name;
    }

    void attribute(const char16_t* name, const String& value) {
        text += u' ';
        text += name;
        // The value it's is written as "it's", and a value holding a double quote goes in single
        // quotes.
        const char16_t quote = value.findFirstOf(L'"') != String::nPos ? u'\'' : u'"';
        text += u'=';
        text += quote;
        // The quote not in use is passed as the one to keep. For a value with both kinds, a"b'c,
        // the result is 'a"b&apos;c'.
        escaped(value, quote == u'"' ? u'\'' : u'"');
        text += quote;
    }

    // The element's text (none: an empty-element tag) and its end.
    void closeTag(const char16_t* name, const String& value) {
        if (value.isEmpty()) {
            text += u"/>\n";
            return;
        }
        text += u'>';
        // Zero equals none of the special characters, so in text both quotes become entities.
        escaped(value, 0);
        text += u"</";
        text += name;
        text += u">\n";
    }

    // A type without a branch here prints nothing and is silently left out of the saved file, so a
    // new entry type needs one.
    void entry(const DatabaseEntry& entry, int depth) {
        if (const auto* directory = dynamic_cast<const DatabaseDirectoryEntry*>(&entry)) {
            textElement(u"Directory", directory->getPath().genericStr(), depth);
        } else if (const auto* file = dynamic_cast<const DatabaseFileEntry*>(&entry)) {
            textElement(u"File", file->getPath().genericStr(), depth);
        } else if (const auto* key = dynamic_cast<const DatabaseRegistryKeyEntry*>(&entry)) {
            textElement(u"RegistryKey", key->getPath(), depth);
        } else if (const auto* value = dynamic_cast<const DatabaseRegistryValueEntry*>(&entry)) {
            openTag(u"RegistryValue", depth);
            attribute(u"keyPath", value->getKeyPath());
            closeTag(u"RegistryValue", value->getValueName());
        } else if (const auto* component = dynamic_cast<const DatabaseComponentEntry*>(&entry)) {
            this->component(*component, depth);
        }
    }

    void component(const DatabaseComponentEntry& component, int depth) {
        String tags;
        for (int64_t i = 0; i < component.getTags().size; ++i) {
            if (i > 0)
                tags += String(u" ");
            tags += component.getTags()[i];
        }
        openTag(u"Component", depth);
        attribute(u"id", component.getId());
        attribute(u"name", component.getName());
        attribute(u"tags", tags);
        attribute(u"version", component.getVersion());
        attribute(u"corrupted", toString(component.isCorrupted() ? 1 : 0));
        // Same form as closeTag gives an empty value; with entries, each child stands on its own
        // line, one tab deeper.
        if (component.getEntries().isEmpty()) {
            text += u"/>\n";
            return;
        }
        text += u">\n";
        for (const SharedPtr<DatabaseEntry>& child : component.getEntries())
            entry(*child, depth + 1);
        text.append(size_t(depth), u'\t');
        text += u"</Component>\n";
    }

private:
    void textElement(const char16_t* name, const String& value, int depth) {
        openTag(name, depth);
        closeTag(name, value);
    }

    // The value with its specials as entities, except kept (a quote that needs none here).
    void escaped(const String& value, char16_t kept) {
        // Copies whole stretches between specials instead of single characters. For a<b the loop
        // appends a, then the entity, and sets run to b, which the append after the loop adds.
        const char16_t* run = value.begin();
        for (const char16_t* unit = value.begin(); unit != value.end(); ++unit) {
            const char16_t* entity = nullptr;
            switch (*unit) {
            case u'<': entity = u"&lt;"; break;
            case u'>': entity = u"&gt;"; break;
            case u'&': entity = u"&amp;"; break;
            case u'"': entity = u"&quot;"; break;
            case u'\'': entity = u"&apos;"; break;
            default: break;
            }
            // A character that needs no entity simply stays in the current stretch.
            if (entity == nullptr || *unit == kept)
                continue;
            text.append(run, size_t(unit - run));
            text += entity;
            run = unit + 1;
        }
        // The rest after the last entity, or the whole value when it had no specials; for an empty
        // value this appends nothing.
        text.append(run, size_t(value.end() - run));
    }
};

} // namespace

String InstallationDatabase::toXml() const {
    DatabasePrinter printer;
    printer.openTag(u"Database", 0);
    // The one version number that fromXml accepts, written whatever m_version holds.
    printer.attribute(u"version", u"1");
    // An empty database is a single empty-element tag, which fromXml reads back as a root without
    // children.
    if (m_globalEntries.isEmpty() && m_components.empty()) {
        printer.text += u"/>\n";
    } else {
        printer.text += u">\n";
        for (const SharedPtr<DatabaseEntry>& entry : m_globalEntries)
            printer.entry(*entry, 1);
        for (const auto& [id, component] : m_components)
            printer.component(*component, 1);
        printer.text += u"</Database>\n";
    }
    return String(printer.text.c_str());
}

// Reading --------------------------------------------------------------------------------------------

class DatabaseReader {
public:
    // One entry by the entry rules; null when the element is none.
    static SharedPtr<DatabaseEntry> readEntry(const XmlReaderNode& element, const String& name, bool& failed) {
        // An element it does not know gives null, and the caller sets failed; the flag is passed
        // in only for losses inside a nested component.
        if (name == String(u"Directory"))
            return makeShared<DatabaseDirectoryEntry>(Io::Path(element.getValue()));
        if (name == String(u"File"))
            return makeShared<DatabaseFileEntry>(Io::Path(element.getValue()));
        if (name == String(u"RegistryKey"))
            return makeShared<DatabaseRegistryKeyEntry>(element.getValue());
        if (name == String(u"RegistryValue")) {
            String keyPath;
            // Without its key a value cannot be located, so the record is refused.
            if (!element.tryGetAttribute(u"keyPath", keyPath))
                return nullptr;
            return makeShared<DatabaseRegistryValueEntry>(keyPath, element.getValue());
        }
        if (name == String(u"Component"))
            return readComponent(element, failed);
        return nullptr;
    }

    static SharedPtr<DatabaseComponentEntry> readComponent(const XmlReaderNode& element, bool& failed) {
        String id, name, tagText, version, corruptedText;
        // A missing attribute leaves its text empty and is not counted as a failure; a missing
        // corrupted attribute means not corrupted.
        element.tryGetAttribute(u"id", id);
        element.tryGetAttribute(u"name", name);
        element.tryGetAttribute(u"tags", tagText);
        element.tryGetAttribute(u"version", version);
        bool corrupted = false;
        if (element.tryGetAttribute(u"corrupted", corruptedText)) {
            // numeric form: "0" and "1"; any text that does not read as one counts as corrupted
            bool flag = true;
            corrupted = fromString(corruptedText, flag) ? flag : true;
        }
        SharedPtr<DatabaseComponentEntry> component =
            makeShared<DatabaseComponentEntry>(id, name, version, tagText.explode(u" ", String::KEEP_EMPTY));
        component->setCorrupted(corrupted);
        // The flag is shared by reference through the recursion, so a loss at any depth reaches
        // the result of fromXml. The remaining children are still read.
        element.enumerateChildren([&](const XmlReaderNode& child) {
            if (SharedPtr<DatabaseEntry> entry = readEntry(child, child.getName(), failed))
                component->m_entries.push(std::move(entry));
            else
                failed = true; // dropped: the file holds more than the database can keep
        });
        return component;
    }
};

InstallationDatabase::ReadResult InstallationDatabase::fromXml(const String& text) {
    ReadResult result;
    // Made before any parsing, so that each return below hands out a database, if only an empty
    // one.
    result.database = AutoPtr<InstallationDatabase>(new InstallationDatabase());
    InstallationDatabase& database = *result.database;
    try {
        const XmlReaderNode document(text);
        if (document.isEmpty()) {
            result.failed = true;
            return result;
        }
        const XmlReaderNode* root = document.getFirstChild();
        if (root == nullptr)
            return result; // nothing to read, nothing lost
        // Only the first root element is read; a further one is reported as a loss.
        if (root->getNextSibling() != nullptr)
            result.failed = true;
        if (root->getName() != String(u"Database")) {
            result.failed = true;
            return result;
        }
        String versionText;
        // No version attribute is accepted silently. Any other version, such as 2, sets failed,
        // but the entries are still read.
        if (root->tryGetAttribute(u"version", versionText)) {
            int version = 0;
            if (fromString(versionText, version) && version == 1)
                database.m_version = 1;
            else
                result.failed = true;
        }
        root->enumerateChildren([&](const XmlReaderNode& element) {
            // Caught for each element separately, so that one unreadable element costs only itself
            // and the ones after it are still read.
            try {
                const String name = element.getName();
                if (name == String(u"Component")) {
                    SharedPtr<DatabaseComponentEntry> component = DatabaseReader::readComponent(element, result.failed);
                    // A new id gets an empty slot here, so a filled slot means that the file
                    // repeats the id. The component is read first; if that throws, no empty slot
                    // is left in the map for toXml to dereference.
                    SharedPtr<DatabaseComponentEntry>& slot = database.m_components[component->getId()];
                    if (slot)
                        result.failed = true; // the later one wins; the earlier one is lost
                    slot = std::move(component);
                } else if (SharedPtr<DatabaseEntry> entry = DatabaseReader::readEntry(element, name, result.failed)) {
                    database.m_globalEntries.push(std::move(entry));
                } else {
                    result.failed = true;
                }
            } catch (const BadAlloc&) {
                // Running out of memory says nothing about the file and must not pass for a
                // damaged one. This handler has to stand before the general one, because handlers
                // are tried in order.
                throw;
            } catch (const std::exception&) {
                result.failed = true;
            }
        });
    } catch (const BadAlloc&) {
        throw;
    } catch (const std::exception&) {
        result.failed = true;
    }
    return result;
}

// A file that cannot be opened or read gives an empty database with failed set, the same answer as
// for text that is no database.
InstallationDatabase::ReadResult InstallationDatabase::load(const Io::Path& path) {
    String text;
    try {
        Io::TextInputStream stream(path, Io::DETECT_ENCODING, Io::TextInputStream::LINE_ENDS_AS_LF);
        text = stream.readAll();
    } catch (const BadAlloc&) {
        throw;
    } catch (const std::exception&) {
        ReadResult result;
        result.failed = true;
        result.database = AutoPtr<InstallationDatabase>(new InstallationDatabase());
        return result;
    }
    return fromXml(text);
}

// Writing --------------------------------------------------------------------------------------------

namespace {

// A name a killed save of the database left beside it: the system's temporary-file form, upper-case
// hexadecimal digits and ".tmp".
bool isLeftoverSaveName(const String& name) {
    const std::u16string_view text(name.cStr(), size_t(name.getLength()));
    const std::u16string_view suffix(u".tmp");
    // The length is checked first because the subtraction would wrap around for a name shorter
    // than the suffix. Between one and eight digits are allowed: 1A2F.tmp passes, while .tmp,
    // 1a2f.tmp and setup.tmp do not.
    if (text.size() <= suffix.size() || text.size() > suffix.size() + 8 ||
        text.substr(text.size() - suffix.size()) != suffix)
        return false;
    for (const char16_t c : text.substr(0, text.size() - suffix.size()))
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

} // namespace

// Goes by name alone and looks only in the database's own folder. It must not run during a save
// into that folder, whose temporary file has such a name until it is moved. A file that cannot be
// removed is left without a report.
void InstallationDatabase::removeAbandonedSaves(const Io::Path& path) {
    for (const Io::Path& file : Io::getFiles(path.parentDirectory()))
        if (isLeftoverSaveName(file.fileName()))
            Io::removeFile(file);
}

bool InstallationDatabase::save(const Io::Path& path, String& error) const {
    // Built before the temporary file exists, so a failure here leaves nothing to clean up.
    const String::CharBuffer<char> bytes = toXml().toUtf8();
    Io::Path folder = path.parentDirectory();
    // A bare file name has no parent folder; the temporary file then goes to the working
    // directory, where the database itself will be.
    if (folder.genericStr().isEmpty())
        folder = Io::workingDirectory();
    // Created beside the target so that the final move stays on one volume and is a rename, not a
    // copy. Until that move the old database is untouched, whatever fails.
    const Expected<Io::Path, String> temporary = Io::createRandomNamedFile(folder, u"tmp");
    if (!temporary) {
        error = String(u"Failed to write the installation database ") + path.nativeStr() + String(u": ") +
                temporary.error();
        return false;
    }
    try {
        Io::FileOutputStream out(*temporary, {});
        out.write(bytes.get(), bytes.getLength());
        // The contents must be on the disk before the move; otherwise a power loss could leave the
        // database's name on a file with incomplete data.
        out.flushToDisk();
        // Closed inside the try block so that an error on closing counts as a failed write, and
        // because an open file could block the move.
        out.close();
    } catch (const BadAlloc&) {
        // The stream was destroyed when the exception left the try block, so the file is no longer
        // held open here.
        Io::removeFile(*temporary);
        throw;
    } catch (const std::exception& e) {
        Io::removeFile(*temporary);
        error = String(u"Failed to write the installation database ") + path.nativeStr() + String(u": ") +
                String::fromUtf8(e.what());
        return false;
    }
    if (!Io::moveFile(*temporary, path, Io::OVERWRITE | Io::WRITE_THROUGH)) {
        // Fetched before the temporary file is removed, since that call can overwrite the thread's
        // last error.
        const String reason = WinApi::getLastErrorMessage();
        Io::removeFile(*temporary);
        error = String(u"Failed to replace the installation database ") + path.nativeStr() + String(u": ") + reason;
        return false;
    }
    return true;
}

} // namespace Ostrel
