// The installation database: its model and operations, the XML text it writes (read back by
// Python's ElementTree), the reader's rules and mended faults as one table, files in other layouts,
// and durable saves (traced, interrupted, refused).

#include "ostreldeploy/shared/installationdatabase.h"

#include "ostrellib/io/path.h"
#include "ostrellib/io/xmlnode.h"
#include "tests/ostreldeploy/shared/databasesamples.h"
#include "tests/ostrellib/io/streampeers.h"
#include "tests/support/filetext.h"
#include "tests/support/tempfolder.h"
#include "tests/support/unprivileged.h"
#include "tests/support/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to posix_spawn below so that the
// saver process gets this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace Ostrel;
using Ostrel::Test::describe;
using Ostrel::Test::readText;
using Ostrel::Test::runCommand;
using Ostrel::Test::TempFolder;
using Ostrel::Test::u8;
using Ostrel::Test::utf8;
using Ostrel::Test::writeText;

// The folder comes from a macro set by the build, so the script is found whatever the working
// directory is.
const std::string kPeer = std::string(OSTRELDEPLOY_SHARED_TEST_DIR) + "/databasepeer.py";

// Copies the tags to std::string in their stored order, duplicates and empty tags included, so
// that ElementsAre can check all three and print them readably.
std::vector<std::string> tagsOf(const DatabaseComponentEntry& entry) {
    std::vector<std::string> tags;
    for (const String& tag : entry.getTags())
        tags.push_back(utf8(tag));
    return tags;
}

Io::Path pathOf(const std::string& host) { return Io::Path(String::fromUtf8(host.c_str())); }

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    // directory_iterator gives names in no particular order, while the ElementsAre checks below
    // depend on one.
    std::sort(names.begin(), names.end());
    return names;
}

// The text of the tree that the entries' writeXml build, printed by the XML writer.
String writtenThroughWriterNodes(const InstallationDatabase& database) {
    // A second way to the same text: here a node tree is built and printed, and the tests demand
    // that toXml gives exactly this. A change to the format must therefore be made in both the
    // entries' writeXml and toXml.
    XmlWriterNode root(u"Database", String());
    // The written version is fixed at 1, whatever version the database object holds; a database
    // read as version 0 is thus written back as version 1.
    root.addAttribute(u"version", u"1");
    // Global entries come before the components, in the order of their list; the components follow
    // in the order of their map.
    for (const SharedPtr<DatabaseEntry>& entry : database.getGlobalEntries())
        entry->writeXml(root);
    for (const auto& [id, component] : database.getComponents())
        component->writeXml(root);
    return root.toString(true);
}

// Beyond the layout, this fixes the quoting: a value holding a double quote is put in single
// quotes, with any single quote inside it written as &apos;, as in the name of component B. Empty
// content closes the element in its start tag, as for the last RegistryValue. Components stand in
// map order B, a, ab, b, not in the order in which sampleDatabase adds them.
const char16_t* const kGolden =
    u"<Database version=\"1\">\n"
    u"\t<File>C:/Program Files/Ostrel/3rd-party-licenses.txt</File>\n"
    u"\t<RegistryKey>HKEY_LOCAL_MACHINE\\Software\\OstrelRenderer</RegistryKey>\n"
    u"\t<RegistryValue keyPath=\"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OstrelForMax\">"
    u"Publisher</RegistryValue>\n"
    u"\t<Component id=\"B\" name='Gr\u00F6\u00DFe \"q\" &apos;a&apos;' tags=\"x\" version=\"1.0\" corrupted=\"0\"/>\n"
    u"\t<Component id=\"a\" name=\"\" tags=\"\" version=\"\" corrupted=\"1\"/>\n"
    u"\t<Component id=\"ab\" name=\"\u65E5\u672C\" tags=\"\" version=\"2\" corrupted=\"1\">\n"
    u"\t\t<File>C:/Users/J\u00FCrgen/\U0001F600/a&amp;b &lt;c&gt;.txt</File>\n"
    u"\t\t<RegistryValue keyPath=\"HKEY_LOCAL_MACHINE\\Software\\OstrelRenderer\">Wert \u20AC</RegistryValue>\n"
    u"\t</Component>\n"
    u"\t<Component id=\"b\" name=\"Beta &amp; &lt;Co&gt;\" tags=\"OstrelForMax OstrelForMaya\" version=\"3 (Hotfix 1)\" "
    u"corrupted=\"0\">\n"
    u"\t\t<Directory>C:/Program Files/Ostrel/DR Server/</Directory>\n"
    u"\t\t<File>C:/Program Files/Ostrel/DR Server/DrServer.exe</File>\n"
    u"\t\t<RegistryKey>HKEY_CURRENT_USER\\SOFTWARE\\Classes\\.scn</RegistryKey>\n"
    u"\t\t<RegistryValue keyPath='HKEY_CURRENT_USER\\SOFTWARE\\Classes\\\"quoted\" &amp; &lt;key&gt;'/>\n"
    u"\t</Component>\n"
    u"</Database>\n";

