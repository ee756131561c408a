// The wizard's small windows on a screen of their own: the colour log fed by threads, the GUI
// logger's colours, the step bar's cells and colours, the path browser's reports, the
// prerequisites dialog under real clicks and the wizard's user interface for the engine.

#include "ostreldeploy/installer/ui/coloredtextcontrol.h"
#include "ostreldeploy/installer/ui/installerguiandfilelogger.h"
#include "ostreldeploy/installer/ui/installprerequisitesdialog.h"
#include "ostreldeploy/installer/ui/pathbrowser.h"
#include "ostreldeploy/installer/ui/progressbar.h"
#include "ostreldeploy/shared/additionaldatadownload.h"
#include "ostreldeploy/shared/ui/deploymentgui.h"
#include "ostrellibwx/button.h"
#include "ostrellibwx/statictext.h"
#include "ostrellibwx/textctrl.h"

#include "tests/ostreldeploy/installer/wizardsupport.h"
#include "tests/support/ostrelmatchers.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/timer.h>

#include <thread>

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {

// Offsets found in this string are handed to colourAt as control positions. That works because the
// log texts here are plain ASCII, so one byte is one character; text with a bullet or an accent
// would shift every later position.
std::string text(wxTextCtrl* control) { return std::string(control->GetValue().utf8_str()); }

// The text colour at the position as "r,g,b".
std::string colourAt(wxTextCtrl* control, long position) {
    // The control fills in the style it applies at that position, so this reads the colour stored
    // with the character and needs no window on the screen.
    wxTextAttr style;
    control->GetStyle(position, style);
    const wxColour colour = style.GetTextColour();
    return std::to_string(colour.Red()) + "," + std::to_string(colour.Green()) + "," + std::to_string(colour.Blue());
}

// The same "r,g,b" form as colourAt, so an expected colour and a found one compare as strings and
// a failure prints readable numbers.
std::string rgb(const wxColour& colour) {
    return std::to_string(colour.Red()) + "," + std::to_string(colour.Green()) + "," + std::to_string(colour.Blue());
}

// Owns a borderless top-level window for the length of a test. Controls made with new and this
// window as parent are deleted with it, so the tests never delete them.
struct Frame {
    Frame(int x, int y, int width, int height) {
        window = new wxFrame(nullptr, wxID_ANY, "test", wxPoint(x, y), wxSize(width, height), wxBORDER_NONE);
    }
    ~Frame() {
        // wxWidgets only queues the deletion of a top-level window here, so the pending events are
        // processed straight away instead of being left to the next test.
        window->Destroy();
        LibWx::processAllPendingEvents();
    }
    // Kept apart from the constructor because tests that only read a control's state need no
    // visible window. Call it before a real click or a screen capture; the extra 100 ms of event
    // loop leaves time for painting.
    void show() {
        window->Show();
        waitFor([&] { return window->IsShownOnScreen(); });
        turnLoopFor(std::chrono::milliseconds(100));
    }
    wxFrame* window;
};

} // namespace

// Checks that append() may be called from worker threads. Order is promised within one thread
// only, so nothing is asserted about how the four threads' lines interleave.
TEST(ColouredLog, EntriesFromFourThreadsShowOnlyOnceTheLoopTurnsEachThreadsInOrderAndColour) {
    REQUIRE_GUI();
    Frame frame(10, 10, 400, 300);
    auto* log = new ColoredTextControl(frame.window, wxColour(190, 190, 190));
    // The last colour equals the default given to the control. Thread 3 uses the append() without
    // a colour, so its lines are expected in that default.
    const wxColour colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {190, 190, 190}};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                const std::string line = "t" + std::to_string(t) + "-" + std::to_string(i) + "\n";
                if (t == 3)
                    log->append(String::fromUtf8(line.c_str()));
                else
                    log->append(String::fromUtf8(line.c_str()), colours[t]);
            }
        });
    // Joining blocks the main thread without turning the event loop. All 100 entries have
    // therefore been handed over, yet none may be in the control at the next check.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(text(log), "");
    waitFor([&] {
        const std::string shown = text(log);
        // Four threads with 25 lines each give 100 line ends. The assertion after the wait repeats
        // the count, so a time-out shows up as a failure there.
        return std::count(shown.begin(), shown.end(), '\n') == 100;
    });
    const std::string all = text(log);
    ASSERT_EQ(std::count(all.begin(), all.end(), '\n'), 100);
    for (int t = 0; t < 4; ++t) {
        size_t previous = 0;
        for (int i = 0; i < 25; ++i) {
            // The line end belongs to the search text: without it "t1-1" would also be found in
            // "t1-10" to "t1-19", and the position could be that of another line.
            const std::string line = "t" + std::to_string(t) + "-" + std::to_string(i) + "\n";
            const size_t at = all.find(line);
            ASSERT_NE(at, std::string::npos) << line;
            // Starts from 0 because a thread's first line may be at the very beginning. The lines
            // all differ, so a later line found at a smaller offset means the thread's order was
            // lost.
            EXPECT_GE(at, previous) << line;
            previous = at;
            // One character into the line, so the colour read is the entry's own and not taken at
            // its border with the entry before.
            EXPECT_EQ(colourAt(log, long(at) + 1), rgb(colours[t])) << line;
        }
    }
}

