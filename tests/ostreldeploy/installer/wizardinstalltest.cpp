// A full install through the wizard by real clicks, with the product's own descriptor and the
// demo's packs, against the unattended setup (PluginSetup --acceptEulaAndAutoInstall, a real
// process) on a twin machine with the same seed: the same files, the same installation database
// and the same registry.

#include "ostreldeploy/installer/ui/coloredtextcontrol.h"
#include "ostreldeploy/installer/ui/contentwindow.h"
#include "ostreldeploy/installer/ui/mainwindow.h"
#include "ostreldeploy/installer/ui/screens/screens.h"
#include "ostreldeploy/shared/ui/deploymentgui.h"
#include "ostrellibwx/button.h"

#include "tests/ostreldeploy/installer/wizardsupport.h"
#include "tests/support/programnames.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>

#include <unistd.h>

#include <filesystem>
#include <map>

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {

namespace fs = std::filesystem;

// 3ds Max 2017 on the machine of the prefix, as the demo seeds it.
void seedMachine(const std::string& prefix) {
    const std::string seed = prefix + "/seed.reg";
    writeText(seed, "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\3dsMax\\19.0]\r\n"
                    "\"Installdir\"=\"C:\\\\Program Files\\\\Autodesk\\\\3ds Max 2017\\\\\"\r\n");
    ASSERT_EQ(runCommand("OSTREL_PREFIX=" + quotedPath(prefix) + " " + OSTREL_REG_TOOL + " import " + quotedPath(seed) +
                         " > /dev/null"),
              0);
    fs::remove(seed);
    fs::create_directories(prefix + "/drive_c/Program Files/Autodesk/3ds Max 2017");
}

// Every file below the folder with its bytes, by relative name; the install log aside.
std::map<std::string, std::string> tree(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename() == "DeployLog.txt")
            continue;
        files[fs::relative(entry.path(), folder).string()] = readText(entry.path().string());
    }
    return files;
}

class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) : m_previous(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

} // namespace

TEST(WizardInstall, RealClicksInstallWhatTheUnattendedSetupInstallsOnATwinMachine) {
    // both installs look for the components' running programs on the whole machine
    const Ostrel::Test::ProgramNamesLock programNames;
    REQUIRE_GUI();
    ScopedPrefix prefix;
    TempFolder twin;
    TempFolder work;
    TempFolder home;
    for (const char* name : {"OstrelPluginSetupResource.pack", "MaterialLibrary", "NvidiaAiDenoiser"})
        fs::create_symlink(std::string(OSTREL_DEMO_FOLDER) + "/" + name, work / name);
    seedMachine(prefix.path());
    seedMachine(twin.path());

    const int unattended = runCommand("cd " + quotedPath(work.path()) + " && env -u DISPLAY OSTREL_PREFIX=" +
                                      quotedPath(twin.path()) + " HOME=" + quotedPath(home.path()) + " " +
                                      OSTREL_PLUGINSETUP + " --acceptEulaAndAutoInstall > /dev/null 2>&1");

    WorkingFolder inWork(work.path());
    AutoPtr<PluginDescriptor> descriptor = makePluginDescriptor3dsMax();
    const std::string bytes = readText(work / "OstrelPluginSetupResource.pack");
    const std::vector<uint8_t> pack(bytes.begin(), bytes.end());
    InstallerData data(ArrayView<const uint8_t>(pack.data(), int64_t(pack.size())));
    DeploymentGui userInterface(nullptr, 0);
    Installer installer(*descriptor, data, userInterface);
    Expected<Ostrel::Wizard::Resources, String> resources = Ostrel::Wizard::loadResources(data);
    ASSERT_TRUE(bool(resources));
    int exitCode = -1;
    ModalAnswers answers;
    auto* window = new MainWindow(installer, *resources, exitCode);
    window->Show();
    ASSERT_TRUE(waitFor([&] { return window->IsShownOnScreen(); }));
    turnLoopFor(std::chrono::milliseconds(150));

    auto* welcome = static_cast<WelcomeScreen*>(window->content->getScreen(0));
    // the wheel scrolls the content down to the tick box
    // over the heading, away from the licence text (which scrolls itself)
    const wxPoint heading = window->content->GetScreenPosition() + wxPoint(300, 5);
    XTest::moveTo(heading);
    for (int i = 0; i < 10; ++i) {
        XTest::click(5);
        turnLoopFor(std::chrono::milliseconds(20));
    }
    turnLoopFor(std::chrono::milliseconds(100));
    ASSERT_GT(window->content->GetViewStart().y, 0);
    clickOn(welcome->acceptBox);
    ASSERT_TRUE(welcome->acceptBox->GetValue());
    clickOn(window->nextButton);
    ASSERT_EQ(window->getStep(), 1);
    ASSERT_EQ(std::string(window->nextButton->GetLabel().utf8_str()), "Install");
    clickOn(window->nextButton);
    ASSERT_EQ(window->getStep(), 3);
    auto* log = static_cast<InstallScreen*>(window->content->getScreen(3))->log;
    ASSERT_TRUE(waitFor([&] { return !window->isRunning(); }, std::chrono::seconds(120)));
    turnLoopFor(std::chrono::milliseconds(100));
    const std::string shown = std::string(log->GetValue().utf8_str());
    EXPECT_NE(shown.find("Installing DR Server... done\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.rfind('\n') + 1), "Installation finished") << shown;
    clickOn(window->nextButton);
    ASSERT_EQ(window->getStep(), 4);
    const std::string summary =
        std::string(static_cast<SummaryScreen*>(window->content->getScreen(4))->resultText->GetValue().utf8_str());
    clickOn(window->cancelButton);
    EXPECT_TRUE(waitFor([&] {
        for (wxWindow* top : wxTopLevelWindows)
            if (top == window)
                return false;
        return true;
    }));
    EXPECT_TRUE(answers.shownDialogs.empty());
    // both succeed: the summary's level 0 and exit code 0
    EXPECT_EQ(unattended, 0);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(summary, "Ostrel Renderer was successfully installed on your computer\n");

    const std::map<std::string, std::string> ours = tree(prefix.path() + "/drive_c");
    const std::map<std::string, std::string> theirs = tree(twin.path() + "/drive_c");
    std::vector<std::string> names;
    for (const auto& [name, content] : ours)
        names.push_back(name);
    std::vector<std::string> twinNames;
    for (const auto& [name, content] : theirs)
        twinNames.push_back(name);
    EXPECT_EQ(names, twinNames);
    EXPECT_GT(names.size(), 100u); // the plug-in, the applications and the bundles
    // a shell link carries its target's time stamps, which differ between the two runs
    for (const auto& [name, content] : ours) {
        if (theirs.count(name) && !name.ends_with(".lnk")) {
            EXPECT_TRUE(content == theirs.at(name)) << name;
        }
    }
    EXPECT_EQ(ours.count("Program Files/Ostrel/OstrelRemove.xml"), 1u);
    EXPECT_EQ(tree(prefix.path() + "/registry"), tree(twin.path() + "/registry"));
}