// What reading kGolden gives: the written model with version 1, and one empty tag where there were
// none.
const std::string kGoldenModel =
    "version 1\n"
    "File(C:/Program Files/Ostrel/3rd-party-licenses.txt)\n"
    "RegistryKey(HKEY_LOCAL_MACHINE\\Software\\OstrelRenderer)\n"
    "RegistryValue(HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OstrelForMax : Publisher)\n"
    "Component(id=B name=Gr\xC3\xB6\xC3\x9F" "e \"q\" 'a' tags=[\"x\"] version=1.0 corrupted=0)\n"
    "Component(id=a name= tags=[\"\"] version= corrupted=1)\n"
    "Component(id=ab name=\xE6\x97\xA5\xE6\x9C\xAC tags=[\"\"] version=2 corrupted=1) "
    "{File(C:/Users/J\xC3\xBCrgen/\xF0\x9F\x98\x80/a&b <c>.txt)} "
    "{RegistryValue(HKEY_LOCAL_MACHINE\\Software\\OstrelRenderer : Wert \xE2\x82\xAC)}\n"
    "Component(id=b name=Beta & <Co> tags=[\"OstrelForMax\",\"OstrelForMaya\"] version=3 (Hotfix 1) corrupted=0) "
    "{Directory(C:/Program Files/Ostrel/DR Server/)} {File(C:/Program Files/Ostrel/DR Server/DrServer.exe)} "
    "{RegistryKey(HKEY_CURRENT_USER\\SOFTWARE\\Classes\\.scn)} "
    "{RegistryValue(HKEY_CURRENT_USER\\SOFTWARE\\Classes\\\"quoted\" & <key> : )}\n";

// Every case on a machine of its own: file functions reach for the machine prefix even for native
// paths, and the helper processes inherit it.
class InstallationDatabaseTest : public ::testing::Test {
protected:
    // As a fixture member it is built before each test body and destroyed after it, so no case
    // sees files that another one left under drive C.
    Ostrel::Test::ScopedPrefix m_prefix;
};

// Model and operations -------------------------------------------------------------------------------

TEST_F(InstallationDatabaseTest, ComponentsAreKeptByCodeUnitsAndReplacedWhole) {
    InstallationDatabase database;
    for (const char16_t* id : {u"b", u"a", u"B", u"ab"})
        database.addComponent(id, u"n", u"1");
    std::vector<std::string> order;
    for (const auto& [id, component] : database.getComponents())
        order.push_back(utf8(id));
    // B (0x42) sorts before a (0x61), and "a" before "ab" because it is a prefix of it. An order
    // that ignored case, or the order of addition, would fail here.
    EXPECT_THAT(order, testing::ElementsAre("B", "a", "ab", "b"));

    // findComponent gives an optional plain pointer, so the share that must outlive the
    // replacement is taken from the map. The test for a value comes first because at() throws when
    // the id is missing.
    SharedPtr<DatabaseComponentEntry> first = database.findComponent(u"a").hasValue()
                                                  ? database.getComponents().at(u"a")
                                                  : SharedPtr<DatabaseComponentEntry>();
    // Tag, file and cleared flag mark the old entry; the checks below show that the new entry
    // under the same id takes over none of them.
    first->addTag(u"OstrelForMax");
    first->addFile(Io::Path(u"C:/a.txt"));
    first->setCorrupted(false);
    SharedPtr<DatabaseComponentEntry> second = database.addComponent(u"a", u"new", u"2");
    EXPECT_NE(second.get(), first.get());
    // Lookup must lead to the new object itself, not to the old one refilled.
    EXPECT_EQ(*database.findComponent(u"a"), second.get());
    EXPECT_TRUE(second->getEntries().isEmpty());
    EXPECT_TRUE(second->getTags().isEmpty());
    EXPECT_TRUE(second->isCorrupted());
    EXPECT_EQ(first->getEntries().size, 1); // the caller's share of the old entry lives on

    // The reference stays valid through both removals because the test still holds its own share
    // in second; the map's share goes with the first call.
    database.removeComponent(*second);
    EXPECT_FALSE(database.hasComponent(u"a"));
    EXPECT_FALSE(database.findComponent(u"a").hasValue());
    database.removeComponent(*second); // nothing stored under it any more: nothing happens
    // Four ids were added and "a" was removed, which leaves B, ab and b; the second removal took
    // nothing else with it.
    EXPECT_EQ(database.getComponents().size(), 3u);
}

TEST_F(InstallationDatabaseTest, TagsAreASetInOrderOfAddition) {
    // The constructor takes the list as it is, duplicates and empty tags included; dropping
    // repeats is the work of addTag and addTags. This matters for reading, where a tag given twice
    // in the file stays twice.
    DatabaseComponentEntry entry(u"id", u"name", u"1", {u"a", u"b", u"a", u"", u"c", u""});
    EXPECT_THAT(tagsOf(entry), testing::ElementsAre("a", "b", "a", "", "c", ""));
    entry.removeTag(u"a"); // only the first of two
    EXPECT_THAT(tagsOf(entry), testing::ElementsAre("b", "a", "", "c", ""));
    // No change from this call, since "c" is already present; the "C" added next is a different
    // tag and goes to the end.
    entry.addTag(u"c");
    entry.addTag(u"C"); // tags compare case-sensitively
    entry.removeTag(u"missing");
    // An empty string is a tag like any other: the first of the two empty tags goes, and b, a, "",
    // c, "", C becomes b, a, c, "", C.
    entry.removeTag(String());
    EXPECT_THAT(tagsOf(entry), testing::ElementsAre("b", "a", "c", "", "C"));
    // "b" is already there and is skipped. The first "d" is added, and the second is then found
    // present, so the check must also see tags added earlier in the same call.
    entry.addTags({u"b", u"d", u"d"});
    EXPECT_THAT(tagsOf(entry), testing::ElementsAre("b", "a", "c", "", "C", "d"));
    EXPECT_TRUE(entry.isCorrupted()); // until an installation ends without an error
}