// A status takes the place of the last entry, even one made by append(), and keeps that entry's
// colour. Here "(0 B)" becomes "(1 MiB)" and then "(2 MiB / 3 MiB)", still in 210,40,40, while
// "Installing Materials..." above it stays untouched.
TEST(ColouredLog, AStatusReplacesTheLastEntryInItsColourAndAMessageFollowsIt) {
    REQUIRE_GUI();
    Frame frame(10, 10, 400, 300);
    auto* log = new ColoredTextControl(frame.window, wxColour(190, 190, 190));
    // a status before any entry is the first entry
    log->setStatus(u"first status\n");
    log->append(u"Installing Materials...\n", wxColour(232, 170, 39));
    log->append(u"Downloading additional installer data (0 B)\n", wxColour(210, 40, 40));
    log->setStatus(u"Downloading additional installer data (1 MiB)\n");
    log->setStatus(u"Downloading additional installer data (2 MiB / 3 MiB)\n");
    // An ordinary entry after a status goes below it and takes the default colour, not the colour
    // of the line before.
    log->append(u"done\n");
    waitFor([&] { return text(log).find("done") != std::string::npos; });
    EXPECT_EQ(text(log), "first status\nInstalling Materials...\nDownloading additional installer data (2 MiB / 3 MiB)\ndone\n");
    const std::string all = text(log);
    EXPECT_EQ(colourAt(log, long(all.find("(2 MiB")) + 1), "210,40,40");
    EXPECT_EQ(colourAt(log, long(all.find("done")) + 1), "190,190,190");
    EXPECT_EQ(log->GetBackgroundColour(), wxColour(40, 40, 40));
}

TEST(GuiLogger, LevelsShowInTheirColoursGoToTheFileAndAnotherLevelIsAStop) {
    REQUIRE_GUI();
    // Gives the logger a prefix of its own, so the DeployLog.txt searched for below is the one
    // written by this test.
    ScopedPrefix prefix;
    Frame frame(10, 10, 400, 300);
    auto* log = new ColoredTextControl(frame.window, wxColour(190, 190, 190));
    InstallerGuiAndFileLogger logger(*log);
    EXPECT_TRUE(logger.showsStatus());
    logger.log(u"info\n", 0);
    logger.log(u"warning\n", 1);
    logger.log(u"error\n", 2);
    waitFor([&] { return text(log).find("error") != std::string::npos; });
    EXPECT_EQ(text(log), "info\nwarning\nerror\n");
    EXPECT_EQ(colourAt(log, 1), "190,190,190");
    // Positions count the line ends: "info\n" fills 0 to 4 and "warning\n" 5 to 12, so 6 is the
    // second character of "warning" and 14 the second of "error".
    EXPECT_EQ(colourAt(log, 6), "232,170,39");
    EXPECT_EQ(colourAt(log, 14), "210,40,40");
    // Levels 0 to 2 have a colour each; 3 has none and must end in a stop, not show up in some
    // default colour.
    EXPECT_EQ(messageOf([&] { logger.display(u"x", 3); }),
              "STOP@c:\\ostrel\\src\\ostreldeploy\\installer\\ui\\installerguiandfilelogger.cpp(43)");
    EXPECT_TRUE(logger.hasFile());
    std::string file;
    // The file is looked up by name anywhere below the prefix, so the test does not depend on its
    // folder. Its lines end in CR LF, unlike those in the control, and the blank before "warning"
    // shows that the message does not start the line.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix.path()))
        if (entry.path().filename() == "DeployLog.txt")
            file = readText(entry.path().string());
    EXPECT_NE(file.find(" warning\r\n"), std::string::npos) << file;
}

