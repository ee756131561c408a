/*
 * Two builders make fixed databases, and two describe overloads print a database as plain text, so
 * a test can compare whole models with one string comparison. The database overload calls the
 * entry overload for each global entry and each component, and the entry overload calls itself for
 * a component's children. Nothing random or global goes into the builders, so a test and a
 * separate saver process get the same content and can compare saved bytes.
 */
#pragma once

// Databases that the tests and their helper program build alike, and a text form of a database's
// whole model for comparing two of them.

#include "ostreldeploy/shared/installationdatabase.h"
#include "tests/support/utf8.h"

#include <string>

namespace Ostrel::Test {

inline String u8(const char* text) { return String::fromUtf8(text); }

// The global entries of one install, then components "b", "a", "B" and "ab" (added in this order),
// with XML specials and non-ASCII text in names, paths and values.
inline AutoPtr<InstallationDatabase> sampleDatabase() {
    AutoPtr<InstallationDatabase> database(new InstallationDatabase());
    database->addFile(Io::Path(u"C:/Program Files/Ostrel/3rd-party-licenses.txt"));
    database->addRegistryKey(u"HKEY_LOCAL_MACHINE\\Software\\OstrelRenderer");
    database->addRegistryValue(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OstrelForMax",
                               u"Publisher");

    // addComponent stores the component and hands back a share of it, so the calls below fill the
    // entry that is already in the database.
    SharedPtr<DatabaseComponentEntry> b = database->addComponent(u"b", u8("Beta & <Co>"), u"3 (Hotfix 1)");
    b->addTags({u"OstrelForMax", u"OstrelForMaya"});
    b->setCorrupted(false);
    b->addDirectory(Io::Path(u"C:/Program Files/Ostrel/DR Server/"));
    // Written with backslashes on purpose: Io::Path gives it back with forward slashes, as the
    // expected XML text shows.
    b->addFile(Io::Path(u"C:\\Program Files\\Ostrel\\DR Server\\DrServer.exe"));
    b->addRegistryKey(u"HKEY_CURRENT_USER\\SOFTWARE\\Classes\\.scn");
    b->addRegistryValue(u8("HKEY_CURRENT_USER\\SOFTWARE\\Classes\\\"quoted\" & <key>"), u"");

    // Left as it is created: no tags, no children, empty name and version, and still corrupted.
    database->addComponent(u"a", String(), String());

    // The literal is split before "e" because a hex escape takes in every hex digit that follows;
    // unsplit, \x9Fe would be read as one number.
    SharedPtr<DatabaseComponentEntry> upper = database->addComponent(u"B", u8("Gr\xC3\xB6\xC3\x9F" "e \"q\" 'a'"), u"1.0");
    upper->addTag(u"x");
    upper->setCorrupted(false);

    SharedPtr<DatabaseComponentEntry> ab = database->addComponent(u"ab", u8("\xE6\x97\xA5\xE6\x9C\xAC"), u"2");
    ab->addFile(Io::Path(u8("C:/Users/J\xC3\xBCrgen/\xF0\x9F\x98\x80/a&b <c>.txt")));
    ab->addRegistryValue(u"HKEY_LOCAL_MACHINE\\Software\\OstrelRenderer", u8("Wert \xE2\x82\xAC"));
    return database;
}

// A second, different database (for alternating saves).
inline AutoPtr<InstallationDatabase> otherDatabase() {
    AutoPtr<InstallationDatabase> database(new InstallationDatabase());
    // Gives 200 components with 5 files each, 1000 file entries, so its text is far longer than
    // the sample's.
    for (int i = 0; i < 200; ++i) {
        SharedPtr<DatabaseComponentEntry> component =
            database->addComponent(String(std::to_wstring(i).c_str()), u"Component", u"9");
        for (int j = 0; j < 5; ++j)
            component->addFile(Io::Path(String((L"C:/Program Files/Ostrel/file" + std::to_wstring(j) + L".dll").c_str())));
    }
    return database;
}

inline std::string describe(const DatabaseEntry& entry) {
    if (const auto* directory = dynamic_cast<const DatabaseDirectoryEntry*>(&entry))
        return "Directory(" + utf8(directory->getPath()) + ")";
    if (const auto* file = dynamic_cast<const DatabaseFileEntry*>(&entry))
        return "File(" + utf8(file->getPath()) + ")";
    if (const auto* key = dynamic_cast<const DatabaseRegistryKeyEntry*>(&entry))
        return "RegistryKey(" + utf8(key->getPath()) + ")";
    if (const auto* value = dynamic_cast<const DatabaseRegistryValueEntry*>(&entry))
        return "RegistryValue(" + utf8(value->getKeyPath()) + " : " + utf8(value->getValueName()) + ")";
    // A reference cast, so an entry of a type not handled above throws std::bad_cast instead of
    // being described wrongly.
    const auto& component = dynamic_cast<const DatabaseComponentEntry&>(entry);
    std::string text = "Component(id=" + utf8(component.getId()) + " name=" + utf8(component.getName()) + " tags=[";
    // Quotes keep an empty list apart from one empty tag: [] against [""]. Two tags a and b print
    // as ["a","b"].
    for (int64_t i = 0; i < component.getTags().size; ++i)
        text += (i ? ",\"" : "\"") + utf8(component.getTags()[i]) + "\"";
    text += "] version=" + utf8(component.getVersion()) + " corrupted=" + (component.isCorrupted() ? "1" : "0") + ")";
    for (const SharedPtr<DatabaseEntry>& child : component.getEntries())
        text += " {" + describe(*child) + "}";
    return text;
}

// One line per global entry, then one per component, after "version N".
inline std::string describe(const InstallationDatabase& database) {
    std::string text = "version " + std::to_string(database.getVersion()) + "\n";
    for (const SharedPtr<DatabaseEntry>& entry : database.getGlobalEntries())
        text += describe(*entry) + "\n";
    for (const auto& [id, component] : database.getComponents()) {
        // Makes a map key that differs from the component's own id visible in the text, where a
        // comparison will catch it.
        if (component->getId() != id)
            text += "(stored under " + utf8(id) + ") ";
        text += describe(*component) + "\n";
    }
    return text;
}

} // namespace Ostrel::Test
