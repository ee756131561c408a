// The registry wrapper and its observers over a scratch machine (the store's hive files under a
// temporary OSTREL_PREFIX).

#include "ostrellib/platform/registry.h"

#include "ostrellib/common/exception.h"
#include "tests/support/ostrelmatchers.h"
#include "tests/support/filetext.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"
#include "tests/support/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace Ostrel;
using namespace Ostrel::WinApi::Registry;
using testing::ElementsAre;
using testing::IsEmpty;
using Ostrel::Test::readText;
using Ostrel::Test::ScopedEnv;
using Ostrel::Test::utf8;

// Records every announcement as one line of text, into a log that several recorders may share.
class Recorder : public Observer {
public:
    // The log is held by reference, so the vector must outlive the recorder. The tag is put before
    // each line and tells recorders apart when they share a log, as "1 " and "2 " do in the list
    // order test.
    explicit Recorder(std::vector<std::string>& log, std::string tag = {}) : m_log(log), m_tag(std::move(tag)) {}
    void keyCreated(const String& keyPath) override { add("keyCreated " + utf8(keyPath)); }
    void keyDeleted(const String& keyPath) override { add("keyDeleted " + utf8(keyPath)); }
    // The " : " between path and name is what the removal test cuts at, so the two must change
    // together. An empty value name leaves a line that ends in " : ".
    void valueSet(const String& keyPath, const String& valueName) override {
        add("valueSet " + utf8(keyPath) + " : " + utf8(valueName));
    }
    void valueDeleted(const String& keyPath, const String& valueName) override {
        add("valueDeleted " + utf8(keyPath) + " : " + utf8(valueName));
    }
    // Optional hook that runs inside the announcement; the throwing observer test uses it to throw
    // out of a registry call.
    std::function<void()> onCall;
    // Thread of the latest announcement. Until the first one it is a default id, which equals that
    // of no running thread.
    std::thread::id lastThread;

private:
    // The four overrides end here. The thread and the line are stored before onCall runs, because
    // onCall may throw and the log must still show that this observer was reached.
    void add(const std::string& line) {
        lastThread = std::this_thread::get_id();
        m_log.push_back(m_tag + line);
        if (onCall)
            onCall();
    }
    std::vector<std::string>& m_log;
    std::string m_tag;
};

// Gives each test its own machine, a registered recorder and a seeded HKEY_USERS\Test key.
// Destruction runs against the order of the members: the recorder goes before the log it refers
// to, and the prefix goes last.
class Registry : public testing::Test {
protected:
    void SetUp() override {
        m_recorder = makeShared<Recorder>(m_log);
        // The list takes a WeakPtr, so m_recorder must stay the owner for as long as the test
        // wants to hear changes. When the fixture goes, its entry is dead and later tests are not
        // recorded here.
        registerObserver(WeakPtr<Observer>(m_recorder));
        // values of every kind, written by hand the way a test seeds a machine
        writeHive("HKEY_USERS", "Windows Registry Editor Version 5.00\r\n"
                                "\r\n"
                                "[HKEY_USERS\\Test]\r\n"
                                // "%OSTREL_REGISTRY_TEST%\x" and its zero
                                "\"exp\"=hex(2):25,00,4f,00,53,00,54,00,52,00,45,00,4c,00,5f,00,52,00,45,00,47,00,\\\r\n"
                                "  49,00,53,00,54,00,52,00,59,00,5f,00,54,00,45,00,53,00,54,00,25,00,5c,00,78,00,\\\r\n"
                                "  00,00\r\n"
                                "\"dw\"=dword:ffffffff\r\n"
                                "\"qw\"=hex(b):ff,ff,ff,ff,ff,ff,ff,7f\r\n"
                                "\"odd\"=hex(1):61,00,62\r\n"
                                "\"noterm\"=hex(1):61,00,62,00\r\n"
                                "\"embedded\"=hex(1):61,00,00,00,62,00,00,00\r\n"
                                "\"text\"=\"plain\"\r\n"
                                "\"bin\"=hex:01,02,03\r\n"
                                "\"shortdw\"=hex(4):01,02\r\n"
                                "\r\n");
        // Tests compare the log as a whole, so it has to start empty whatever the seeding put
        // there.
        m_log.clear();
    }

    // Replaces the root's whole hive file, so the text must be a complete one with its header
    // line. Keys the file held before are gone.
    void writeHive(const std::string& root, const std::string& text) {
        // first use seeds the machine; the test's own hive is written after that
        ASSERT_TRUE(keyExists(u"HKEY_CURRENT_USER\\SOFTWARE"));
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the next registry call reads it.
        std::ofstream(hivePath(root), std::ios::binary) << text;
    }

    // For "HKEY_USERS" this gives registry/HKEY_USERS.reg under the prefix folder.
    std::string hivePath(const std::string& root) const { return m_prefix.path() + "/registry/" + root + ".reg"; }

    // Constructed before SetUp runs, and so before the first registry call of the test.
    Ostrel::Test::ScopedPrefix m_prefix;
    std::vector<std::string> m_log;
    SharedPtr<Recorder> m_recorder;
};