TEST(StepBar, CellsFollowTheCaptionsWidthsFillTheBarAndAreFilledUpToTheCurrentStep) {
    REQUIRE_GUI();
    Frame frame(40, 50, 379, 20);
    auto* bar = new ProgressBar(frame.window, wxSize(379, 20));
    bar->SetSize(0, 0, 379, 20);
    const Stack<String> captions = {String(u"Welcome"), String(u"Install Type"), String(u"Options"),
                                    String(u"Installation"), String(u"Summary")};
    bar->setCaptions(captions);
    const Stack<ProgressBar::Cell>& cells = bar->getCells();
    // An assertion that ends the test, because the loops below index the cells up to 4.
    ASSERT_EQ(cells.size, 5);
    int total = 0;
    int x = 0;
    for (const ProgressBar::Cell& cell : cells) {
        total += bar->GetTextExtent(wxString::FromUTF8(utf8(cell.caption).c_str())).GetWidth();
        // Each cell must begin where the one before ended, so there are no gaps or overlaps; after
        // the loop x is the right edge of the last cell.
        EXPECT_EQ(cell.cell.x, x);
        EXPECT_EQ(cell.cell.height, 20);
        x += cell.cell.width;
    }
    EXPECT_EQ(x, 379);
    // The last cell is left out because it takes what the rounding leaves. With captions 300
    // pixels wide in total, one of 50 gets 379 * 50 / 300 = 63, the fraction dropped; the check on
    // x above makes sure the bar is still filled to 379.
    for (int i = 0; i + 1 < 5; ++i) {
        const int width = bar->GetTextExtent(wxString::FromUTF8(utf8(cells[i].caption).c_str())).GetWidth();
        EXPECT_EQ(cells[i].cell.width, 379 * width / total) << i;
    }
    // a longer caption, a wider cell
    EXPECT_GT(cells[3].cell.width, cells[2].cell.width);

    bar->setCurrent(2);
    frame.show();
    // The frame has no border and the bar lies at its origin, so the frame's screen position is
    // the bar's, and pixels in the picture have the bar's own coordinates.
    const wxImage shot = captureScreen(wxRect(40, 50, 379, 20));
    for (int i = 0; i < 5; ++i) {
        const wxRect cell = cells[i].cell;
        // Steps count from 0 and the current one is filled too: with 2 set, cells 0, 1 and 2 have
        // the filled colour, 3 and 4 the other.
        const std::string expected = i <= 2 ? "220,79,43" : "77,77,77";
        // Samples one pixel in from the top left corner and, below, from the bottom right one, so
        // the colour has to reach across the whole cell.
        EXPECT_EQ(pixelText(shot, cell.x + 1, 1), expected) << i;
        EXPECT_EQ(pixelText(shot, cell.x + cell.width - 2, 18), expected) << i;
    }
}

TEST(PathBrowser, EveryChangeOfTheFieldIsReportedAndBrowseReportsTheChosenFolderOnce) {
    REQUIRE_GUI();
    Frame frame(10, 10, 400, 60);
    // The path goes in with forward slashes; the field shows it with backslashes, while the
    // reports use forward slashes again.
    auto* browser = new PathBrowser(frame.window, wxDefaultPosition, wxDefaultSize, Io::Path(u"C:/Ostrel"));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(browser, 1, wxEXPAND);
    frame.window->SetSizer(sizer);
    frame.window->Layout();
    std::vector<std::string> reports;
    browser->setPathChangedCallback([&](const Io::Path& path) { reports.push_back(utf8(path)); });
    EXPECT_EQ(text(browser->field), "C:\\Ostrel");
    EXPECT_GE(browser->browseButton->GetClientSize().GetWidth(), 75);

    // Typing has to continue after the existing path. Each WriteText is a change of its own, so
    // three characters give three reports, including the one that ends in a bare slash.
    browser->field->SetInsertionPointEnd();
    for (const char* typed : {"/", "a", "b"})
        browser->field->WriteText(typed);
    EXPECT_EQ(reports, (std::vector<std::string>{"C:/Ostrel/", "C:/Ostrel/a", "C:/Ostrel/ab"}));

    reports.clear();
    int asked = 0;
    std::string start;
    // Stands in for the folder dialog, which would otherwise block the test. It writes to the
    // test's locals by reference, so it must not stay installed after the test returns.
    Detail::setDirSelectForTesting([&](WindowHandle, const String& title, const Io::Path& folder) {
        ++asked;
        start = utf8(title) + "|" + utf8(folder);
        return Io::Path(u"D:/Chosen/Folder");
    });
    frame.show();
    clickOn(browser->browseButton);
    EXPECT_EQ(asked, 1);
    // The dialog starts from the path as typed so far, not from the one given to the constructor.
    EXPECT_EQ(start, "Select directory|C:/Ostrel/ab");
    // Putting the chosen folder into the field changes its text as well, but that must not add a
    // second report.
    EXPECT_EQ(reports, (std::vector<std::string>{"D:/Chosen/Folder"}));
    EXPECT_EQ(text(browser->field), "D:\\Chosen\\Folder");

    // cancelled: nothing changes
    Detail::setDirSelectForTesting([&](WindowHandle, const String&, const Io::Path&) { return Io::Path(); });
    // An empty path stands for a cancelled dialog. The one report counted is the earlier
    // D:/Chosen/Folder.
    browser->browse();
    EXPECT_EQ(reports.size(), 1u);
    // Removes the replacement, so later tests in this process do not get its answer.
    Detail::setDirSelectForTesting({});
}

