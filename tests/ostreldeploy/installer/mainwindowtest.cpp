// The wizard's window in the test process over a pack and components of the test's own: the step
// machine by real clicks, the pictures and the shape on the screen, the screens' layouts and
// choices, the summary, the cancel at each step and during the run (also while the prerequisites
// question is pending), and the drag of the frame.

#include "ostreldeploy/installer/ui/coloredtextcontrol.h"
#include "ostreldeploy/installer/ui/contentwindow.h"
#include "ostreldeploy/installer/ui/installprerequisitesdialog.h"
#include "ostreldeploy/installer/ui/mainwindow.h"
#include "ostreldeploy/installer/ui/pathbrowser.h"
#include "ostreldeploy/installer/ui/progressbar.h"
#include "ostreldeploy/installer/ui/screens/screens.h"
#include "ostreldeploy/shared/ui/deploymentgui.h"
#include "ostrellibwx/button.h"
#include "ostrellibwx/checkbox.h"
#include "ostrellibwx/statictext.h"
#include "ostrellibwx/textctrl.h"

#include "tests/ostreldeploy/installer/wizardsupport.h"
#include "tests/support/ostrelmatchers.h"
#include "tests/support/programnames.h"
#include "tests/support/scopedenv.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/timer.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {

// The buffer from utf8_str is a temporary, so the caption is copied into a std::string before the
// function returns; a pointer kept into it would dangle.
std::string label(Wx::Button* button) { return std::string(button->GetLabel().utf8_str()); }

// "-" for a hidden button, else its caption.
std::string buttons(MainWindow* window) {
    // The order is Back, Next, Cancel, so the first step reads "-|Next|Cancel". The separator is
    // added once the text so far is not empty, which works for a hidden first button because it
    // contributes "-" and not an empty string.
    std::string all;
    for (Wx::Button* button : {window->backButton, window->nextButton, window->cancelButton})
        all += (all.empty() ? "" : "|") + (button->IsShown() ? label(button) : std::string("-"));
    return all;
}

// Decimal channels without the alpha, as in "40,190,60", so that a wxColour can be compared with
// the plain strings in the test tables.
std::string rgb(const wxColour& colour) {
    return std::to_string(colour.Red()) + "," + std::to_string(colour.Green()) + "," + std::to_string(colour.Blue());
}

// The fixture has the same short name as Ostrel::Wizard, which is why open() spells that one out
// in full. Each test gets a prefix, a pack and an installer of its own; a test that sees its
// window close sets m_window to null itself.
class Wizard : public ::testing::Test {
protected:
    // GTEST_SKIP leaves SetUp at once and the test body is not run, but TearDown still is;
    // m_window is null then, so no window is touched.
    void SetUp() override {
        if (!GuiSession::running())
            GTEST_SKIP() << "no GUI";
        const std::string tree = m_work / "tree";
        writeWizardTree(tree);
        // Each file holds "packed " and its own name, so a test can tell from the content which
        // packed file was written where, even under another name: the unpack test finds "packed
        // unpack-readme.txt" in readme.txt.
        for (const char* name : {"3rd-party-licenses.txt", "Uninstaller_Release.exe", "OstrelLib_Release.dll",
                                 "OstrelLibWx_Release.dll", "dependencies/OstrelWxWidgets-3.1.0-v141-Release.dll",
                                 "dependencies/OstrelOpenImageIO-1.8.10-v141-Release.dll", "unpack-readme.txt"})
            writeText(tree + "/" + name, std::string("packed ") + name);
        m_pack = makePackBytes(m_work, tree);
        m_data = std::make_unique<InstallerData>(ArrayView<const uint8_t>(m_pack.data(), int64_t(m_pack.size())));
        m_installer = std::make_unique<Installer>(m_descriptor, *m_data, m_interface);
    }

    // A failed test may leave its window open, while a confirmed cancel has already closed it;
    // alive() tells the two apart. Destroy on a top-level window only queues it for deletion, so
    // the pending events are processed while the installer and the other members still exist.
    void TearDown() override {
        if (m_window && alive())
            m_window->Destroy();
        LibWx::processAllPendingEvents();
    }

    // The window is held by a plain pointer because wxWidgets deletes top-level windows itself
    // after Destroy. Waiting until it is on the screen, and then turning the loop a little longer,
    // lets layout and painting settle before a test clicks by position or captures pixels.
    MainWindow* open() {
        Expected<Ostrel::Wizard::Resources, String> resources = Ostrel::Wizard::loadResources(*m_data);
        EXPECT_TRUE(bool(resources));
        m_window = new MainWindow(*m_installer, *resources, m_exitCode);
        m_window->Show();
        waitFor([&] { return m_window->IsShownOnScreen(); });
        turnLoopFor(std::chrono::milliseconds(150));
        return m_window;
    }

    // m_window may already point to a deleted window, so its address is only compared with the
    // lists and never followed. A window still in wxTopLevelWindows but waiting in wxPendingDelete
    // counts as gone, and a null m_window gives false.
    bool alive() const {
        for (wxWindow* window : wxTopLevelWindows)
            if (window == m_window)
                return !wxPendingDelete.Member(m_window);
        return false;
    }