// The rows run in order on one machine and see what earlier rows left behind, so those that create
// keys use names of their own under SOFTWARE. A failed ASSERT leaves its lambda alone; the loop
// goes on with the next row.
TEST_F(Registry, PathsRootsAndLevelsBehaveAsOnWindows) {
    struct Row {
        const char* name;
        std::function<void()> check;
    };
    const Row rows[] = {
        {"root name without case gives the root itself, spelled as given",
         [] {
             Optional<Key> key = openKey(u"hkey_current_user", KEY_READ);
             ASSERT_TRUE(key);
             EXPECT_EQ(key->path(), u"hkey_current_user");
             // Sub-keys are found without regard to case as well: writeHive asks for the same key
             // as SOFTWARE.
             EXPECT_TRUE(key->subKeyExists(u"Software"));
         }},
        {"destroying a root key closes nothing",
         [] {
             { Optional<Key> key = openKey(u"HKEY_CURRENT_USER", 0); }
             // A root Key holds a predefined handle that other Keys of that root share. Had the
             // destructor above closed it, the lookup through this one would fail.
             Expected<Key, String> root = rootKey(u"HKEY_CURRENT_USER");
             ASSERT_TRUE(root);
             EXPECT_TRUE(root->subKeyExists(u"SOFTWARE"));
         }},
        {"no abbreviations",
         [] {
             EXPECT_FALSE(openKey(u"HKCU/Software", KEY_READ));
             // rootKey says why it failed, in a text that begins with the name as given; openKey
             // answers the same mistake with an empty Optional.
             Expected<Key, String> root = rootKey(u"HKCU");
             ASSERT_FALSE(root);
             EXPECT_EQ(root.error(), u"HKCU is not a valid registry root key");
         }},
        {"no blanks around the root name",
         [] {
             EXPECT_FALSE(openKey(u"HKEY_CURRENT_USER /SOFTWARE", KEY_READ));
             EXPECT_FALSE(openKey(u" HKEY_CURRENT_USER", KEY_READ));
             // The root name has to match as a whole; a longer name that merely begins with a
             // valid root is refused.
             EXPECT_FALSE(keyExists(u"HKEY_CURRENT_USER_X"));
         }},
        {"slashes become backslashes in the path",
         [] {
             Optional<Key> key = openKey(u"HKEY_LOCAL_MACHINE/SOFTWARE/Classes", KEY_READ);
             ASSERT_TRUE(key);
             EXPECT_EQ(key->path(), u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes");
             Optional<Key> mixed = openKey(u"HKEY_LOCAL_MACHINE\\software/classes", KEY_READ);
             ASSERT_TRUE(mixed);
             // The separators are unified but the case is the caller's, so the same key can carry
             // two different path texts.
             EXPECT_EQ(mixed->path(), u"HKEY_LOCAL_MACHINE\\software\\classes");
         }},
        {"createKey of a root alone gives nothing", [] { EXPECT_FALSE(createKey(u"HKEY_CURRENT_USER")); }},
        {"createKey makes one level only",
         [] {
             // Missing does not exist yet, so its child is refused and Missing is not made on the
             // way. The call for Missing itself works because its parent SOFTWARE is there.
             EXPECT_FALSE(createKey(u"HKEY_CURRENT_USER/SOFTWARE/Missing/Child"));
             EXPECT_FALSE(keyExists(u"HKEY_CURRENT_USER/SOFTWARE/Missing"));
             Optional<Key> key = createKey(u"HKEY_CURRENT_USER/SOFTWARE/Missing");
             ASSERT_TRUE(key);
             EXPECT_EQ(key->path(), u"HKEY_CURRENT_USER\\SOFTWARE\\Missing");
         }},
        {"createSubKey passes a/b as one name; openSubKey reads it as two levels",
         [] {
             Optional<Key> parent = createKey(u"HKEY_CURRENT_USER/SOFTWARE/Slash");
             ASSERT_TRUE(parent);
             // Only a backslash separates levels here. The slash is an ordinary character of the
             // name, so Slash gets one child called a/b and no child called a.
             Optional<Key> oneKey = parent->createSubKey(u"a/b");
             ASSERT_TRUE(oneKey);
             EXPECT_EQ(oneKey->path(), u"HKEY_CURRENT_USER\\SOFTWARE\\Slash\\a/b");
             EXPECT_FALSE(parent->subKeyExists(u"a"));
             EXPECT_FALSE(parent->openSubKey(u"a/b", KEY_READ)); // a\b does not exist
             // Once a and a\b exist, the same openSubKey call succeeds. The key named a/b is still
             // beside them, and the returned path, ending in a\b, shows which of the two was
             // opened.
             Optional<Key> a = parent->createSubKey(u"a");
             ASSERT_TRUE(a && a->createSubKey(u"b"));
             Optional<Key> twoLevels = parent->openSubKey(u"a/b", KEY_READ);
             ASSERT_TRUE(twoLevels);
             EXPECT_EQ(twoLevels->path(), u"HKEY_CURRENT_USER\\SOFTWARE\\Slash\\a\\b");
         }},
        {"deleteKey refuses a key with sub-keys and a root",
         [] {
             ASSERT_TRUE(createKey(u"HKEY_CURRENT_USER/SOFTWARE/Parent"));
             ASSERT_TRUE(createKey(u"HKEY_CURRENT_USER/SOFTWARE/Parent/Child"));
             // The refusal leaves both keys in place. They go further down, the child first and
             // then the parent, which has no sub-keys by then.
             EXPECT_FALSE(deleteKey(u"HKEY_CURRENT_USER/SOFTWARE/Parent"));
             EXPECT_TRUE(keyExists(u"HKEY_CURRENT_USER/SOFTWARE/Parent/Child"));
             EXPECT_FALSE(deleteKey(u"HKEY_USERS"));
             // The child exists under its full path, so this failure is due to the abbreviated
             // root.
             EXPECT_FALSE(deleteKey(u"HKCU/SOFTWARE/Parent/Child"));
             EXPECT_TRUE(deleteKey(u"HKEY_CURRENT_USER/SOFTWARE/Parent/Child"));
             EXPECT_TRUE(deleteKey(u"HKEY_CURRENT_USER/SOFTWARE/Parent"));
             EXPECT_FALSE(keyExists(u"HKEY_CURRENT_USER/SOFTWARE/Parent"));
         }},
        {"REG_EXPAND_SZ comes back unexpanded, REG_DWORD is no string",
         [] {
             // Set so that an expansion would show: the value would then read "expanded\x" and not
             // the text with its percent signs.
             const ScopedEnv environment("OSTREL_REGISTRY_TEST", "expanded");
             const Optional<String> text = getStringValue(u"HKEY_USERS/Test", u"exp");
             ASSERT_TRUE(text);
             EXPECT_EQ(*text, u"%OSTREL_REGISTRY_TEST%\\x");
             EXPECT_FALSE(getStringValue(u"HKEY_USERS/Test", u"dw"));
             EXPECT_FALSE(getStringValue(u"HKEY_USERS/Test", u"bin"));
         }},
        {"integers by type",
         [] {
             // A REG_QWORD is refused by the 32-bit getter and not cut down to its low half.
             EXPECT_FALSE(getIntValue(u"HKEY_USERS/Test", u"qw"));
             // dword:ffffffff is -1 when its 32 bits are read as a signed int. The 64-bit getter
             // widens the same bits with zeros and gets 4294967295, so the two getters disagree on
             // negative numbers.
             EXPECT_EQ(getIntValue(u"HKEY_USERS/Test", u"dw").valueOr(0), -1);
             EXPECT_EQ(getInt64Value(u"HKEY_USERS/Test", u"dw").valueOr(0), 4294967295LL);
             EXPECT_EQ(getInt64Value(u"HKEY_USERS/Test", u"qw").valueOr(0), 0x7fffffffffffffffLL);
             EXPECT_FALSE(getInt64Value(u"HKEY_USERS/Test", u"text"));
             // The bytes 01 02 are read low byte first: 1 + 2 * 256 = 513, which is 0x0201.
             EXPECT_EQ(getIntValue(u"HKEY_USERS/Test", u"shortdw").valueOr(0), 0x0201); // 2 bytes, zero-extended
             EXPECT_FALSE(getIntValue(u"HKEY_USERS/Test", u"missing"));
         }},
        {"setValue through a path never creates the key",
         [] {
             // The type of the last argument picks the overload: String, int or long long. Each
             // one is tried against a key that is not there.
             EXPECT_FALSE(setValue(u"HKEY_CURRENT_USER/SOFTWARE/NotThere", u"v", String(u"x")));
             EXPECT_FALSE(setValue(u"HKEY_CURRENT_USER/SOFTWARE/NotThere", u"v", 1));
             EXPECT_FALSE(setValue(u"HKEY_CURRENT_USER/SOFTWARE/NotThere", u"v", 1LL));
             EXPECT_FALSE(keyExists(u"HKEY_CURRENT_USER/SOFTWARE/NotThere"));
         }},
        {"empty name is the default value; an empty String is one zero unit",
         [] {
             ASSERT_TRUE(createKey(u"HKEY_CURRENT_USER/SOFTWARE/Default"));
             ASSERT_TRUE(setValue(u"HKEY_CURRENT_USER/SOFTWARE/Default", u"", String()));
             EXPECT_TRUE(valueExists(u"HKEY_CURRENT_USER/SOFTWARE/Default", u""));
             // The fallback differs from the expected empty text, so a missing value cannot pass
             // for an empty one.
             EXPECT_EQ(getStringValue(u"HKEY_CURRENT_USER/SOFTWARE/Default", u"").valueOr(String(u"?")), String());
             int calls = 0;
             // The enumeration takes a predefined root handle and the path below it, where the
             // other path functions take the root's name as part of the path.
             enumerateRegistryValues(HKEY_CURRENT_USER, u"SOFTWARE/Default", [&](const IRegistryValue& value) {
                 ++calls;
                 EXPECT_EQ(value.name(), String());
                 EXPECT_EQ(value.type(), REG_SZ);
                 // The size counts bytes and not characters: the terminating zero alone is one
                 // UTF-16 unit of 2 bytes.
                 EXPECT_EQ(value.data().size, 2);
             });
             EXPECT_EQ(calls, 1);
         }},
        {"enumerating a missing key or a key without values calls nothing",
         [] {
             int calls = 0;
             enumerateRegistryValues(HKEY_CURRENT_USER, u"SOFTWARE/Nothing/Here", [&](const IRegistryValue&) { ++calls; });
             enumerateRegistryValues(HKEY_CURRENT_USER, u"SOFTWARE/Classes", [&](const IRegistryValue&) { ++calls; });
             EXPECT_EQ(calls, 0);
         }},
    };
    for (const Row& row : rows) {
        // Adds the row's name to failures reported from inside check.
        SCOPED_TRACE(row.name);
        row.check();
    }
}

// The seeded values are read as 16-bit units up to the first zero unit. The fallback "?" keeps a
// value that could not be read apart from one that was cut short.
TEST_F(Registry, StringValuesEndAtTheirFirstZeroAndNeverReadPastTheData) {
    // "odd" has 3 bytes: its last unit is half a unit, completed by the zero bytes added after it
    EXPECT_EQ(getStringValue(u"HKEY_USERS/Test", u"odd").valueOr(String(u"?")), u"ab");
    // 61 00 62 00 is "ab" with no zero unit of its own; the end comes from the zeros added after
    // the data.
    EXPECT_EQ(getStringValue(u"HKEY_USERS/Test", u"noterm").valueOr(String(u"?")), u"ab");
    // The units are a, zero, b, zero. Reading stops at the first zero, while the enumeration test
    // shows that data() still delivers all 8 bytes.
    EXPECT_EQ(getStringValue(u"HKEY_USERS/Test", u"embedded").valueOr(String(u"?")), u"a");
    EXPECT_EQ(getStringValue(u"HKEY_USERS/Test", u"text").valueOr(String(u"?")), u"plain");
}

// Values are written and read through one Key, then looked up in the hive file, so the stored form
// is checked apart from the code that reads it back. The file is up to date while the Key is still
// open.
TEST_F(Registry, ValuesWrittenReadBackWithTheirTypes) {
    Optional<Key> key = createKey(u"HKEY_CURRENT_USER/SOFTWARE/Typed");
    ASSERT_TRUE(key);
    // The é is one UTF-16 unit and the emoji a surrogate pair, so both kinds must survive the way
    // to the store and back. The value is read as TEXT because value names ignore case.
    ASSERT_TRUE(key->setValue(u"text", String(u"caf\u00E9 \U0001F600")));
    // The literal's type decides the stored type: an int becomes a 4-byte REG_DWORD, a long long
    // an 8-byte REG_QWORD.
    ASSERT_TRUE(key->setValue(u"int", -5));
    ASSERT_TRUE(key->setValue(u"big", -5LL));
    EXPECT_EQ(key->getStringValue(u"TEXT").valueOr(String()), u"café 😀");
    EXPECT_EQ(key->getIntValue(u"int").valueOr(0), -5);
    // -5 in 32 bits is fffffffb, and widened with zeros that is 4294967296 - 5 = 4294967291. Code
    // that needs the sign must read with getIntValue or store a long long.
    EXPECT_EQ(key->getInt64Value(u"int").valueOr(0), 4294967291LL); // REG_DWORD, zero-extended
    EXPECT_FALSE(key->getIntValue(u"big"));
    EXPECT_EQ(key->getInt64Value(u"big").valueOr(0), -5LL);
    EXPECT_TRUE(key->valueExists(u"Int"));
    EXPECT_FALSE(key->valueExists(u"none"));
    const std::string hive = readText(hivePath("HKEY_CURRENT_USER"));
    // A dword is written as one number with its highest digit first, while hex(b) lists the 8
    // bytes from the lowest. That is why fb stands last here and first in the next line.
    EXPECT_THAT(hive, testing::HasSubstr("\"int\"=dword:fffffffb\r\n"));
    EXPECT_THAT(hive, testing::HasSubstr("\"big\"=hex(b):fb,ff,ff,ff,ff,ff,ff,ff\r\n"));
}

// Ten changes are asked for and seven succeed; the log must hold exactly those seven, in the order
// of the calls.
TEST_F(Registry, ObserversHearEachSuccessfulChangeWithTheKeyPathAsBuilt) {
    ASSERT_TRUE(createKey(u"HKEY_LOCAL_MACHINE/SOFTWARE/X"));
    ASSERT_TRUE(setValue(u"HKEY_LOCAL_MACHINE/SOFTWARE/X", u"v", 1));
    // The announced path is the caller's own with slashes turned into backslashes, and its case is
    // kept. The same key therefore shows up in the log under two spellings, and an observer that
    // compares paths has to ignore case.
    ASSERT_TRUE(setValue(u"hkey_local_machine\\software/x", u"Text", String(u"t")));
    // The empty name is the default value, so its line has nothing after the separator.
    ASSERT_TRUE(setValue(u"HKEY_LOCAL_MACHINE/SOFTWARE/X", u"", 2LL));
    Optional<Key> again = createKey(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\X"); // exists: still announced
    ASSERT_TRUE(again);
    // The sub-key's path is the parent's path, a backslash and the name as given, so this slash
    // reaches the observers unchanged.
    Optional<Key> sub = again->createSubKey(u"a/b");
    ASSERT_TRUE(sub);
    ASSERT_TRUE(sub->deleteValue(u"nothing") == false);
    ASSERT_TRUE(deleteValue(u"HKEY_LOCAL_MACHINE/SOFTWARE/X", u"v"));
    ASSERT_TRUE(again->deleteSubKey(u"a/b") == false); // a/b becomes a\b, which does not exist
    ASSERT_TRUE(deleteKey(u"HKEY_LOCAL_MACHINE/SOFTWARE/X/a/b") == false);
    EXPECT_THAT(m_log, ElementsAre("keyCreated HKEY_LOCAL_MACHINE\\SOFTWARE\\X",
                                   "valueSet HKEY_LOCAL_MACHINE\\SOFTWARE\\X : v",
                                   "valueSet hkey_local_machine\\software\\x : Text",
                                   "valueSet HKEY_LOCAL_MACHINE\\SOFTWARE\\X : ",
                                   "keyCreated HKEY_LOCAL_MACHINE\\SOFTWARE\\X",
                                   "keyCreated HKEY_LOCAL_MACHINE\\SOFTWARE\\X\\a/b",
                                   "valueDeleted HKEY_LOCAL_MACHINE\\SOFTWARE\\X : v"));
    EXPECT_EQ(m_recorder->lastThread, std::this_thread::get_id());
}

TEST_F(Registry, FailuresReadsAndEnumerationAnnounceNothing) {
    ASSERT_TRUE(createKey(u"HKEY_CURRENT_USER/SOFTWARE/Quiet"));
    ASSERT_TRUE(createKey(u"HKEY_CURRENT_USER/SOFTWARE/Quiet/Child"));
    ASSERT_TRUE(setValue(u"HKEY_CURRENT_USER/SOFTWARE/Quiet", u"v", 1));
    // The set-up above was announced. With the log emptied here, a line found at the end can come
    // only from the calls that follow.
    m_log.clear();
    EXPECT_FALSE(createKey(u"HKEY_CURRENT_USER/SOFTWARE/Missing/Child"));
    // Refused because of Child; the next call fails for another reason, the key being absent.
    EXPECT_FALSE(deleteKey(u"HKEY_CURRENT_USER/SOFTWARE/Quiet"));
    EXPECT_FALSE(deleteKey(u"HKEY_CURRENT_USER/SOFTWARE/Missing"));
    EXPECT_FALSE(deleteValue(u"HKEY_CURRENT_USER/SOFTWARE/Quiet", u"missing"));
    EXPECT_FALSE(deleteValue(u"HKEY_CURRENT_USER/SOFTWARE/Missing", u"v"));
    EXPECT_FALSE(setValue(u"HKEY_CURRENT_USER/SOFTWARE/Missing", u"v", 1));
    // The key exists and the number is fine, so the refusal is due to the line break in the value
    // name.
    EXPECT_FALSE(setValue(u"HKEY_CURRENT_USER/SOFTWARE/Quiet", u"bad\nname", 1));
    EXPECT_TRUE(keyExists(u"HKEY_CURRENT_USER/SOFTWARE/Quiet"));
    EXPECT_TRUE(valueExists(u"HKEY_CURRENT_USER/SOFTWARE/Quiet", u"v"));
    EXPECT_TRUE(getIntValue(u"HKEY_CURRENT_USER/SOFTWARE/Quiet", u"v"));
    // The callback fetches the bytes too, so that reading the data is covered and not just the
    // walk over the names.
    enumerateRegistryValues(HKEY_CURRENT_USER, u"SOFTWARE/Quiet", [](const IRegistryValue& value) { (void)value.data(); });
    EXPECT_THAT(m_log, IsEmpty());
}

TEST_F(Registry, ObserverListOrderDuplicatesAndDeadObservers) {
    // A log apart from m_log: the fixture's recorder is registered as well and would mix its lines
    // in.
    std::vector<std::string> log;
    auto first = makeShared<Recorder>(log, "1 ");
    auto second = makeShared<Recorder>(log, "2 ");
    auto gone = makeShared<Recorder>(log, "gone ");
    registerObserver(WeakPtr<Observer>(first));
    // Placed between two live observers, so the test shows that a dead entry is skipped and the
    // ones behind it are still called.
    registerObserver(WeakPtr<Observer>(gone));
    registerObserver(WeakPtr<Observer>(second));
    registerObserver(WeakPtr<Observer>(first)); // twice: hears everything twice
    gone = nullptr;                              // destroyed before the change: never called
    ASSERT_TRUE(createKey(u"HKEY_CURRENT_USER/SOFTWARE/Order"));
    // Announcements follow the order of registration. The two entries of first stand before and
    // after second, which gives 1, 2, 1.
    EXPECT_THAT(log, ElementsAre("1 keyCreated HKEY_CURRENT_USER\\SOFTWARE\\Order",
                                 "2 keyCreated HKEY_CURRENT_USER\\SOFTWARE\\Order",
                                 "1 keyCreated HKEY_CURRENT_USER\\SOFTWARE\\Order"));

    // the list never keeps an observer alive
    WeakPtr<Recorder> watch(second);
    // This was the last owner, so the observer must be destroyed at once. Had the list kept an
    // owner, the WeakPtr would still be alive.
    second = nullptr;
    EXPECT_TRUE(watch.isExpired());
    log.clear();
    // The dead entry of second is passed over, and the two entries of first remain.
    ASSERT_TRUE(deleteKey(u"HKEY_CURRENT_USER/SOFTWARE/Order"));
    EXPECT_THAT(log, ElementsAre("1 keyDeleted HKEY_CURRENT_USER\\SOFTWARE\\Order",
                                 "1 keyDeleted HKEY_CURRENT_USER\\SOFTWARE\\Order"));
}

// Every registration prunes the list under its lock. An observer whose destructor registers (and
// so takes that lock) is let go by its only owner, on this thread, at the moment the pruning
// thread would hold it if the pruning locked its WeakPtrs: the owner waits until the use count
// rises above 1, or until the pruner has gone over the list 50 more times. Had the pruning taken
// an owner, its release could be the last one and destroy the observer under the list's lock,
// where registering again would deadlock; such an observer notes where it ran instead.
TEST_F(Registry, PruningTheObserverListNeverDestroysAnObserver) {
    // Its destructor needs the list's lock and counts in one of two places, so a destruction on
    // the wrong thread ends in a failed check and not in a test that hangs.
    struct SelfRegistering : Observer {
        SelfRegistering(const std::thread::id& pruner, std::atomic<int>& destroyedByPruner, std::atomic<int>& destroyed)
            : m_pruner(pruner), m_destroyedByPruner(destroyedByPruner), m_destroyed(destroyed) {}
        ~SelfRegistering() override {
            if (std::this_thread::get_id() == m_pruner) {
                m_destroyedByPruner.fetch_add(1);
                // Leaves the other counter alone, so such an observer is also missing from the
                // final total.
                return;
            }
            // An empty WeakPtr adds no observer that could be called; the call is made for the
            // lock it takes.
            registerObserver(WeakPtr<Observer>());
            m_destroyed.fetch_add(1);
        }
        void keyCreated(const String&) override {}
        void keyDeleted(const String&) override {}
        void valueSet(const String&, const String&) override {}
        void valueDeleted(const String&, const String&) override {}
        const std::thread::id& m_pruner;
        std::atomic<int>& m_destroyedByPruner;
        std::atomic<int>& m_destroyed;
    };
    constexpr int kObservers = 200;
    std::atomic<int> destroyedByPruner {0};
    std::atomic<int> destroyed {0};
    std::atomic<int> rounds {0};
    std::atomic<bool> done {false};
    std::thread::id prunerId;
    std::atomic<bool> started {false};
    std::thread pruner([&] {
        // Written before started is set, and the other thread creates no observer until it sees
        // started. The destructors can therefore read this plain variable, which they hold by
        // reference, without a race.
        prunerId = std::this_thread::get_id();
        started.store(true);
        while (!done.load()) {
            registerObserver(WeakPtr<Observer>()); // a dead entry: each call prunes the whole list
            // Counted after the call, so a higher number tells the waiting thread that a pass over
            // the list has ended.
            rounds.fetch_add(1);
        }
    });
    while (!started.load())
        std::this_thread::yield();
    int tookAnOwner = 0;
    for (int i = 0; i < kObservers; ++i) {
        SharedPtr<SelfRegistering> owner = makeShared<SelfRegistering>(prunerId, destroyedByPruner, destroyed);
        registerObserver(WeakPtr<Observer>(owner));
        // Read after the registration, so the 50 rounds are counted with this observer already in
        // the list.
        const int from = rounds.load();
        while (owner.getUseCount() == 1 && rounds.load() - from < 50)
            std::this_thread::yield();
        // Adds 1 when somebody besides owner holds the observer. It has to be read before the
        // release in the next line, after which there is nothing left to ask.
        tookAnOwner += owner.getUseCount() > 1;
        owner = nullptr;
    }
    done.store(true);
    // The thread uses locals of this function by reference, so it must have ended before they go.
    // The checks then read final numbers.
    pruner.join();
    EXPECT_EQ(tookAnOwner, 0) << "the pruning made itself an owner";
    EXPECT_EQ(destroyedByPruner.load(), 0) << "observers destroyed under the list's lock";
    // Each observer must have been destroyed, and on this thread, so the registration inside the
    // destructor came back all 200 times.
    EXPECT_EQ(destroyed.load(), kObservers);
}

TEST_F(Registry, ThrowingObserverStopsTheLaterOnesButTheChangeStays) {
    std::vector<std::string> log;
    auto thrower = makeShared<Recorder>(log, "thrower ");
    auto later = makeShared<Recorder>(log, "later ");
    // The thrower must be first in the list: its exception ends the walk before the later one is
    // reached.
    registerObserver(WeakPtr<Observer>(thrower));
    registerObserver(WeakPtr<Observer>(later));
    ASSERT_TRUE(createKey(u"HKEY_CURRENT_USER/SOFTWARE/Throw"));
    // Both heard of the new key, since onCall was not set yet; those lines are dropped.
    log.clear();
    thrower->onCall = [] { throw Exception(String(u"observer failed")); };
    // The observer's exception comes out of setValue itself. The caller gets no result although
    // the value is already stored, as the read below shows.
    EXPECT_THAT([] { setValue(u"HKEY_CURRENT_USER/SOFTWARE/Throw", u"v", 7); },
                Ostrel::Test::ThrowsOstrelException(testing::StrEq("observer failed")));
    EXPECT_THAT(log, ElementsAre("thrower valueSet HKEY_CURRENT_USER\\SOFTWARE\\Throw : v"));
    EXPECT_EQ(getIntValue(u"HKEY_CURRENT_USER/SOFTWARE/Throw", u"v").valueOr(0), 7);
    EXPECT_EQ(thrower.getUseCount(), 1); // the locked pointer was released on the way out
}

TEST_F(Registry, ObserversRunOnTheThreadThatMakesTheChange) {
    std::thread::id worker;
    // The thread is joined in the same statement, so the log and lastThread, which have no lock,
    // are read after the worker has finished with them.
    std::thread([&] {
        worker = std::this_thread::get_id();
        EXPECT_TRUE(createKey(u"HKEY_CURRENT_USER/SOFTWARE/Worker"));
    }).join();
    EXPECT_THAT(m_log, ElementsAre("keyCreated HKEY_CURRENT_USER\\SOFTWARE\\Worker"));
    EXPECT_EQ(m_recorder->lastThread, worker);
}

TEST_F(Registry, WhatObserversRecordIsRemovedThroughThePathFunctions) {
    // Taken before anything is created. The file must match it byte for byte at the end, so a
    // leftover key or value would show.
    const std::string before = readText(hivePath("HKEY_CURRENT_USER"));
    // as the setup engine does it: each missing level with keyExists, then createKey; values
    // through the path functions; the uninstall entry through a returned Key
    const char16_t* levels[] = {u"HKEY_CURRENT_USER/SOFTWARE/Maker", u"HKEY_CURRENT_USER/SOFTWARE/Maker/Product",
                                u"HKEY_CURRENT_USER/SOFTWARE/Maker/Product/2.0"};
    // Parents come before children because createKey makes one level at a time. None of the three
    // exists on the new machine, so each is created and recorded.
    for (const char16_t* level : levels) {
        if (!keyExists(level)) {
            ASSERT_TRUE(createKey(level));
        }
    }
    ASSERT_TRUE(setValue(u"HKEY_CURRENT_USER/SOFTWARE/Maker/Product/2.0", u"Path", String(u"C:/Program Files/P")));
    ASSERT_TRUE(setValue(u"HKEY_CURRENT_USER/SOFTWARE/Maker/Product", u"Level", 3));
    Optional<Key> entry = createKey(u"HKEY_CURRENT_USER\\SOFTWARE\\Maker\\Uninstall P");
    ASSERT_TRUE(entry && entry->setValue(u"DisplayName", String(u"P")));
    // Lets go of the entry's handle before its key is deleted below.
    entry.reset();
    // Three levels, two values, the uninstall key and its DisplayName: 3 + 2 + 1 + 1 = 7.
    ASSERT_EQ(m_log.size(), 7u);

    // remove what was recorded: values first, then keys from last to first
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> keys;
    for (const std::string& line : m_log) {
        // rfind with position 0 can match at the start alone, so this asks whether the line begins
        // with the word.
        if (line.rfind("valueSet ", 0) == 0) {
            const std::size_t colon = line.find(" : ");
            // "valueSet " has 9 characters and " : " has 3. In "valueSet A\B : v" the separator is
            // at 12, so the path is the 3 characters from 9 on and the name starts at 15.
            values.emplace_back(line.substr(9, colon - 9), line.substr(colon + 3));
        } else if (line.rfind("keyCreated ", 0) == 0) {
            keys.push_back(line.substr(11));
        }
    }
    for (const auto& [path, name] : values) {
        // The recorded path has backslashes and is taken by the path functions as it stands, once
        // it is turned back from UTF-8.
        const String keyPath = String::fromUtf8(path.c_str());
        const String valueName = String::fromUtf8(name.c_str());
        ASSERT_TRUE(valueExists(keyPath, valueName)) << path;
        ASSERT_TRUE(deleteValue(keyPath, valueName)) << path;
    }
    // deleteKey refuses a key that has sub-keys, so creation order is reversed: Uninstall P, 2.0,
    // Product, Maker.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        const String keyPath = String::fromUtf8(it->c_str());
        ASSERT_TRUE(keyExists(keyPath)) << *it;
        ASSERT_TRUE(deleteKey(keyPath)) << *it;
    }
    EXPECT_EQ(readText(hivePath("HKEY_CURRENT_USER")), before);
}

TEST_F(Registry, CopiesOwnTheirHandles) {
    // Declared outside the block so that it outlives the original, whose handle is closed when the
    // block ends.
    Optional<Key> copy;
    {
        Optional<Key> original = createKey(u"HKEY_CURRENT_USER/SOFTWARE/Copied");
        ASSERT_TRUE(original);
        copy = *original; // a copy, not a move
    }
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->path(), u"HKEY_CURRENT_USER\\SOFTWARE\\Copied");
    EXPECT_TRUE(copy->setValue(u"after", 1));
    Key assigned(u"placeholder", HKEY(), false);
    // Assignment has to give a handle of its own too: copy is dropped in the next line and the
    // value must still be readable.
    assigned = *copy;
    copy.reset();
    EXPECT_EQ(assigned.getIntValue(u"after").valueOr(0), 1);
    Key moved(std::move(assigned));
    EXPECT_EQ(moved.getIntValue(u"after").valueOr(0), 1);

    const Key root = *rootKey(u"Hkey_Users");
    const Key rootCopy = root; // shares the predefined handle
    EXPECT_EQ(rootCopy.path(), u"Hkey_Users");
    EXPECT_TRUE(rootCopy.subKeyExists(u"Test"));

    // 12345 is no open handle, so duplicating it fails and the copy constructor throws. Code that
    // copies a Key has to reckon with that, whereas a failed openKey gives an empty Optional.
    const Key broken(u"HKEY_CURRENT_USER\\Broken", HKEY(12345), false);
    EXPECT_THAT([&] { Key failed(broken); }, Ostrel::Test::ThrowsOstrelException(testing::StrEq("Failed to duplicate a registry key handle.")));
}