namespace {

// Shows the dialog modally and, once it is on the screen, runs the test's input.
int showWithInput(InstallPrerequisitesDialog& dialog, const std::function<void()>& input) {
    wxTimer timer;
    bool done = false;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done || !dialog.IsShownOnScreen())
            return;
        // Set before the loop is turned again below: a timer event already waiting could otherwise
        // enter this handler a second time and run the input twice.
        done = true;
        timer.Stop();
        turnLoopFor(std::chrono::milliseconds(100));
        input();
    });
    timer.Start(50);
    return dialog.ShowModal();
}

} // namespace

TEST(PrerequisitesDialog, EachButtonEndsItWithItsValueAndAnyOtherCloseIsAbort) {
    REQUIRE_GUI();
    const struct {
        const char* name;
        int expected;
    } rows[] = {{"Retry", 5116}, {"Ignore", 5117}, {"Abort", 5115}, {"close request", 5115}, {"Escape", 5115}};
    // A fresh dialog for each row, so no row starts from the state another one left. The "Escape"
    // row sends no key; it ends the dialog with wxID_CANCEL, which none of the three buttons
    // stands for, and still expects 5115.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        InstallPrerequisitesDialog dialog(nullptr);
        dialog.Move(100, 100);
        EXPECT_EQ(std::string(dialog.GetTitle().utf8_str()), "Ostrel (Un)installer warning");
        EXPECT_EQ(dialog.GetSize(), wxSize(300, 200));
        EXPECT_EQ(dialog.GetBackgroundColour(), wxColour(51, 51, 51));
        const std::string name = row.name;
        const int result = showWithInput(dialog, [&] {
            if (name == "Retry")
                clickOn(dialog.retryButton);
            else if (name == "Ignore")
                clickOn(dialog.ignoreButton);
            else if (name == "Abort")
                clickOn(dialog.abortButton);
            else if (name == "close request")
                dialog.Close();
            else
                dialog.EndModal(wxID_CANCEL);
        });
        EXPECT_EQ(result, row.expected);
    }
}

TEST(PrerequisitesDialog, ADragOnAFreeAreaMovesItByTheMousesTravel) {
    REQUIRE_GUI();
    InstallPrerequisitesDialog dialog(nullptr);
    dialog.Move(100, 100);
    wxPoint before;
    wxPoint after;
    showWithInput(dialog, [&] {
        before = dialog.GetScreenPosition();
        // the free row between the heading and the text area's top: (150, 40) is inside the header
        // row's right half, where nothing lies
        const int x = before.x + 280;
        // With x, this grabs the dialog 280 pixels from its left edge and 3 from its top, near the
        // right end of its 300 pixels. Both are fixed before the drag, so the targets below do not
        // shift as the dialog moves.
        const int y = before.y + 3;
        XTest::moveTo(x, y);
        // The loop turns between pointer move, press and each step, so that the dialog handles
        // them one by one and sees the press before the motion.
        turnLoopFor(std::chrono::milliseconds(50));
        XTest::button(1, true);
        turnLoopFor(std::chrono::milliseconds(50));
        for (int step = 1; step <= 5; ++step) {
            // Ends at x + 50 and y + 30 after the fifth step, the travel expected at the end of
            // the test.
            XTest::moveTo(x + 10 * step, y + 6 * step);
            turnLoopFor(std::chrono::milliseconds(40));
        }
        XTest::button(1, false);
        turnLoopFor(std::chrono::milliseconds(150));
        after = dialog.GetScreenPosition();
        dialog.EndModal(5115);
    });
    EXPECT_EQ(after - before, wxPoint(50, 30));
}

