// The install run over components of the test's own: what is skipped, removed, kept on record and
// installed, the prerequisites question (also from a worker while the main thread pumps), a
// component that throws, the database write and its refusals, and the unpack.

#include "ostreldeploy/shared/iinstallcontext.h"
#include "ostreldeploy/shared/installer.h"
#include "ostreldeploy/shared/installerdata.h"
#include "ostreldeploy/shared/plugindescriptor.h"
#include "ostrellib/containers/expected.h"
#include "ostrellib/io/path.h"
#include "ostrellib/platform/registry.h"
#include "ostrellib/platform/windowmessages.h"
#include "ostrellib/thread/mainthread.h"

#include "tests/ostreldeploy/shared/shownlogger.h"
#include "tests/support/packtool.h"
#include "tests/support/command.h"
#include "tests/support/filetext.h"
#include "tests/support/tempfolder.h"
#include "tests/support/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Ostrel;
using Ostrel::Test::readText;
using Ostrel::Test::runCommand;
using Ostrel::Test::ScopedPrefix;
using Ostrel::Test::Shown;
using Ostrel::Test::ShownLogger;
using Ostrel::Test::TempFolder;
using Ostrel::Test::utf8;
using Ostrel::Test::writeText;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

namespace fs = std::filesystem;

// What a test component does; shared by the test and the component the descriptor registers.
struct Behaviour {
    // Serves as the display name and, in the records these tests expect, as the id too: "Alpha"
    // becomes id="Alpha" name="Alpha". An unpack also names the component's folder after it.
    std::string name;
    bool tracked = true;
    // Left unset, the record carries the descriptor's version, "3 (Hotfix 1)". Set to an empty
    // string, the record carries version="" and the component is installed again on the next run.
    Optional<String> version;
    std::vector<std::string> files;                 // packed names installed below its folder
    std::function<void(IInstallContext&)> extra;    // more work inside install
    std::function<DeploymentPrerequisites()> prerequisites;
    std::string folder;                             // drive form; empty: no install path
    // Counts calls of copyFiles over all runs of a test, since the behaviour outlives the
    // installer and its components. A call that ends in an exception is counted as well.
    int installs = 0;
    // Counts calls of removeLegacyInstallation. The tests expect one when a component has no
    // record yet, and none when a record exists, whether that leads to a skip or to a removal.
    int legacyRemovals = 0;
};

class TestComponent : public Component {
public:
    // Keeps a pointer to the behaviour, not a copy, so counters written during a run are visible
    // to the test afterwards. The behaviour must stay at its address for as long as the component
    // lives.
    explicit TestComponent(Behaviour& behaviour)
        : Component(true, Io::Path(String::fromUtf8(behaviour.folder.c_str()))), m_behaviour(&behaviour) {}
    String getDisplayName() const override { return String::fromUtf8(m_behaviour->name.c_str()); }
    bool isTrackedInDatabase() const override { return m_behaviour->tracked; }
    Optional<String> getVersion(IInstallContext&) override { return m_behaviour->version; }
    void copyFiles(IInstallContext& context) override {
        ++m_behaviour->installs;
        // The first argument is the target below the component's folder and the second the name in
        // the pack; here both are the same. The result is dropped, so a file that fails to install
        // does not stop the loop, and the tests check the files on disk instead.
        for (const std::string& file : m_behaviour->files)
            (void)context.installPackedFile(Io::Path(String::fromUtf8(file.c_str())),
                                            Io::Path(String::fromUtf8(file.c_str())), Flags<InstallFileFlag>());
        // Runs after the listed files are in place, so a component that throws here leaves files
        // behind that its record has to name.
        if (m_behaviour->extra)
            m_behaviour->extra(context);
    }
    void removeLegacyInstallation() override { ++m_behaviour->legacyRemovals; }
    DeploymentPrerequisites getUnmetPrerequisites() override {
        // An empty function object means that nothing is unmet, so a component raises the question
        // only in tests that set one.
        return m_behaviour->prerequisites ? m_behaviour->prerequisites() : DeploymentPrerequisites();
    }

private:
    Behaviour* m_behaviour;
};