TEST_F(Registry, HandleOfADeletedKeyFailsQuietly) {
    Optional<Key> key = createKey(u"HKEY_CURRENT_USER/SOFTWARE/Doomed");
    ASSERT_TRUE(key && key->setValue(u"v", 1));
    // Value and key are removed by path while the Key above is still open, so an open handle does
    // not hold up the deletion.
    ASSERT_TRUE(deleteValue(u"HKEY_CURRENT_USER/SOFTWARE/Doomed", u"v"));
    ASSERT_TRUE(deleteKey(u"HKEY_CURRENT_USER/SOFTWARE/Doomed"));
    m_log.clear();
    // The old handle neither writes nor brings the key back. The three calls answer with false or
    // an empty Optional and announce nothing.
    EXPECT_FALSE(key->setValue(u"v", 2));
    EXPECT_FALSE(key->getIntValue(u"v"));
    EXPECT_FALSE(key->createSubKey(u"child"));
    EXPECT_THAT(m_log, IsEmpty());
}

TEST_F(Registry, EnumerationListsNamesTypesAndBytes) {
    // With this set, the value "exp" expands to "/opt/here\x".
    const ScopedEnv environment("OSTREL_REGISTRY_TEST", "/opt/here");
    // One line for each value: name, type number and bytes in hex, such as "dw 4 ffffffff".
    std::vector<std::string> seen;
    enumerateRegistryValues(HKEY_USERS, u"Test", [&](const IRegistryValue& value) {
        const Array<std::uint8_t> bytes = value.data();
        std::string hex;
        for (int i = 0; i < bytes.size; ++i)
            hex += "0123456789abcdef"[bytes.data[i] >> 4], hex += "0123456789abcdef"[bytes.data[i] & 15];
        seen.push_back(utf8(value.name()) + " " + std::to_string(value.type()) + " " + hex);
    });
    std::string expanded;
    // Builds the expected UTF-16 bytes in hex. These characters are ASCII, so the second byte of
    // each is zero: "/" is 2f and gives 2f00. The terminating zero is added in the comparison.
    for (char c : std::string("/opt/here\\x"))
        expanded += "0123456789abcdef"[(c >> 4) & 15], expanded += "0123456789abcdef"[c & 15], expanded += "00";
    // The values come in the order of the hive file. The 3 bytes of odd are filled up to 61 00 62
    // 00 and then get a zero unit; embedded already ends in one and gains nothing. Types other
    // than strings keep their exact length, so shortdw stays at 2 bytes.
    EXPECT_THAT(seen, ElementsAre("exp 2 " + expanded + "0000", // data() expands, as RegGetValueW does
                                  "dw 4 ffffffff", "qw 11 ffffffffffffff7f",
                                  "odd 1 610062000000",          // terminated
                                  "noterm 1 610062000000", "embedded 1 6100000062000000", "text 1 70006c00610069006e000000",
                                  "bin 3 010203", "shortdw 4 0102"));
    EXPECT_THAT(m_log, IsEmpty());

    // a callback that throws leaves the enumeration; the next one works as before
    int calls = 0;
    EXPECT_THROW(enumerateRegistryValues(HKEY_USERS, u"Test", [&](const IRegistryValue&) {
                     ++calls;
                     throw Exception(String(u"stop"));
                 }),
                 Exception);
    EXPECT_EQ(calls, 1);
    enumerateRegistryValues(HKEY_USERS, u"Test", [&](const IRegistryValue&) { ++calls; });
    // One call from the broken-off run and one for each of the nine seeded values: 1 + 9 = 10.
    EXPECT_EQ(calls, 10);
}

