// Removal of recorded entries on a scratch machine: what goes, what stays and the one line each
// failure or refusal gives; refusals of records that point at the machine's own folders and keys;
// deletions that a user without rights cannot make.

#include "ostreldeploy/shared/recordedentryremoval.h"

#include "ostreldeploy/shared/installationdatabase.h"
#include "ostreldeploy/shared/progresscontext.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/platform/registry.h"
#include "ostrellib/platform/winapi.h"
#include "tests/ostreldeploy/shared/shownlogger.h"
#include "tests/support/filetext.h"
#include "tests/support/tempfolder.h"
#include "tests/support/unprivileged.h"
#include "tests/support/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace Ostrel;
namespace Registry = Ostrel::WinApi::Registry;
using Ostrel::Test::Shown;
using Ostrel::Test::utf8;
using Ostrel::Test::writeText;

// Written with "Software" here, while records below use "SOFTWARE", "software" and forward
// slashes: the tests rely on registry paths ignoring case and taking either separator.
const char16_t* const kProductKey = u"HKEY_LOCAL_MACHINE\\Software\\OstrelRenderer";

// Gives each test a fresh scratch machine, a logger that keeps the shown lines and a context that
// reports to it. The declaration order matters: the prefix has to exist before anything touches
// the machine, and m_progress takes the address of m_logger. Most tests delete through remove(),
// which passes the folders that deletions are limited to; the test for the user without rights
// calls removeRecordedEntry itself, with its own logger.
class RecordedEntryRemoval : public ::testing::Test {
protected:
    // The host path of a path on drive C ("C:/Program Files/x" -> <prefix>/drive_c/Program Files/x).
    std::string host(const std::string& drivePath) const { return m_prefix.driveC() + drivePath.substr(2); }
    // Looks at the entry itself and does not follow a link, so a link whose target is gone still
    // counts as existing. An error while looking gives false.
    bool exists(const std::string& drivePath) const {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(host(drivePath), ignored));
    }

    // The folders the install run passes: the install folder, a component's folder, the desktop.
    std::vector<Io::Path> folders() const {
        return {Io::Path(u"C:/Program Files/Ostrel"), Io::Path(u"C:/Program Files/Autodesk/3ds Max 2017/"), desktop()};
    }
    static Io::Path desktop() { return *WinApi::getKnownFolder(WinApi::FOLDERID_Desktop); }

    // The view only points into the vector, so the vector is a named local that lives until the
    // call returns.
    bool remove(const DatabaseEntry& entry) {
        const std::vector<Io::Path> allowed = folders();
        return removeRecordedEntry(m_progress, entry, ArrayView<const Io::Path>(allowed.data(), int64_t(allowed.size())));
    }

    Ostrel::Test::ScopedPrefix m_prefix;
    Ostrel::Test::ShownLogger m_logger;
    ProgressContext m_progress{&m_logger};
};

