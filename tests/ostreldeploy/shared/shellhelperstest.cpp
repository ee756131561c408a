// The shell helpers over a scratch machine: keys created level by level, file associations in the
// user's classes with the shell's notice counted, an association cut off between its writes by a
// killed process and written whole by the next run, shell links read back by lnkinfo, and the
// process test against real processes.

#include "ostreldeploy/shared/shellhelpers.h"

#include "ostrellib/common/sharedptr.h"
#include "ostrellib/platform/registry.h"
#include "tests/ostreldeploy/shared/namedprocess.h"
#include "tests/support/command.h"
#include "tests/support/filetext.h"
#include "tests/support/tempfolder.h"
#include "tests/support/unprivileged.h"
#include "tests/support/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace Ostrel;
namespace Registry = Ostrel::WinApi::Registry;
using Ostrel::Test::commandOutput;
using Ostrel::Test::readText;
using Ostrel::Test::utf8;
using testing::ElementsAre;
using testing::HasSubstr;

// Keeps one line per event in the order heard, so keys and values can be compared in a single
// ordered list. Deleted values are not logged.
class Announcements : public Registry::Observer {
public:
    std::vector<std::string> log;
    void keyCreated(const String& keyPath) override { log.push_back("key " + utf8(keyPath)); }
    void keyDeleted(const String& keyPath) override { log.push_back("deleted " + utf8(keyPath)); }
    void valueSet(const String& keyPath, const String& valueName) override {
        log.push_back("value " + utf8(keyPath) + " : " + utf8(valueName));
    }
    void valueDeleted(const String&, const String&) override {}
};

class ShellHelpersTest : public ::testing::Test {
protected:
    // The member initializers have run before this body, so the observer exists here. The registry
    // gets a weak pointer; the fixture's shared pointer keeps the observer alive during the test.
    ShellHelpersTest() { Registry::registerObserver(WeakPtr<Registry::Observer>(m_announcements)); }

    const std::vector<std::string>& announced() const { return m_announcements->log; }
    std::string hive(const std::string& root) const { return readText(m_prefix.path() + "/registry/" + root + ".reg"); }

    Ostrel::Test::ScopedPrefix m_prefix;
    SharedPtr<Announcements> m_announcements = makeShared<Announcements>();
};

const char16_t* const kClasses = u"HKEY_CURRENT_USER\\SOFTWARE\\Classes";

std::string classesValue(const String& subKey) {
    const Optional<String> value = Registry::getStringValue(String(kClasses) + u"\\" + subKey, String());
    return value ? utf8(*value) : "<none>";
}

TEST_F(ShellHelpersTest, WriteRegistryStringCreatesEveryMissingLevelInEitherSpelling) {
    for (const char16_t* path : {u"HKEY_CURRENT_USER\\SOFTWARE\\A\\B\\C", u"HKEY_CURRENT_USER/SOFTWARE/A/B/C"}) {
        SCOPED_TRACE(utf8(String(path)));
        // A fresh prefix for each spelling: keys left by the first pass would otherwise exist in
        // the second, and the creations expected below would not be announced.
        Ostrel::Test::ScopedPrefix prefix;
        m_announcements->log.clear();
        ASSERT_TRUE(writeRegistryString(path, u"Name", u"text"));
        // Both spellings are announced with backslashes. SOFTWARE isn't in the list because it is
        // there from the start, so the path gives three creations, A, A\B and A\B\C, before the
        // one value.
        EXPECT_THAT(announced(), ElementsAre("key HKEY_CURRENT_USER\\SOFTWARE\\A", "key HKEY_CURRENT_USER\\SOFTWARE\\A\\B",
                                             "key HKEY_CURRENT_USER\\SOFTWARE\\A\\B\\C",
                                             "value HKEY_CURRENT_USER\\SOFTWARE\\A\\B\\C : Name"));
        EXPECT_EQ(Registry::getStringValue(u"HKEY_CURRENT_USER/SOFTWARE/A/B/C", u"Name").valueOr(String()), String(u"text"));
        // a second write creates nothing more
        m_announcements->log.clear();
        ASSERT_TRUE(writeRegistryString(path, u"Name", u"other"));
        EXPECT_THAT(announced(), ElementsAre("value HKEY_CURRENT_USER\\SOFTWARE\\A\\B\\C : Name"));
    }
    EXPECT_FALSE(writeRegistryString(u"HKEY_NOWHERE/SOFTWARE/A", u"Name", u"text"));
}

