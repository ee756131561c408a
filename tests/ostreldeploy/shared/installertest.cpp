// The plug-in descriptor, its components and the installer object on presented machines: a seeded
// registry (3ds Max releases), graphics cards below OSTREL_TEST_SYSROOT, and installation
// databases written into the machine's program files.

#include "ostreldeploy/shared/installer.h"
#include "ostreldeploy/shared/installerdata.h"
#include "ostreldeploy/shared/plugindescriptor.h"
#include "ostreldeploy/shared/ui/deploymentcli.h"
#include "ostrellib/common/exception.h"
#include "ostrellib/io/path.h"
#include "ostrellib/platform/registry.h"
#include "ostrellib/version.h"

#include "tests/support/packtool.h"
#include "tests/support/capture.h"
#include "tests/support/command.h"
#include "tests/support/filetext.h"
#include "tests/support/tempfolder.h"
#include "tests/support/utf8.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Ostrel;
using Ostrel::Test::readText;
using Ostrel::Test::runCommand;
using Ostrel::Test::ScopedEnv;
using Ostrel::Test::ScopedPrefix;
using Ostrel::Test::TempFolder;
using Ostrel::Test::utf8;
using Ostrel::Test::writeText;

namespace {

// Remembers every message instead of showing it.
class RecordingInterface : public DeploymentUserInterface {
public:
    void showError(const String& text) override { messages.push_back("error: " + utf8(text)); }
    void showWarning(const String& text) override { messages.push_back("warning: " + utf8(text)); }
    void showInfo(const String& text) override { messages.push_back("info: " + utf8(text)); }
    // Answers ABORT, so an installation that asks about prerequisites would not go on.
    UserResponse showPrerequisites(const DeploymentPrerequisites&) override { return ABORT; }
    std::vector<std::string> messages;
};

// Stands in for the installer during registration and notes the categories and components in the
// order they arrive.
class RecordingRegistrator : public ComponentRegistrator {
public:
    int32_t addCategory(int32_t kind) override {
        kinds.push_back(kind);
        // The handle of a category is its position in kinds: the first call returns 0, the second
        // 1, whatever the kinds are.
        return int32_t(kinds.size() - 1);
    }
    void addComponent(int32_t category, AutoPtr<Component> component) override {
        // Looks the kind up through the handle; at() throws for a handle that addCategory did not
        // give out.
        names.push_back(utf8(component->getDisplayName()) + " in " + std::to_string(kinds.at(size_t(category))));
    }
    // Components without a category are noted by name alone, so the two kinds of entry can be told
    // apart.
    void addComponent(AutoPtr<Component> component) override { names.push_back(utf8(component->getDisplayName())); }
    std::vector<int32_t> kinds;
    std::vector<std::string> names;
};

// The fixed part of the message. The tests append the path that the user is asked to send, which
// is the copy or the original depending on whether the copy could be made.
const std::string kDatabaseMessage =
    "Installation database failed to load.\n\nSome of the previously installed components may not be properly "
    "uninstalled. Please contact Ostrel technical support and attach the following file to your issue report:\n\n";

// A machine with 3ds Max 2017 only, the graphics cards a test writes, and a small data pack.
class InstallerTest : public ::testing::Test {
protected:
    // Builds the machine in a fixed order: the registry with its single release, then the packed
    // data that each Installer needs. The ASSERTs stop a test whose machine is incomplete.
    void SetUp() override {
        ASSERT_TRUE(WinApi::Registry::keyExists(u"HKEY_LOCAL_MACHINE\\SOFTWARE")); // the machine's own seed first
        const std::string hive = m_prefix.path() + "/registry/HKEY_LOCAL_MACHINE.reg";
        {
            // The inner block closes the stream, so the whole text is on disk before the rename
            // puts it in place of the seeded hive.
            std::ofstream file(hive + ".new", std::ios::binary);
            file << "Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\3dsMax\\19.0]\r\n"
                    "\"Installdir\"=\"C:\\\\Program Files\\\\Autodesk\\\\3ds Max 2017\\\\\"\r\n";
        }
        ASSERT_EQ(std::rename((hive + ".new").c_str(), hive.c_str()), 0);
        writeText(m_work / "tree/license.txt", "licence");
        ASSERT_EQ(Ostrel::Test::packFolder(m_work / "data.pack", m_work / "tree", "--seed 1"), 0);
        m_pack = Ostrel::Test::packBytes(m_work / "data.pack");
        // Hands over a view of m_pack rather than a copy, so m_pack must not be changed while
        // m_data is in use.
        m_data = std::make_unique<InstallerData>(ArrayView<const uint8_t>(m_pack.data(), int64_t(m_pack.size())));
    }