TEST_F(Registry, DamagedHiveIsReadAsFarAsItGoesAndNoOperationThrows) {
    // The fifth line of this text has no valid hex digits, which is the 5 in the message expected
    // below. The key and the value before it are sound.
    const std::string damaged = "Windows Registry Editor Version 5.00\r\n\r\n"
                                "[HKEY_CURRENT_USER\\SOFTWARE\\Kept]\r\n"
                                "\"v\"=dword:00000005\r\n"
                                "\"w\"=hex:zz\r\n";
    std::ofstream(hivePath("HKEY_CURRENT_USER"), std::ios::binary) << damaged;
    // Surrounds the first read after the overwrite, which is when the hive is parsed and the
    // complaint is printed.
    testing::internal::CaptureStderr();
    EXPECT_EQ(getIntValue(u"HKEY_CURRENT_USER/SOFTWARE/Kept", u"v").valueOr(0), 5);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("HKEY_CURRENT_USER.reg:5:"));
    EXPECT_NO_THROW({
        EXPECT_FALSE(setValue(u"HKEY_CURRENT_USER/SOFTWARE/Kept", u"v", 6));
        EXPECT_FALSE(createKey(u"HKEY_CURRENT_USER/SOFTWARE/Kept/New"));
        EXPECT_FALSE(deleteValue(u"HKEY_CURRENT_USER/SOFTWARE/Kept", u"v"));
        EXPECT_FALSE(deleteKey(u"HKEY_CURRENT_USER/SOFTWARE/Kept"));
        EXPECT_TRUE(keyExists(u"HKEY_CURRENT_USER/SOFTWARE/Kept"));
        EXPECT_FALSE(valueExists(u"HKEY_CURRENT_USER/SOFTWARE/Kept", u"w"));
    });
    // Writing back just the part that was understood would lose the rest of the file, so a refused
    // change must leave it byte for byte as it was.
    EXPECT_EQ(readText(hivePath("HKEY_CURRENT_USER")), damaged);
    EXPECT_THAT(m_log, IsEmpty());
}

