// The recorders over a scratch machine: registry changes made through the wrapper and folders made
// by createDirs land in the entry that is current, or in the database's global list, exactly as
// often as they happen, and only while the recorder lives.

#include "ostreldeploy/shared/installationrecorders.h"

#include "ostreldeploy/shared/installationdatabase.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/platform/registry.h"
#include "tests/ostreldeploy/shared/databaselines.h"
#include "tests/support/tempfolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace Ostrel;
namespace Registry = Ostrel::WinApi::Registry;
using Ostrel::Test::lines;
using testing::ElementsAre;
using testing::IsEmpty;

const char16_t* const kProductKey = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer";

TEST(DatabaseRegistryRecorder, FilesEachChangeWhereTheCurrentEntrySaysWhileItLives) {
    Ostrel::Test::ScopedPrefix prefix;
    InstallationDatabase database;
    auto recorder = makeShared<DatabaseRegistryRecorder>(&database, nullptr);
    Registry::registerObserver(WeakPtr<Registry::Observer>(recorder));

    // before the first component: the global list, with the path as the caller spelled it
    ASSERT_TRUE(Registry::createKey(u"HKEY_LOCAL_MACHINE/SOFTWARE/OstrelRenderer"));
    ASSERT_TRUE(Registry::setValue(kProductKey, u"Global", String(u"1")));

    SharedPtr<DatabaseComponentEntry> entry = database.addComponent(u"Standalone", u"Standalone", u"3");
    recorder->setCurrentEntry(entry);
    const Optional<Registry::Key> key = Registry::createKey(kProductKey); // existed: still recorded
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->setValue(u"StandaloneInstallPath", String(u"C:\\Program Files\\Ostrel\\Standalone")));
    ASSERT_TRUE(key->setValue(u"StandaloneInstallPath", String(u"again")));
    ASSERT_TRUE(key->setValue(u"Count", 2));
    const Optional<Registry::Key> child = key->createSubKey(u"Child");
    ASSERT_TRUE(child);
    // deletions are not filed
    ASSERT_TRUE(key->deleteValue(u"Count"));
    ASSERT_TRUE(key->deleteSubKey(u"Child"));

    // between components: the global list again
    recorder->setCurrentEntry(nullptr);
    ASSERT_TRUE(Registry::setValue(kProductKey, u"Between", String(u"x")));

    const std::string k = "HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer";
    EXPECT_THAT(lines(entry->getEntries()),
                ElementsAre("RegistryKey(" + k + ")", "RegistryValue(" + k + " : StandaloneInstallPath)",
                            "RegistryValue(" + k + " : StandaloneInstallPath)", "RegistryValue(" + k + " : Count)",
                            "RegistryKey(" + k + "\\Child)"));
    EXPECT_THAT(lines(database.getGlobalEntries()),
                ElementsAre("RegistryKey(" + k + ")", "RegistryValue(" + k + " : Global)", "RegistryValue(" + k + " : Between)"));

    // once the recorder is gone nothing is filed, in the entry or globally
    recorder->setCurrentEntry(entry);
    recorder = nullptr;
    ASSERT_TRUE(Registry::setValue(kProductKey, u"After", String(u"x")));
    ASSERT_TRUE(Registry::createKey(String(kProductKey) + String(u"\\Later")));
    EXPECT_EQ(entry->getEntries().size, 5);
    EXPECT_EQ(database.getGlobalEntries().size, 3);
}

TEST(DatabaseRegistryRecorder, WithoutEntryOrDatabaseNothingIsFiled) {
    Ostrel::Test::ScopedPrefix prefix;
    auto recorder = makeShared<DatabaseRegistryRecorder>(nullptr, nullptr);
    Registry::registerObserver(WeakPtr<Registry::Observer>(recorder));
    EXPECT_TRUE(Registry::createKey(kProductKey));
    EXPECT_TRUE(Registry::setValue(kProductKey, u"Value", String(u"x")));
}

TEST(DatabaseFileSystemRecorder, FilesTheFoldersCreateDirsMadeOnceEachParentsFirst) {
    Ostrel::Test::ScopedPrefix prefix;
    ASSERT_TRUE(Io::createDirs(Io::Path(u"C:/Program Files")));
    InstallationDatabase database;
    SharedPtr<DatabaseComponentEntry> entry = database.addComponent(u"DrServer", u"DR Server", u"3");
    auto recorder = makeShared<DatabaseFileSystemRecorder>(entry);
    Io::registerFileSystemObserver(WeakPtr<Io::FileSystemObserver>(recorder));

    ASSERT_TRUE(Io::createDirs(Io::Path(u"C:/Program Files/Ostrel/DR Server/plugins")));
    // the levels that exist now are not filed again
    ASSERT_TRUE(Io::createDirs(Io::Path(u"C:/Program Files/Ostrel/DR Server/scripts/")));
    EXPECT_THAT(lines(entry->getEntries()),
                ElementsAre("Directory(C:/Program Files/Ostrel/)", "Directory(C:/Program Files/Ostrel/DR Server/)",
                            "Directory(C:/Program Files/Ostrel/DR Server/plugins/)",
                            "Directory(C:/Program Files/Ostrel/DR Server/scripts/)"));

    // a recorder without an entry files nothing; a released one hears nothing
    auto withoutEntry = makeShared<DatabaseFileSystemRecorder>(nullptr);
    Io::registerFileSystemObserver(WeakPtr<Io::FileSystemObserver>(withoutEntry));
    recorder = nullptr;
    ASSERT_TRUE(Io::createDirs(Io::Path(u"C:/Program Files/Ostrel/Other")));
    EXPECT_EQ(entry->getEntries().size, 4);
    EXPECT_THAT(lines(database.getGlobalEntries()), IsEmpty());
}

} // namespace