    // The cast is unchecked, so the type must match the step: 0 WelcomeScreen, 1
    // InstallTypeScreen, 2 OptionsScreen, 3 InstallScreen, 4 SummaryScreen. A screen can be
    // fetched before its step has been shown.
    template <typename Screen>
    Screen* screen(int step) {
        return static_cast<Screen*>(m_window->content->getScreen(step));
    }

    void click(wxWindow* window) { clickOn(window); }

    // Turns a path on drive C into one of the host's file system: "Unpacked/readme.txt" becomes
    // driveC() followed by "/Unpacked/readme.txt". The argument takes forward slashes and no drive
    // letter.
    std::string c(const std::string& drivePath) const { return m_prefix.driveC() + "/" + drivePath; }

    // The declaration order matters, as members are destroyed in reverse: m_installer is built on
    // m_descriptor, m_data and m_interface, and m_data on a view of the bytes in m_pack, so each
    // of them has to be declared before its user.
    ScopedPrefix m_prefix;
    TempFolder m_work;
    std::vector<uint8_t> m_pack;
    std::unique_ptr<InstallerData> m_data;
    WizardDescriptor m_descriptor;
    DeploymentGui m_interface{nullptr, 0};
    std::unique_ptr<Installer> m_installer;
    // Stands in for the user at modal dialogs: a test puts the answers in before the click that
    // raises the dialog, and reads the titles and texts from shownDialogs afterwards.
    ModalAnswers m_answers;
    MainWindow* m_window = nullptr;
    // The tests expect 0 or 1 here after closing, so the starting value of -1 shows up a window
    // that closed without setting an exit code.
    int m_exitCode = -1;
};

} // namespace

TEST_F(Wizard, RealClicksWalkTheStepTableThroughARunToFinish) {
    // The first component's work blocks until release is set, which holds the run open while the
    // buttons of step 3 are checked. The work runs on another thread than the test, hence the
    // atomic.
    std::atomic<bool> release{false};
    m_descriptor.components[0]->work = [&] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    m_installer->installType = UNPACK; // the wizard starts at the first type whatever was held
    MainWindow* window = open();
    EXPECT_EQ(m_installer->installType, TYPICAL);
    EXPECT_EQ(std::string(window->GetTitle().utf8_str()), "Ostrel Renderer for 3ds Max 3 (Hotfix 1) Installer");
    EXPECT_EQ(window->GetSize(), wxSize(600, 400));
    // The window is centred on a screen of 1024 by 768, which gives (212, 184); on a test display
    // of another size this and the captured frames below would not fit.
    EXPECT_EQ(window->GetPosition(), wxPoint((1024 - 600) / 2, (768 - 400) / 2));
    EXPECT_FALSE(window->GetIcons().IsEmpty()); // the product icon
    EXPECT_EQ(buttons(window), "-|Next|Cancel");

    // Next without the licence accepted: the warning, and the step stays
    click(window->nextButton);
    EXPECT_EQ(window->getStep(), 0);
    ASSERT_EQ(m_answers.shownDialogs.size(), 1u);
    EXPECT_EQ(m_answers.shownDialogs[0].title, "Warning");
    EXPECT_EQ(m_answers.shownDialogs[0].text, "You need to accept the Ostrel EULA to continue");

    auto* welcome = screen<WelcomeScreen>(0);
    EXPECT_EQ(std::string(welcome->licenseText->GetValue().utf8_str()), "Licence text\nsecond line\n");
    // the tick box lies below the visible part of the content: the screen scrolls to it
    EXPECT_GT(window->content->GetVirtualSize().GetHeight(), window->content->GetClientSize().GetHeight());
    // Scroll takes scroll units and a position past the end is clamped, so this goes to the
    // bottom. The loop must turn before the click, since a real click goes to where the box is on
    // the screen at that moment.
    window->content->Scroll(0, 1000);
    turnLoopFor(std::chrono::milliseconds(100));
    click(welcome->acceptBox);
    ASSERT_TRUE(welcome->acceptBox->GetValue());
    click(window->nextButton);
    EXPECT_EQ(window->getStep(), 1);
    EXPECT_EQ(buttons(window), "Back|Install|Cancel");

    auto* types = screen<InstallTypeScreen>(1);
    const char* const captions[] = {"Install", "Next", "Unpack"};
    // The window opens on type 0, so the order starts elsewhere to make each click a change. It
    // ends on 1, custom, because the Next click after the loop relies on that to enter step 2. The
    // captions are indexed by type: 0 Install, 1 Next, 2 Unpack.
    for (int type : {2, 1, 0, 1}) {
        click(types->radios[type]);
        EXPECT_EQ(m_installer->installType, type);
        EXPECT_EQ(label(window->nextButton), captions[type]);
    }
    // custom enters Options, Back returns, typical skips it
    click(window->nextButton);
    EXPECT_EQ(window->getStep(), 2);
    EXPECT_EQ(buttons(window), "Back|Install|Cancel");
    click(window->backButton);
    EXPECT_EQ(window->getStep(), 1);
    EXPECT_EQ(m_answers.shownDialogs.size(), 1u); // Back is never refused
    click(types->radios[0]);
    click(window->nextButton);
    EXPECT_EQ(window->getStep(), 3);
    // During the run Back and Next are hidden and Cancel alone is left. This has to be checked
    // before release is set, because the run could otherwise be over already.
    EXPECT_EQ(buttons(window), "-|-|Cancel");
    release = true;
    ASSERT_TRUE(waitFor([&] { return !window->isRunning(); }, std::chrono::seconds(30)));
    turnLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(buttons(window), "-|Next|-");
    const std::string log = std::string(screen<InstallScreen>(3)->log->GetValue().utf8_str());
    EXPECT_NE(log.find("Installing Kind0Part0... done\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Installation finished"), std::string::npos) << log;
    for (WizardComponent* component : m_descriptor.components)
        EXPECT_EQ(component->installs, 1);

    click(window->nextButton);
    EXPECT_EQ(window->getStep(), 4);
    EXPECT_EQ(buttons(window), "Back|-|Finish");
    auto* summary = screen<SummaryScreen>(4);
    EXPECT_EQ(std::string(summary->resultText->GetValue().utf8_str()),
              "Ostrel Renderer was successfully installed on your computer\n");
    // back to the finished log, and forward again
    click(window->backButton);
    // Going back must show the finished log and not start another run; a new run would show
    // "-|-|Cancel" here in place of "-|Next|-".
    EXPECT_EQ(window->getStep(), 3);
    EXPECT_EQ(buttons(window), "-|Next|-");
    click(window->nextButton);
    EXPECT_EQ(window->getStep(), 4);

    const size_t questions = m_answers.shownDialogs.size();
    // On the last step the cancel button carries the caption Finish, so the same button closes the
    // window without the confirmation and with exit code 0.
    click(window->cancelButton);
    EXPECT_TRUE(waitFor([&] { return !alive(); }));
    EXPECT_EQ(m_answers.shownDialogs.size(), questions); // Finish asks nothing
    EXPECT_EQ(m_exitCode, 0);
    m_window = nullptr;
}