class TestDescriptor : public PluginDescriptor {
public:
    // Holds the fixture's vector by address and reads it when registerComponents is called, so
    // behaviours added before the installer is built take part in the run.
    explicit TestDescriptor(std::vector<Behaviour>& behaviours) : m_behaviours(&behaviours) {}
    String getProductName() const override { return u"Ostrel Renderer for 3ds Max"; }
    String getShortName() const override { return u"OstrelForMax"; }
    String getDescription() const override { return u"test"; }
    String getVersion() const override { return u"3 (Hotfix 1)"; }
    void registerComponents(ComponentRegistrator& registrator) override {
        const int32_t category = registrator.addCategory(2);
        // Registers in the order of the vector. The expected log lines rely on that order, as does
        // the unpack test, which picks a component by index.
        for (Behaviour& behaviour : *m_behaviours)
            registrator.addComponent(category, AutoPtr<Component>(new TestComponent(behaviour)));
    }
    // Returns an error instead of data, because the tests pass the pack to the Installer
    // themselves as InstallerData.
    Expected<ArrayView<const uint8_t>, String> loadPackedData() override { return Unexpected(String(u"unused")); }
    ProductEdition getEdition() const override { return EDITION_MAX; }

private:
    std::vector<Behaviour>* m_behaviours;
};

class Interface : public DeploymentUserInterface {
public:
    void showError(const String& text) override { messages.push_back("error: " + utf8(text)); }
    void showWarning(const String& text) override { messages.push_back("warning: " + utf8(text)); }
    void showInfo(const String& text) override { messages.push_back("info: " + utf8(text)); }
    UserResponse showPrerequisites(const DeploymentPrerequisites& prerequisites) override {
        // The thread is noted before anything can throw or return, so a test can tell both how
        // often the question was put and on which thread it ran.
        asked.push_back(std::this_thread::get_id());
        std::string items;
        for (const DeploymentPrerequisites::Entry& entry : prerequisites.getEntries())
            for (const String& item : entry.items)
                items += utf8(item) + ";";
        // One string for each question, with a semicolon after every item: a single unmet "3ds
        // Max" gives "3ds Max;". Tests also use the length of this list to decide when an
        // application counts as ended.
        askedItems.push_back(items);
        if (throws)
            throw std::runtime_error("the dialog broke");
        // Answers are used up from the front, one for each question. Once none are left the answer
        // is ABORT, so a test that forgets to queue one ends with an aborted run and not in an
        // endless retry.
        const UserResponse answer = answers.empty() ? ABORT : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return answer;
    }
    std::vector<UserResponse> answers;
    bool throws = false;
    std::vector<std::thread::id> asked;
    std::vector<std::string> askedItems;
    std::vector<std::string> messages;
};

// Lines the logger showed, joined as the console shows them.
std::string text(const Shown& shown) {
    std::string all;
    for (const auto& [line, level] : shown)
        all += line;
    return all;
}

