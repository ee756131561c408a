// The message dialog's modal runs, driven from a helper thread by xdotool (keys, clicks and the
// window manager's close request) while the main thread waits in ShowModal; its layout, skin and
// place, inspected from inside the modal loop.

#include "ostrellibwx/button.h"
#include "ostrellibwx/messagedialog.h"
#include "ostrellibwx/statictext.h"

#include "tests/ostrellibwx/gui/widgetgui.h"
#include "tests/support/capture.h"

#include <atomic>
#include <dlfcn.h>
#include <sstream>
#include <thread>
#include <vector>

#include <wx/sizer.h>
#include <wx/statbmp.h>

using namespace Ostrel;
using namespace Ostrel::Test;
using namespace Ostrel::Wx;

namespace {

// The dialog takes its controls by pointer; these names let a test write a list such as {kYes,
// kNo}.
const MessageDialogControl* const kOk = &MessageDialogButton::OK;
const MessageDialogControl* const kCancel = &MessageDialogButton::CANCEL;
const MessageDialogControl* const kYes = &MessageDialogButton::YES;
const MessageDialogControl* const kNo = &MessageDialogButton::NO;

// Blocks until xdotool has finished and returns what it printed. Its error output is dropped, so a
// search without a match simply gives empty text.
std::string xdotool(const std::string& arguments) { return commandOutput("xdotool " + arguments + " 2>/dev/null"); }

// The visible window of that title, waiting for it up to ten seconds; empty when none came.
std::string waitForWindow(const std::string& title) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        // The anchors keep "Done" from matching a longer title. The title goes into a quoted
        // pattern as it is, so it must hold no single quote and no pattern characters. When
        // several windows match, the first id is taken.
        std::istringstream out(xdotool("search --onlyvisible --name '^" + title + "$'"));
        std::string id;
        out >> id;
        // The deadline is looked at after the search, so at least one search is made and a window
        // found late still counts.
        if (!id.empty() || std::chrono::steady_clock::now() >= deadline)
            return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

void keysTo(const std::string& id, const std::string& keys) {
    // --sync waits until the window really has the focus; keys sent earlier could go to another
    // window.
    xdotool("windowfocus --sync " + id);
    xdotool("key --clearmodifiers --delay 40 " + keys);
}

// What a window manager sends when the user closes the window: WM_PROTOCOLS with WM_DELETE_WINDOW.
void requestClose(const std::string& id) {
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr || id.empty())
        return;
    using OpenFn = void* (*)(const char*);
    using AtomFn = unsigned long (*)(void*, const char*, int);
    using SendFn = int (*)(void*, unsigned long, int, long, void*);
    using CloseFn = int (*)(void*);
    // Xlib is called through function pointers with its signatures written out by hand, so these
    // types must agree with the library's own declarations.
    const auto open = reinterpret_cast<OpenFn>(::dlsym(x11, "XOpenDisplay"));
    const auto atom = reinterpret_cast<AtomFn>(::dlsym(x11, "XInternAtom"));
    const auto send = reinterpret_cast<SendFn>(::dlsym(x11, "XSendEvent"));
    const auto close = reinterpret_cast<CloseFn>(::dlsym(x11, "XCloseDisplay"));
    // A connection of its own, opened, used and closed on the calling thread, so the helper thread
    // doesn't touch the one the GUI uses on the main thread.
    void* display = open ? open(GuiSession::display().c_str()) : nullptr;
    if (display == nullptr)
        return;
    // XClientMessageEvent, laid out as Xlib declares it.
    struct {
        int type;
        unsigned long serial;
        int sendEvent;
        void* display;
        unsigned long window;
        unsigned long messageType;
        int format;
        // Xlib passes the items of a format 32 message as longs, even where a long has 64 bits, so
        // this can't be an array of 32-bit integers.
        long data[5];
    } message{};
    message.type = 33; // ClientMessage
    message.display = display;
    // xdotool prints ids in decimal, which stoul reads by default. An empty id has already
    // returned above; stoul would throw on it.
    message.window = std::stoul(id);
    message.messageType = atom(display, "WM_PROTOCOLS", 0);
    message.format = 32;
    message.data[0] = long(atom(display, "WM_DELETE_WINDOW", 0));
    message.data[1] = 0; // CurrentTime
    // XSendEvent takes a pointer to an XEvent, a union padded to 24 longs, which is 192 bytes with
    // 64-bit longs. The shorter message is copied into a zeroed buffer of that size, so Xlib never
    // reads past the end.
    char event[192] = {};
    std::memcpy(event, &message, sizeof message);
    // With an empty event mask the X server delivers the event to the client that created the
    // window, here the program under test.
    send(display, message.window, 0, 0, event);
    // Closing the connection also flushes it; until then the event may still sit in the output
    // buffer.
    close(display);
}