TEST_F(Wizard, EachStepShowsItsPictureAndTheMaskShowsTheRootOutside) {
    const wxRect frame((1024 - 600) / 2, (768 - 400) / 2, 600, 400);
    // Taken before the window opens, so it holds the root's own pixels in the frame's place. The
    // corner checks compare against it, and a capture made after open() would prove nothing.
    const wxImage before = captureScreen(frame);
    MainWindow* window = open();
    screen<WelcomeScreen>(0)->acceptBox->SetValue(true);
    m_installer->installType = CUSTOM;
    for (int step = 0; step < 5; ++step) {
        if (step > 0)
            window->showScreen(step);
        // Entering step 3 starts the run by itself. It has to end before the loop goes on to the
        // summary, and before the buttons and the log stop changing.
        if (step == 3) {
            ASSERT_TRUE(waitFor([&] { return !window->isRunning(); }, std::chrono::seconds(30)));
        }
        window->Refresh();
        turnLoopFor(std::chrono::milliseconds(150));
        const wxImage shot = captureScreen(frame);
        const std::string expected = std::to_string(kBackgrounds[step][0]) + "," + std::to_string(kBackgrounds[step][1]) +
                                     "," + std::to_string(kBackgrounds[step][2]);
        // The points are relative to the frame and lie where no control covers the picture; a
        // layout change that puts a control on one of them fails here although the picture is
        // right.
        for (const wxPoint point : {wxPoint(100, 50), wxPoint(190, 300), wxPoint(300, 45), wxPoint(585, 200)})
            EXPECT_EQ(pixelText(shot, point.x, point.y), expected) << "step " << step << " at " << point.x << "," << point.y;
        // Each corner is sampled two pixels in from both edges, for instance 597 of 0 to 599.
        // These pixels are outside the window's shape, so they have to look as they did before it
        // opened.
        for (const wxPoint corner : {wxPoint(2, 2), wxPoint(597, 2), wxPoint(2, 397), wxPoint(597, 397)})
            EXPECT_EQ(pixelText(shot, corner.x, corner.y), pixelText(before, corner.x, corner.y)) << "step " << step;
        // the step bar: filled up to this step
        const wxImage bar = captureScreen(window->stepBar->GetScreenRect());
        // The bar is captured on its own, so cell rectangles can be used as image positions
        // directly. At step 2 the cells 0 to 2 have the filled colour and 3 and 4 the empty one;
        // each is sampled one pixel inside its left edge.
        for (int cell = 0; cell < 5; ++cell) {
            const wxRect rect = window->stepBar->getCells()[cell].cell;
            EXPECT_EQ(pixelText(bar, rect.x + 1, 1), cell <= step ? "220,79,43" : "77,77,77") << step << "/" << cell;
        }
    }
}