// Gives each test its own scratch machine, a pack built from a small folder tree and a list of
// behaviours. A test adds components, may seed files or a database, calls install() one or more
// times, and then compares the log, the files and the database.
class InstallRun : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here or in makePack keeps the test body from running, so no test starts
        // without a readable registry and a finished pack.
        ASSERT_TRUE(WinApi::Registry::keyExists(u"HKEY_LOCAL_MACHINE\\SOFTWARE"));
        // The references returned by add() depend on this too: a ninth component would move the
        // vector's elements and leave them dangling.
        m_behaviours.reserve(8); // the components hold references into it
        // Each file contains "packed " and its own name in the pack. A check on the text therefore
        // shows which packed file was written, even where the installer gives it another name, as
        // with RemoveOstrelForMax.exe.
        for (const char* name : {"3rd-party-licenses.txt", "Uninstaller_Release.exe", "OstrelLib_Release.dll",
                                 "OstrelLibWx_Release.dll", "dependencies/OstrelWxWidgets-3.1.0-v141-Release.dll",
                                 "dependencies/OstrelOpenImageIO-1.8.10-v141-Release.dll", "unpack-readme.txt", "a.txt",
                                 "b.txt", "sub/c.txt"})
            writeText(m_work / ("tree/" + std::string(name)), std::string("packed ") + name);
        makePack();
    }

    // Packs the tree as it is now, so a test may change the tree and call this again before its
    // first run. The bytes are stored in m_pack before the InstallerData is built over a view of
    // them, and both must be replaced together.
    void makePack() {
        ASSERT_EQ(Ostrel::Test::packFolder(m_work / "data.pack", m_work / "tree", "--seed 1"), 0);
        m_pack = Ostrel::Test::packBytes(m_work / "data.pack");
        m_data = std::make_unique<InstallerData>(ArrayView<const uint8_t>(m_pack.data(), int64_t(m_pack.size())));
    }

    // Returns the stored element, not the local copy, so a test can go on setting its version,
    // extra work or prerequisites. Components are created only inside install(), and they see
    // whatever is set by then.
    Behaviour& add(const std::string& name, const std::string& folder, std::vector<std::string> files = {}) {
        Behaviour behaviour;
        behaviour.name = name;
        behaviour.folder = folder;
        behaviour.files = std::move(files);
        m_behaviours.push_back(behaviour);
        return m_behaviours.back();
    }

    // One run as the command line makes it; the installer is built anew, as a new process would.
    int32_t install() {
        // Each run starts with an empty log, so the checks that follow see the lines of the latest
        // run only, while the behaviours' counters go on from run to run.
        m_logger.shown.clear();
        TestDescriptor descriptor(m_behaviours);
        Installer installer(descriptor, *m_data, m_interface);
        // The tests expect 0 for a clean run, 1 when running applications were ignored, and 2 when
        // a step failed or the run was aborted.
        return installer.runCommandLine(m_logger);
    }

    // Turns a path on the scratch machine's C: drive, given without the drive, into the host's
    // path: c("Elsewhere/kept.txt") is the file the installer knows as C:/Elsewhere/kept.txt.
    std::string c(const std::string& drivePath) const { return m_prefix.driveC() + "/" + drivePath; }
    std::string database() const { return readText(c("Program Files/Ostrel/OstrelRemove.xml")); }
    // Puts the given Component elements into a complete database document, which the next
    // install() reads as the record of an earlier installation.
    void writeDatabase(const std::string& components) {
        writeText(c("Program Files/Ostrel/OstrelRemove.xml"), "<Database version=\"1\">\n" + components + "</Database>\n");
    }

    // Declared first and so destroyed last: the scratch machine outlasts all the other members.
    ScopedPrefix m_prefix;
    TempFolder m_work;
    std::vector<uint8_t> m_pack;
    // A pointer because the data can only be built once the pack exists, and because makePack may
    // replace it. It is declared after m_pack so that it is destroyed before the bytes it was
    // built over.
    std::unique_ptr<InstallerData> m_data;
    std::vector<Behaviour> m_behaviours;
    Interface m_interface;
    ShownLogger m_logger;
};

} // namespace

// Alpha takes the descriptor's version and is skipped on the second run, while Bundle's empty
// version forces it through removal and installation again.
TEST_F(InstallRun, AFirstInstallThenARerunSkipsWhatIsCurrent) {
    Behaviour& alpha = add("Alpha", "C:/Program Files/Ostrel/Alpha", {"a.txt", "sub/c.txt"});
    Behaviour& bundle = add("Bundle", "C:/Program Files/Ostrel/Bundle", {"b.txt"});
    bundle.version = String(); // an empty version is never current
    ASSERT_EQ(install(), 0);
    // The whole log is compared, which also fixes the order: the uninstaller first, then the
    // components as registered, and the database last.
    EXPECT_EQ(text(m_logger.shown), "Installing Uninstaller... done\n"
                                    "Installing Alpha... done\n"
                                    "Installing Bundle... done\n"
                                    "Writing installation database... done\n");
    EXPECT_EQ(readText(c("Program Files/Ostrel/Alpha/sub/c.txt")), "packed sub/c.txt");
    // The target's name is made from the descriptor's short name: "Remove", "OstrelForMax" and
    // ".exe".
    EXPECT_EQ(readText(c("Program Files/Ostrel/RemoveOstrelForMax.exe")), "packed Uninstaller_Release.exe");
    EXPECT_EQ(readText(c("Program Files/Ostrel/3rd-party-licenses.txt")), "packed 3rd-party-licenses.txt");
    const std::string first = database();
    // The tag is the descriptor's short name, and the component's folder is recorded with forward
    // slashes and a closing slash ahead of its files.
    EXPECT_THAT(first, HasSubstr("<Component id=\"Alpha\" name=\"Alpha\" tags=\"OstrelForMax\" version=\"3 (Hotfix 1)\" "
                                 "corrupted=\"0\">\n\t\t<Directory>C:/Program Files/Ostrel/Alpha/</Directory>\n"));
    EXPECT_THAT(first, HasSubstr("<Component id=\"Bundle\" name=\"Bundle\" tags=\"OstrelForMax\" version=\"\""));

    ASSERT_EQ(install(), 0);
    // The uninstaller is installed on each run, even when the components after it are current.
    EXPECT_EQ(text(m_logger.shown), "Installing Uninstaller... done\n"
                                    "Component Alpha is already installed in current version, skipping.\n"
                                    "Removing previous installation of Bundle... done\n"
                                    "Installing Bundle... done\n"
                                    "Writing installation database... done\n");
    EXPECT_EQ(alpha.installs, 1);
    EXPECT_EQ(bundle.installs, 2);
    EXPECT_EQ(database(), first); // the same records, the licence notices not added twice
    // The first run found no record of Alpha and looked for older leftovers; the second found a
    // current record and did not.
    EXPECT_EQ(alpha.legacyRemovals, 1);
}