TEST_F(InstallationDatabaseTest, GlobalFilesAreFoundWithoutRegardToCaseAndOnlyInTheGlobalList) {
    InstallationDatabase database;
    // The same text as the path asked for below, but filed as a registry key: the lookup has to
    // check the kind of entry, not just its text.
    database.addRegistryKey(u"C:/Program Files/Ostrel/3rd-party-licenses.txt"); // not a file entry
    database.addComponent(u"c", u"n", u"1")->addFile(Io::Path(u"C:/Program Files/Ostrel/component.txt"));
    EXPECT_FALSE(database.hasGlobalFile(Io::Path(u"C:/Program Files/Ostrel/3rd-party-licenses.txt")));
    EXPECT_FALSE(database.hasGlobalFile(Io::Path(u"C:/Program Files/Ostrel/component.txt")));
    // Differs from the path asked for in both case and slashes, and must still match it.
    database.addFile(Io::Path(u"c:\\program files\\OSTREL\\3RD-PARTY-LICENSES.TXT"));
    EXPECT_TRUE(database.hasGlobalFile(Io::Path(u"C:/Program Files/Ostrel/3rd-party-licenses.txt")));
    database.addFile(Io::Path(u"C:/Program Files/Ostrel/3rd-party-licenses.txt"));
    // One registry key and two files that name the same path. The component's file is not counted,
    // as it lies in the component's own list.
    EXPECT_EQ(database.getGlobalEntries().size, 3); // never de-duplicated
}

// Writing -------------------------------------------------------------------------------------------

TEST_F(InstallationDatabaseTest, WritesTheGoldenTextThatElementTreeReadsAsTheModel) {
    const AutoPtr<InstallationDatabase> database = Ostrel::Test::sampleDatabase();
    const String text = database->toXml();
    EXPECT_EQ(text, String(kGolden));
    EXPECT_EQ(writtenThroughWriterNodes(*database), String(kGolden));
    // With no entries the root closes itself, still followed by a line end.
    EXPECT_EQ(InstallationDatabase().toXml(), String(u"<Database version=\"1\"/>\n"));
    EXPECT_EQ(writtenThroughWriterNodes(InstallationDatabase()), String(u"<Database version=\"1\"/>\n"));

    TempFolder folder;
    writeText(folder / "db.xml", utf8(text));
    std::string python;
    // The peer reads the file with a parser that shares no code with the writer, so a mistake made
    // alike by this project's writer and reader would still show. Its error output is joined to
    // the captured text, which becomes the failure message.
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + kPeer + "' describe '" + folder / "db.xml" + "' 2>&1", &python), 0)
        << python;
    EXPECT_EQ(python, kGoldenModel);
}

TEST_F(InstallationDatabaseTest, ReadingWhatItWroteGivesTheDatabaseAgain) {
    const AutoPtr<InstallationDatabase> sample = Ostrel::Test::sampleDatabase();
    const InstallationDatabase::ReadResult read = InstallationDatabase::fromXml(sample->toXml());
    EXPECT_FALSE(read.failed);
    EXPECT_EQ(describe(*read.database), kGoldenModel);
    // Comparing the text again after the model shows that the empty tag which the reader adds to a
    // component without tags does not change what is written: both give tags="".
    EXPECT_EQ(read.database->toXml(), sample->toXml());

    // Texts of every kind that a name, an id, a version, a tag or a path can hold.
    const std::vector<std::string> pieces = {
        "plain", " lead and trail ", "&amp; &", "<tag>", "\"double\"", "'single'", "both \" and '", "]]>",
        "tab\there", "\xC3\xA4\xC3\xB6\xC3\xBC", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80", "back\\slash",
        "&#65;", "--", "?>", ""};
    // A fixed seed gives the same sequence of numbers in each run, so a failing round can be
    // repeated.
    std::mt19937 random(7);
    auto piece = [&] { return u8(pieces[random() % pieces.size()].c_str()); };
    for (int round = 0; round < 40; ++round) {
        InstallationDatabase database;
        for (int i = 0; i < 3; ++i) {
            database.addFile(Io::Path(String(u"C:/") + piece()));
            database.addRegistryKey(piece());
            database.addRegistryValue(piece(), piece());
        }
        for (int c = 0; c < 4; ++c) {
            // Ids are joined from two pieces and may repeat within a round. A repeated id replaces
            // the earlier component, so fewer than four may remain, but the text then holds no
            // duplicate id, which the reader would report as a failure.
            SharedPtr<DatabaseComponentEntry> component = database.addComponent(piece() + piece(), piece(), piece());
            String tag = piece();
            // Otherwise " lead and trail " would come back as several tags; with the replacement
            // it is the single tag "_lead_and_trail_".
            tag.replaceAll(u" ", u"_"); // a blank separates tags
            if (!tag.isEmpty())
                component->addTag(tag);
            // Set both ways at random, so that the flag is also written and read as 1 for
            // components that have children.
            component->setCorrupted(random() % 2 == 0);
            component->addDirectory(Io::Path(String(u"C:/") + piece() + String(u"/")));
            component->addFile(Io::Path(String(u"C:/") + piece()));
            component->addRegistryKey(piece());
            component->addRegistryValue(piece(), piece());
        }
        const String text = database.toXml();
        // Asserted before reading, so that a difference between the two writers is not reported as
        // a reader's fault.
        ASSERT_EQ(text, writtenThroughWriterNodes(database));
        const InstallationDatabase::ReadResult again = InstallationDatabase::fromXml(text);
        ASSERT_FALSE(again.failed) << utf8(text);
        // The writer's model as the reader gives it back: version 1, and one empty tag for none.
        std::string expected = describe(database);
        // Replaces the first line of the description, up to but not including its line end, so the
        // entries below stay as they are.
        expected.replace(0, expected.find('\n'), "version 1");
        // Components without a tag print as tags=[] before writing and as tags=[""] after reading.
        // The blanks in the pattern tie it to the whole field.
        expected = std::regex_replace(expected, std::regex(" tags=\\[\\] "), " tags=[\"\"] ");
        EXPECT_EQ(describe(*again.database), expected) << utf8(text);
        EXPECT_EQ(again.database->toXml(), text);
    }
}