TEST_F(Wizard, OptionsLayOutEachKindAndTheirChoicesWriteTheComponentsAtOnce) {
    MainWindow* window = open();
    screen<WelcomeScreen>(0)->acceptBox->SetValue(true);
    m_installer->installType = CUSTOM;
    window->showScreen(1);
    window->showScreen(2);
    turnLoopFor(std::chrono::milliseconds(100));
    auto* options = screen<OptionsScreen>(2);
    // The boxes come in order of kind: 0 to 4 are kind 0, 5 to 7 kind 1, 8 and 9 kind 2. The
    // indexes below depend on that, and each kind has at least one box more than fits in its first
    // row.
    ASSERT_EQ(options->checkBoxes.size, 10);
    const auto at = [&](int i) { return options->checkBoxes[i].first->GetPosition(); };
    // kind 0: four to a row
    EXPECT_EQ(at(1).y, at(0).y);
    EXPECT_EQ(at(3).y, at(0).y);
    EXPECT_GT(at(4).y, at(0).y);
    EXPECT_EQ(at(4).x, at(0).x);
    EXPECT_LT(at(0).x, at(1).x);
    // kind 1: two to a row
    EXPECT_EQ(at(6).y, at(5).y);
    EXPECT_GT(at(7).y, at(5).y);
    EXPECT_EQ(at(7).x, at(5).x);
    // kind 2: one per row, the path field stretching to the screen's right edge
    ASSERT_EQ(options->pathBrowsers.size, 2);
    EXPECT_GT(at(9).y, at(8).y);
    // Path browser i belongs to check box 8 + i. GetRight gives the last pixel inside the
    // rectangle, so 1 is added to get the edge, which may fall short of the client width by one
    // pixel at most.
    for (int i = 0; i < 2; ++i) {
        const wxRect browser = options->pathBrowsers[i].first->GetRect();
        EXPECT_GT(browser.x, at(8 + i).x);
        EXPECT_GE(browser.GetRight() + 1, options->GetClientSize().GetWidth() - 1);
    }
    // The field shows the path with backslashes, while the component and the installer hold it
    // with forward slashes, as the checks on getInstallPath and targetFolder show.
    EXPECT_EQ(std::string(options->pathBrowsers[0].first->field->GetValue().utf8_str()), "C:\\Program Files\\Ostrel\\K2P0");

    // a real click unticks at once; a typed path is written with every character
    Wx::CheckBox* box = options->checkBoxes[5].first;
    Component* component = options->checkBoxes[5].second;
    ASSERT_TRUE(component->isSelected());
    click(box);
    EXPECT_FALSE(box->GetValue());
    EXPECT_FALSE(component->isSelected());
    PathBrowser* browser = options->pathBrowsers[1].first;
    browser->field->SetInsertionPointEnd();
    // WriteText raises a text event as typing does, with no need to leave the field or press a
    // button. The expected path ends in the "x", so a handler that used the text from before the
    // change would fail.
    browser->field->WriteText("x");
    EXPECT_EQ(utf8(options->pathBrowsers[1].second->getInstallPath()), "C:/Program Files/Ostrel/K2P1x");

    // the target folder on the Install Type screen likewise
    window->showScreen(1);
    auto* types = screen<InstallTypeScreen>(1);
    // ChangeValue sends no event, so the installer does not hear of this text on its own. The "2"
    // written next does send one, and the whole field must then be taken over, giving
    // "D:/Unpacked2".
    types->targetBrowser->field->ChangeValue("D:\\Unpacked");
    types->targetBrowser->field->SetInsertionPointEnd();
    types->targetBrowser->field->WriteText("2");
    EXPECT_EQ(utf8(m_installer->targetFolder), "D:/Unpacked2");
}

TEST_F(Wizard, TheSummaryShowsEachLevelsTextAndColourAndAnotherIsAStop) {
    open();
    screen<WelcomeScreen>(0)->acceptBox->SetValue(true);
    auto* summary = screen<SummaryScreen>(4);
    const struct {
        int level;
        const char* text;
        const char* colour;
    } rows[] = {
        {0, "Ostrel Renderer was successfully installed on your computer\n", "40,190,60"},
        {1, "There were some warnings during the installation. You can go back to the installation screen and inspect "
            "the installation log to see them.\n",
         "232,170,39"},
        {2, "There were some errors during the installation. You can go back to the installation screen and inspect "
            "the installation log to see them.\n",
         "210,40,40"},
    };
    // The level is set on the screen directly, without a run, so the three texts and colours are
    // checked apart from what an installation would report.
    for (const auto& row : rows) {
        summary->setResult(row.level);
        EXPECT_EQ(std::string(summary->resultText->GetValue().utf8_str()), row.text);
        EXPECT_EQ(rgb(summary->resultText->GetForegroundColour()), row.colour);
    }
    // The first value past each range must stop the program: levels are 0 to 2, steps 0 to 4,
    // install types 0 to 2. The expected texts name the source file and the place of the stop in
    // it, so they have to be updated when code above that stop is added or removed.
    EXPECT_EQ(messageOf([&] { summary->setResult(3); }),
              "STOP@c:\\ostrel\\src\\ostreldeploy\\installer\\ui\\screens\\summaryscreen.cpp(62)");
    EXPECT_EQ(messageOf([&] { m_window->showScreen(5); }),
              "STOP@c:\\ostrel\\src\\ostreldeploy\\installer\\ui\\mainwindow.cpp(199)");
    EXPECT_EQ(messageOf([&] { m_window->onInstallTypeChanged(InstallType(3)); }),
              "STOP@c:\\ostrel\\src\\ostreldeploy\\installer\\ui\\mainwindow.cpp(237)");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(utf8(summary->links[i]->unwrappedText),
                  std::string(i == 0 ? "Ostrel homepage" : i == 1 ? "Main features" : "Facebook page"));
}