TEST_F(InstallRun, AChangedVersionOrACorruptedEntryRemovesTheOldRecordsFirst) {
    Behaviour& alpha = add("Alpha", "C:/Program Files/Ostrel/Alpha", {"a.txt"});
    writeText(c("Program Files/Ostrel/Alpha/old.txt"), "old");
    writeText(c("Program Files/Ostrel/Alpha/a.txt"), "old a");
    // Two reasons to reinstall: "0" pairs an intact entry with the outdated version "2", and "1"
    // pairs the current version with the corrupted mark. Without the mark the second entry would
    // be skipped as current.
    for (const char* corrupted : {"0", "1"}) {
        SCOPED_TRACE(corrupted);
        // Written again in each pass, because the pass before has removed it.
        writeText(c("Program Files/Ostrel/Alpha/old.txt"), "old");
        writeDatabase(std::string("\t<Component id=\"Alpha\" name=\"Alpha\" tags=\"OstrelForMax\" version=\"") +
                      (corrupted[0] == '1' ? "3 (Hotfix 1)" : "2") + "\" corrupted=\"" + corrupted +
                      "\">\n\t\t<File>C:/Program Files/Ostrel/Alpha/old.txt</File>\n\t</Component>\n");
        ASSERT_EQ(install(), 0);
        EXPECT_EQ(text(m_logger.shown),
                  std::string("Installing Uninstaller... done\n") +
                      (corrupted[0] == '1' ? "Component Alpha was installed but corrupted, reinstalling...\n" : "") +
                      "Removing previous installation of Alpha... done\n"
                      "Installing Alpha... done\n"
                      "Writing installation database... done\n");
        EXPECT_FALSE(fs::exists(c("Program Files/Ostrel/Alpha/old.txt")));
        EXPECT_EQ(readText(c("Program Files/Ostrel/Alpha/a.txt")), "packed a.txt");
        EXPECT_THAT(database(), Not(HasSubstr("old.txt")));
    }
    // Both passes began with a record of Alpha, so its files were removed by that record and the
    // search for older leftovers was not needed.
    EXPECT_EQ(alpha.legacyRemovals, 0);
}

