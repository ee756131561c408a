/*
 * Checks what the installer's console front end shows: the title for each mode, the error, warning
 * and info lines, and the list of unmet prerequisites. Prerequisites are collected by kind,
 * ascending and without duplicates, and the console prints a heading with its items for each kind
 * present, then aborts. Messages go to standard error and the list to standard output, so the
 * tests start capturing before the call and read afterwards. Reading ends a capture, so a further
 * check has to start a new one.
 */
#include "ostreldeploy/shared/deploymentprerequisites.h"
#include "ostreldeploy/shared/ui/deploymentcli.h"

#include "tests/support/ostrelmatchers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ostrel;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// find returns null for a kind with no items, which gives an empty list here. The order is left as
// stored, so the tests can check it.
std::vector<std::string> itemsOf(const DeploymentPrerequisites& prerequisites, PrerequisiteKind kind) {
    std::vector<std::string> items;
    if (const Stack<String>* found = prerequisites.find(kind))
        for (const String& item : *found)
            items.push_back(item.toUtf8().get());
    return items;
}

} // namespace

TEST(DeploymentUserInterface, TitleByModeAndTheStopForOthers) {
    EXPECT_EQ(DeploymentUserInterface::getTitle(0), String(u"Ostrel Installer"));
    EXPECT_EQ(DeploymentUserInterface::getTitle(1), String(u"Ostrel Uninstaller"));
    // 0 and 1 are the valid modes; the nearest values on both sides must end in the stop with this
    // text.
    for (int32_t mode : {2, -1})
        EXPECT_EQ(Ostrel::Test::messageOf([&] { DeploymentUserInterface::getTitle(mode); }),
                  "STOP@c:\\ostrel\\src\\ostreldeploy\\shared\\ui\\deploymentuserinterface.cpp(27)");
}

TEST(DeploymentPrerequisites, KindsAscendItemsInCodeUnitOrderWithoutDuplicates) {
    DeploymentPrerequisites prerequisites;
    EXPECT_TRUE(prerequisites.isEmpty());
    prerequisites.add(PrerequisiteKind::General, u"ab");
    prerequisites.add(PrerequisiteKind::RunningApplication, u"a");
    prerequisites.add(PrerequisiteKind::General, u"a");
    prerequisites.add(PrerequisiteKind::General, u"Z");
    prerequisites.add(PrerequisiteKind::General, u"ab");
    // a second component reporting the same application
    DeploymentPrerequisites other;
    other.add(PrerequisiteKind::RunningApplication, u"3ds Max");
    other.add(PrerequisiteKind::RunningApplication, u"a");
    prerequisites.merge(other);

    ASSERT_EQ(prerequisites.getEntries().size, 2u);
    EXPECT_EQ(prerequisites.getEntries()[0].kind, 0);
    EXPECT_EQ(prerequisites.getEntries()[1].kind, 1);
    // Code units decide the order: "3" (0x33) sorts before "a" (0x61), and "Z" (0x5A) before "a",
    // while "a" precedes the longer "ab". The second "ab" and the "a" that the merge brought again
    // leave no second entry.
    EXPECT_EQ(itemsOf(prerequisites, PrerequisiteKind::RunningApplication), (std::vector<std::string>{"3ds Max", "a"}));
    EXPECT_EQ(itemsOf(prerequisites, PrerequisiteKind::General), (std::vector<std::string>{"Z", "a", "ab"}));
    EXPECT_EQ(Ostrel::Test::messageOf([] { getPrerequisiteHeading(2); }),
              "STOP@c:\\ostrel\\src\\ostreldeploy\\shared\\deploymentprerequisites.cpp(33)");
}

TEST(DeploymentCli, MessagesGoToStandardErrorAsUtf8) {
    const struct {
        const char* name;
        int32_t mode;
        // Pointers to members let one loop run all three calls. The mode picks the title, and info
        // lines add no word of their own between the title and the colon.
        void (DeploymentCli::*show)(const String&);
        const char* expected;
    } rows[] = {
        {"error", 0, &DeploymentCli::showError, "Ostrel Installer Error: J\xC3\xBCrgen \xE6\x97\xA5\xE6\x9C\xAC\n"},
        {"warning", 0, &DeploymentCli::showWarning, "Ostrel Installer Warning: J\xC3\xBCrgen \xE6\x97\xA5\xE6\x9C\xAC\n"},
        {"info", 1, &DeploymentCli::showInfo, "Ostrel Uninstaller: J\xC3\xBCrgen \xE6\x97\xA5\xE6\x9C\xAC\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DeploymentCli cli(row.mode);
        CaptureStdout();
        CaptureStderr();
        (cli.*row.show)(String(u"J\u00FCrgen \u65E5\u672C"));
        EXPECT_EQ(GetCapturedStderr(), row.expected);
        EXPECT_EQ(GetCapturedStdout(), "");
    }
}

TEST(DeploymentCli, PrerequisitesListedInKindOrderAndAbortedAtOnce) {
    DeploymentPrerequisites prerequisites;
    // reported general first: the running applications still come first
    prerequisites.add(PrerequisiteKind::General, u"Free disk space");
    prerequisites.add(PrerequisiteKind::RunningApplication, u"Standalone");
    prerequisites.add(PrerequisiteKind::RunningApplication, u"3ds Max");
    DeploymentCli cli(0);
    CaptureStdout();
    CaptureStderr();
    EXPECT_EQ(cli.showPrerequisites(prerequisites), UserResponse::ABORT);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(GetCapturedStdout(),
              "These applications appear to be running, you should close these applications before continuing:\n"
              "\t3ds Max\n"
              "\tStandalone\n"
              "These prerequisites need to be fulfilled in order to continue:\n"
              "\tFree disk space\n"
              "\nResolve all issues and try again.\n");

    DeploymentPrerequisites generalOnly;
    generalOnly.add(PrerequisiteKind::General, u"x");
    CaptureStdout();
    // The kind without items gets no heading, and nothing of the first list carries over, though
    // the same object prints both.
    EXPECT_EQ(cli.showPrerequisites(generalOnly), UserResponse::ABORT);
    EXPECT_EQ(GetCapturedStdout(),
              "These prerequisites need to be fulfilled in order to continue:\n\tx\n\nResolve all issues and try again.\n");
}