TEST(DeploymentGui, PrerequisitesAreListedByKindAndTheDialogsResultMapsToTheAnswer) {
    REQUIRE_GUI();
    DeploymentPrerequisites prerequisites;
    prerequisites.add(PrerequisiteKind::General, u"Close the licence server");
    // Added twice on purpose: the listing must name it once, and the running applications come
    // before the general entries although those were added first.
    prerequisites.add(PrerequisiteKind::RunningApplication, u"3ds Max");
    prerequisites.add(PrerequisiteKind::RunningApplication, u"3ds Max");
    DeploymentGui gui(nullptr, 0);
    ModalAnswers hook;
    hook.answers = {wxID_NONE};
    std::string listing;
    std::string headingColour;
    hook.onShow = [&](wxDialog* shown) {
        auto* dialog = static_cast<InstallPrerequisitesDialog*>(shown);
        // Deferred to the event loop, because the text is read once the dialog is up. The dialog
        // pointer is copied since it is local to onShow; the two strings belong to the test and
        // outlive the modal call.
        shown->CallAfter([dialog, &listing, &headingColour] {
            waitFor([&] { return text(dialog->text).find("Close the") != std::string::npos; });
            listing = text(dialog->text);
            headingColour = colourAt(dialog->text, 2);
            dialog->EndModal(5117);
        });
    };
    EXPECT_EQ(gui.showPrerequisites(prerequisites), IGNORE);
    EXPECT_EQ(listing, "These applications appear to be running, you should close these applications before "
                       "continuing:\n  \u2022 3ds Max\n"
                       "These prerequisites need to be fulfilled in order to continue:\n  \u2022 Close the licence server\n");
    EXPECT_EQ(headingColour, "210,40,40");

    EXPECT_EQ(DeploymentGui::responseFromResult(5115), ABORT);
    EXPECT_EQ(DeploymentGui::responseFromResult(5116), RETRY);
    EXPECT_EQ(DeploymentGui::responseFromResult(5117), IGNORE);
    // 5101 is wxID_CANCEL, not one of the three button values, and must be a stop and not pass for
    // an answer.
    EXPECT_EQ(messageOf([] { DeploymentGui::responseFromResult(5101); }),
              "STOP@c:\\ostrel\\src\\ostreldeploy\\shared\\ui\\deploymentgui.cpp(77)");

    // message boxes: title by kind, one OK
    hook.answers.clear();
    // Drops what the prerequisites dialog may have recorded, so the indices 0 to 2 below are the
    // three message boxes.
    hook.shownDialogs.clear();
    gui.showError(u"e");
    gui.showWarning(u"w");
    gui.showInfo(u"i");
    ASSERT_EQ(hook.shownDialogs.size(), 3u);
    EXPECT_EQ(hook.shownDialogs[0].title, "Ostrel Installer Error");
    EXPECT_EQ(hook.shownDialogs[1].title, "Ostrel Installer Warning");
    EXPECT_EQ(hook.shownDialogs[2].title, "Ostrel Installer");
    EXPECT_EQ(hook.shownDialogs[0].text, "e");
}

// The cancel flag stays set for the process, so this case stands alone.
TEST(DeploymentGui, OnceTheInstallationIsCancelledAQuestionIsAbortWithoutADialog) {
    REQUIRE_GUI();
    DeploymentPrerequisites prerequisites;
    // There has to be something to ask about, so that ABORT comes from the cancelled state and not
    // from an empty list.
    prerequisites.add(PrerequisiteKind::RunningApplication, u"3ds Max");
    DeploymentGui gui(nullptr, 0);
    ModalAnswers hook;
    cancelInstallation();
    EXPECT_EQ(gui.showPrerequisites(prerequisites), ABORT);
    EXPECT_TRUE(hook.shownDialogs.empty());
}