TEST_F(InstallRun, RecordsThatStayOnTheMachineStayOnRecord) {
    add("Alpha", "C:/Program Files/Ostrel/Alpha", {"a.txt"});
    // a file outside every folder the removal may touch is refused and stays; so does a folder that
    // still holds a file nobody recorded
    writeText(c("Elsewhere/kept.txt"), "kept");
    // This file is missing from the database, so the recorded Data folder above it is not empty
    // when the removal reaches it and has to stay.
    writeText(c("Program Files/Ostrel/Alpha/Data/unrecorded.txt"), "x");
    writeDatabase("\t<Component id=\"Alpha\" name=\"Alpha\" tags=\"OstrelForMax\" version=\"2\" corrupted=\"0\">\n"
                  "\t\t<File>C:/Elsewhere/kept.txt</File>\n"
                  "\t\t<Directory>C:/Program Files/Ostrel/Alpha/Data/</Directory>\n"
                  "\t</Component>\n");
    // Records that could not be removed are reported in the log but do not raise the result of the
    // run.
    ASSERT_EQ(install(), 0);
    const std::string shown = text(m_logger.shown);
    // The messages show paths with backslashes, although the database stores them with forward
    // slashes.
    EXPECT_THAT(shown, HasSubstr("Refusing to delete C:\\Elsewhere\\kept.txt"));
    EXPECT_THAT(shown, HasSubstr("Failed to delete directory C:\\Program Files\\Ostrel\\Alpha\\Data"));
    EXPECT_TRUE(fs::exists(c("Elsewhere/kept.txt")));
    // the kept records come first, in their recorded order, then the new installation's own
    EXPECT_THAT(database(), HasSubstr("corrupted=\"0\">\n"
                                      "\t\t<File>C:/Elsewhere/kept.txt</File>\n"
                                      "\t\t<Directory>C:/Program Files/Ostrel/Alpha/Data/</Directory>\n"
                                      "\t\t<File>C:/Program Files/Ostrel/Alpha/a.txt</File>\n"));
}

// The tags attribute lists products separated by spaces. With OstrelForMaya beside our own tag the
// version is outdated, yet the old files must stay because the other product still uses them.
TEST_F(InstallRun, AComponentAnotherProductUsesIsNotRemovedAndKeepsEveryRecord) {
    add("Alpha", "C:/Program Files/Ostrel/Alpha", {"a.txt"});
    writeText(c("Program Files/Ostrel/Alpha/old.txt"), "old");
    writeDatabase("\t<Component id=\"Alpha\" name=\"Alpha\" tags=\"OstrelForMax OstrelForMaya\" version=\"2\" "
                  "corrupted=\"0\">\n\t\t<File>C:/Program Files/Ostrel/Alpha/old.txt</File>\n\t</Component>\n");
    // Installs over the existing files without a removal: old.txt stays on disk and on record, and
    // a.txt is added after it.
    ASSERT_EQ(install(), 0);
    EXPECT_THAT(text(m_logger.shown), Not(HasSubstr("Removing previous installation")));
    EXPECT_TRUE(fs::exists(c("Program Files/Ostrel/Alpha/old.txt")));
    const std::string after = database();
    EXPECT_THAT(after, HasSubstr("tags=\"OstrelForMax OstrelForMaya\""));
    EXPECT_THAT(after, HasSubstr("\t\t<File>C:/Program Files/Ostrel/Alpha/old.txt</File>\n"
                                 "\t\t<File>C:/Program Files/Ostrel/Alpha/a.txt</File>\n"));

    // an empty tag names no product: the entry is ours alone and is removed
    writeDatabase("\t<Component id=\"Alpha\" name=\"Alpha\" tags=\"\" version=\"2\" corrupted=\"0\">\n"
                  "\t\t<File>C:/Program Files/Ostrel/Alpha/old.txt</File>\n\t</Component>\n");
    // old.txt is still there from the first half, so its absence after this run shows that the
    // removal really took place.
    ASSERT_EQ(install(), 0);
    EXPECT_THAT(text(m_logger.shown), HasSubstr("Removing previous installation of Alpha... done\n"));
    EXPECT_FALSE(fs::exists(c("Program Files/Ostrel/Alpha/old.txt")));
}

