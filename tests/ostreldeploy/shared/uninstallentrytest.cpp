// The Windows uninstall entry over a scratch machine: the key's block in the machine hive as the
// registry store writes it, what a rewrite keeps and drops, what observers hear, and a hive the
// user may not write.

#include "ostreldeploy/shared/uninstallentry.h"

#include "ostrellib/platform/registry.h"
#include "tests/ostrellib/io/streampeers.h"
#include "tests/support/filetext.h"
#include "tests/support/tempfolder.h"
#include "tests/support/unprivileged.h"
#include "tests/support/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace Ostrel;
namespace Registry = Ostrel::WinApi::Registry;
using Ostrel::Test::readText;
using Ostrel::Test::runCommand;
using Ostrel::Test::utf8;
using testing::ElementsAre;

const char16_t* const kKeyPath = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OstrelForMax";

// Logs all four events, deletions of values included, so a test that compares the complete list
// also proves what did not happen.
class Announcements : public Registry::Observer {
public:
    std::vector<std::string> log;
    void keyCreated(const String& keyPath) override { log.push_back("keyCreated " + utf8(keyPath)); }
    void keyDeleted(const String& keyPath) override { log.push_back("keyDeleted " + utf8(keyPath)); }
    void valueSet(const String& keyPath, const String& valueName) override {
        log.push_back("valueSet " + utf8(keyPath) + " : " + utf8(valueName));
    }
    void valueDeleted(const String& keyPath, const String& valueName) override {
        log.push_back("valueDeleted " + utf8(keyPath) + " : " + utf8(valueName));
    }
};

// The record the install run passes.
UninstallEntry runsEntry() {
    UninstallEntry entry;
    entry.publisher = u"Kellmar a.s.";
    entry.displayName = u"Ostrel Renderer for 3ds Max";
    entry.displayVersion = Optional<String>(u"3 (Hotfix 1)");
    entry.uninstallerPath = Io::Path(u"C:/Program Files/Ostrel/RemoveOstrelForMax.exe");
    entry.installLocation = Io::Path(u"C:/Program Files/Ostrel");
    // Given without quotes; the writer adds them, as the block below shows, so the blanks in the
    // path don't split the command.
    entry.uninstallString = u"C:\\Program Files\\Ostrel\\RemoveOstrelForMax.exe";
    // A size of zero is left out of the key: the block below has no EstimatedSize, while 123456 in
    // a later test gets its line.
    entry.estimatedSize = 0;
    entry.noModify = true;
    entry.noRepair = true;
    entry.noRemove = false;
    return entry;
}

// The lines stand in the order of writing. The text is escaped twice, once for the .reg format and
// once for C++: a single backslash in a path is two in the file and four here. DisplayIcon holds
// the uninstaller's path, which the record gives separately from the uninstall command.
const std::string kRunsBlock =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OstrelForMax]\r\n"
    "\"Publisher\"=\"Kellmar a.s.\"\r\n"
    "\"DisplayName\"=\"Ostrel Renderer for 3ds Max\"\r\n"
    "\"InstallLocation\"=\"C:\\\\Program Files\\\\Ostrel\"\r\n"
    "\"UninstallString\"=\"\\\"C:\\\\Program Files\\\\Ostrel\\\\RemoveOstrelForMax.exe\\\"\"\r\n"
    "\"NoModify\"=dword:00000001\r\n"
    "\"NoRepair\"=dword:00000001\r\n"
    "\"NoRemove\"=dword:00000000\r\n"
    "\"DisplayVersion\"=\"3 (Hotfix 1)\"\r\n"
    "\"DisplayIcon\"=\"C:\\\\Program Files\\\\Ostrel\\\\RemoveOstrelForMax.exe\"\r\n";

class UninstallEntryTest : public ::testing::Test {
protected:
    std::string hivePath() const { return m_prefix.path() + "/registry/HKEY_LOCAL_MACHINE.reg"; }