    // Writes the vendor file in the place where Linux shows it below /sys, with the line end that
    // the kernel also adds.
    void card(int number, const std::string& vendor) {
        writeText(m_sysroot / ("sys/class/drm/card" + std::to_string(number) + "/device/vendor"), vendor + "\n");
    }

    // The host's path of the file that Installer::getDatabasePath names as C:/Program
    // Files/Ostrel/OstrelRemove.xml.
    std::string databaseFile() const { return m_prefix.driveC() + "/Program Files/Ostrel/OstrelRemove.xml"; }

    // Writes a well-formed database in which each id doubles as the name. Nothing is escaped, so
    // ids must not contain quotes or markup characters.
    void writeDatabase(const std::vector<std::string>& ids) {
        std::string text = "<Database version=\"1\">\n";
        for (const std::string& id : ids)
            text += "\t<Component id=\"" + id + "\" name=\"" + id + "\" tags=\"OstrelForMax\" version=\"1\" corrupted=\"0\"/>\n";
        writeText(databaseFile(), text + "</Database>\n");
    }

    // display name -> selected, for every component in registration order.
    static std::vector<std::pair<std::string, bool>> selection(const Installer& installer) {
        // A vector of pairs rather than a map, so that a comparison also covers the registration
        // order.
        std::vector<std::pair<std::string, bool>> result;
        for (const SharedPtr<Component>& component : installer.getComponents())
            result.emplace_back(utf8(component->getDisplayName()), component->isSelected());
        return result;
    }

    ScopedPrefix m_prefix;
    TempFolder m_sysroot;
    // Takes its value from m_sysroot, so it has to be declared after it. Members are destroyed in
    // reverse order, which ends the switch before the folder goes.
    ScopedEnv m_sysrootSwitch{"OSTREL_TEST_SYSROOT", m_sysroot.path()};
    // Keeps a ProgramFiles value of the surrounding shell out of the test.
    ScopedEnv m_noProgramFilesVariable{"ProgramFiles", nullptr};
    TempFolder m_work;
    // Declared before m_data so that the bytes outlive the object that was given a view of them.
    std::vector<uint8_t> m_pack;
    std::unique_ptr<InstallerData> m_data;
    // Installers receive the descriptor and the interface by reference. As fixture members both
    // outlive the installers that a test makes as locals.
    PluginDescriptor3dsMax m_descriptor;
    RecordingInterface m_interface;
};

TEST_F(InstallerTest, TheDescriptorNamesTheProduct) {
    EXPECT_EQ(utf8(m_descriptor.getProductName()), "Ostrel Renderer for 3ds Max");
    EXPECT_EQ(utf8(m_descriptor.getShortName()), "OstrelForMax");
    EXPECT_EQ(utf8(m_descriptor.getDescription()),
              "Install Ostrel plugins for all 3ds Max versions detected, plus Ostrel DR server, Ostrel Image Editor "
              "and Ostrel Material Library.");
    EXPECT_EQ(m_descriptor.getVersion(), getLibVersion().toString(String()));
    EXPECT_EQ(m_descriptor.getEdition(), 2);
    EXPECT_EQ(productEditionNames().count, 14);
    // Ties the number to the table: edition 2 must be the row named "max".
    EXPECT_EQ(utf8(Detail::valueToString(m_descriptor.getEdition(), productEditionNames())), "max");
    for (const Detail::ExtendedEnumValue& row : productEditionNames()) {
        const std::string name = utf8(String(row.name));
        // npos means that no character outside lower-case letters and digits was found; the name
        // is printed when one is.
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos) << name;
    }
    // Here the value is the year itself, so the first and the last release check both ends of the
    // table.
    EXPECT_EQ(utf8(Detail::valueToString(2013, maxVersionNames())), "2013");
    EXPECT_EQ(utf8(Detail::valueToString(2019, maxVersionNames())), "2019");
}