// Runs the script on a helper thread while the main thread waits in the dialog; joined at the end.
class Driver {
public:
    // The script starts at once, usually before the dialog exists, so it has to begin by waiting
    // for its window.
    explicit Driver(std::function<void()> script) : m_thread(std::move(script)) {}
    // Whatever the script captures by reference must be declared before the Driver, so that it
    // outlives this join. Results written by the script may be read once the Driver's block has
    // ended.
    ~Driver() { m_thread.join(); }

private:
    std::thread m_thread;
};

// Walks wxWidgets' own list of top-level windows, so it belongs on the main thread; the helper
// thread finds windows by title instead.
MessageDialog* shownDialog() {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<MessageDialog*>(window); dialog != nullptr && dialog->IsShown())
            return dialog;
    return nullptr;
}

// Runs the check on the main thread once the dialog is up (inside its modal loop), then closes it.
void inspectThenClose(std::function<void(MessageDialog&)> check) {
    // The queued calls own the attempt; it refers to itself weakly only.
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [check, weak = std::weak_ptr(attempt)] {
        MessageDialog* dialog = shownDialog();
        // The first call can come before ShowModal has begun. It then queues itself again, until
        // the modal loop is the one running it.
        if (dialog == nullptr || !dialog->IsModal()) {
            // The queued call that is running holds the attempt, so the lock succeeds here. A
            // strong pointer inside the function itself would be a cycle and never be freed.
            if (auto self = weak.lock())
                wxTheApp->CallAfter([self] { (*self)(); });
            return;
        }
        // An ASSERT that fails in the check returns from the check only, so Close() still runs and
        // the test doesn't hang in the modal loop.
        check(*dialog);
        dialog->Close();
    };
    // Only queues the call and returns. It must therefore come before the show call, which blocks
    // the main thread until the dialog has ended.
    wxTheApp->CallAfter([attempt] { (*attempt)(); });
}

// Returns the id of the control that ended the dialog. The list is taken by value, so a test can
// pass it in braces, and it lives until the modal call returns.
int show(const String& title, const String& text, MessageDialogIcon icon,
         std::vector<const MessageDialogControl*> controls, WindowHandle owner = {}) {
    return Ostrel::Detail::showMessageDialogImpl(owner, title, text, icon,
                                         MessageDialogControls(controls.data(), int64_t(controls.size())));
}

} // namespace

