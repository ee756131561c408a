// Message dialogs apart from any window: the constants' ids and keys, the set-up rules, and the
// answer when nobody can answer (no display, the no-user switch, a worker thread).

#include "ostrellibwx/messagedialog.h"
#include "ostrellibwx/ostrellibwx.h"

#include "ostrellib/platform/userpresence.h"

#include "tests/support/ostrelmatchers.h"
#include "tests/support/scopedenv.h"
#include "tests/support/virtualscreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include <wx/toplevel.h>

using namespace Ostrel;
using namespace Ostrel::Wx;
using Ostrel::Test::ScopedEnv;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// The tables in this file list these addresses and vectors of them are compared by address, so an
// expected list matches only when the library hands back the very same constants in the same
// order.
const MessageDialogControl* const kOk = &MessageDialogButton::OK;
const MessageDialogControl* const kCancel = &MessageDialogButton::CANCEL;
const MessageDialogControl* const kYes = &MessageDialogButton::YES;
const MessageDialogControl* const kNo = &MessageDialogButton::NO;
const MessageDialogControl* const kClose = &MessageDialogControl::FRAME_CLOSE;
const MessageDialogControl* const kIcon = &MessageDialogControl::FRAME_ICON;
const MessageDialogControl* const kOutside = &MessageDialogControl::OUTSIDE_CLOSE;

// Copies the keys into a std::vector, so that a whole key list, its order included, is compared
// and printed in one expectation.
std::vector<int32_t> keysOf(const MessageDialogControl& control) {
    return std::vector<int32_t>(control.keys.begin(), control.keys.end());
}

// The GUI runtime started without a display: nobody can answer.
class HeadlessRuntime : public testing::Test {
protected:
    void SetUp() override { LibWx::startup(LibWx::ApplicationType(1)); }
    void TearDown() override { LibWx::shutdown(); }

private:
    // Being a member, it takes DISPLAY away before SetUp starts the runtime and goes only after
    // TearDown has stopped it.
    ScopedEnv m_noDisplay{"DISPLAY", nullptr};
};

} // namespace

TEST(MessageDialogControls, TheConstantsTakeTheFirstIdsInTableOrderAndCallersTheNextOnes) {
    EXPECT_EQ(MessageDialogControl::OUTSIDE_CLOSE.id, 15999);
    EXPECT_EQ(MessageDialogControl::FRAME_CLOSE.id, 16000);
    EXPECT_EQ(MessageDialogControl::FRAME_ICON.id, 16001);
    EXPECT_EQ(MessageDialogButton::OK.id, 16002);
    EXPECT_EQ(MessageDialogButton::CANCEL.id, 16003);
    EXPECT_EQ(MessageDialogButton::YES.id, 16004);
    EXPECT_EQ(MessageDialogButton::NO.id, 16005);

    // CANCEL has no key of its own: key 27 belongs to FRAME_CLOSE, which comes along with CANCEL,
    // as the next test shows.
    EXPECT_TRUE(MessageDialogControl::OUTSIDE_CLOSE.keys.isEmpty());
    EXPECT_EQ(keysOf(MessageDialogControl::FRAME_CLOSE), std::vector<int32_t>{27});
    EXPECT_TRUE(MessageDialogControl::FRAME_ICON.keys.isEmpty());
    EXPECT_EQ(keysOf(MessageDialogButton::OK), (std::vector<int32_t>{13, 370}));
    EXPECT_TRUE(MessageDialogButton::CANCEL.keys.isEmpty());
    EXPECT_EQ(keysOf(MessageDialogButton::YES), std::vector<int32_t>{'Y'});
    EXPECT_EQ(keysOf(MessageDialogButton::NO), std::vector<int32_t>{'N'});
    EXPECT_EQ(MessageDialogButton::OK.label, String(u"OK"));
    EXPECT_EQ(MessageDialogButton::CANCEL.label, String(u"Cancel"));
    EXPECT_EQ(MessageDialogButton::YES.label, String(u"Yes"));
    EXPECT_EQ(MessageDialogButton::NO.label, String(u"No"));

    const MessageDialogButton first(u"Retry", Stack<int32_t>{'R'});
    const MessageDialogButton second(u"Ignore", Stack<int32_t>{});
    // Only a lower bound, because the buttons other tests in this program construct take ids from
    // the same sequence. The second id is exact, since nothing is constructed between the two.
    EXPECT_GE(first.id, 16006);
    EXPECT_EQ(second.id, first.id + 1);
    EXPECT_EQ(keysOf(first), std::vector<int32_t>{'R'});
}