TEST_F(InstallerTest, FourteenComponentsInTheirOrderOnAMachineWithOneRelease) {
    Installer installer(m_descriptor, *m_data, m_interface);
    struct Row {
        std::string display, shortName, identifier;
        bool selected;
        std::string folder;
    };
    const std::string ostrel = "C:/Program Files/Ostrel/";
    // Registration order is part of the expectation: seven releases by year, then seven components
    // that do not depend on a release.
    std::vector<Row> expected;
    for (int year = 2013; year <= 2019; ++year) {
        const std::string y = std::to_string(year);
        const bool found = year == 2017;
        // A release that is not installed is still registered, but unselected and without a
        // folder. For 2017 the registry's backslashes come back as forward slashes, and the one at
        // the end stays.
        expected.push_back({"3ds Max " + y + " Plugin", "3ds Max " + y, "Max" + y, found,
                            found ? "C:/Program Files/Autodesk/3ds Max 2017/" : ""});
    }
    expected.push_back({"DR Server", "DR Server", "DR Server", true, ostrel + "DR Server"});
    expected.push_back({"Standalone", "Standalone", "Standalone", true, ostrel + "Standalone"});
    expected.push_back({"Image Editor", "Image Editor", "Image Editor", true, ostrel + "Image Editor"});
    expected.push_back({"LUT bundle", "LUT bundle", "LUT bundle", true, ostrel + "lut"});
    expected.push_back({"IES bundle", "IES bundle", "IES bundle", true, ostrel + "ies"});
    // Unselected because the test writes no graphics card, yet its folder is already known.
    expected.push_back({"NVIDIA AI Denoiser", "NVIDIA AI Denoiser", "NvidiaAiDenoiser", false, ostrel + "optix"});
    expected.push_back({"Material Library", "Material Library", "MaterialLibrary", true, ostrel + "materials"});

    // An ASSERT, since the loop below indexes the installer's list by the expected rows.
    ASSERT_EQ(installer.getComponents().size, int64_t(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const Component& component = *installer.getComponents()[int64_t(i)];
        SCOPED_TRACE(expected[i].display);
        EXPECT_EQ(utf8(component.getDisplayName()), expected[i].display);
        EXPECT_EQ(utf8(component.getShortName()), expected[i].shortName);
        EXPECT_EQ(utf8(component.getIdentifier()), expected[i].identifier);
        EXPECT_TRUE(component.isTrackedInDatabase());
        EXPECT_EQ(component.isSelected(), expected[i].selected);
        EXPECT_EQ(utf8(component.getInstallPath()), expected[i].folder);
    }

    // categories of kinds 0, 1, 2 holding the same objects; LUT and IES in none
    std::vector<std::pair<int32_t, std::vector<std::string>>> categories;
    // Collects the identifiers for each category in visiting order, so the comparison covers the
    // order of the categories and the order within them.
    installer.forEachCategory([&](ComponentCategory& category) {
        std::vector<std::string> names;
        category.forEachComponent([&](Component& component) { names.push_back(utf8(component.getIdentifier())); });
        categories.emplace_back(category.getKind(), names);
    });
    // Category order differs from registration order: the denoiser and the library are registered
    // last but stand in the second category, ahead of the DR Server's.
    const std::vector<std::pair<int32_t, std::vector<std::string>>> expectedCategories = {
        {0, {"Max2013", "Max2014", "Max2015", "Max2016", "Max2017", "Max2018", "Max2019"}},
        {1, {"NvidiaAiDenoiser", "MaterialLibrary"}},
        {2, {"DR Server", "Standalone", "Image Editor"}},
    };
    EXPECT_EQ(categories, expectedCategories);

    std::vector<std::string> selected;
    for (const SharedPtr<Component>& component : installer.getSelectedComponents())
        selected.push_back(utf8(component->getIdentifier()));
    // The selected components keep their registration order: the one release found, then the
    // others without the denoiser, seven of fourteen.
    EXPECT_EQ(selected, (std::vector<std::string>{"Max2017", "DR Server", "Standalone", "Image Editor", "LUT bundle",
                                                  "IES bundle", "MaterialLibrary"}));
}

TEST_F(InstallerTest, TheDenoiserIsSelectedWithAnNvidiaCard) {
    // The third row puts the matching card between two others, so looking at the first or the last
    // card alone would not be enough.
    const struct {
        const char* name;
        std::vector<std::string> vendors;
        bool selected;
    } rows[] = {
        {"no card", {}, false},
        {"an NVIDIA card", {"0x10de"}, true},
        {"an NVIDIA card among others", {"0x8086", "0x10de", "0x1002"}, true},
        {"other cards only", {"0x8086", "0x1002"}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts without cards. Otherwise card2 of the third row would still be there in
        // the fourth, which writes just card0 and card1.
        std::filesystem::remove_all(m_sysroot / "sys");
        for (size_t i = 0; i < row.vendors.size(); ++i)
            card(int(i), row.vendors[i]);
        // A new installer for each row, because the preselection is made during construction.
        Installer installer(m_descriptor, *m_data, m_interface);
        // Seven releases take positions 0 to 6 and five components 7 to 11, so the denoiser is at
        // 12. The identifier check below catches a change in that order.
        const Component& denoiser = *installer.getComponents()[12];
        ASSERT_EQ(utf8(denoiser.getIdentifier()), "NvidiaAiDenoiser");
        EXPECT_EQ(denoiser.isSelected(), row.selected);
    }
}

TEST_F(InstallerTest, WithoutProgramFilesTheFirstApplicationThrowsAndNothingFollows) {
    // Declares the 64-bit program files folder absent, which the applications need for their
    // install paths but the releases do not.
    ScopedEnv absent("OSTREL_TEST_ABSENT_FOLDERS", "ProgramFilesX64");
    RecordingRegistrator registrator;
    // A try block instead of EXPECT_THROW, because the text of the exception is checked too.
    try {
        m_descriptor.registerComponents(registrator);
        FAIL() << "registration went through";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Failed to retrieve path to 64-bit program files directory.");
    }
    // The seven releases were registered before the exception, and the DR Server, the next in
    // line, was not.
    ASSERT_EQ(registrator.names.size(), 7u);
    EXPECT_EQ(registrator.names.back(), "3ds Max 2019 Plugin in 0");
    // The three categories already exist at that point, so they are added ahead of the first
    // application.
    EXPECT_EQ(registrator.kinds, (std::vector<int32_t>{0, 1, 2}));
    // The constructor lets the exception through instead of making an installer with part of the
    // components.
    EXPECT_THROW(Installer(m_descriptor, *m_data, m_interface), Exception);
}

TEST_F(InstallerTest, FoldersAndTheDatabaseFile) {
    Installer installer(m_descriptor, *m_data, m_interface);
    EXPECT_EQ(installer.installType, TYPICAL);
    const std::string working = std::filesystem::current_path().string();
    // The target folder follows the working folder of the process, while the program folder does
    // not depend on it.
    EXPECT_EQ(utf8(installer.targetFolder), working + "/Ostrel Renderer");
    EXPECT_EQ(utf8(installer.programFolder), "C:/Program Files/Ostrel");
    EXPECT_EQ(utf8(Installer::getDefaultInstallFolder()), "C:/Program Files/Ostrel");
    EXPECT_EQ(utf8(Installer::getDatabasePath()), "C:/Program Files/Ostrel/OstrelRemove.xml");
    // Comparing addresses shows that the installer refers to the caller's objects and holds no
    // copies.
    EXPECT_EQ(&installer.getInstallerData(), m_data.get());
    EXPECT_EQ(&installer.getPluginDescriptor(), &m_descriptor);
    EXPECT_FALSE(Installer::hasPreviousInstallation());
    // no file: an empty database of its own, made once
    InstallationDatabase& database = installer.getDatabase();
    // A missing file counts as a first installation, not as an error; the last line of this test
    // checks that nothing was reported.
    EXPECT_TRUE(database.getComponents().empty());
    writeDatabase({"DR Server"});
    // Asks the disk at each call: the answer was false above and turns true as soon as the file
    // exists.
    EXPECT_TRUE(Installer::hasPreviousInstallation());
    // The database made earlier stays in use, so a file that appears later does not change what
    // this installer knows.
    EXPECT_EQ(&installer.getDatabase(), &database);
    EXPECT_TRUE(m_interface.messages.empty());
}

TEST_F(InstallerTest, PreselectionFollowsTheDatabaseInCategoriesOnly) {
    // Max2018 is listed but no longer installed; LUT bundle has no category and is not listed
    writeDatabase({"Max2017", "Max2018", "DR Server", "MaterialLibrary"});
    // With this card the denoiser would be selected by default. It is not listed in the database,
    // so it must come out unselected.
    card(0, "0x10de");
    Installer installer(m_descriptor, *m_data, m_interface);
    // In a category, a component is selected when it is listed and can be installed. Standalone
    // and Image Editor therefore lose their default selection, and Max2018 stays off without its
    // release. The LUT and IES bundles have no category and keep their default.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"3ds Max 2013 Plugin", false}, {"3ds Max 2014 Plugin", false}, {"3ds Max 2015 Plugin", false},
        {"3ds Max 2016 Plugin", false}, {"3ds Max 2017 Plugin", true},  {"3ds Max 2018 Plugin", false},
        {"3ds Max 2019 Plugin", false}, {"DR Server", true},            {"Standalone", false},
        {"Image Editor", false},        {"LUT bundle", true},           {"IES bundle", true},
        {"NVIDIA AI Denoiser", false},  {"Material Library", true},
    };
    EXPECT_EQ(selection(installer), expected);
    // the entry of the release that is gone stays for its removal
    EXPECT_TRUE(installer.getDatabase().hasComponent(String(u"Max2018")));
    EXPECT_TRUE(m_interface.messages.empty());
    // The file was read without trouble, so writing a new one over it loses nothing.
    EXPECT_TRUE(installer.databaseMayBeReplaced());
    // loaded once: the file is not read again
    InstallationDatabase* loaded = &installer.getDatabase();
    // With the file gone, a second read could not bring back these entries; the same address shows
    // that the loaded object is still the one in use.
    std::filesystem::remove(databaseFile());
    EXPECT_EQ(&installer.getDatabase(), loaded);
}

TEST_F(InstallerTest, ACorruptDatabaseIsSetAsideReportedOnceAndChangesNoSelection) {
    // The text breaks off inside a tag, so it cannot be parsed as XML.
    const std::string damaged = "<Database version=\"1\">\n\t<Component id=\"DR Server\" name=\"DR Server\"";
    writeText(databaseFile(), damaged);
    Installer defaults(m_descriptor, *m_data, m_interface);
    m_interface.messages.clear();
    const std::vector<std::pair<std::string, bool>> ownSelection = selection(defaults);

    DeploymentCli console(0);
    // Declared outside the lambda so that the installer outlives the capture and can be examined
    // afterwards.
    std::unique_ptr<Installer> installer;
    const std::string err = Ostrel::Test::standardErrorOf(
        [&] { installer = std::make_unique<Installer>(m_descriptor, *m_data, console); });
    // The console adds the heading and the line end. The path is shown in Windows form and names
    // the copy, which is the file the user is asked to attach.
    EXPECT_EQ(err, "Ostrel Installer Error: " + kDatabaseMessage +
                       "C:\\Program Files\\Ostrel\\OstrelRemove.corrupted.xml\n");
    // The copy must hold the damaged text byte for byte, or it would be of little use in a report.
    EXPECT_EQ(readText(m_prefix.driveC() + "/Program Files/Ostrel/OstrelRemove.corrupted.xml"), damaged);
    EXPECT_EQ(selection(*installer), ownSelection);
    // Replacing is allowed because the damaged content survives in the copy; the next test shows
    // the opposite case.
    EXPECT_TRUE(installer->databaseMayBeReplaced());
    // Asking again gives the database settled on during construction, so the error does not appear
    // a second time.
    const std::string again = Ostrel::Test::standardErrorOf([&] { (void)installer->getDatabase(); });
    EXPECT_EQ(again, "");
}

TEST_F(InstallerTest, ADatabaseThatCannotBeSetAsideIsNamedAndKept) {
    const std::string copy = m_prefix.driveC() + "/Program Files/Ostrel/OstrelRemove.corrupted.xml";
    // Two ways for the copy to fail: its place is taken, or the original cannot be read in the
    // first place.
    const struct {
        const char* name;
        bool pipe;
    } rows[] = {
        {"a folder where the copy would go", false},
        {"a database that cannot be opened (a pipe)", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the folder left by the row before, since mkfifo fails when the name is already in
        // use.
        std::filesystem::remove_all(m_prefix.driveC() + "/Program Files/Ostrel");
        if (row.pipe) {
            std::filesystem::create_directories(m_prefix.driveC() + "/Program Files/Ostrel");
            ASSERT_EQ(::mkfifo(databaseFile().c_str(), 0600), 0);
        } else {
            writeText(databaseFile(), "not xml at all");
            // A directory under the copy's own name keeps a file from being written there.
            std::filesystem::create_directories(copy);
        }
        m_interface.messages.clear();
        Installer installer(m_descriptor, *m_data, m_interface);
        ASSERT_EQ(m_interface.messages.size(), 1u);
        // Names the original, as there is no copy to point to.
        EXPECT_EQ(m_interface.messages[0], "error: " + kDatabaseMessage + "C:\\Program Files\\Ostrel\\OstrelRemove.xml");
        // Without a copy the original is the sole record of the earlier installation, so it must
        // not be overwritten.
        EXPECT_FALSE(installer.databaseMayBeReplaced());
        // The pipe is left out because opening it for reading would block while no writer has it
        // open.
        if (!row.pipe) {
            EXPECT_EQ(readText(databaseFile()), "not xml at all");
        }
        (void)installer.getDatabase();
        // The count stays at one, so asking for the database again does not repeat the report.
        EXPECT_EQ(m_interface.messages.size(), 1u);
    }
}

// The pack beside the executable comes first; the test program's folder holds none, so these are
// the working-folder cases (the entry's tests run a copy of the setup program beside a pack).
TEST_F(InstallerTest, ThePackIsReadFromTheWorkingFolderOnceAndThenCached) {
    // The working folder belongs to the whole process, so it is put back at the end for the tests
    // that follow.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(m_work.path());
    const std::string pack = m_work / "OstrelPluginSetupResource.pack";
    {
        PluginDescriptor3dsMax descriptor;
        // Asked before the pack is there. The same descriptor succeeds further down, so a failed
        // load must not be remembered.
        Expected<ArrayView<const uint8_t>, String> missing = descriptor.loadPackedData();
        ASSERT_FALSE(missing);
        EXPECT_EQ(utf8(missing.error()), "Installer packed data not found.");

        std::filesystem::copy_file(m_work / "data.pack", pack);
        Expected<ArrayView<const uint8_t>, String> first = descriptor.loadPackedData();
        ASSERT_TRUE(first) << utf8(first.error());
        // Compares the bytes as a string with their length given, because a pack may contain zero
        // bytes.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.value().data), size_t(first.value().count)),
                  readText(m_work / "data.pack"));
        // With the pack deleted, the second load cannot come from the disk.
        std::filesystem::remove(pack);
        Expected<ArrayView<const uint8_t>, String> second = descriptor.loadPackedData();
        ASSERT_TRUE(second);
        // The same address and count mean that the buffer of the first load is handed out again,
        // not a fresh copy.
        EXPECT_EQ(second.value().data, first.value().data);
        EXPECT_EQ(second.value().count, first.value().count);
    }
    {
        // a file too large to be read whole: the read's own error
        { std::ofstream(pack, std::ios::binary); }
        // Extends the empty file to 2147483648 bytes, one more than a signed 32-bit integer can
        // hold. On file systems with sparse files this takes up hardly any disk space.
        std::filesystem::resize_file(pack, uintmax_t(1) << 31);
        // A new descriptor is needed, since the one above would answer from its cache.
        PluginDescriptor3dsMax descriptor;
        Expected<ArrayView<const uint8_t>, String> failed = descriptor.loadPackedData();
        ASSERT_FALSE(failed);
        // The pack exists this time, so reporting it as not found would hide the real cause.
        EXPECT_NE(utf8(failed.error()), "Installer packed data not found.");
        EXPECT_FALSE(utf8(failed.error()).empty());
    }
    std::filesystem::current_path(before);
}

} // namespace