// The checks run in a child process because giving up root cannot be undone. A failure recorded
// there would not reach the parent's results, so the child counts its failures and exits with that
// number; 0 means that each check held.
TEST_F(Registry, HiveWithoutWritePermissionReadsButRefusesChanges) {
    ASSERT_TRUE(createKey(u"HKEY_LOCAL_MACHINE/SOFTWARE/OstrelRenderer"));
    ASSERT_TRUE(setValue(u"HKEY_LOCAL_MACHINE/SOFTWARE/OstrelRenderer", u"Level", 4));
    const std::string hklm = hivePath("HKEY_LOCAL_MACHINE");
    const std::string prefix = m_prefix.path();
    // In a child: drop to an unprivileged user when root (root may write anything), take the write
    // permission from the machine's hive and check what the wrapper does.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0) {
                // The order matters: handing over the folder and changing the groups need root, so
                // the user id is given up last.
                if (std::system(("chown -R 65534:65534 " + prefix).c_str()) != 0 || ::setgroups(0, nullptr) != 0 ||
                    ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
                    ::_exit(10);
            }
            if (::chmod(hklm.c_str(), 0444) != 0)
                ::_exit(11);
            std::vector<std::string> log;
            auto recorder = makeShared<Recorder>(log);
            registerObserver(WeakPtr<Observer>(recorder));
            int failures = 0;
            failures += getIntValue(u"HKEY_LOCAL_MACHINE/SOFTWARE/OstrelRenderer", u"Level").valueOr(0) != 4;
            failures += !keyExists(u"HKEY_LOCAL_MACHINE/SOFTWARE/OstrelRenderer");
            failures += !openKey(u"HKEY_LOCAL_MACHINE/SOFTWARE/OstrelRenderer", 0).hasValue();
            failures += openKey(u"HKEY_LOCAL_MACHINE/SOFTWARE/OstrelRenderer", KEY_SET_VALUE).hasValue();
            failures += openKey(u"HKEY_LOCAL_MACHINE/SOFTWARE/OstrelRenderer", KEY_ALL_ACCESS).hasValue();
            failures += setValue(u"HKEY_LOCAL_MACHINE/SOFTWARE/OstrelRenderer", u"Level", 5);
            failures += createKey(u"HKEY_LOCAL_MACHINE/SOFTWARE/OstrelRenderer/New").hasValue();
            failures += createKey(u"HKEY_LOCAL_MACHINE/SOFTWARE/OstrelRenderer").hasValue();
            failures += deleteValue(u"HKEY_LOCAL_MACHINE/SOFTWARE/OstrelRenderer", u"Level");
            failures += !log.empty();
            failures += !createKey(u"HKEY_CURRENT_USER/SOFTWARE/Mine").hasValue(); // the user's own hive
            // this child's machine is the unprivileged user's now: remove it before leaving
            std::error_code ignored;
            std::filesystem::remove_all(prefix, ignored);
            ::_exit(failures);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