// The three components fail by exception, fail for want of a path, and succeed. The failures must
// be logged under their own names, and must neither stop the component after them nor the database
// write.
TEST_F(InstallRun, ComponentFailuresAreTheirOwnAndTheRunGoesOn) {
    Behaviour& thrower = add("Thrower", "C:/Program Files/Ostrel/Thrower", {"a.txt"});
    thrower.extra = [](IInstallContext&) { throw std::runtime_error("disk on fire"); };
    add("Pathless", "");
    Behaviour& after = add("After", "C:/Program Files/Ostrel/After", {"b.txt"});
    // One failed component is enough for a result of 2, although After was installed and the
    // database written.
    EXPECT_EQ(install(), 2);
    EXPECT_EQ(text(m_logger.shown),
              "Installing Uninstaller... done\n"
              "Installing Thrower... disk on fire\nOperation result: failed\n"
              "Installing Pathless... No installation path selected for this component. This may be caused by "
              "selecting plugins for software that was not detected on this system.\nOperation result: failed\n"
              "Installing After... done\n"
              "Writing installation database... done\n");
    EXPECT_EQ(after.installs, 1);
    // Thrower had copied a.txt before it threw, so its element stays open for the records.
    // Pathless installed nothing, and its element closes at once with "/>". Both are marked
    // corrupted, which makes a later run install them again.
    const std::string written = database();
    // an installation that did not finish claims no product
    EXPECT_THAT(written, HasSubstr("<Component id=\"Thrower\" name=\"Thrower\" tags=\"\" version=\"3 "
                                   "(Hotfix 1)\" corrupted=\"1\">"));
    EXPECT_THAT(written, HasSubstr("<Component id=\"Pathless\" name=\"Pathless\" tags=\"\" version=\"3 (Hotfix 1)\" "
                                   "corrupted=\"1\"/>"));
    EXPECT_THAT(written, HasSubstr("id=\"After\" name=\"After\" tags=\"OstrelForMax\" version=\"3 (Hotfix 1)\" "
                                   "corrupted=\"0\""));
}

TEST_F(InstallRun, ThePrerequisitesQuestion) {
    Behaviour& alpha = add("Alpha", "C:/Program Files/Ostrel/Alpha", {"a.txt"});
    std::atomic<bool> running{true};
    alpha.prerequisites = [&running] {
        DeploymentPrerequisites unmet;
        if (running)
            unmet.add(PrerequisiteKind(0), u"3ds Max");
        return unmet;
    };
    const std::string database = c("Program Files/Ostrel/OstrelRemove.xml");

    // abort: nothing installed, no database, the uninstaller stays
    EXPECT_EQ(install(), 2);
    EXPECT_EQ(text(m_logger.shown), "Installing Uninstaller... done\n"
                                    "Installation aborted due to some running applications.\n");
    EXPECT_EQ(alpha.installs, 0);
    EXPECT_FALSE(fs::exists(database));
    EXPECT_TRUE(fs::exists(c("Program Files/Ostrel/RemoveOstrelForMax.exe")));

    // ignore: a warning, then the install
    m_interface.answers = {IGNORE};
    // Ignoring the running application counts as a warning, hence 1 and not 0, even though Alpha
    // was installed.
    EXPECT_EQ(install(), 1);
    EXPECT_THAT(text(m_logger.shown), HasSubstr("Ignoring running applications...\nInstalling Alpha... done\n"));
    EXPECT_EQ(alpha.installs, 1);

    // retry asks again after collecting afresh; once the application ended the install goes on
    m_interface.answers = {RETRY, RETRY};
    // The prerequisites set below count the entries of this list, so the questions of the two
    // earlier runs have to be cleared first.
    m_interface.askedItems.clear();
    std::thread ending;
    alpha.prerequisites = [&] {
        DeploymentPrerequisites unmet;
        // Traced through the run: with 0 questions asked the item is unmet and the first RETRY
        // follows; with 1 it is still unmet and the second RETRY follows; with 2 nothing is unmet
        // and the install goes on.
        if (m_interface.askedItems.size() < 2)
            unmet.add(PrerequisiteKind(0), u"3ds Max");
        return unmet;
    };
    // The ignore run has recorded Alpha as current. Without its record Alpha is installed again,
    // which the count of 2 below depends on.
    fs::remove(database);
    EXPECT_EQ(install(), 0);
    EXPECT_THAT(m_interface.askedItems, ElementsAre("3ds Max;", "3ds Max;"));
    EXPECT_EQ(alpha.installs, 2);

    // a question that throws is reported and aborts
    m_interface.throws = true;
    alpha.prerequisites = [] {
        DeploymentPrerequisites unmet;
        unmet.add(PrerequisiteKind(0), u"3ds Max");
        return unmet;
    };
    // Alpha is on record as current from the retry run, yet the question is still put: a component
    // that would be skipped can hold up the run as well.
    EXPECT_EQ(install(), 2);
    EXPECT_THAT(text(m_logger.shown), HasSubstr("the dialog broke\nInstallation aborted due to some running applications.\n"));
    EXPECT_EQ(alpha.installs, 2);
}