// Reading -------------------------------------------------------------------------------------------

struct ReadCase {
    // Shown by SCOPED_TRACE when the row fails; it has no part in the check itself.
    const char* name;
    // The input as UTF-8, converted with u8 before it goes to fromXml. It ends at the first zero
    // byte.
    const char* text;
    // True when the reader must report a fault. It is independent of the model: a failed read may
    // still have given records.
    bool failed;
    // The expected output of describe, starting with the version line. The second pass of the test
    // cuts at the first line end, so a row needs one even when no entry follows.
    const char* model;
};

// Each row pins one rule, and failed and model are to be read together. Version "2" fails and
// leaves the version at 0, yet component c is still read; an unknown element fails the read but
// the entries after it are kept. A missing version or an odd value of corrupted is no failure:
// "yes", "2" and an empty value count as corrupted, an absent attribute as not corrupted.
const ReadCase kReadCases[] = {
    {"empty text", "", false, "version 0\n"},
    {"white space and a comment only", " \n<!-- nothing -->\n", false, "version 0\n"},
    {"syntax error", "<Database version=\"1\"><File>a</File>", true, "version 0\n"},
    {"not XML at all", "\x01\x02 garbage <<", true, "version 0\n"},
    // another document element reads as an empty database; its records would be lost, so the
    // file must be set aside
    {"document element in lower case", "<database version=\"1\"><File>C:/a</File></database>", true, "version 0\n"},
    {"another document element", "<Records><File>C:/a</File></Records>", true, "version 0\n"},
    {"a second document element", "<Database version=\"1\"><File>C:/a</File></Database><Database><File>C:/b</File></Database>",
     true, "version 1\nFile(C:/a)\n"},
    {"version 1 with blanks and a tail", "<Database version=\" 1x\"/>", false, "version 1\n"},
    {"version 2 still reads its records", "<Database version=\"2\"><Component id=\"c\" corrupted=\"0\"/></Database>", true,
     "version 0\nComponent(id=c name= tags=[\"\"] version= corrupted=0)\n"},
    {"version not a number", "<Database version=\"one\"/>", true, "version 0\n"},
    {"version empty", "<Database version=\"\"/>", true, "version 0\n"},
    {"version absent", "<Database><File>C:/a</File></Database>", false, "version 0\nFile(C:/a)\n"},
    {"attribute names in other case", "<Database VERSION=\"1\"><Component ID=\"c\" Name=\"n\" TAGS=\"t\" Version=\"3\" "
     "CORRUPTED=\"0\"><RegistryValue KEYPATH=\"K\">v</RegistryValue></Component></Database>", false,
     "version 1\nComponent(id=c name=n tags=[\"t\"] version=3 corrupted=0) {RegistryValue(K : v)}\n"},
    {"element names compare exactly: file under the root",
     "<Database version=\"1\"><file>C:/a</file><File>C:/b</File></Database>", true, "version 1\nFile(C:/b)\n"},
    {"registry value without keyPath under the root",
     "<Database version=\"1\"><RegistryValue>v</RegistryValue><RegistryKey>K</RegistryKey></Database>", true,
     "version 1\nRegistryKey(K)\n"},
    {"unknown element inside a component",
     "<Database version=\"1\"><Component id=\"c\" corrupted=\"0\"><Shortcut>x</Shortcut><File>C:/b</File></Component></Database>",
     true, "version 1\nComponent(id=c name= tags=[\"\"] version= corrupted=0) {File(C:/b)}\n"},
    {"registry value without keyPath inside a component",
     "<Database version=\"1\"><Component id=\"c\"><RegistryValue>v</RegistryValue></Component></Database>", true,
     "version 1\nComponent(id=c name= tags=[\"\"] version= corrupted=0)\n"},
    {"corrupted 1", "<Database version=\"1\"><Component id=\"c\" corrupted=\"1\"/></Database>", false,
     "version 1\nComponent(id=c name= tags=[\"\"] version= corrupted=1)\n"},
    {"corrupted 0", "<Database version=\"1\"><Component id=\"c\" corrupted=\"0\"/></Database>", false,
     "version 1\nComponent(id=c name= tags=[\"\"] version= corrupted=0)\n"},
    {"corrupted yes", "<Database version=\"1\"><Component id=\"c\" corrupted=\"yes\"/></Database>", false,
     "version 1\nComponent(id=c name= tags=[\"\"] version= corrupted=1)\n"},
    {"corrupted 2", "<Database version=\"1\"><Component id=\"c\" corrupted=\"2\"/></Database>", false,
     "version 1\nComponent(id=c name= tags=[\"\"] version= corrupted=1)\n"},
    {"corrupted empty", "<Database version=\"1\"><Component id=\"c\" corrupted=\"\"/></Database>", false,
     "version 1\nComponent(id=c name= tags=[\"\"] version= corrupted=1)\n"},
    {"corrupted absent", "<Database version=\"1\"><Component id=\"c\"/></Database>", false,
     "version 1\nComponent(id=c name= tags=[\"\"] version= corrupted=0)\n"},
    {"two blanks between tags", "<Database version=\"1\"><Component id=\"c\" tags=\"a  b\"/></Database>", false,
     "version 1\nComponent(id=c name= tags=[\"a\",\"\",\"b\"] version= corrupted=0)\n"},
    {"empty tags", "<Database version=\"1\"><Component id=\"c\" tags=\"\"/></Database>", false,
     "version 1\nComponent(id=c name= tags=[\"\"] version= corrupted=0)\n"},
    {"a tag given twice stays twice", "<Database version=\"1\"><Component id=\"c\" tags=\"a a\"/></Database>", false,
     "version 1\nComponent(id=c name= tags=[\"a\",\"a\"] version= corrupted=0)\n"},
    // the later one wins; the earlier one's records are lost
    {"duplicate ids", "<Database version=\"1\"><Component id=\"c\" name=\"first\"><File>C:/1</File></Component>"
     "<Component id=\"c\" name=\"second\"><File>C:/2</File></Component></Database>", true,
     "version 1\nComponent(id=c name=second tags=[\"\"] version= corrupted=0) {File(C:/2)}\n"},
    {"nested component is kept as an entry",
     "<Database version=\"1\"><Component id=\"outer\"><Component id=\"inner\" corrupted=\"0\"><File>C:/i</File></Component>"
     "</Component></Database>", false,
     "version 1\nComponent(id=outer name= tags=[\"\"] version= corrupted=0) "
     "{Component(id=inner name= tags=[\"\"] version= corrupted=0) {File(C:/i)}}\n"},
    // records are read as they stand; deciding what may be deleted is the removal's job
    {"paths and keys as they stand",
     "<Database version=\"1\"><File>C:\\Windows\\..\\x.dll</File><Directory>relative/..</Directory>"
     "<RegistryKey>HKEY_LOCAL_MACHINE</RegistryKey></Database>", false,
     "version 1\nFile(C:/Windows/../x.dll)\nDirectory(relative/..)\nRegistryKey(HKEY_LOCAL_MACHINE)\n"},
    {"global entries in document order", "<Database version=\"1\"><RegistryKey>K</RegistryKey><File>C:/f</File>"
     "<Component id=\"c\"/><RegistryValue keyPath=\"K\">v</RegistryValue></Database>", false,
     "version 1\nRegistryKey(K)\nFile(C:/f)\nRegistryValue(K : v)\nComponent(id=c name= tags=[\"\"] version= corrupted=0)\n"},
};