// The rows share one scratch machine and run in order, so what one row leaves behind is there for
// the next: the value row starts by deleting the sub-key that the key row created. Moving or
// removing a row can therefore break a later one.
TEST_F(RecordedEntryRemoval, WhatGoesWhatStaysAndTheLineOfEachFailure) {
    // gone has one answer for each entry, in the same order, and is also true for a thing that was
    // already missing; shown has the lines of all the row's entries together.
    struct Row {
        const char* name;
        std::function<void()> setup;
        std::vector<SharedPtr<DatabaseEntry>> entries; // removed in this order
        std::vector<bool> gone;
        Shown shown;
        std::function<void()> check;
    };
    auto file = [](const Io::Path& path) { return SharedPtr<DatabaseEntry>(makeShared<DatabaseFileEntry>(path)); };
    auto folder = [](const char16_t* path) { return SharedPtr<DatabaseEntry>(makeShared<DatabaseDirectoryEntry>(Io::Path(path))); };
    auto value = [](const char16_t* key, const char16_t* name) {
        return SharedPtr<DatabaseEntry>(makeShared<DatabaseRegistryValueEntry>(key, name));
    };
    auto key = [](const char16_t* path) { return SharedPtr<DatabaseEntry>(makeShared<DatabaseRegistryKeyEntry>(path)); };

    const Row rows[] = {
        {"a file the user deleted already is skipped silently", [] {},
         {file(Io::Path(u"C:/Program Files/Ostrel/DR Server/DrServer.exe"))}, {true}, {}, [] {}},
        {"a file, then its folder, then the folder above",
         [&] { writeText(host("C:/Program Files/Ostrel/DR Server/DrServer.exe"), "x"); },
         {file(Io::Path(u"C:/Program Files/Ostrel/DR Server/DrServer.exe")), folder(u"C:/Program Files/Ostrel/DR Server/"),
          folder(u"C:/Program Files/Ostrel/")},
         {true, true, true}, {},
         [&] { EXPECT_FALSE(exists("C:/Program Files/Ostrel")); }},
        {"a folder that still holds a file that was not recorded stays",
         [&] { writeText(host("C:/Program Files/Autodesk/3ds Max 2017/scripts/Startup/OstrelRenderer_InitScripts.ms"), "x"); },
         {folder(u"C:/Program Files/Autodesk/3ds Max 2017/scripts/Startup/")}, {false},
         {{"Failed to delete directory C:\\Program Files\\Autodesk\\3ds Max 2017\\scripts\\Startup\\\n", 2}},
         [&] { EXPECT_TRUE(exists("C:/Program Files/Autodesk/3ds Max 2017/scripts/Startup/OstrelRenderer_InitScripts.ms")); }},
        {"a key that still has a sub-key is named as recorded",
         [] {
             ASSERT_TRUE(Registry::createKey(kProductKey));
             // The sub-key is what keeps the product key from being deleted. It stays on the
             // machine until the setup of the row with the twice recorded value removes it.
             ASSERT_TRUE(Registry::createKey(String(kProductKey) + String(u"\\Child")));
         },
         {key(u"HKEY_LOCAL_MACHINE/software/OstrelRenderer")}, {false},
         {{"Failed to delete registry key HKEY_LOCAL_MACHINE/software/OstrelRenderer\n", 2}},
         [] { EXPECT_TRUE(Registry::keyExists(kProductKey)); }},
        {"a component nested in a component is no entry to remove", [] {},
         {SharedPtr<DatabaseEntry>(makeShared<DatabaseComponentEntry>(u"Inner", u"Inner", u"1", Stack<String>()))},
         {false}, {{"- Unknown entry found in the installation database\n", 2}}, [] {}},
        {"a value recorded twice is deleted at the first record and skipped at the second, then its key",
         [] {
             // Without this the key record at the end of the row would fail, as in the row that
             // created the sub-key.
             ASSERT_TRUE(Registry::deleteKey(String(kProductKey) + String(u"\\Child")));
             ASSERT_TRUE(Registry::setValue(kProductKey, u"StandaloneInstallPath", String(u"C:\\x")));
             // This value is never recorded, yet it goes with its key: values left in a key do not
             // stop its deletion, sub-keys do.
             ASSERT_TRUE(Registry::setValue(kProductKey, u"Other", String(u"kept until the key goes")));
         },
         {value(kProductKey, u"StandaloneInstallPath"), value(kProductKey, u"standaloneinstallpath"), key(kProductKey)},
         {true, true, true}, {},
         [] { EXPECT_FALSE(Registry::keyExists(kProductKey)); }},
        {"a read-only file stays and the entries after it are still removed",
         [&] {
             writeText(host("C:/Program Files/Ostrel/Standalone/readonly.dll"), "x");
             writeText(host("C:/Program Files/Ostrel/Standalone/Ostrel.exe"), "x");
             // On Linux the mode of a file does not stop its deletion, only the rights on its
             // folder do. The expected failure is the Windows rule for read-only files, which the
             // removal has to keep by itself.
             ASSERT_EQ(::chmod(host("C:/Program Files/Ostrel/Standalone/readonly.dll").c_str(), 0444), 0);
         },
         {file(Io::Path(u"C:/Program Files/Ostrel/Standalone/readonly.dll")), file(Io::Path(u"C:/Program Files/Ostrel/Standalone/Ostrel.exe"))},
         {false, true},
         {{"Failed to delete file C:\\Program Files\\Ostrel\\Standalone\\readonly.dll\n", 2}},
         [&] {
             EXPECT_TRUE(exists("C:/Program Files/Ostrel/Standalone/readonly.dll"));
             EXPECT_FALSE(exists("C:/Program Files/Ostrel/Standalone/Ostrel.exe"));
         }},
        {"the desktop shortcut goes, the desktop stays",
         [&] { writeText(host(utf8(desktop() / String(u"Ostrel Image Editor.lnk"))), "x"); },
         {file(desktop() / String(u"Ostrel Image Editor.lnk"))}, {true}, {},
         [&] {
             // The path from desktop() begins with "C:", as host() needs: it cuts off these two
             // characters and puts the rest behind the prefix's drive folder.
             EXPECT_FALSE(exists(utf8(desktop() / String(u"Ostrel Image Editor.lnk"))));
             EXPECT_TRUE(exists(utf8(desktop())));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An ASSERT that fails in here leaves the setup function only, so the loop goes on with
        // the row's removals.
        row.setup();
        m_logger.shown.clear();
        // The level only rises until a reset, so without this a row that expects no lines would
        // still see the 2 of an earlier row.
        m_progress.reset();
        std::vector<bool> gone;
        for (const SharedPtr<DatabaseEntry>& entry : row.entries)
            gone.push_back(remove(*entry));
        EXPECT_EQ(gone, row.gone);
        EXPECT_EQ(m_logger.shown, row.shown);
        // Every line expected in the table is an error at level 2, so any line at all means result
        // 2 and none means 0.
        EXPECT_EQ(m_progress.getResult(), row.shown.empty() ? 0 : 2);
        row.check();
    }
}

// Feeds a hand-written database through the parser and removes its 23 records: 16 are refused, one
// deletion fails and 6 succeed. The refused ones name places outside the allowed folders, reach
// outside through "..", a link or a relative path, or name shared folders and keys such as the
// desktop or the hive itself.
TEST_F(RecordedEntryRemoval, RecordsPointingAtTheMachinesOwnThingsAreRefusedAndTheSoundOnesGo) {
    // what the records point at exists, so a refusal is what keeps it
    const std::string desktopText = utf8(desktop());
    for (const char* path : {"C:/Windows/System32/kernel32.dll", "C:/Program Files/Other/keep.txt",
                             "C:/Program Files/Ostrel/a.txt", "C:/Program Files/Ostrel/sub/b.txt"})
        writeText(host(path), "x");
    // desktopText ends with a slash, so the file name is appended directly.
    writeText(host(desktopText + "Ostrel Image Editor.lnk"), "x");
    // A link inside an allowed folder that leads out of it. The text of "Ostrel/link/keep.txt"
    // looks as if it were within the install folder; only following the link shows that the file
    // belongs to Other.
    std::filesystem::create_symlink(host("C:/Program Files/Other"), host("C:/Program Files/Ostrel/link"));
    for (const char16_t* keyPath : {u"HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer", u"HKEY_CURRENT_USER\\SOFTWARE\\Own"})
        ASSERT_TRUE(Registry::createKey(keyPath));

    // in the database file's own form; removed from the last record to the first
    const std::string text =
        "<Database version=\"1\">\n"
        "\t<Component id=\"Mixed\" name=\"Mixed\" tags=\"OstrelForMax\" version=\"3\" corrupted=\"0\">\n"
        "\t\t<File>C:/Windows/System32/kernel32.dll</File>\n"
        "\t\t<Directory>C:/Windows/</Directory>\n"
        "\t\t<File>C:/Program Files/Other/keep.txt</File>\n"
        "\t\t<File>C:/Program Files/Ostrel/../Other/keep.txt</File>\n"
        "\t\t<File>C:/Program Files/Ostrel/link/keep.txt</File>\n"
        "\t\t<File>Other/keep.txt</File>\n"
        "\t\t<File>C:Other/keep.txt</File>\n"
        "\t\t<Directory>C:/</Directory>\n"
        "\t\t<Directory>C:/Program Files/</Directory>\n"
        "\t\t<Directory>" + desktopText + "</Directory>\n"
        "\t\t<Directory>C:/Users/</Directory>\n"
        "\t\t<RegistryKey>HKEY_CURRENT_USER</RegistryKey>\n"
        "\t\t<RegistryKey>HKEY_CURRENT_USER\\SOFTWARE</RegistryKey>\n"
        "\t\t<RegistryKey>HKEY_LOCAL_MACHINE/software/classes</RegistryKey>\n"
        "\t\t<RegistryKey>HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall</RegistryKey>\n"
        "\t\t<RegistryKey>HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT</RegistryKey>\n"
        "\t\t<Directory>C:/Program Files/Ostrel/</Directory>\n"
        "\t\t<Directory>C:/Program Files/Ostrel/sub/</Directory>\n"
        "\t\t<File>C:/Program Files/Ostrel/sub/b.txt</File>\n"
        "\t\t<File>C:/Program Files/Ostrel/a.txt</File>\n"
        "\t\t<File>" + desktopText + "Ostrel Image Editor.lnk</File>\n"
        "\t\t<RegistryKey>HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer</RegistryKey>\n"
        "\t\t<RegistryKey>HKEY_CURRENT_USER\\SOFTWARE\\Own</RegistryKey>\n"
        "\t</Component>\n"
        "</Database>\n";
    const InstallationDatabase::ReadResult read = InstallationDatabase::fromXml(String::fromUtf8(text.c_str()));
    ASSERT_FALSE(read.failed);
    // The component is looked up by its id, and the check after it has to pass before the pointer
    // is used.
    const Optional<DatabaseComponentEntry*> component = read.database->findComponent(u"Mixed");
    ASSERT_TRUE(component);
    // Refers into the database held by read, which has to stay alive until the loop is done.
    const Stack<SharedPtr<DatabaseEntry>>& entries = (*component)->getEntries();
    std::vector<bool> gone;
    // Folders are recorded before what they hold, so going backwards deletes b.txt before sub and
    // sub before the install folder. The index is signed, so the loop can end at -1, and an empty
    // list is not entered.
    for (int64_t i = entries.size - 1; i >= 0; --i)
        gone.push_back(remove(*entries[i]));

    // Messages show file paths with backslashes, whatever the record used, while registry keys
    // appear exactly as recorded; hence "HKEY_LOCAL_MACHINE/software/classes" below keeps its
    // slashes.
    std::string desktopNative = desktopText;
    for (char& c : desktopNative)
        if (c == '/')
            c = '\\';
    // one refusal each, last record first; the link's folder stays as it holds the link
    EXPECT_EQ(m_logger.shown, (Shown{
                                  {"Failed to delete directory C:\\Program Files\\Ostrel\\\n", 2},
                                  {"Refusing to delete HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\n", 2},
                                  {"Refusing to delete HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\n", 2},
                                  {"Refusing to delete HKEY_LOCAL_MACHINE/software/classes\n", 2},
                                  {"Refusing to delete HKEY_CURRENT_USER\\SOFTWARE\n", 2},
                                  {"Refusing to delete HKEY_CURRENT_USER\n", 2},
                                  {"Refusing to delete C:\\Users\\\n", 2},
                                  {"Refusing to delete " + desktopNative + "\n", 2},
                                  {"Refusing to delete C:\\Program Files\\\n", 2},
                                  {"Refusing to delete C:\\\n", 2},
                                  {"Refusing to delete C:Other\\keep.txt\n", 2},
                                  {"Refusing to delete Other\\keep.txt\n", 2},
                                  {"Refusing to delete C:\\Program Files\\Ostrel\\link\\keep.txt\n", 2},
                                  {"Refusing to delete C:\\Program Files\\Ostrel\\..\\Other\\keep.txt\n", 2},
                                  {"Refusing to delete C:\\Program Files\\Other\\keep.txt\n", 2},
                                  {"Refusing to delete C:\\Windows\\\n", 2},
                                  {"Refusing to delete C:\\Windows\\System32\\kernel32.dll\n", 2},
                              }));
    // the sound records: the two keys, the shortcut, the two files, the sub-folder; the install
    // folder stays as it still holds the link (a failed deletion)
    EXPECT_EQ(std::vector<bool>(gone.begin(), gone.begin() + 7), (std::vector<bool>{true, true, true, true, true, true, false}));
    // The first six answers are already known to be true, so a total of six proves that each of
    // the 16 refused records gave false.
    EXPECT_EQ(std::count(gone.begin(), gone.end(), true), 6);
    EXPECT_FALSE(exists("C:/Program Files/Ostrel/a.txt"));
    EXPECT_FALSE(exists("C:/Program Files/Ostrel/sub"));
    EXPECT_FALSE(exists(desktopText + "Ostrel Image Editor.lnk"));
    EXPECT_FALSE(Registry::keyExists(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer"));
    EXPECT_FALSE(Registry::keyExists(u"HKEY_CURRENT_USER\\SOFTWARE\\Own"));
    // Five records aim at keep.txt: directly, through "..", through the link, relative to no
    // drive, and relative to drive C without a slash. It survives only if all five are refused.
    for (const char* path : {"C:/Windows/System32/kernel32.dll", "C:/Program Files/Other/keep.txt"})
        EXPECT_TRUE(exists(path)) << path;
    EXPECT_TRUE(exists(desktopText));
    for (const char16_t* keyPath : {u"HKEY_CURRENT_USER\\SOFTWARE", u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes",
                                    u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"})
        EXPECT_TRUE(Registry::keyExists(keyPath)) << utf8(String(keyPath));
}


// Runs the removal under a user who lacks the rights for two of three deletions. Changing owners
// with chown needs root, so this test has to be started as root.
TEST_F(RecordedEntryRemoval, DeletionsAUserWithoutRightsCannotMakeAreReportedAndLeaveTheThing) {
    // the machine belongs to the unprivileged user except the machine hive, which it may only read,
    // and one folder of root's, in which it may not delete
    ASSERT_TRUE(Registry::createKey(kProductKey));
    // The registry is filled before its file becomes read-only further down.
    ASSERT_TRUE(Registry::setValue(kProductKey, u"StandaloneInstallPath", String(u"C:\\Program Files\\Ostrel\\Standalone")));
    writeText(host("C:/Program Files/Ostrel/Standalone/Ostrel.exe"), "x");
    writeText(host("C:/Program Files/Ostrel/Own/notes.txt"), "x");
    (void)desktop(); // the known folders exist before the machine changes hands
    // The order of the two chown calls matters: this one takes in the whole prefix, and the next
    // gives one folder back to root. The other way round, this one would undo it. The quotes keep
    // the shell from splitting "Program Files".
    ASSERT_EQ(std::system(("chown -R 65534:65534 '" + m_prefix.path() + "'").c_str()), 0);
    // Deleting a file needs write access to its folder, so it is root's ownership of Standalone
    // that makes the deletion of Ostrel.exe fail.
    ASSERT_EQ(std::system(("chown -R 0:0 '" + host("C:/Program Files/Ostrel/Standalone") + "'").c_str()), 0);
    // The owner is now the unprivileged user, but mode 0444 leaves even the owner with reading
    // only, so the value cannot be deleted from the hive.
    ASSERT_EQ(::chmod((m_prefix.path() + "/registry/HKEY_LOCAL_MACHINE.reg").c_str(), 0444), 0);

    // The outcome leaves the function as a number, 0 for a match and 1 for a mismatch, so the
    // comparison is made by hand inside and checked with EXPECT_EQ afterwards. The logger and the
    // context are made inside too, so they work with the user's rights.
    const int code = Ostrel::Test::asUnprivilegedUser([&] {
        Ostrel::Test::ShownLogger logger;
        ProgressContext progress(&logger);
        const std::vector<Io::Path> allowed = folders();
        const ArrayView<const Io::Path> view(allowed.data(), int64_t(allowed.size()));
        const std::vector<bool> gone = {
            removeRecordedEntry(progress, DatabaseRegistryValueEntry(kProductKey, u"StandaloneInstallPath"), view),
            removeRecordedEntry(progress, DatabaseFileEntry(Io::Path(u"C:/Program Files/Ostrel/Standalone/Ostrel.exe")), view),
            removeRecordedEntry(progress, DatabaseFileEntry(Io::Path(u"C:/Program Files/Ostrel/Own/notes.txt")), view),
        };
        // Two lines for three removals: notes.txt lies in a folder the user owns, so it is deleted
        // without a message, also showing that earlier failures do not stop a later deletion.
        const Shown expected = {
            {"Failed to delete registry value HKEY_LOCAL_MACHINE\\Software\\OstrelRenderer:StandaloneInstallPath\n", 2},
            {"Failed to delete file C:\\Program Files\\Ostrel\\Standalone\\Ostrel.exe\n", 2},
        };
        if (logger.shown != expected || gone != std::vector<bool>{false, false, true} || progress.getResult() != 2) {
            // The bare code 1 would not tell what differed, so the lines that were shown go to
            // stderr.
            for (const auto& [text, level] : logger.shown)
                std::cerr << level << " " << text;
            return 1;
        }
        return 0;
    });
    EXPECT_EQ(code, 0);
    // Looks at the machine itself, apart from the answers: the two things reported as failed are
    // still there and the third is gone.
    EXPECT_TRUE(Registry::valueExists(kProductKey, u"StandaloneInstallPath"));
    EXPECT_TRUE(exists("C:/Program Files/Ostrel/Standalone/Ostrel.exe"));
    EXPECT_FALSE(exists("C:/Program Files/Ostrel/Own/notes.txt"));
}

// A running copy of /bin/sleep is a program that runs from the install folder: Windows keeps its
// image from being deleted. A file that is only held open is deleted.
TEST_F(RecordedEntryRemoval, AProgramThatRunsStaysAndAFileHeldOpenGoes) {
    const std::string program = host("C:/Program Files/Ostrel/DR Server/DrServer.exe");
    // Comes before the copy because writeText also makes the missing folders, which copy_file does
    // not do.
    writeText(host("C:/Program Files/Ostrel/DR Server/server.log"), "log");
    std::filesystem::copy_file("/bin/sleep", program);
    // The flag closes the descriptor when the child runs exec, so the log file is held open by the
    // test process and not by the running program.
    const int held = ::open(host("C:/Program Files/Ostrel/DR Server/server.log").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(program.c_str(), "DrServer.exe", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    // Until exec has run, the child's exe link still names the test program, and a removal made
    // then would find no running DrServer.exe. Waits at most 500 times 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe") != program; ++i)
        ::usleep(10000);

    // Both removals come before the child is killed and the descriptor is closed; afterwards
    // neither file would be in use and the test would show nothing.
    const bool programGone = remove(DatabaseFileEntry(Io::Path(u"C:/Program Files/Ostrel/DR Server/DrServer.exe")));
    const bool logGone = remove(DatabaseFileEntry(Io::Path(u"C:/Program Files/Ostrel/DR Server/server.log")));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(held);

    EXPECT_FALSE(programGone);
    EXPECT_TRUE(logGone);
    // One line only: the program's image is reported, while the open log file goes silently, since
    // Linux lets a file be unlinked while a descriptor still refers to it.
    EXPECT_EQ(m_logger.shown, (Shown{{"Failed to delete file C:\\Program Files\\Ostrel\\DR Server\\DrServer.exe\n", 2}}));
    EXPECT_TRUE(exists("C:/Program Files/Ostrel/DR Server/DrServer.exe"));
    EXPECT_FALSE(exists("C:/Program Files/Ostrel/DR Server/server.log"));
}

} // namespace