TEST_F(InstallRun, AWorkerAsksOnTheMainThreadWhileItPumps) {
    Behaviour& alpha = add("Alpha", "C:/Program Files/Ostrel/Alpha", {"a.txt"});
    // Reports an unmet item until the question has been shown once, so a RETRY that reaches the
    // interface lets the run continue.
    alpha.prerequisites = [this] {
        DeploymentPrerequisites unmet;
        if (m_interface.asked.empty())
            unmet.add(PrerequisiteKind(0), u"3ds Max");
        return unmet;
    };
    m_interface.answers = {RETRY};

    // without the main thread's dispatch the question cannot be posted: reported, aborted, no hang
    int32_t level = -1;
    // Joined at once, so the main thread handles no messages while the worker runs. A worker that
    // waited for its answer here would hang the test.
    std::thread([&] { level = install(); }).join();
    EXPECT_EQ(level, 2);
    EXPECT_THAT(text(m_logger.shown), HasSubstr("The question about running applications could not reach the user "
                                                "interface.\nInstallation aborted due to some running applications.\n"));
    EXPECT_EQ(alpha.installs, 0);

    // the call stays queued and runs at the next pump, answering a question nobody waits for
    const auto pump = [] {
        WinApi::Message message;
        while (WinApi::peekMessage(message, true))
            WinApi::dispatchMessage(message);
    };
    Detail::startMainThreadDispatch();
    pump();
    // The late call used up the queued RETRY and left an entry in asked. Both are set anew below,
    // otherwise the second run would find nothing unmet and ask no question.
    EXPECT_EQ(m_interface.asked.size(), 1u);

    std::atomic<bool> done{false};
    m_interface.asked.clear();
    m_interface.answers = {RETRY};
    std::thread worker([&] {
        level = install();
        done = true;
    });
    // The worker blocks in its question until this thread dispatches the call, so the messages
    // must be pumped before the join; joining first would leave both threads waiting. The short
    // sleep keeps the loop from spinning.
    while (!done) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    // Stopped only after the join, when no worker can post another question.
    Detail::stopMainThreadDispatch();
    EXPECT_EQ(level, 0) << text(m_logger.shown);
    // Fatal on a wrong count, because the next line reads the first element.
    ASSERT_EQ(m_interface.asked.size(), 1u);
    // The install ran on the worker, but the question was shown on the thread of the test, the one
    // that pumped.
    EXPECT_EQ(m_interface.asked[0], std::this_thread::get_id());
    EXPECT_EQ(alpha.installs, 1);
}

TEST_F(InstallRun, TheDatabaseWrite) {
    add("Alpha", "C:/Program Files/Ostrel/Alpha", {"a.txt"});
    // a killed save's temporary file beside the database goes; other files stay
    writeText(c("Program Files/Ostrel/3F2A.tmp"), "<Database");
    writeText(c("Program Files/Ostrel/notes.tmp"), "mine");
    ASSERT_EQ(install(), 0);
    EXPECT_FALSE(fs::exists(c("Program Files/Ostrel/3F2A.tmp")));
    EXPECT_TRUE(fs::exists(c("Program Files/Ostrel/notes.tmp")));

    // a save that fails is an error of its step and of the run
    fs::remove(c("Program Files/Ostrel/OstrelRemove.xml"));
    // A folder with something in it now stands at the database's path, so the save cannot put its
    // file there. The database file had to go first, as a folder cannot be created where a file
    // is.
    fs::create_directories(c("Program Files/Ostrel/OstrelRemove.xml/blocker"));
    EXPECT_EQ(install(), 2);
    // The heading and the result are checked separately because the text of the error between them
    // is not fixed by this test.
    EXPECT_THAT(text(m_logger.shown), HasSubstr("Writing installation database... "));
    EXPECT_THAT(text(m_logger.shown), HasSubstr("Operation result: failed\n"));
}