    // The key's block in the hive: its header line and its value lines, up to the blank line or the
    // next key; empty when the key is not there.
    std::string block(const std::string& header = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
                                                  "Uninstall\\OstrelForMax]\r\n") const {
        // The header is matched with its closing bracket and line end, so the header of a subkey
        // can't match. From there the end moves on line by line while the next line starts with
        // neither a carriage return (blank line) nor a bracket (next key). The step relies on each
        // value line ending in \r\n.
        const std::string hive = readText(hivePath());
        const size_t start = hive.find(header);
        if (start == std::string::npos)
            return {};
        size_t end = start + header.size();
        while (end < hive.size() && hive[end] != '\r' && hive[end] != '[')
            end = hive.find("\r\n", end) + 2;
        return hive.substr(start, end - start);
    }

    Ostrel::Test::ScopedPrefix m_prefix;
};

TEST_F(UninstallEntryTest, KeyPathNamesTheShortNameUnchanged) {
    EXPECT_EQ(getUninstallKeyPath(u"OstrelForMax"), String(kKeyPath));
    // The short name goes in as it is: its backslash is neither escaped nor refused, so this one
    // names a key c below a key "a b".
    EXPECT_EQ(getUninstallKeyPath(u"a b\\c"),
              String(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\a b\\c"));
}

TEST_F(UninstallEntryTest, TheRunsRecordIsWrittenAsTheStoreKeepsIt) {
    auto announcements = makeShared<Announcements>();
    Registry::registerObserver(WeakPtr<Registry::Observer>(announcements));
    ASSERT_TRUE(writeUninstallEntry(runsEntry(), u"OstrelForMax"));
    EXPECT_EQ(block(), kRunsBlock);

    // no key before: no deletion heard; then the creation and one value per written value, in order
    const std::string key = utf8(String(kKeyPath));
    EXPECT_THAT(announcements->log,
                ElementsAre("keyCreated " + key, "valueSet " + key + " : Publisher", "valueSet " + key + " : DisplayName",
                            "valueSet " + key + " : InstallLocation", "valueSet " + key + " : UninstallString",
                            "valueSet " + key + " : NoModify", "valueSet " + key + " : NoRepair",
                            "valueSet " + key + " : NoRemove", "valueSet " + key + " : DisplayVersion",
                            "valueSet " + key + " : DisplayIcon"));

    // an independent reader of the hive: string values carry their terminating zero, numbers are
    // REG_DWORD
    std::string values;
    ASSERT_EQ(runCommand("/usr/bin/python3 '" OSTREL_REGCHECK "' '" + hivePath() + "'", &values), 0) << values;
    const size_t at = values.find("[" + key + "]");
    ASSERT_NE(at, std::string::npos) << values;
    // Cut from this key's header onwards, so the matches below can't come from an earlier key.
    // Type 1 is REG_SZ; its data has two bytes per code unit, low byte first, so "K" (0x4B) reads
    // 4b00 and the text ends in 0000.
    const std::string ours = values.substr(at);
    // "Kellmar a.s." as UTF-16LE with the zero unit
    EXPECT_NE(ours.find("Publisher\t1\t4b0065006c006c006d0061007200200061002e0073002e000000"), std::string::npos) << ours;
    // Type 4 is REG_DWORD, stored low byte first, so 1 reads 01000000.
    EXPECT_NE(ours.find("NoModify\t4\t01000000"), std::string::npos) << ours;
    EXPECT_NE(ours.find("NoRemove\t4\t00000000"), std::string::npos) << ours;
}

TEST_F(UninstallEntryTest, ARewriteDropsValuesNoLongerGiven) {
    UninstallEntry before = runsEntry();
    before.estimatedSize = 123456;
    ASSERT_TRUE(writeUninstallEntry(before, u"OstrelForMax"));
    // 123456 is 0x1E240, padded to eight digits in the file. The size follows DisplayIcon as the
    // last value.
    EXPECT_EQ(block(), kRunsBlock + "\"EstimatedSize\"=dword:0001e240\r\n");

    auto announcements = makeShared<Announcements>();
    Registry::registerObserver(WeakPtr<Registry::Observer>(announcements));
    UninstallEntry after = runsEntry();
    // An empty path removes DisplayIcon and an empty version removes DisplayVersion; the size is
    // back to zero and goes too. A false flag is different: NoModify stays in the key with the
    // value 0.
    after.uninstallerPath = Io::Path();
    after.displayVersion = Optional<String>();
    after.noModify = false;
    ASSERT_TRUE(writeUninstallEntry(after, u"OstrelForMax"));
    EXPECT_EQ(block(),
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OstrelForMax]\r\n"
              "\"Publisher\"=\"Kellmar a.s.\"\r\n"
              "\"DisplayName\"=\"Ostrel Renderer for 3ds Max\"\r\n"
              "\"InstallLocation\"=\"C:\\\\Program Files\\\\Ostrel\"\r\n"
              "\"UninstallString\"=\"\\\"C:\\\\Program Files\\\\Ostrel\\\\RemoveOstrelForMax.exe\\\"\"\r\n"
              "\"NoModify\"=dword:00000000\r\n"
              "\"NoRepair\"=dword:00000001\r\n"
              "\"NoRemove\"=dword:00000000\r\n");
    const std::string key = utf8(String(kKeyPath));
    // Deleting the key first is what clears the old values; setting the new ones over it would
    // leave DisplayIcon, DisplayVersion and EstimatedSize behind.
    EXPECT_THAT(announcements->log,
                ElementsAre("keyDeleted " + key, "keyCreated " + key, "valueSet " + key + " : Publisher",
                            "valueSet " + key + " : DisplayName", "valueSet " + key + " : InstallLocation",
                            "valueSet " + key + " : UninstallString", "valueSet " + key + " : NoModify",
                            "valueSet " + key + " : NoRepair", "valueSet " + key + " : NoRemove"));
}

TEST_F(UninstallEntryTest, AKeyWithASubKeyStaysAndItsValuesAreWrittenOver) {
    ASSERT_TRUE(Registry::createKey(kKeyPath));
    // The subkey makes the deletion fail, so the writer has to carry on with the key as it stands.
    ASSERT_TRUE(Registry::createKey(String(kKeyPath) + String(u"\\Child")));
    ASSERT_TRUE(Registry::setValue(kKeyPath, u"Publisher", String(u"Someone else")));
    ASSERT_TRUE(Registry::setValue(kKeyPath, u"Stale", String(u"kept")));

    auto announcements = makeShared<Announcements>();
    Registry::registerObserver(WeakPtr<Registry::Observer>(announcements));
    // The failed deletion doesn't make the call fail. Values that the entry has are overwritten,
    // and Stale, which it doesn't have, survives.
    EXPECT_TRUE(writeUninstallEntry(runsEntry(), u"OstrelForMax"));
    EXPECT_EQ(Registry::getStringValue(kKeyPath, u"Publisher").valueOr(String()), String(u"Kellmar a.s."));
    EXPECT_EQ(Registry::getStringValue(kKeyPath, u"Stale").valueOr(String()), String(u"kept"));
    EXPECT_TRUE(Registry::keyExists(String(kKeyPath) + String(u"\\Child")));
    const std::string key = utf8(String(kKeyPath));
    ASSERT_FALSE(announcements->log.empty());
    EXPECT_EQ(announcements->log[0], "keyCreated " + key); // the failed deletion is not announced
    // One creation, announced although the key was already there, and the nine values of the run's
    // record.
    EXPECT_EQ(announcements->log.size(), 1u + 9u);
}

TEST_F(UninstallEntryTest, AHiveTheUserMayNotWriteGivesFalseAndNoValue) {
    // Asking for a key first gets the seeded hive onto the disk, so the changes of owner and mode
    // below have a file to act on.
    ASSERT_TRUE(Registry::keyExists(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
    const std::string prefix = m_prefix.path();
    const std::string hive = hivePath();
    // the machine goes to the unprivileged user, except the machine hive, which it may only read
    ASSERT_EQ(std::system(("chown -R 65534:65534 '" + prefix + "'").c_str()), 0);
    // The hive belongs to the user by now, but mode 0444 denies writing even to the owner. Root is
    // not bound by the mode, so the write has to be tried as the other user.
    ASSERT_EQ(::chmod(hive.c_str(), 0444), 0);
    const int code = Ostrel::Test::asUnprivilegedUser([&] {
        auto announcements = makeShared<Announcements>();
        Registry::registerObserver(WeakPtr<Registry::Observer>(announcements));
        const bool written = writeUninstallEntry(runsEntry(), u"OstrelForMax");
        // Both halves count: the call must return false, and no observer may have heard of a key
        // or value that did not reach the hive.
        return !written && announcements->log.empty() ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(block(), "");
    EXPECT_FALSE(Registry::keyExists(kKeyPath));
}

} // namespace