TEST(MessageDialogControls, CancelBringsTheCloseBoxAndOnlyTheFrameControlsGiveStyles) {
    struct Row {
        const char* name;
        std::vector<const MessageDialogControl*> controls;
        bool title;
        std::vector<const MessageDialogControl*> completed;
        long style;
    };
    // FRAME_CLOSE is appended at the end when CANCEL is there without it: OK, CANCEL, FRAME_ICON
    // becomes OK, CANCEL, FRAME_ICON, FRAME_CLOSE. A list that already has it stays as it is,
    // without a duplicate. A title alone gives wxCAPTION; either frame control brings wxCAPTION
    // even without a title.
    const Row rows[] = {
        {"ok alone", {kOk}, false, {kOk}, 0},
        {"ok with a title", {kOk}, true, {kOk}, wxCAPTION},
        {"yes no with the icon", {kYes, kNo, kIcon}, false, {kYes, kNo, kIcon}, wxSYSTEM_MENU | wxCAPTION},
        {"cancel alone", {kCancel}, false, {kCancel, kClose}, wxCLOSE_BOX | wxCAPTION},
        {"cancel with its close", {kClose, kCancel}, false, {kClose, kCancel}, wxCLOSE_BOX | wxCAPTION},
        {"ok cancel icon", {kOk, kCancel, kIcon}, true, {kOk, kCancel, kIcon, kClose},
         wxCLOSE_BOX | wxSYSTEM_MENU | wxCAPTION},
        {"outside close only", {kOutside}, false, {kOutside}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Stack<const MessageDialogControl*> completed = Detail::completeMessageControls(
            MessageDialogControls(row.controls.data(), int64_t(row.controls.size())));
        EXPECT_EQ(std::vector<const MessageDialogControl*>(completed.begin(), completed.end()), row.completed);
        // The style is taken from the completed list, so the close box that CANCEL brought in
        // counts too.
        EXPECT_EQ(Detail::messageDialogStyle(row.title, completed), row.style);
    }
}

TEST(MessageDialogControls, AcceleratorsMapEveryKeyAndALaterControlOverridesAnEarlierOne) {
    const MessageDialogButton again(u"Again", Stack<int32_t>{13, 'A'});
    const MessageDialogControl* list[] = {kOk, kCancel, kClose, &again, kYes};
    const Stack<std::pair<int32_t, int32_t>> map = Detail::messageAccelerators(list);
    const std::vector<std::pair<int32_t, int32_t>> got(map.begin(), map.end());
    // The order is part of the result: a key keeps the place of its first appearance and takes the
    // id of its last. Key 13 comes first through OK and then goes to the button again, so it stays
    // in front with the new id, while 370 stays with OK. CANCEL adds no entry.
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {13, again.id}, {370, MessageDialogButton::OK.id}, {27, MessageDialogControl::FRAME_CLOSE.id},
        {'A', again.id}, {'Y', MessageDialogButton::YES.id}};
    EXPECT_EQ(got, expected);
}

TEST(MessageDialogControls, TabsBecomeFourBlanks) {
    // Each tab becomes exactly four blanks, wherever it stands; it doesn't fill up to a tab stop,
    // which after the single letter a would take only three.
    EXPECT_EQ(Detail::expandMessageTabs(u"a\tb\t\tc"), String(u"a    b        c"));
    EXPECT_EQ(Detail::expandMessageTabs(u""), String(u""));
}

TEST(MessageDialogControls, NobodysAnswerIsCancelThenNoThenOkThenClosing) {
    const MessageDialogButton mine(u"Mine", Stack<int32_t>{});
    struct Row {
        const char* name;
        std::vector<const MessageDialogControl*> controls;
        int32_t answer;
    };
    // The rank decides, not the position: with YES, OK, NO the answer is NO although OK stands
    // before it. YES and a caller's own button are never chosen for an absent user; those rows,
    // like the empty list, give the id of FRAME_CLOSE even though that control isn't in the list.
    const Row rows[] = {
        {"ok cancel", {kOk, kCancel}, MessageDialogButton::CANCEL.id},
        {"cancel first", {kCancel, kOk}, MessageDialogButton::CANCEL.id},
        {"yes no", {kYes, kNo}, MessageDialogButton::NO.id},
        {"no alone", {kNo}, MessageDialogButton::NO.id},
        {"yes no ok", {kYes, kOk, kNo}, MessageDialogButton::NO.id},
        {"ok", {kOk, kIcon}, MessageDialogButton::OK.id},
        {"yes alone", {kYes}, MessageDialogControl::FRAME_CLOSE.id},
        {"a caller's button", {&mine}, MessageDialogControl::FRAME_CLOSE.id},
        {"nothing", {}, MessageDialogControl::FRAME_CLOSE.id},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Detail::unattendedMessageAnswer(MessageDialogControls(row.controls.data(), int64_t(row.controls.size()))),
                  row.answer);
    }
}