TEST_F(Wizard, ADragOnAFreeAreaMovesTheFrameByTheMousesTravel) {
    MainWindow* window = open();
    const wxPoint before = window->GetPosition();
    // The press has to land on a spot of the first screen with no control under it, here (100,
    // 200) inside the frame. The pointer is moved there and the loop turned before the button goes
    // down, so that the drag starts from a known position.
    const int x = before.x + 100;
    const int y = before.y + 200;
    XTest::moveTo(x, y);
    turnLoopFor(std::chrono::milliseconds(50));
    XTest::button(1, true);
    turnLoopFor(std::chrono::milliseconds(50));
    // Four moves of (-10, 5) make up the expected travel of (-40, 20). The window moves under the
    // pointer in between, so a handler that added up offsets wrongly at each move would end
    // somewhere else.
    for (int step = 1; step <= 4; ++step) {
        XTest::moveTo(x - 10 * step, y + 5 * step);
        turnLoopFor(std::chrono::milliseconds(40));
    }
    XTest::button(1, false);
    turnLoopFor(std::chrono::milliseconds(150));
    EXPECT_EQ(window->GetPosition() - before, wxPoint(-40, 20));
}

TEST_F(Wizard, CancelBeforeTheRunAsksAndNoKeepsTheStep) {
    MainWindow* window = open();
    screen<WelcomeScreen>(0)->acceptBox->SetValue(true);
    window->showScreen(1);
    // The answer must be in place before the click, because the confirmation is modal and is
    // answered while the click is being handled.
    m_answers.answers = {Wx::MessageDialogButton::NO.id};
    click(window->cancelButton);
    ASSERT_EQ(m_answers.shownDialogs.size(), 1u);
    EXPECT_EQ(m_answers.shownDialogs[0].title, "Confirmation");
    EXPECT_EQ(m_answers.shownDialogs[0].text, "Do you really want to cancel the installation?");
    EXPECT_TRUE(alive());
    EXPECT_EQ(window->getStep(), 1);
}

// The cancel flag stays set for the process: each confirmed cancel is a case of its own.
TEST_F(Wizard, YesBeforeTheRunClosesHavingInstalledNothing) {
    MainWindow* window = open();
    // the whole machine, registry hives included, the install log aside
    const auto hives = [&] {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_prefix.path()))
            if (entry.is_regular_file() && entry.path().filename() != "DeployLog.txt")
                all += entry.path().string() + "\n" + readText(entry.path().string());
        return all;
    };
    // Taken after open(), so whatever opening the window writes is not counted as a change made by
    // the cancelled installation.
    const std::string before = hives();
    m_answers.answers = {Wx::MessageDialogButton::YES.id};
    click(window->cancelButton);
    EXPECT_TRUE(waitFor([&] { return !alive(); }));
    m_window = nullptr;
    // A confirmed cancel gives exit code 1, where Finish after a successful run gives 0.
    EXPECT_EQ(m_exitCode, 1);
    for (WizardComponent* component : m_descriptor.components)
        EXPECT_EQ(component->installs, 0);
    EXPECT_FALSE(std::filesystem::exists(c("Program Files/Ostrel/OstrelRemove.xml")));
    EXPECT_EQ(hives(), before);
}