TEST_F(InstallationDatabaseTest, ReaderRulesAndMendedFaults) {
    for (const ReadCase& row : kReadCases) {
        SCOPED_TRACE(row.name);
        const InstallationDatabase::ReadResult read = InstallationDatabase::fromXml(u8(row.text));
        // A failed read must still deliver a database object. This is an assertion because the
        // lines below dereference it.
        ASSERT_TRUE(read.database);
        EXPECT_EQ(read.failed, row.failed);
        EXPECT_EQ(describe(*read.database), row.model);
        // whatever was read is written back as the writer's trees print it, and reads back unfailed
        const String text = read.database->toXml();
        // Models mended by the reader go through both writers too, which covers shapes that
        // sampleDatabase lacks, such as a component nested in another.
        EXPECT_EQ(text, writtenThroughWriterNodes(*read.database));
        const InstallationDatabase::ReadResult again = InstallationDatabase::fromXml(text);
        // One write mends the file: even a row that failed at first must read without a fault from
        // its rewritten text.
        EXPECT_FALSE(again.failed);
        const std::string model = row.model;
        // The expected model is the row's own with its first line exchanged, as writing sets the
        // version to 1. For the empty text, "version 0\n" becomes "version 1\n" and no entry
        // follows.
        EXPECT_EQ(describe(*again.database), "version 1" + model.substr(model.find('\n')));
    }
}

