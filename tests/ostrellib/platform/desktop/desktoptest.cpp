// The desktop helpers on a real screen: the critical error box, the file and folder dialogs driven
// with xdotool, the window disabler inside a real dialog and after it, the screen capture, and the
// refusals off the main thread.

#include "ostrellib/platform/desktop.h"

#include "ostrellib/common/badalloc.h"
#include "ostrellib/common/memory.h"
#include "ostrellib/platform/criticalerror.h"
#include "ostrellib/platform/userpresence.h"
#include "tests/ostrellib/platform/desktop/desktopgui.h"

#include <gmock/gmock.h>

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/panel.h>

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {

// What the body writes to standard error.
template <typename Body>
std::string standardErrorOf(Body body) {
    // The folder object lives until the function returns, after the text has been read back from
    // the file in it.
    TempFolder folder;
    const std::string path = folder / "stderr";
    // A file takes any amount of text, whereas a pipe nobody reads could fill up and block the
    // body.
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Flushed before the switch, so text already buffered goes to the old standard error and not
    // into the capture.
    std::fflush(stderr);
    // Keeps the old target open under another number, so it can be put back once the body has run.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    body();
    // Flushed while descriptor 2 still leads to the file; later the body's buffered text would
    // land on the real standard error.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream closes at the end of the statement, so the one-byte file is complete on
// return. The folder must exist already, since a file stream creates none.
void touch(const std::string& path) { std::ofstream(path) << "x"; }

// Runs GUI turns until the time is up, so windows get mapped and painted.
void pumpFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        // Sleeps only after a turn that returned false, so waiting does not spin and a run of
        // events is handled without pauses.
        if (!Lib::runSingleEventLoopIteration(false))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The Part's owner: a frame owning two tool windows, the second disabled before.
struct OwnedWindows {
    // Builds two levels of ownership: the owner has both tool windows, and the first tool window
    // has the grandchild. A test can so tell direct ownership from indirect.
    OwnedWindows() {
        owner = new wxFrame(nullptr, wxID_ANY, "Owner", wxPoint(0, 0), wxSize(200, 100));
        first = new wxFrame(owner, wxID_ANY, "Tool 1", wxPoint(0, 120), wxSize(100, 50), wxFRAME_TOOL_WINDOW);
        second = new wxFrame(owner, wxID_ANY, "Tool 2", wxPoint(120, 120), wxSize(100, 50), wxFRAME_TOOL_WINDOW);
        grandchild = new wxFrame(first, wxID_ANY, "Owned by tool 1", wxPoint(240, 120), wxSize(80, 50));
        // Disabled beforehand, so a restore that simply enables everything shows up as a
        // difference in this window.
        second->Disable();
    }
    ~OwnedWindows() {
        // Owned windows go before their owners, because deleting a wx window deletes its children
        // too and would leave the other pointers dangling. A test that deletes one itself sets its
        // pointer to null, and it is passed over here.
        for (wxWindow* window : {grandchild, second, first, owner})
            if (window != nullptr)
                delete window;
    }
    wxFrame* owner;
    wxFrame* first;
    wxFrame* second;
    wxFrame* grandchild;
};

// A snapshot of the four windows' states, compared as a whole so that one expectation covers all
// of them.
struct EnabledState {
    bool owner;
    bool first;
    bool second;
    bool grandchild;
    friend bool operator==(const EnabledState&, const EnabledState&) = default;
};

EnabledState enabledOf(const OwnedWindows& w) {
    return {w.owner->IsEnabled(), w.first->IsEnabled(), w.second->IsEnabled(), w.grandchild->IsEnabled()};
}

// Lets gtest print a snapshot as four digits in field order: the state after construction reads
// 1101.
std::ostream& operator<<(std::ostream& out, const EnabledState& s) {
    return out << s.owner << s.first << s.second << s.grandchild;
}

// The open file dialog of that title, focused, then the keys.
void typeIntoDialog(const std::string& title, const std::string& keys) {
    // Runs on the Driver's thread, so waiting and sleeping here do not hold up the dialog's event
    // loop. The list is oldest first, hence back() for the newest window of that title.
    const auto ids = waitForWindows(title);
    if (ids.empty())
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // GTK fills the dialog after mapping it
    keysTo(ids.back(), keys);
}

} // namespace

using Desktop = DesktopTest;

// Goes through three cases: a box that is answered, no user present, and a call from a worker
// thread. The text on standard error is expected in each of them.
TEST_F(Desktop, CriticalErrorMessageWritesStandardErrorAndShowsABoxUnlessNobodyAnswers) {
    REQUIRE_DESKTOP();
    bool shown = false;
    std::string err;
    {
        // Started before the call, because the main thread stays in the box until the key arrives.
        // The closing brace joins the helper, which makes it sound to read shown afterwards.
        Driver driver([&] {
            const auto ids = waitForWindows("Title");
            shown = !ids.empty();
            if (shown)
                keysTo(ids.back(), "Return");
        });
        err = standardErrorOf([] { showCriticalErrorMessage(u"Title", u"Message"); });
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(err, "Title: Message\n");
    EXPECT_TRUE(waitForNoWindow("Title"));

    // With this switch on there is no Driver to press a key, so a box that opened would keep the
    // call waiting.
    WinApi::setNoUser(true);
    err = standardErrorOf([] { showCriticalErrorMessage(u"Unattended", u"No box"); });
    WinApi::setNoUser(false);
    EXPECT_EQ(err, "Unattended: No box\n");
    // The window is expected to be absent, so the wait runs to its end; 300 ms replaces the
    // default of ten seconds.
    EXPECT_TRUE(waitForWindows("Unattended", 1, std::chrono::milliseconds(300)).empty());

    // Another thread: standard error only, and the call returns.
    err = standardErrorOf([] { std::thread([] { showCriticalErrorMessage(u"Worker", u"Text"); }).join(); });
    EXPECT_EQ(err, "Worker: Text\n");
}

// The prefix's driveC() folder stands behind C:, so a file made in driveC()/curves is asked for,
// and comes back, as C:/curves.
TEST_F(Desktop, OpenDialogStartsInTheFolderWithTheNameAndAnswersInDriveForm) {
    REQUIRE_DESKTOP();
    ScopedPrefix prefix;
    std::filesystem::create_directories(prefix.driveC() + "/curves");
    touch(prefix.driveC() + "/curves/my.acv");
    // A second file that matches the filter, so getting my.acv back shows that the name passed in
    // was preselected and not just the sole entry.
    touch(prefix.driveC() + "/curves/other.acv");
    Io::Path chosen;
    {
        // Return is pressed without typing a name, so the answer can come only from the path given
        // to the dialog.
        Driver driver([] { typeIntoDialog("Load curve", "Return"); });
        chosen = Utils::filenameOpenDlg(nullptr, u"Load curve", u"Curves (*.acv)|*.acv", Io::Path(u"C:/curves/my.acv"));
    }
    EXPECT_EQ(chosen.genericStr(), String(u"C:/curves/my.acv"));

    {
        Driver driver([] { typeIntoDialog("Load curve", "Escape"); });
        // chosen still holds the path from the accepted dialog, so an empty result below shows
        // that cancelling replaced it.
        chosen = Utils::filenameOpenDlg(nullptr, u"Load curve", u"Curves (*.acv)|*.acv", Io::Path(u"C:/curves/my.acv"));
    }
    EXPECT_TRUE(chosen.genericStr().isEmpty());

    // Starts with one entry, so a size of 0 afterwards proves that the cancelled call's result was
    // assigned.
    Stack<Io::Path> many{Io::Path(u"x")};
    {
        Driver driver([] { typeIntoDialog("Load curves", "Escape"); });
        many = Utils::multiFilenameOpenDlg(nullptr, u"Load curves", u"Curves (*.acv)|*.acv", Io::Path(u"C:/curves"));
    }
    EXPECT_EQ(many.size, 0);

    Io::Path folder;
    {
        Driver driver([] { typeIntoDialog("Pick folder", "Escape"); });
        folder = Utils::dirSelectDlg(nullptr, u"Pick folder", Io::Path(u"C:/curves"));
    }
    EXPECT_TRUE(folder.genericStr().isEmpty());
}

TEST_F(Desktop, AcceptedFoldersAndSeveralFilesComeBackInDriveFormInTheDialogsOrder) {
    REQUIRE_DESKTOP();
    ScopedPrefix prefix;
    std::filesystem::create_directories(prefix.driveC() + "/curves");
    // Created out of alphabetical order, so a, b, c in the result is the dialog's order and not
    // that of creation.
    for (const char* name : {"c.acv", "a.acv", "b.acv"})
        touch(prefix.driveC() + "/curves/" + name);
    Stack<Io::Path> many;
    {
        Driver driver([] { typeIntoDialog("Load curves", "ctrl+a Return"); });
        many = Utils::multiFilenameOpenDlg(nullptr, u"Load curves", u"Curves (*.acv)|*.acv", Io::Path(u"C:/curves"));
    }
    // Ends the test unless there are three entries, as the lines below index them.
    ASSERT_EQ(many.size, 3);
    EXPECT_EQ(many.data[0].genericStr(), String(u"C:/curves/a.acv"));
    EXPECT_EQ(many.data[1].genericStr(), String(u"C:/curves/b.acv"));
    EXPECT_EQ(many.data[2].genericStr(), String(u"C:/curves/c.acv"));

    Io::Path folder;
    {
        Driver driver([] { typeIntoDialog("Pick folder", "Return"); });
        folder = Utils::dirSelectDlg(nullptr, u"Pick folder", Io::Path(u"C:/curves"));
    }
    EXPECT_EQ(folder.genericStr(), String(u"C:/curves"));
}

// Presses Return in the save dialog once with and once without the flag, and tells from the time
// the call takes to return whether a second question came up.
TEST_F(Desktop, OnlyTheOverwriteFlagAsksBeforeReturningAnExistingFile) {
    REQUIRE_DESKTOP();
    ScopedPrefix prefix;
    std::filesystem::create_directories(prefix.driveC() + "/curves");
    touch(prefix.driveC() + "/curves/my.acv");
    struct Row {
        Flags<FileSelect> flags;
        bool asks;
    };
    for (const Row& row : {Row{{}, false}, Row{FileSelect::OVERWRITE_PROMPT, true}}) {
        SCOPED_TRACE(row.asks ? "with the flag" : "without the flag");
        // Set by the main thread and polled by the helper while both run, hence atomic.
        // answeredAtOnce can be a plain bool, since it is read after the join.
        std::atomic<bool> returned{false};
        bool answeredAtOnce = false;
        Io::Path chosen;
        {
            Driver driver([&] {
                typeIntoDialog("Save curve", "Return");
                // Without the flag the call returns within these 1.5 seconds and no second key is
                // sent. With it the question is still open when they are over, and the helper
                // answers it.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
                while (!returned && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                answeredAtOnce = returned;
                if (!returned) {
                    // The question: GTK's default answer replaces the file.
                    xdotool("key --clearmodifiers Return");
                }
            });
            chosen = Utils::filenameSaveDlg(nullptr, u"Save curve", u"Curves (*.acv)|*.acv", row.flags,
                                            Io::Path(u"C:/curves/my.acv"));
            // Must be set inside the block: the Driver's destructor at the brace waits for the
            // helper, which would otherwise run into its deadline and take the call for one that
            // asked.
            returned = true;
        }
        EXPECT_EQ(answeredAtOnce, !row.asks);
        EXPECT_EQ(chosen.genericStr(), String(u"C:/curves/my.acv"));
    }
}

TEST_F(Desktop, TheDisablerDisablesTheOwnerAndItsToolWindowsDuringADialogAndRestoresOnlyThose) {
    REQUIRE_DESKTOP();
    OwnedWindows windows;
    windows.owner->Show();
    // Starts all false, which differs from the expected snapshot in the grandchild. checked tells
    // a callback that did not run from one that saw the wrong states.
    EnabledState during{};
    bool checked = false;
    // Checked on the main thread while the dialog's modal loop runs; then the dialog is cancelled.
    wxTheApp->CallAfter([&] {
        during = enabledOf(windows);
        checked = true;
    });
    {
        Driver driver([] { typeIntoDialog("Owned dialog", "Escape"); });
        Utils::filenameOpenDlg(windows.owner, u"Owned dialog", u"All|*", Io::Path());
    }
    ASSERT_TRUE(checked);
    EXPECT_EQ(during, (EnabledState{false, false, false, true})); // the grandchild is owned indirectly
    // The second tool window stays disabled, as it was before the dialog.
    EXPECT_EQ(enabledOf(windows), (EnabledState{true, true, false, true}));
}

TEST_F(Desktop, TheDisablerSkipsAWindowDestroyedMeanwhileAndAFailedListLeavesAllEnabled) {
    REQUIRE_DESKTOP();
    OwnedWindows windows;
    {
        WindowDisabler disabler(windows.owner);
        Stack<WindowHandle> disabled = disabler.disabledWindows();
        // Two entries, the owner and then the first tool window: the second was disabled already,
        // and the grandchild is not owned directly.
        ASSERT_EQ(disabled.size, 2);
        EXPECT_EQ(disabled.data[0].get(), windows.owner);
        EXPECT_EQ(disabled.data[1].get(), windows.first);
        // The grandchild goes first, since deleting its owner would take it along. Both pointers
        // are cleared for the destructor of OwnedWindows.
        delete windows.grandchild;
        windows.grandchild = nullptr;
        delete windows.first;
        windows.first = nullptr;
    }
    // The disabler's destructor has run at the brace above with one of its two windows gone, and
    // still had to enable the other.
    EXPECT_TRUE(windows.owner->IsEnabled());

    // Every allocation of the list fails: the constructor throws and nothing stays disabled.
    windows.first = new wxFrame(windows.owner, wxID_ANY, "Tool 1 again", wxPoint(0, 120), wxSize(100, 50));
    windows.grandchild = new wxFrame(windows.first, wxID_ANY, "Owned again");
    // Static, so the hook can use it without a capture. The assignment below resets it when the
    // test is repeated in the same process, where the initialiser does not run again.
    static int s_allocations = 0;
    s_allocations = 0;
    // True makes an allocation fail. The counter is raised first: 1 > 1 lets the first allocation
    // through, 2 > 1 fails the second and those after it.
    Detail::setSystemAllocationHook([](size_t) { return ++s_allocations > 1; }); // the record, not the list
    bool threw = false;
    try {
        WindowDisabler disabler(windows.owner);
    } catch (const BadAlloc&) {
        threw = true;
    }
    // Taken out before the checks, so that their own allocations are not refused.
    Detail::setSystemAllocationHook(nullptr);
    EXPECT_TRUE(threw);
    EXPECT_TRUE(windows.owner->IsEnabled());
    EXPECT_TRUE(windows.first->IsEnabled());
    EXPECT_FALSE(windows.second->IsEnabled());
}

TEST_F(Desktop, OwnerRegionAndScreenColoursWithTheRegionHalfOffTheScreen) {
    REQUIRE_DESKTOP();
    // Without a border and at the screen's corner, so the region to expect is exactly 0, 0, 120,
    // 80.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Colour", wxPoint(0, 0), wxSize(120, 80), wxBORDER_NONE);
    auto* panel = new wxPanel(frame);
    panel->SetBackgroundColour(wxColour(255, 0, 0));
    frame->Show();
    auto* tool = new wxFrame(frame, wxID_ANY, "Tool", wxPoint(300, 300), wxSize(40, 30));
    // The colours are read from the screen itself, so the frame has to be mapped and painted
    // first.
    pumpFor(std::chrono::milliseconds(500));

    EXPECT_EQ(Utils::getOwnerAsNativeHandle(tool).get(), frame);
    EXPECT_EQ(Utils::getOwnerAsNativeHandle(frame).get(), nullptr);
    EXPECT_EQ(Utils::getScreenRegion(frame), Bucket(0, 0, 120, 80));

    // The bucket holds left, top, right and bottom: 20 - -20 = 40 wide, 30 - 10 = 20 high. Columns
    // 0 to 19 lie left of the screen and come back as zeros with alpha 0; columns 20 to 39 are
    // screen x 0 to 19, inside the red frame.
    const BitmapImpl<Rgb, 0> pixels = Utils::getScreenRegionColors(Bucket(-20, 10, 20, 30));
    ASSERT_EQ(pixels.width, 40);
    ASSERT_EQ(pixels.height, 20);
    // Samples the first and last row, and the columns at both ends and on either side of the
    // screen's edge.
    for (int y : {0, 19})
        for (int x : {0, 19, 20, 39}) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const Rgb expected = x < 20 ? Rgb(0, 0, 0, 0) : Rgb(1, 0, 0, 1);
            EXPECT_EQ(pixels(x, y).r, expected.r);
            EXPECT_EQ(pixels(x, y).g, expected.g);
            EXPECT_EQ(pixels(x, y).b, expected.b);
            EXPECT_EQ(pixels(x, y).a, expected.a);
        }
    // Left equals right, so the region has no width and the result is empty.
    EXPECT_TRUE(Utils::getScreenRegionColors(Bucket(5, 5, 5, 9)).isEmpty());
    delete tool;
    delete frame;
}

TEST_F(Desktop, OffTheMainThreadNothingIsShownOrDisabled) {
    REQUIRE_DESKTOP();
    OwnedWindows windows;
    // The main thread waits in join() and turns no GUI loop, so a call that passed its work to it
    // and waited would not come back.
    std::thread([&] {
        WindowDisabler disabler(windows.owner);
        EXPECT_EQ(disabler.disabledWindows().size, 0);
        EXPECT_TRUE(Utils::dirSelectDlg(windows.owner, u"x", Io::Path(u"C:/")).genericStr().isEmpty());
        EXPECT_TRUE(Utils::filenameOpenDlg(windows.owner, u"x", u"*", Io::Path()).genericStr().isEmpty());
        EXPECT_TRUE(Utils::filenameSaveDlg(windows.owner, u"x", u"*", {}, Io::Path()).genericStr().isEmpty());
        EXPECT_EQ(Utils::multiFilenameOpenDlg(windows.owner, u"x", u"*", Io::Path()).size, 0);
        const String texts[] = {u"a"};
        EXPECT_FALSE(Utils::doPopupMenu(ArrayView<const String>(texts, 1), windows.owner));
        // This window does have an owner, so null is the refusal and not the answer for an unowned
        // window.
        EXPECT_EQ(Utils::getOwnerAsNativeHandle(windows.first).get(), nullptr);
        // The bitmap keeps the size asked for, but its pixels stay transparent.
        const BitmapImpl<Rgb, 0> capture = Utils::getScreenRegionColors(Bucket(0, 0, 2, 2));
        EXPECT_EQ(capture.width, 2);
        EXPECT_EQ(capture(1, 1).a, 0.0f);
    }).join();
    // The same states as after construction: the disabler on the worker thread changed none of
    // them.
    EXPECT_EQ(enabledOf(windows), (EnabledState{true, true, false, true}));
}