TEST_F(HeadlessRuntime, WithoutADisplayTheTextGoesToStandardErrorAndNobodysAnswerComesBack) {
    const MessageDialogControl* okCancel[] = {kOk, kCancel};
    CaptureStderr();
    // The unattended answer is the id itself here; the two helpers below turn NO and CANCEL into
    // false.
    EXPECT_EQ(Detail::showMessageDialogImpl({}, u"Setup", u"Go on?\tReally", MessageDialogIcon::QUESTION, okCancel),
              MessageDialogButton::CANCEL.id);
    EXPECT_FALSE(showYesNoDialog({}, u"Question", u"Replace it?", MessageDialogIcon::WARNING));
    EXPECT_FALSE(showOkCancelDialog({}, u"", u"Only text", MessageDialogIcon::NONE));
    // the library's own dialog shows no icon for an unknown value; no STOP on the main thread
    const MessageDialogControl* ok[] = {kOk};
    EXPECT_EQ(Detail::showMessageDialogImpl({}, u"Done", u"", MessageDialogIcon(7), ok), MessageDialogButton::OK.id);
    // Each dialog writes one line: title, colon, blank, text. The colon and the blank stay when
    // the title or the text is empty, and the tab in the first text has become four blanks.
    EXPECT_EQ(GetCapturedStderr(), "Setup: Go on?    Really\nQuestion: Replace it?\n: Only text\nDone: \n");
    EXPECT_TRUE(wxTopLevelWindows.empty());
}

TEST_F(HeadlessRuntime, AWorkerGetsCancelAtOnceWhileTheMainThreadWaitsForIt) {
    int answer = 0;
    std::string stop;
    const auto started = std::chrono::steady_clock::now();
    CaptureStderr();
    std::thread worker([&] {
        const MessageDialogControl* okCancel[] = {kOk, kCancel};
        // The captured variables are written without a lock; the main thread reads them only after
        // join, which orders the accesses.
        answer = Detail::showMessageDialogImpl({}, u"Worker", u"Stop?", MessageDialogIcon::ERROR, okCancel);
        stop = Ostrel::Test::messageOf([&] {
            Detail::showMessageDialogImpl({}, u"Worker", u"Bad icon", MessageDialogIcon(5), okCancel);
        });
    });
    // The main thread turns no loop while it waits here, so an answer that needed a call on the
    // main thread would never come.
    worker.join();
    // Catches an answer that is merely slow; a real deadlock would already hang in join.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // Only the first dialog left a line: the bad icon stops before its text is written. The main
    // thread accepted an unknown icon in the test above.
    EXPECT_EQ(GetCapturedStderr(), "Worker: Stop?\n");
    EXPECT_EQ(answer, MessageDialogButton::CANCEL.id);
    EXPECT_EQ(stop, "STOP@c:\\ostrel\\src\\ostrellibwx\\messagedialog.cpp(303)");
}

TEST(MessageDialogNoUser, TheNoUserSwitchAnswersWithoutAWindowAlsoWithADisplay) {
    Ostrel::Test::VirtualScreen screen;
    if (screen.display().empty())
        GTEST_SKIP() << "Xvfb could not be started";
    // Declared after the screen, so the variable is put back before the virtual display goes away.
    ScopedEnv display("DISPLAY", screen.display());
    ASSERT_TRUE(LibWx::startup(LibWx::ApplicationType(1)));
    // Without a running GUI the missing display alone would explain the answer, and the test would
    // prove nothing about the switch.
    ASSERT_TRUE(WinApi::isGuiRunningHere());
    WinApi::setNoUser(true);
    CaptureStderr();
    const bool yes = showYesNoDialog({}, u"Unattended", u"Overwrite?", MessageDialogIcon::QUESTION);
    const std::string written = GetCapturedStderr();
    // Switched back before the checks and the stop, so that tests running later in this process
    // don't inherit it.
    WinApi::setNoUser(false);
    EXPECT_FALSE(yes);
    EXPECT_EQ(written, "Unattended: Overwrite?\n");
    EXPECT_TRUE(wxTopLevelWindows.empty());
    LibWx::shutdown();
}