TEST_F(InstallationDatabaseTest, DeepNestingIsAFailedReadNotACrash) {
    // The elements are opened and not closed, 5000 levels deep. A reader that went down one call
    // per level without a limit could run out of stack here, which would end the whole test
    // program.
    std::string text = "<Database version=\"1\">";
    for (int i = 0; i < 5000; ++i)
        text += "<Component id=\"c\">";
    const InstallationDatabase::ReadResult read = InstallationDatabase::fromXml(u8(text.c_str()));
    EXPECT_TRUE(read.failed);
    // Nothing of the document may be taken over, not even the version 1 that stands in its root.
    EXPECT_EQ(describe(*read.database), "version 0\n");
}

// Loading files --------------------------------------------------------------------------------------

TEST_F(InstallationDatabaseTest, LoadsFilesThatPythonWroteInOtherLayouts) {
    TempFolder folder;
    writeText(folder / "db.xml", utf8(String(kGolden)));
    std::string output;
    // The script writes its variants into the same folder, beside the db.xml that they are made
    // from.
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + kPeer + "' variants '" + folder / "db.xml" + "' '" + folder.path() + "' 2>&1",
                         &output), 0)
        << output;
    // Makes sure that the variant really differs. The golden text has tags, version, corrupted in
    // this order; here they must stand the other way round, or the load below would prove nothing
    // about attribute order.
    ASSERT_NE(readText(folder / "reordered.xml").find("corrupted=\"0\" version=\"1.0\" tags=\"x\""), std::string::npos);
    // The unchanged file is in the list as a control: if it fails as well, the fault is not in the
    // handling of a layout.
    for (const char* name : {"db.xml", "reordered.xml", "crlf.xml", "bom8.xml", "utf16.xml"}) {
        SCOPED_TRACE(name);
        const InstallationDatabase::ReadResult read = InstallationDatabase::load(pathOf(folder / name));
        EXPECT_FALSE(read.failed);
        EXPECT_EQ(describe(*read.database), kGoldenModel);
    }
}