TEST_F(ShellHelpersTest, WriteRegistryStringFailsOnAHiveTheUserMayNotWrite) {
    if (!Ostrel::Test::runningAsRoot())
        GTEST_SKIP() << "needs root to drop to another user";
    // Seeding first makes the parent key and its hive exist, so the later failure comes from
    // missing write rights. The modes set next let the other user enter the folders but not write
    // to them.
    ASSERT_TRUE(writeRegistryString(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Seed", u"x", u"y"));
    ::chmod(m_prefix.path().c_str(), 0755);
    ::chmod((m_prefix.path() + "/registry").c_str(), 0755);
    const int code = Ostrel::Test::asUnprivilegedUser([] {
        return writeRegistryString(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Seed\\Deeper", u"x", u"y") ? 1 : 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(Registry::keyExists(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Seed\\Deeper"));
}

TEST_F(ShellHelpersTest, AssociationWritesTheProgIdBeforeTheExtensionAndNotifiesOnce) {
    const int64_t notices = associationChangeNotifications();
    ASSERT_TRUE(associateFileExtension(u"OstrelStandalone", Io::Path(u"C:/Program Files/Ostrel/Standalone/Ostrel.exe"), u"scn"));
    EXPECT_EQ(associationChangeNotifications(), notices + 1);
    // The ProgID is the given name, a dot and the extension: "OstrelStandalone" and "scn" give
    // "OstrelStandalone.scn". The extension is passed without its dot, while its key has one.
    EXPECT_EQ(classesValue(u".scn"), "OstrelStandalone.scn");
    // Slashes become backslashes, and the quotes keep a path with blanks in one piece. The shell
    // puts the opened file's path in place of %1, so that is quoted too. The icon value has no
    // quotes, just the path and the icon index 0.
    EXPECT_EQ(classesValue(u"OstrelStandalone.scn\\shell\\open\\command"),
              "\"C:\\Program Files\\Ostrel\\Standalone\\Ostrel.exe\" \"%1\"");
    EXPECT_EQ(classesValue(u"OstrelStandalone.scn\\DefaultIcon"), "C:\\Program Files\\Ostrel\\Standalone\\Ostrel.exe,0");
    // the seeded machine has the classes key; every level below it is created, the last one too
    const std::string root = "HKEY_CURRENT_USER\\SOFTWARE\\Classes\\";
    // The order is the rule under test: the extension's own value comes last, so it points to the
    // ProgID only once the command and the icon are in place. The shell and open levels get keys
    // but no values.
    EXPECT_THAT(announced(), ElementsAre("key " + root + "OstrelStandalone.scn", "key " + root + "OstrelStandalone.scn\\shell",
                                         "key " + root + "OstrelStandalone.scn\\shell\\open",
                                         "key " + root + "OstrelStandalone.scn\\shell\\open\\command",
                                         "value " + root + "OstrelStandalone.scn\\shell\\open\\command : ",
                                         "key " + root + "OstrelStandalone.scn\\DefaultIcon",
                                         "value " + root + "OstrelStandalone.scn\\DefaultIcon : ", "key " + root + ".scn",
                                         "value " + root + ".scn : "));
    // once there, the extension is never replaced
    EXPECT_FALSE(associateFileExtension(u"Other", Io::Path(u"C:/Other/other.exe"), u"scn"));
    EXPECT_EQ(classesValue(u".scn"), "OstrelStandalone.scn");
    EXPECT_EQ(associationChangeNotifications(), notices + 1);
}

TEST_F(ShellHelpersTest, AnExtensionRegisteredInAnyOfTheThreePlacesWritesNothing) {
    for (const char16_t* existing : {u"HKEY_CLASSES_ROOT\\.scn", u"HKEY_CURRENT_USER\\SOFTWARE\\Classes\\.scn",
                                     u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.scn"}) {
        SCOPED_TRACE(utf8(String(existing)));
        Ostrel::Test::ScopedPrefix prefix;
        ASSERT_TRUE(writeRegistryString(existing, String(), u"Someone.scn"));
        const std::string before = readText(prefix.path() + "/registry/HKEY_CURRENT_USER.reg");
        const int64_t notices = associationChangeNotifications();
        // The observer heard the seeding write too, so the log is emptied before the call that
        // must stay silent.
        m_announcements->log.clear();
        EXPECT_FALSE(associateFileExtension(u"OstrelStandalone", Io::Path(u"C:/Ostrel.exe"), u"scn"));
        // The file comparison would catch a change in the user's hive that was not announced; the
        // empty log covers announced changes in the other hives as well.
        EXPECT_EQ(readText(prefix.path() + "/registry/HKEY_CURRENT_USER.reg"), before);
        EXPECT_THAT(announced(), ElementsAre());
        EXPECT_EQ(associationChangeNotifications(), notices);
    }
}

// Ends the process right after the given number of values has been written.
class CutAfterValues : public Registry::Observer {
public:
    // The count must be at least 1: with 1 the process ends at the first value, with 2 at the
    // second, while 0 would drop to -1 at the first value and not end it.
    explicit CutAfterValues(int values) : m_left(values) {}
    void keyCreated(const String&) override {}
    void keyDeleted(const String&) override {}
    // _exit skips destructors and exit handlers, so nothing is tidied up, much as when a process
    // is killed. Status 0 tells the parent that the cut was reached.
    void valueSet(const String&, const String&) override {
        if (--m_left == 0)
            ::_exit(0);
    }
    void valueDeleted(const String&, const String&) override {}

private:
    int m_left;
};

TEST_F(ShellHelpersTest, AnAssociationCutOffBetweenItsWritesIsWrittenWholeByTheNextRun) {
    const Io::Path program(u"C:/Program Files/Ostrel/Image Editor/OstrelImage.exe");
    // An association writes three values: command, icon, extension. Cut 1 leaves the command
    // alone, cut 2 the command and the icon; a third cut would come after a complete association.
    for (int cut = 1; cut <= 2; ++cut) {
        SCOPED_TRACE(cut);
        Ostrel::Test::ScopedPrefix prefix;
        ASSERT_TRUE(Registry::keyExists(kClasses)); // the seed, made before the child starts
        const pid_t child = ::fork();
        if (child == 0) {
            auto cutter = makeShared<CutAfterValues>(cut);
            // Registered after the fork, so the cutter exists in the child alone and the parent's
            // later write runs through. The local shared pointer keeps it alive during the call.
            Registry::registerObserver(WeakPtr<Registry::Observer>(cutter));
            associateFileExtension(u"OstrelImageEditor", program, u"oxr");
            ::_exit(3); // the cut did not come
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Exit 0 comes from the cutter; 3 would mean that the call returned before enough values
        // were written.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // what the cut left is no association yet
        EXPECT_FALSE(Registry::keyExists(String(kClasses) + u"\\.oxr"));

        // Half-written ProgID keys don't count as a registration: the extension itself is still
        // absent, so this run is not refused.
        ASSERT_TRUE(associateFileExtension(u"OstrelImageEditor", program, u"oxr"));
        EXPECT_EQ(classesValue(u".oxr"), "OstrelImageEditor.oxr");
        EXPECT_EQ(classesValue(u"OstrelImageEditor.oxr\\shell\\open\\command"),
                  "\"C:\\Program Files\\Ostrel\\Image Editor\\OstrelImage.exe\" \"%1\"");
        EXPECT_EQ(classesValue(u"OstrelImageEditor.oxr\\DefaultIcon"),
                  "C:\\Program Files\\Ostrel\\Image Editor\\OstrelImage.exe,0");
    }
}

// lnkinfo's line "  <label>\t: <value>" (blanks and tabs between), the value only.
std::string lnkField(const std::string& report, const std::string& label) {
    // Takes the first colon and blank after the label; a drive letter's colon doesn't interfere,
    // being followed by a backslash. In "Local path: C:\a" plus a newline, the colon is at 10 and
    // the newline at 16, so 4 characters are taken from 12. Without a final newline, substr stops
    // at the end of the report.
    size_t at = report.find(label);
    if (at == std::string::npos)
        return "<none>";
    at = report.find(": ", at);
    const size_t end = report.find('\n', at);
    return report.substr(at + 2, end - at - 2);
}

TEST_F(ShellHelpersTest, AShortcutIsAShellLinkThatLnkinfoReadsBack) {
    Ostrel::Test::TempFolder folder;
    struct Case {
        const char16_t* target;
        const char16_t* description;
        std::string localPath;
    };
    // The second case mixes umlauts with Chinese characters, which no Western code page holds
    // together, so it needs a link that stores Unicode text. Its expected path is spelled in UTF-8
    // bytes: U+00E4 is C3 A4, U+753B is E7 94 BB.
    const Case cases[] = {
        {u"C:/Program Files/Ostrel/Image Editor/OstrelImage.exe", u"Ostrel Image Editor version 3 (Hotfix 1)",
         "C:\\Program Files\\Ostrel\\Image Editor\\OstrelImage.exe"},
        {u"C:/Programme/Bildbearbeitung \u00e4\u00f6\u00fc/\u753b\u50cf.exe", u"Beschreibung mit \u00e4 und \u753b",
         "C:\\Programme\\Bildbearbeitung \xc3\xa4\xc3\xb6\xc3\xbc\\\xe7\x94\xbb\xe5\x83\x8f.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.localPath);
        // The link path is given without an extension, and the returned path has .lnk added. Both
        // cases use this same name, so the second also replaces the link of the first.
        const Io::Path link(String::fromUtf8((folder / "Ostrel Image Editor").c_str()));
        const Expected<Io::Path, String> made = createDesktopShortcut(Io::Path(c.target), link, c.description);
        ASSERT_TRUE(made) << utf8(made.error());
        EXPECT_EQ(utf8(*made), folder / "Ostrel Image Editor.lnk");
        const std::string report = commandOutput("lnkinfo '" + folder / "Ostrel Image Editor.lnk" + "' 2>&1");
        EXPECT_EQ(lnkField(report, "Local path"), c.localPath) << report;
        EXPECT_EQ(lnkField(report, "Description"), utf8(String(c.description))) << report;
    }
}

TEST_F(ShellHelpersTest, ALinkThatCannotBeWrittenGivesTheLinkError) {
    Ostrel::Test::TempFolder folder;
    const Io::Path target(u"C:/Program Files/Ostrel/Image Editor/OstrelImage.exe");
    const Expected<Io::Path, String> missingFolder =
        createDesktopShortcut(target, Io::Path(String::fromUtf8((folder / "none/link").c_str())), u"d");
    ASSERT_FALSE(missingFolder);
    EXPECT_EQ(missingFolder.error(), String(u"Failed to create a link"));

    if (!Ostrel::Test::runningAsRoot())
        GTEST_SKIP() << "needs root to drop to another user";
    // An existing link that the other user may read but not write, in a folder where that user
    // can't create or replace files. Its text shows afterwards whether the failed attempt damaged
    // it.
    Ostrel::Test::writeText(folder / "link.lnk", "kept");
    ::chmod(folder.path().c_str(), 0755);
    ::chmod((folder / "link.lnk").c_str(), 0644);
    const Io::Path link(String::fromUtf8((folder / "link").c_str()));
    const int code = Ostrel::Test::asUnprivilegedUser([&] {
        const Expected<Io::Path, String> made = createDesktopShortcut(target, link, u"d");
        return !made && made.error() == String(u"Failed to create a link") ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readText(folder / "link.lnk"), "kept");
}

TEST_F(ShellHelpersTest, ARunningProgramIsFoundWithoutRegardToCaseAndPastTheKernelsNameLimit) {
    Ostrel::Test::TempFolder folder;
    struct Case {
        std::string running;
        const char16_t* asked;
    };
    // Linux keeps at most 15 characters of a process name. "OstrelImageCmd.exe" has 18 and would
    // be cut to "OstrelImageCmd.", so the third case passes only if the full name is found in
    // another way. The first two differ from the name asked for in case alone.
    for (const Case& c : {Case{"3DSMAX.EXE", u"3dsmax.exe"}, Case{"3dsmax.exe", u"3DSMax.exe"},
                          Case{"OstrelImageCmd.exe", u"OstrelImageCmd.exe"}}) {
        SCOPED_TRACE(c.running);
        EXPECT_FALSE(isProcessRunning(c.asked));
        Ostrel::Test::NamedProcess process(folder.path(), c.running);
        EXPECT_TRUE(isProcessRunning(c.asked));
        // a longer or shorter name is another program
        EXPECT_FALSE(isProcessRunning(String(c.asked) + u"x"));
        // Drops the last character: "3dsmax.exe" becomes "3dsmax.ex", which a comparison of
        // beginnings would accept.
        EXPECT_FALSE(isProcessRunning(String(c.asked).getSubstr(0, String(c.asked).getLength() - 1)));
        process.end();
        // There is no waiting here, so end() must return only once the process can no longer be
        // found.
        EXPECT_FALSE(isProcessRunning(c.asked));
    }
}

} // namespace