TEST_F(InstallRun, WithoutTheUninstallerProgramThereIsNoUninstallEntry) {
    fs::remove(m_work / "tree/Uninstaller_Release.exe");
    // The pack built in SetUp still holds the program; only packing the reduced tree again takes
    // it away from the installer.
    makePack();
    add("Alpha", "C:/Program Files/Ostrel/Alpha", {"a.txt"});
    EXPECT_EQ(install(), 2);
    EXPECT_THAT(text(m_logger.shown), HasSubstr("Installing Uninstaller... Failed to install file "));
    // An entry here would offer an uninstall command for a program that was never copied, so a
    // failed uninstaller step must not leave one. Alpha is installed all the same.
    EXPECT_FALSE(WinApi::Registry::keyExists(
        u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OstrelForMax"));
    EXPECT_THAT(text(m_logger.shown), HasSubstr("Installing Alpha... done\n"));
}

TEST_F(InstallRun, UnpackWritesEveryComponentBelowTheTargetFolderAndNothingElse) {
    add("Alpha", "C:/Program Files/Ostrel/Alpha", {"a.txt"});
    Behaviour& off = add("Off", "", {"b.txt"});
    // Taken before the run and compared as text at the end, so any change to this hive would show,
    // not just one to a particular key.
    const std::string hives = readText(m_prefix.path() + "/registry/HKEY_LOCAL_MACHINE.reg");
    // Built by hand, since install() goes through the command line's run and offers no place to
    // set the install type and the target folder.
    TestDescriptor descriptor(m_behaviours);
    Installer installer(descriptor, *m_data, m_interface);
    // Index 1 is Off, the second behaviour added. It is deselected and has no install path, two
    // things that must not matter when everything is unpacked.
    installer.getComponents().data[1]->setSelected(false);
    installer.installType = UNPACK;
    installer.targetFolder = Io::Path(String::fromUtf8((m_work / "unpacked").c_str()));
    EXPECT_EQ(installer.run(m_logger), 0);
    // Neither an uninstaller step nor a database step appears. The closing line comes from run();
    // the runs through runCommandLine do not show it.
    EXPECT_EQ(text(m_logger.shown), "All components will just be unpacked\n"
                                    "Installing Alpha... done\n"
                                    "Installing Off... done\n"
                                    "Installation finished");
    // Each component gets a folder named after it below the target, and its own install path is
    // not used: C:/Program Files/Ostrel/Alpha becomes unpacked/Alpha.
    EXPECT_EQ(readText(m_work / "unpacked/Alpha/a.txt"), "packed a.txt");
    EXPECT_EQ(readText(m_work / "unpacked/Off/b.txt"), "packed b.txt");
    EXPECT_EQ(readText(m_work / "unpacked/readme.txt"), "packed unpack-readme.txt");
    EXPECT_EQ(readText(m_work / "unpacked/3rd-party-licenses.txt"), "packed 3rd-party-licenses.txt");
    EXPECT_EQ(off.installs, 1);
    EXPECT_FALSE(fs::exists(c("Program Files/Ostrel")));
    EXPECT_EQ(readText(m_prefix.path() + "/registry/HKEY_LOCAL_MACHINE.reg"), hives);
}

TEST_F(InstallRun, TheWizardsRunRemovesTemporaryFilesAndEnds) {
    Behaviour& alpha = add("Alpha", "C:/Program Files/Ostrel/Alpha");
    std::string temporary;
    // Returns nothing, which ASSERT_TRUE needs, as it leaves the function with a plain return when
    // it fails.
    alpha.extra = [&temporary](IInstallContext& context) {
        // Installs the packed b.txt under the name tool.txt with the temporary flag. The path that
        // comes back is kept only to be printed if the last check fails.
        const Expected<Io::Path, String> written =
            context.installPackedFile(Io::Path(u"tool.txt"), Io::Path(u"b.txt"), Flags<InstallFileFlag>(TEMPORARY));
        ASSERT_TRUE(written);
        temporary = utf8(written->genericStr());
    };
    TestDescriptor descriptor(m_behaviours);
    Installer installer(descriptor, *m_data, m_interface);
    EXPECT_EQ(installer.run(m_logger), 0);
    // Temporary files are removed after the database has been written, as the last step before the
    // closing line.
    EXPECT_THAT(text(m_logger.shown), testing::EndsWith("Writing installation database... done\n"
                                                        "Removing all extracted temporary files... done\n"
                                                        "Installation finished"));
    EXPECT_FALSE(fs::exists(c("Program Files/Ostrel/Alpha/tool.txt"))) << temporary;
}