TEST_F(Wizard, ACancelDuringTheRunHidesTheWindowUntilTheRunEndsWithAllItMadeOnRecord) {
    // entered tells the test that the run is inside this component's work, and release lets it go
    // on. Without the first, Cancel could be clicked before the run had got there.
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    m_descriptor.components[1]->work = [&] {
        entered = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    MainWindow* window = open();
    screen<WelcomeScreen>(0)->acceptBox->SetValue(true);
    window->showScreen(1);
    window->showScreen(3);
    ASSERT_TRUE(waitFor([&] { return entered.load(); }));
    m_answers.answers = {Wx::MessageDialogButton::YES.id};
    click(window->cancelButton);
    ASSERT_EQ(m_answers.shownDialogs.size(), 1u);
    EXPECT_NE(m_answers.shownDialogs[0].text.find("The installation is currently running. If you cancel now"),
              std::string::npos);
    // the loop still turns while the run goes on, with the window out of sight
    EXPECT_TRUE(waitFor([&] { return !window->IsShown(); }));
    // The window must stay alive, though hidden, for as long as the work is blocked; it may go
    // once the run has ended, which is why release is set only after this check.
    EXPECT_TRUE(alive());
    release = true;
    EXPECT_TRUE(waitFor([&] { return !alive(); }, std::chrono::seconds(30)));
    m_window = nullptr;
    EXPECT_EQ(m_exitCode, 1);
    const std::string database = readText(c("Program Files/Ostrel/OstrelRemove.xml"));
    // The cancel does not cut the run short: each component is still installed once, also those
    // after the blocked one, and each has its name in the removal database, so that what was made
    // can be removed. The exit code is 1 all the same.
    for (WizardComponent* component : m_descriptor.components) {
        EXPECT_EQ(component->installs, 1);
        EXPECT_NE(database.find("name=\"" + utf8(component->getDisplayName()) + "\""), std::string::npos);
    }
}

TEST_F(Wizard, ACancelWhileThePrerequisitesQuestionIsPendingAnswersAbortWithoutADialog) {
    std::atomic<bool> asked{false};
    std::atomic<bool> release{false};
    // Holds back the report of a running application until the cancel has been confirmed, so the
    // prerequisites question comes up with the cancel already in effect.
    m_descriptor.components[0]->prerequisites = [&] {
        asked = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        DeploymentPrerequisites running;
        running.add(PrerequisiteKind::RunningApplication, u"3ds Max");
        return running;
    };
    MainWindow* window = open();
    screen<WelcomeScreen>(0)->acceptBox->SetValue(true);
    window->showScreen(1);
    window->showScreen(3);
    ASSERT_TRUE(waitFor([&] { return asked.load(); }));
    m_answers.answers = {Wx::MessageDialogButton::YES.id};
    click(window->cancelButton);
    // Set only after click has returned, that is, after the confirmation was answered with Yes.
    // Released earlier, the run could ask its question first and a second dialog would be shown.
    release = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitFor([&] { return !alive(); }, std::chrono::seconds(10)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    m_window = nullptr;
    EXPECT_EQ(m_answers.shownDialogs.size(), 1u); // the confirmation only
    EXPECT_EQ(m_exitCode, 1);
    for (WizardComponent* component : m_descriptor.components)
        EXPECT_EQ(component->installs, 0);
}

namespace {

// A desktop shell of the test's own on PATH: xdg-open writes its argument to a file, one line a call.
class RecordingShell {
public:
    RecordingShell() {
        // The script appends, so two calls leave two lines and an unwanted second call cannot go
        // unnoticed. Its name has to be exactly xdg-open, and the execute permission set next is
        // needed for it to be run at all.
        writeText(m_folder / "xdg-open", "#!/bin/sh\necho \"$1\" >> '" + (m_folder / "calls") + "'\n");
        std::filesystem::permissions(m_folder / "xdg-open", std::filesystem::perms::owner_all);
    }
    // The file does not exist until the first call, so a test polls this until the expected text
    // appears.
    std::string calls() const { return readText(m_folder / "calls"); }

private:
    // m_path's initial value is built from m_folder, so the folder has to be declared first. It
    // also comes first in PATH, ahead of /usr/bin and /bin, so that its xdg-open is found before a
    // real one.
    TempFolder m_folder;
    ScopedEnv m_path{"PATH", (m_folder.path() + ":/usr/bin:/bin").c_str()};
};

} // namespace

TEST_F(Wizard, AnUnpackByRealClicksFillsTheTargetFolderAndOpensItOnce) {
    RecordingShell shell;
    MainWindow* window = open();
    screen<WelcomeScreen>(0)->acceptBox->SetValue(true);
    window->showScreen(1);
    auto* types = screen<InstallTypeScreen>(1);
    click(types->radios[2]);
    EXPECT_EQ(label(window->nextButton), "Unpack");
    // Unlike ChangeValue, SetValue sends a text event, so the installer's targetFolder follows at
    // once.
    types->targetBrowser->field->SetValue("C:\\Unpacked");
    EXPECT_EQ(utf8(m_installer->targetFolder), "C:/Unpacked");
    click(window->nextButton);
    EXPECT_EQ(window->getStep(), 3); // Options skipped
    ASSERT_TRUE(waitFor([&] { return !window->isRunning(); }, std::chrono::seconds(30)));
    turnLoopFor(std::chrono::milliseconds(100));
    const std::string log = std::string(screen<InstallScreen>(3)->log->GetValue().utf8_str());
    // rfind with position 0 can match at the start only, so this asks that the log begins with the
    // line.
    EXPECT_EQ(log.rfind("All components will just be unpacked\n", 0), 0u) << log;
    EXPECT_EQ(readText(c("Unpacked/readme.txt")), "packed unpack-readme.txt");
    // The folder may be opened a little after the run has ended, hence the wait. The whole record
    // is then compared: one line, holding the host's path of the folder and not "C:/Unpacked".
    EXPECT_TRUE(waitFor([&] { return !shell.calls().empty(); }));
    EXPECT_EQ(shell.calls(), c("Unpacked") + "\n");
}

TEST_F(Wizard, TheSummarysLinksOpenTheProductsPagesInTheBrowser) {
    RecordingShell shell;
    MainWindow* window = open();
    screen<WelcomeScreen>(0)->acceptBox->SetValue(true);
    window->showScreen(1);
    window->showScreen(3);
    ASSERT_TRUE(waitFor([&] { return !window->isRunning(); }, std::chrono::seconds(30)));
    window->showScreen(4);
    turnLoopFor(std::chrono::milliseconds(100));
    auto* summary = screen<SummaryScreen>(4);
    // Grows by one line per click and is compared with the whole record, so after the second click
    // it holds the pages 2007 and 2008. A link that opened twice or opened its neighbour's page
    // would fail at its own click.
    std::string expected;
    for (int i = 0; i < 3; ++i) {
        click(summary->links[i]);
        expected += "https://" OSTREL_PRODUCT_WEB_HOST "/link/" + std::to_string(2007 + i) + "\n";
        EXPECT_TRUE(waitFor([&] { return shell.calls() == expected; })) << shell.calls();
    }
}

TEST_F(Wizard, APreviousInstallationOffersAnUpdateWithItsOwnTexts) {
    const struct {
        bool previous;
        const char* first;
        const char* firstText;
        const char* customText;
    } rows[] = {
        {false, "Typical", "Installs the plug-in for every 3ds Max found.",
         "Manually choose features to install, and where to install them."},
        {true, "Update", "Updates all components from the previous installation to a new version.",
         "Manually choose features to update."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        // The database alone makes it a previous installation, even with no components in it. It
        // has to be written before the new installer and window are created, as they decide
        // between the two sets of texts.
        if (row.previous)
            writeText(c("Program Files/Ostrel/OstrelRemove.xml"), "<Database version=\"1\">\n</Database>\n");
        // The installer made in SetUp has already registered its components in the descriptor;
        // without clearing them the new one's would be added to the old.
        m_descriptor.components.clear();
        m_installer = std::make_unique<Installer>(m_descriptor, *m_data, m_interface);
        MainWindow* window = open();
        auto* types = screen<InstallTypeScreen>(1);
        EXPECT_EQ(std::string(types->radios[0]->GetLabel().utf8_str()), row.first);
        EXPECT_EQ(std::string(types->radios[1]->GetLabel().utf8_str()), "Custom");
        EXPECT_EQ(std::string(types->radios[2]->GetLabel().utf8_str()), "Unpack files");
        ASSERT_EQ(types->wrapped.size, 2);
        EXPECT_EQ(utf8(types->wrapped[0]->unwrappedText), row.firstText);
        EXPECT_EQ(utf8(types->wrapped[1]->unwrappedText), row.customText);
        // The window works on the installer that the next row replaces, so it is destroyed and the
        // events processed first. Setting m_window to null then keeps TearDown from touching it.
        window->Destroy();
        LibWx::processAllPendingEvents();
        m_window = nullptr;
    }
}

namespace {

// A copy of sleep named "3dsmax.exe", running until stopped; the setup processes of other tests
// would see it, hence the lock.
class RunningProgram {
public:
    RunningProgram() {
        const std::string copy = m_folder / "3dsmax.exe";
        std::filesystem::copy_file("/bin/sleep", copy);
        m_pid = ::fork();
        // After fork the child calls just execv and _exit, as the test process has other threads
        // and the child must not run its cleanup. If execv fails, _exit ends the child without
        // destructors or exit handlers.
        if (m_pid == 0) {
            // The 60 seconds bound the program's life, so it ends by itself if the test process
            // dies before stop() is called.
            char* argv[] = {const_cast<char*>(copy.c_str()), const_cast<char*>("60"), nullptr};
            ::execv(copy.c_str(), argv);
            ::_exit(127);
        }
    }
    ~RunningProgram() { stop(); }
    // May be called again, as the destructor does after a test has stopped the program. waitpid
    // reaps the child, without which a zombie would keep its entry under /proc and still look like
    // a running program; m_pid is reset so that a reused id is never killed.
    void stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    // What a component reports while the program runs: its name under /proc, as the process list
    // shows it.
    bool running() const {
        // Covers both a stopped program and a failed fork, which leaves -1 in m_pid.
        if (m_pid <= 0)
            return false;
        // Until execv has happened, comm still holds the name of the test process, so waiting for
        // this also waits for the program to have really started. The kernel cuts comm to 15
        // characters, which "3dsmax.exe" fits into, and ends it with a newline, hence the
        // comparison of the start only.
        return readText("/proc/" + std::to_string(m_pid) + "/comm").rfind("3dsmax.exe", 0) == 0;
    }

private:
    // Declared first so that the lock is taken before the program starts and given up last, after
    // the destructor has stopped it.
    Ostrel::Test::ProgramNamesLock m_programNames;
    TempFolder m_folder;
    pid_t m_pid = -1;
};

// Clicks the dialog's button once it is on the screen (the dialog's modal loop turns meanwhile).
// timers: where the timer is kept (the dialog may be gone before a deferred delete would run).
void clickWhenShown(std::vector<std::unique_ptr<wxTimer>>& timers, wxDialog* shown,
                    std::function<Wx::Button*(InstallPrerequisitesDialog&)> button, std::function<void()> before = {}) {
    auto* dialog = static_cast<InstallPrerequisitesDialog*>(shown);
    // The vector owns the timer through a unique_ptr, so the plain pointer captured below stays
    // valid when the vector grows. The vector itself must outlive the dialog's modal loop.
    auto* timer = timers.emplace_back(std::make_unique<wxTimer>()).get();
    // The captures are copies because this function returns long before the timer fires;
    // references to its parameters would dangle.
    timer->Bind(wxEVT_TIMER, [dialog, timer, button, before](wxTimerEvent&) {
        if (!dialog->IsShownOnScreen())
            return;
        // The timer repeats, and turning the loop below would fire it again, so it is stopped
        // first; otherwise the button could be clicked more than once.
        timer->Stop();
        turnLoopFor(std::chrono::milliseconds(100));
        // Runs ahead of the click because the click ends the dialog, after which its text can no
        // longer be read.
        if (before)
            before();
        clickOn(button(*dialog));
    });
    timer->Start(30);
}

} // namespace

namespace {

// One row of the table: the clicks in order of the questions, whether the components are then
// installed, a text the log must contain or null for no such check, and the summary's level, where
// 0 is success, 1 warnings and 2 errors.
struct PrerequisitesCase {
    std::vector<const char*> clicks; // per question: "retry", "retry-after-stop", "ignore", "abort"
    bool installs;
    const char* logged;
    int level;
};

} // namespace

// Finish sets the process's cancel flag too, so each answer is a case of its own.
class WizardPrerequisites : public Wizard, public ::testing::WithParamInterface<PrerequisitesCase> {};

TEST_P(WizardPrerequisites, TheRunningProgramIsAskedAboutAndTheAnswerIsFollowed) {
    {
        const PrerequisitesCase& row = GetParam();
        RunningProgram program;
        ASSERT_TRUE(waitFor([&] { return program.running(); }));
        // a new installer registers new components
        m_descriptor.components.clear();
        m_installer = std::make_unique<Installer>(m_descriptor, *m_data, m_interface);
        // Evaluated afresh at each check, so the report follows the real state of the program:
        // Retry while it runs brings the same question again, and Retry after stop() finds nothing
        // to ask about.
        m_descriptor.components[0]->prerequisites = [&program] {
            DeploymentPrerequisites prerequisites;
            if (program.running())
                prerequisites.add(PrerequisiteKind::RunningApplication, u"3ds Max");
            return prerequisites;
        };
        m_answers.shownDialogs.clear();
        // One entry per expected question, each naming no button; the actual answer comes from the
        // real click that onShow arranges.
        m_answers.answers.assign(row.clicks.size(), wxID_NONE);
        size_t question = 0;
        std::vector<std::string> listings;
        std::vector<std::unique_ptr<wxTimer>> timers;
        m_answers.onShow = [&](wxDialog* shown) {
            // A question beyond the row's clicks gets the last click again, so that the run can
            // still end and the comparison of question with the number of clicks reports the
            // surplus, where at() alone would throw inside the dialog.
            const std::string click = row.clicks.at(std::min(question, row.clicks.size() - 1));
            ++question;
            auto* dialog = static_cast<InstallPrerequisitesDialog*>(shown);
            EXPECT_EQ(dialog->GetSize(), wxSize(300, 200));
            // dialog and click are local to this call of onShow and so are copied into the
            // callbacks, while program and listings belong to the test and outlive the timers' use
            // of them.
            clickWhenShown(
                timers, shown,
                [click](InstallPrerequisitesDialog& d) {
                    return click == "ignore" ? d.ignoreButton : click == "abort" ? d.abortButton : d.retryButton;
                },
                [&, dialog, click] {
                    listings.push_back(std::string(dialog->text->GetValue().utf8_str()));
                    if (click == "retry-after-stop")
                        program.stop();
                });
        };
        MainWindow* window = open();
        screen<WelcomeScreen>(0)->acceptBox->SetValue(true);
        window->showScreen(1);
        window->showScreen(3);
        ASSERT_TRUE(waitFor([&] { return !window->isRunning(); }, std::chrono::seconds(30)));
        turnLoopFor(std::chrono::milliseconds(100));
        EXPECT_EQ(question, row.clicks.size()) << std::string(screen<InstallScreen>(3)->log->GetValue().utf8_str());
        ASSERT_FALSE(listings.empty());
        EXPECT_EQ(listings[0], "These applications appear to be running, you should close these applications before "
                               "continuing:\n  \u2022 3ds Max\n");
        for (WizardComponent* component : m_descriptor.components)
            EXPECT_EQ(component->installs, row.installs ? 1 : 0);
        const std::string log = std::string(screen<InstallScreen>(3)->log->GetValue().utf8_str());
        if (row.logged) {
            EXPECT_NE(log.find(row.logged), std::string::npos) << log;
        }
        window->showScreen(4);
        EXPECT_EQ(rgb(screen<SummaryScreen>(4)->resultText->GetForegroundColour()),
                  row.level == 0 ? "40,190,60" : row.level == 1 ? "232,170,39" : "210,40,40");
        click(window->cancelButton); // Finish
        EXPECT_TRUE(waitFor([&] { return !alive(); }));
        m_window = nullptr;
        // Only errors make the exit code 1; a run that ended with warnings, as after Ignore, still
        // counts as a success.
        EXPECT_EQ(m_exitCode, row.level == 2 ? 1 : 0);
        // The hook refers to locals of this block and m_answers outlives them, so it is removed
        // before they go.
        m_answers.onShow = {};
    }
}

// In the first row the program still runs at the first Retry, so a second question follows; it is
// stopped just before the second Retry, and the installation ends at level 0 with two questions.
// Ignore installs with a warning, and Abort installs nothing and ends at level 2 with exit code 1.
INSTANTIATE_TEST_SUITE_P(
    Answers, WizardPrerequisites,
    ::testing::Values(PrerequisitesCase{{"retry", "retry-after-stop"}, true, nullptr, 0},
                      PrerequisitesCase{{"ignore"}, true, "Ignoring running applications...", 1},
                      PrerequisitesCase{{"abort"}, false, "Installation aborted due to some running applications.", 2}),
    [](const ::testing::TestParamInfo<PrerequisitesCase>& param) {
        // The names follow the order of the rows above. A fourth row would also be called "Abort",
        // and GoogleTest does not accept duplicate names, so a new row needs a name of its own
        // here.
        return std::string(param.index == 0 ? "RetryWhileItRunsThenAfterItEnded" : param.index == 1 ? "Ignore" : "Abort");
    });