TEST_F(InstallationDatabaseTest, AFileThatCannotBeReadIsAFailedLoadOfAnEmptyDatabase) {
    TempFolder folder;
    fs::create_directories(folder / "OstrelRemove.xml"); // a folder in its place
    // One name exists but is a folder, the other does not exist; both must end in the same result,
    // without an exception.
    const char* const unreadable[] = {"OstrelRemove.xml", "missing.xml"};
    for (const char* name : unreadable) {
        SCOPED_TRACE(name);
        const InstallationDatabase::ReadResult read = InstallationDatabase::load(pathOf(folder / name));
        EXPECT_TRUE(read.failed);
        ASSERT_TRUE(read.database);
        EXPECT_EQ(describe(*read.database), "version 0\n");
    }
    // a read error: the process's memory at address 0 cannot be read
    const InstallationDatabase::ReadResult broken = InstallationDatabase::load(Io::Path(u"/proc/self/mem"));
    // This file can be opened, so the fault shows up only at the first read, a later point than
    // for the two names above.
    EXPECT_TRUE(broken.failed);
    EXPECT_EQ(describe(*broken.database), "version 0\n");

    // no right to read it
    writeText(folder / "private.xml", utf8(String(kGolden)));
    ::chmod(folder.path().c_str(), 0755);
    ::chmod((folder / "private.xml").c_str(), 0600);
    // The folder is opened to all with 0755 so that the refusal comes from the file's own mode
    // 0600. The load runs as another user because root is not held back by mode bits.
    const std::string path = folder / "private.xml";
    const int code = Ostrel::Test::asUnprivilegedUser([&] {
        const InstallationDatabase::ReadResult read = InstallationDatabase::load(pathOf(path));
        // The outcome goes back as a number, 0 when the load failed and still gave an empty
        // database. The pointer is tested before it is used.
        return read.failed && read.database && read.database->getComponents().empty() ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

// Saving --------------------------------------------------------------------------------------------

TEST_F(InstallationDatabaseTest, SaveReplacesTheFileWithTheTextAsUtf8WithoutAMark) {
    TempFolder folder;
    const std::string path = folder / "OstrelRemove.xml";
    // An overwrite in place that did not shorten the file would leave x characters after the
    // closing tag.
    writeText(path, std::string(100000, 'x')); // longer than the new text: nothing of it may remain
    String error;
    ASSERT_TRUE(Ostrel::Test::sampleDatabase()->save(pathOf(path), error)) << utf8(error);
    // Comparing bytes, not models, also rules out a byte order mark at the start and changed line
    // ends.
    EXPECT_EQ(readText(path), utf8(String(kGolden)));
    // The temporary file that the save writes beside the database must be gone once it succeeds.
    EXPECT_THAT(namesIn(folder.path()), testing::ElementsAre("OstrelRemove.xml"));

    // a path in drive form, and a database file that is new
    fs::create_directories(m_prefix.driveC() + "/Program Files/Ostrel");
    // No file of this name exists yet, so the save must not depend on an old one. The result is
    // then read through the host folder that stands for drive C.
    ASSERT_TRUE(Ostrel::Test::otherDatabase()->save(Io::Path(u"C:/Program Files/Ostrel/OstrelRemove.xml"), error)) << utf8(error);
    EXPECT_EQ(readText(m_prefix.driveC() + "/Program Files/Ostrel/OstrelRemove.xml"), utf8(Ostrel::Test::otherDatabase()->toXml()));
}

// The system calls of one save, as strace sees them: a new file made exclusively beside the
// database, written, synced, renamed over the database, then the folder synced.
TEST_F(InstallationDatabaseTest, SaveIsDurableAsThePlatformDefinesIt) {
    TempFolder folder;
    const std::string path = folder / "OstrelRemove.xml";
    // An existing file makes this save a replacement, the case in which the order of the calls
    // protects older data.
    writeText(path, "old");
    const std::string trace = folder / "trace.txt";
    std::string output;
    // LeakSanitizer cannot run under ptrace: a sanitizer build's saver leaves leak checks out
    const int status = runCommand("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq -e trace=openat,write,fsync,rename,renameat,renameat2,close -o '" + trace +
                                      "' '" OSTREL_DBSAVER "' save '" + path + "' 2>&1",
                                  &output);
    // A shell gives 127 when it does not find the command. An empty trace means that strace
    // started but could not follow the saver, as where ptrace is forbidden. Both say nothing about
    // the save, so the case is skipped.
    if (status == 127 || readText(trace).empty())
        GTEST_SKIP() << "strace cannot trace here: " << output;
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(readText(path), utf8(String(kGolden)));

    const std::string text = readText(trace);
    // Begins with the quote that strace prints around a path. Its special characters are escaped
    // before it goes into the pattern, so that a dot in the folder's name matches only a dot.
    const std::string quotedFolder = "\"" + folder.path() + "/";
    std::smatch match;
    // openat(AT_FDCWD, "<folder>/XXXX.tmp", O_WRONLY|O_CREAT|O_EXCL|..., 0666) = 3
    const std::regex created("openat\\(AT_FDCWD, " + std::regex_replace(quotedFolder, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
                             "([0-9A-Fa-f]+\\.tmp)\", [^)]*O_CREAT\\|O_EXCL[^)]*\\) = ([0-9]+)");
    // O_CREAT with O_EXCL makes the call fail if the name is taken, so the saver cannot write into
    // a file that someone else made.
    ASSERT_TRUE(std::regex_search(text, match, created)) << text;
    // Copied out now because the next search overwrites match.
    const std::string temporary = match[1];
    const size_t createdAt = size_t(match.position(0));
    // Later searches run on the trace from this point on, since descriptor numbers are reused and
    // an earlier call could carry the same one. It is a named string because the match results
    // point into the text searched.
    const std::string after = text.substr(createdAt);
    // the temporary file is opened again for writing by the stream, written and synced
    const std::regex opened("openat\\(AT_FDCWD, \"[^\"]*" + temporary + "\", O_RDWR[^)]*\\) = ([0-9]+)");
    ASSERT_TRUE(std::regex_search(after, match, opened)) << text;
    const std::string fd = match[1];
    // strace cuts long strings short, so only the beginning of the written text is looked for.
    const size_t writeAt = after.find("write(" + fd + ", \"<Database");
    const size_t syncAt = after.find("fsync(" + fd + ")");
    const size_t renameAt = after.find("rename(\"" + folder.path() + "/" + temporary + "\", \"" + path + "\")");
    // These three come before the order checks because npos is the largest size_t: a missing
    // rename would otherwise pass as the latest of the calls.
    ASSERT_NE(writeAt, std::string::npos) << text;
    ASSERT_NE(syncAt, std::string::npos) << text;
    ASSERT_NE(renameAt, std::string::npos) << text;
    // The content must be on the disk before the name leads to it. With the rename first, a power
    // failure could leave the database's name on an empty or partial file.
    EXPECT_LT(writeAt, syncAt);
    EXPECT_LT(syncAt, renameAt);
    const std::regex folderOpened("openat\\(AT_FDCWD, \"" + folder.path() + "\", O_RDONLY[^)]*O_DIRECTORY[^)]*\\) = ([0-9]+)");
    // Only calls after the rename count here: syncing the folder makes the new name itself
    // durable, and an earlier sync would not cover it.
    const std::string afterRename = after.substr(renameAt);
    ASSERT_TRUE(std::regex_search(afterRename, match, folderOpened)) << text;
    EXPECT_NE(afterRename.find("fsync(" + std::string(match[1]) + ")"), std::string::npos) << text;
}

// A saver killed at random moments always leaves a whole database: the old one or the new one.
TEST_F(InstallationDatabaseTest, SaveKilledAtAnyMomentLeavesOneOfTheTwoTexts) {
    TempFolder folder;
    const std::string path = folder / "OstrelRemove.xml";
    const std::string first = utf8(Ostrel::Test::sampleDatabase()->toXml());
    const std::string second = utf8(Ostrel::Test::otherDatabase()->toXml());
    // The file starts as the sample text, and the saver's first round writes otherDatabase, so the
    // first completed save already changes it.
    writeText(path, first);
    std::mt19937 random(11);
    int sawFirst = 0, sawSecond = 0;
    for (int round = 0; round < 300; ++round) {
        int ready[2];
        // Carries the saver's "ready" to this process. After the spawn the writing end is closed
        // here, so that a saver which dies early ends the read below instead of leaving it
        // waiting.
        ASSERT_EQ(::pipe(ready), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The saver's standard output becomes the writing end; the reading end is of no use to it
        // and is closed next.
        posix_spawn_file_actions_adddup2(&actions, ready[1], 1);
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        pid_t child = 0;
        // posix_spawn does not search PATH, so the first element has to be a path to the program;
        // the null pointer ends the list.
        const char* argv[] = {OSTREL_DBSAVER, "loop", path.c_str(), nullptr};
        ASSERT_EQ(::posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        // Exactly the six bytes of "ready" and its line end, with no room for a terminating zero,
        // as the text is not used as a string.
        char word[6] = {};
        const bool started = ::read(ready[0], word, sizeof word) == sizeof word; // after its start-up
        ::close(ready[0]);
        // Waits between 0 and 5999 microseconds, counted from the saver's message and not from its
        // start, so that the time for building the databases does not use up the wait.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 6000));
        ::kill(child, SIGKILL);
        // The child is collected before the file is looked at, so no save can still be running
        // while it is read.
        int status = 0;
        ::waitpid(child, &status, 0);
        // Checked after the kill and the wait, not right after the read, so that a failed round
        // does not leave a saver running.
        ASSERT_TRUE(started) << "round " << round;
        const std::string text = readText(path);
        // The size in the message tells an empty or cut file from a mixed one without printing the
        // whole text. A temporary file left beside the database is not checked, as a killed saver
        // cannot remove it.
        ASSERT_TRUE(text == first || text == second) << "round " << round << ": " << text.size() << " bytes";
        (text == first ? sawFirst : sawSecond)++;
        // Going through load as well shows that the next start would read the surviving file
        // without a fault.
        const InstallationDatabase::ReadResult read = InstallationDatabase::load(pathOf(path));
        ASSERT_FALSE(read.failed) << "round " << round;
    }
    // the kills fell on both sides, so they hit saves in progress
    EXPECT_GT(sawFirst, 0);
    // If the saver never got as far as a completed save, each round would find the first text and
    // the comparison above would pass without testing anything.
    EXPECT_GT(sawSecond, 0);
}

TEST_F(InstallationDatabaseTest, ASaveThatCannotFinishLeavesTheOldFileAndNoTemporaryFile) {
    // Differs from both sample texts, so any replacement, even a complete one, is noticed.
    const std::string old = "<Database version=\"1\">\n\t<File>C:/old</File>\n</Database>\n";
    {
        // Renaming over a file needs write permission on the folder, not on the file, so the
        // system alone would let this replacement through. The save has to respect the read-only
        // mode itself.
        SCOPED_TRACE("read-only database file");
        TempFolder folder;
        const std::string path = folder / "OstrelRemove.xml";
        writeText(path, old);
        ::chmod(path.c_str(), 0444);
        String error;
        EXPECT_FALSE(Ostrel::Test::sampleDatabase()->save(pathOf(path), error));
        // The message must name the file, so that the user can tell which one could not be
        // written.
        EXPECT_THAT(utf8(error), testing::HasSubstr("OstrelRemove.xml"));
        EXPECT_EQ(readText(path), old);
        EXPECT_THAT(namesIn(folder.path()), testing::ElementsAre("OstrelRemove.xml"));
    }
    {
        SCOPED_TRACE("file-size limit");
        TempFolder folder;
        const std::string path = folder / "OstrelRemove.xml";
        writeText(path, old);
        // A resource limit holds for the whole process, and a lowered hard limit cannot be raised
        // again without privilege, so a child takes it on and the test process stays free of it.
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            // The limit is in bytes and is far below the length of the text of otherDatabase, so
            // the write breaks off early. SIGXFSZ is ignored before this, since by default it
            // would kill the child instead of letting the write return an error.
            const rlimit limit{200, 200};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            String error;
            ::_exit(!Ostrel::Test::otherDatabase()->save(pathOf(path), error) && !error.isEmpty() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // WIFEXITED comes first because the exit code has a meaning only after a normal exit. The
        // child leaves through _exit, which skips the exit handlers and output buffers copied from
        // the test process.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(readText(path), old);
        // The partly written temporary file must be removed by the failed save itself, as nothing
        // else cleans up in this folder.
        EXPECT_THAT(namesIn(folder.path()), testing::ElementsAre("OstrelRemove.xml"));
    }
    {
        SCOPED_TRACE("a folder that user 65534 may not write");
        TempFolder folder;
        const std::string path = folder / "OstrelRemove.xml";
        writeText(path, old);
        ::chmod(folder.path().c_str(), 0755);
        ::chmod(path.c_str(), 0666); // the file itself would let anyone write it
        // The user may enter the folder but not create a file in it, so the save fails before
        // anything is written. Falling back to writing the database file directly would work here,
        // given its mode 0666, and is what this case rules out.
        const int code = Ostrel::Test::asUnprivilegedUser([&] {
            String error;
            return !Ostrel::Test::sampleDatabase()->save(pathOf(path), error) && !error.isEmpty() ? 0 : 1;
        });
        EXPECT_EQ(code, 0);
        // Read by the test process after the attempt, so the check does not depend on what the
        // other user reported.
        EXPECT_EQ(readText(path), old);
        EXPECT_THAT(namesIn(folder.path()), testing::ElementsAre("OstrelRemove.xml"));
    }
}

} // namespace