TEST(MessageDialogRun, YesNoTakesYAndNAndTheCloseRequestButNotEscape) {
    REQUIRE_GUI();
    struct Row {
        const char* name;
        std::function<void(const std::string&)> act;
        bool answer;
    };
    const Row rows[] = {
        {"Y", [](const std::string& id) { keysTo(id, "y"); }, true},
        {"N", [](const std::string& id) { keysTo(id, "n"); }, false},
        {"Escape, then N", [](const std::string& id) {
             keysTo(id, "Escape");
             // Gives a dialog that did react to Escape the time to disappear before the next look.
             std::this_thread::sleep_for(std::chrono::milliseconds(300));
             if (!waitForWindow("Replace").empty()) // still open
                 keysTo(id, "n");
         }, false},
        {"close request", [](const std::string& id) { requestClose(id); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts as the opposite of the expected answer, so the check can pass only through the
        // value the dialog returned.
        bool answer = !row.answer;
        {
            // The inner block joins the helper thread before the answer is compared and before the
            // next row opens a window with the same title.
            Driver driver([&] { row.act(waitForWindow("Replace")); });
            answer = showYesNoDialog({}, u"Replace", u"Replace the file?", MessageDialogIcon::QUESTION);
        }
        EXPECT_EQ(answer, row.answer);
    }
}

TEST(MessageDialogRun, TheCloseRequestGivesFrameClosesIdAndEscapeComesWithCancel) {
    REQUIRE_GUI();
    {
        Driver driver([] { requestClose(waitForWindow("Closing")); });
        // There is no Cancel in this list, yet the request still ends the dialog, with an id that
        // belongs to neither button.
        EXPECT_EQ(show(u"Closing", u"Close me", MessageDialogIcon::NONE, {kYes, kNo}), MessageDialogControl::FRAME_CLOSE.id);
    }
    {
        // Escape counts as closing the frame: the expected id is FRAME_CLOSE's and not that of the
        // Cancel button.
        Driver driver([] { keysTo(waitForWindow("Cancel only"), "Escape"); });
        EXPECT_EQ(show(u"Cancel only", u"Escape works", MessageDialogIcon::NONE, {kCancel}),
                  MessageDialogControl::FRAME_CLOSE.id);
    }
}

TEST(MessageDialogRun, OkAloneIgnoresEscapeAndTakesReturnAndKeypadEnter) {
    REQUIRE_GUI();
    for (const char* key : {"Return", "KP_Enter"}) {
        SCOPED_TRACE(key);
        // Written by the helper thread and read by the main thread.
        std::atomic<bool> stayedAfterEscape{false};
        int answer = 0;
        {
            Driver driver([&] {
                const std::string id = waitForWindow("Done");
                keysTo(id, "Escape");
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                // A second search after the pause: an id found now means that Escape left the
                // dialog open. The key that really ends it is sent only afterwards.
                stayedAfterEscape = !waitForWindow("Done").empty();
                keysTo(id, key);
            });
            answer = show(u"Done", u"All done", MessageDialogIcon::INFORMATION, {kOk});
        }
        EXPECT_TRUE(stayedAfterEscape);
        EXPECT_EQ(answer, MessageDialogButton::OK.id);
    }
}

TEST(MessageDialogRun, ALaterControlsKeyOverridesAnEarlierOnesAndAClickChoosesItsButton) {
    REQUIRE_GUI();
    // Shares the Y key with kYes and stands after it in the list below, so "y" has to give this
    // control's id.
    const MessageDialogButton always(u"Yes to all", Stack<int32_t>{'Y'});
    {
        Driver driver([] { keysTo(waitForWindow("Keys"), "y"); });
        EXPECT_EQ(show(u"Keys", u"Which?", MessageDialogIcon::NONE, {kYes, &always, kNo}), always.id);
    }
    // a click on the second button, a double click at that: one result
    int answer = 0;
    {
        // Only waits for the window; the clicks come from the check queued below, on the main
        // thread.
        Driver driver([] { waitForWindow("Click"); });
        inspectThenClose([](MessageDialog& dialog) {
            // the click goes through the button's own handlers, as a real one does
            AutoSizedButton* second = dialog.buttons[1];
            // Made by hand and passed to the button's event handler directly, so neither the
            // pointer nor the X server takes part.
            wxMouseEvent down(wxEVT_LEFT_DOWN);
            down.SetPosition(wxPoint(5, 5));
            wxMouseEvent up(wxEVT_LEFT_UP);
            up.SetPosition(wxPoint(5, 5));
            // Two full clicks in a row, and inspectThenClose() adds a Close() after them. The
            // answer must still be that of the first click.
            for (wxMouseEvent* event : {&down, &up, &down, &up})
                second->GetEventHandler()->ProcessEvent(*event);
        });
        answer = show(u"Click", u"Which?", MessageDialogIcon::NONE, {kYes, kNo});
    }
    EXPECT_EQ(answer, MessageDialogButton::NO.id);
}

TEST(MessageDialogRun, ReturnTwiceQuicklyEndsTheDialogOnce) {
    REQUIRE_GUI();
    // Whether the later keys arrive before the dialog is gone depends on timing, so the run is
    // repeated.
    for (int round = 0; round < 3; ++round) {
        int answer = 0;
        {
            Driver driver([] {
                const std::string id = waitForWindow("Twice");
                xdotool("windowfocus --sync " + id);
                // Without a delay the second Return and the "y" can already be waiting when the
                // first Return is handled. kYes is in the list so that a late "y" would have a
                // button to choose, and a wrong answer would show.
                xdotool("key --delay 0 Return Return y");
            });
            answer = show(u"Twice", u"Press twice", MessageDialogIcon::NONE, {kOk, kYes});
        }
        EXPECT_EQ(answer, MessageDialogButton::OK.id);
        pumpFor(std::chrono::milliseconds(200)); // the keys left over reach no dialog
    }
}

TEST(MessageDialogLayout, TabsWrappingButtonsAndSkin) {
    REQUIRE_GUI();
    // An empty key list: this button has no shortcut and is here for its width.
    const MessageDialogButton longOne(u"A button with a rather long label", Stack<int32_t>{});
    // A tab to be replaced, then sixty words, enough to need several lines at a width of 450.
    String text = u"Tab\there. ";
    for (int i = 0; i < 60; ++i)
        text += String(u"word ");
    inspectThenClose([&](MessageDialog& dialog) {
        const wxString shown = dialog.textLabel->GetLabel();
        EXPECT_EQ(shown.Find('\t'), wxNOT_FOUND);
        EXPECT_TRUE(shown.StartsWith("Tab    here."));
        const wxArrayString lines = wxSplit(shown, '\n');
        EXPECT_GT(lines.size(), 1u);
        // Measured with the label's own font, so the limit holds whichever font the system
        // supplies.
        for (const wxString& line : lines)
            EXPECT_LE(dialog.textLabel->GetTextExtent(line).x, 450) << line;
        EXPECT_LE(dialog.textLabel->GetSize().x, 450);

        // ASSERT, because the lines below index up to buttons[2]; with another count the check
        // stops here and the dialog is still closed.
        ASSERT_EQ(dialog.buttons.size, 3);
        EXPECT_EQ(dialog.buttons[0]->GetLabel(), "OK");
        EXPECT_EQ(dialog.buttons[1]->GetLabel(), "Cancel");
        EXPECT_EQ(dialog.buttons[2]->GetLabel(), "A button with a rather long label");
        for (AutoSizedButton* button : dialog.buttons) {
            EXPECT_GE(button->GetSize().x, 75);
            EXPECT_GE(button->GetSize().y, 24);
            EXPECT_EQ(button->GetSize(), button->GetMinSize());
        }
        // Twice the minimum of 75, which shows that the width follows the label.
        EXPECT_GT(dialog.buttons[2]->GetSize().x, 150);
        // right-aligned and touching, in list order
        for (int i = 0; i + 1 < 3; ++i)
            EXPECT_EQ(dialog.buttons[i]->GetRect().GetRight() + 1, dialog.buttons[i + 1]->GetPosition().x);
        const int border = wxSizerFlags::GetDefaultBorder();
        // GetRight() is the last column inside a rectangle, hence the + 1 here and in the loop
        // above: a button at 10 and 75 wide has GetRight() 84, and its neighbour starts at 85.
        EXPECT_EQ(dialog.buttons[2]->GetRect().GetRight() + 1, dialog.GetClientSize().x - border);

        EXPECT_EQ(dialog.GetBackgroundColour(), wxColour(68, 68, 68));
        EXPECT_EQ(dialog.textLabel->GetForegroundColour(), wxColour(200, 200, 200));
        EXPECT_TRUE(dialog.HasFlag(wxSYSTEM_MENU));
        EXPECT_TRUE(dialog.HasFlag(wxCLOSE_BOX)); // with Cancel
        EXPECT_TRUE(dialog.HasFlag(wxCAPTION));
    });
    show(u"Layout", text, MessageDialogIcon::NONE, {kOk, kCancel, &longOne});

    // without Cancel no close box
    inspectThenClose([](MessageDialog& dialog) {
        EXPECT_FALSE(dialog.HasFlag(wxCLOSE_BOX));
        EXPECT_TRUE(dialog.HasFlag(wxSYSTEM_MENU));
        EXPECT_EQ(dialog.iconBitmap, nullptr); // an icon outside the table shows none
    });
    show(u"No close box", u"Yes or no", MessageDialogIcon(7), {kYes, kNo});
}

TEST(MessageDialogLayout, CentredOverTheOwnerOrTheWorkAreaAndKeptOnTheScreen) {
    REQUIRE_GUI();
    // Filled in while the dialog is up and compared after show() has returned.
    wxRect placed;
    const auto record = [&placed](MessageDialog& dialog) { placed = dialog.GetScreenRect(); };

    inspectThenClose(record);
    show(u"Alone", u"Centred on the screen", MessageDialogIcon::NONE, {kOk});
    // The placement checks rely on a session screen of exactly this size.
    const wxRect screen(0, 0, 640, 480);
    // Integer halves can be one off: a dialog 201 wide placed at 219 has its middle at 219 + 100 =
    // 319, not 320.
    EXPECT_NEAR(placed.x + placed.width / 2, screen.width / 2, 1);
    EXPECT_NEAR(placed.y + placed.height / 2, screen.height / 2, 1);

    TestFrame owner(wxSize(300, 200), wxPoint(40, 60), "owner");
    owner.show();
    inspectThenClose([&](MessageDialog& dialog) {
        record(dialog);
        EXPECT_EQ(Utils::getOwnerAsNativeHandle(&dialog).get(), owner.frame.get());
    });
    show(u"Owned", u"Centred on the owner", MessageDialogIcon::NONE, {kOk}, owner.frame.get());
    // The owner's place plus half its size: the middle is at (190, 160).
    EXPECT_NEAR(placed.x + placed.width / 2, 40 + 150, 1);
    EXPECT_NEAR(placed.y + placed.height / 2, 60 + 100, 1);

    // an owner at the screen's right edge: the dialog stays on the screen
    owner->SetPosition(wxPoint(560, 60));
    pumpFor(std::chrono::milliseconds(200));
    inspectThenClose(record);
    show(u"Edge", u"Kept on the screen with a text long enough", MessageDialogIcon::NONE, {kOk}, owner.frame.get());
    // The owner's middle is now at 560 + 150 = 710, past the 640 columns. The dialog is pushed
    // left until its last column is 639, while its vertical middle stays at 160.
    EXPECT_EQ(placed.GetRight(), 639);
    EXPECT_NEAR(placed.y + placed.height / 2, 60 + 100, 1);
}

TEST(MessageDialogWorker, AWorkerGetsCancelAtOnceWithoutAWindowWhileTheMainThreadWaits) {
    REQUIRE_GUI();
    int answer = 0;
    const size_t windows = wxTopLevelWindows.size();
    const std::string written = standardErrorOf([&] {
        std::thread worker([&] {
            // 1 and 2 stand for the two answers, so the initial 0 would show that the call never
            // returned one.
            answer = showOkCancelDialog({}, u"Worker", u"Go on?", MessageDialogIcon::WARNING) ? 1 : 2;
        });
        // The main thread is blocked here and handles no events. A worker that waited for it to
        // show a window would never finish.
        worker.join(); // the main thread turns no loop meanwhile
    });
    EXPECT_EQ(answer, 2);
    EXPECT_EQ(written, "Worker: Go on?\n");
    // Compared with the count taken before the worker started: no dialog was created.
    EXPECT_EQ(wxTopLevelWindows.size(), windows);
}

TEST(MessageDialogLayout, TheFourIconsAre32PixelsSquareAndEveryDialogHasTheProductIcon) {
    REQUIRE_GUI();
    for (const MessageDialogIcon icon : {MessageDialogIcon::ERROR, MessageDialogIcon::WARNING,
                                         MessageDialogIcon::INFORMATION, MessageDialogIcon::QUESTION}) {
        SCOPED_TRACE(int(icon));
        inspectThenClose([](MessageDialog& dialog) {
            ASSERT_NE(dialog.iconBitmap, nullptr);
            EXPECT_EQ(dialog.iconBitmap->GetBitmap().GetSize(), wxSize(32, 32));
            // left of the text
            EXPECT_LT(dialog.iconBitmap->GetRect().GetRight(), dialog.textLabel->GetPosition().x);
        });
        show(u"Icon", u"With an icon", icon, {kOk});
    }
    inspectThenClose([](MessageDialog& dialog) { EXPECT_EQ(dialog.iconBitmap, nullptr); });
    show(u"No icon", u"Without", MessageDialogIcon::NONE, {kOk});

    // the window manager reads the product icon, 64 x 64, from the window
    std::string property;
    // Starts true, so the false below shows that the "n" was taken as No.
    bool answer = true;
    {
        Driver driver([&] {
            const std::string id = waitForWindow("Product icon");
            // Read before the "n" is sent, because the window and its properties vanish with the
            // dialog. The property holds the pixels as well, so only its beginning is kept.
            property = commandOutput("xprop -id " + id + " _NET_WM_ICON 2>/dev/null | head -c 80");
            keysTo(id, "n");
        });
        answer = showYesNoDialog({}, u"Product icon", u"Shown?", MessageDialogIcon::NONE);
    }
    EXPECT_FALSE(answer);
    EXPECT_NE(property.find("Icon (64 x 64)"), std::string::npos) << property;
}
