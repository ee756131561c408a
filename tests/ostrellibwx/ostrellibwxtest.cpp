/*
 * Checks how the wxWidgets runtime starts, counts its starts, runs its loops and stops. The first
 * tests call LibWx in this process and look at wxTheApp, the sockets and the start-up count; as
 * that state belongs to the whole process, each of them has to balance its starts with stops. The
 * other tests hand a scenario name to runChild, which runs it in a fresh process with its own home
 * folder and returns the exit code and the printed text. Their expectations compare that text line
 * by line, so the wording in the child and here must change together.
 */
#include "ostrellibwx/ostrellibwx.h"

#include "ostrellib/common/exception.h"

#include "tests/support/command.h"
#include "tests/support/ostrelmatchers.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"
#include "tests/support/virtualscreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/socket.h>

using namespace Ostrel;
using Ostrel::Test::ScopedEnv;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

TEST(LibWx, WithoutADisplayStartsTheBaseQuietlyAndCountsStarts) {
    ScopedEnv noDisplay("DISPLAY", nullptr);
    CaptureStdout();
    CaptureStderr();
    EXPECT_TRUE(LibWx::startup(LibWx::ApplicationType(1)));
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(GetCapturedStdout(), "");
    // An assertion, since the next line dereferences the pointer.
    ASSERT_NE(wxTheApp, nullptr);
    EXPECT_FALSE(wxTheApp->IsGUI());
    EXPECT_TRUE(wxSocketBase::IsInitialized());
    // The image handlers are looked up by name and have to be registered without a display too.
    for (const char* handler : {"PNG file", "JPEG file", "Windows icon file", "Windows bitmap file", "GIF file",
                                "TIFF file", "TGA file"})
        EXPECT_NE(wxImage::FindHandler(handler), nullptr) << handler;

    // nested starts and stops only count
    EXPECT_TRUE(LibWx::startup(LibWx::ApplicationType(7)));
    // Type 7 passes here because a nested start only counts; as a first start the same type is a
    // STOP, as the next test shows.
    EXPECT_EQ(Detail::libWxStartupCount(), 2);
    LibWx::shutdown();
    EXPECT_NE(wxTheApp, nullptr);
    EXPECT_TRUE(wxSocketBase::IsInitialized());
    LibWx::shutdown();
    EXPECT_EQ(Detail::libWxStartupCount(), 0);
    EXPECT_EQ(wxTheApp, nullptr);
    EXPECT_FALSE(wxSocketBase::IsInitialized());

    // a later start from 0 starts again with a new application object
    EXPECT_TRUE(LibWx::startup(LibWx::ApplicationType(2)));
    EXPECT_NE(wxTheApp, nullptr);
    LibWx::shutdown();
    EXPECT_EQ(wxTheApp, nullptr);
}

TEST(LibWx, AnUnknownTypeIsAStopAfterTheStart) {
    ScopedEnv noDisplay("DISPLAY", nullptr);
    EXPECT_EQ(Ostrel::Test::messageOf([] { LibWx::startup(LibWx::ApplicationType(7)); }),
              "STOP@c:\\ostrel\\src\\ostrellibwx\\ostrellibwx.cpp(98)");
    // the start stays counted and in place, and the matching stop takes it down
    EXPECT_EQ(Detail::libWxStartupCount(), 1);
    EXPECT_NE(wxTheApp, nullptr);
    LibWx::shutdown();
    EXPECT_EQ(wxTheApp, nullptr);
}

TEST(LibWx, WithADisplayStartsTheGui) {
    Ostrel::Test::VirtualScreen screen;
    if (screen.display().empty())
        GTEST_SKIP() << "Xvfb could not be started";
    // Set after the screen exists and undone before it goes, so DISPLAY never names a display that
    // has ended.
    ScopedEnv display("DISPLAY", screen.display());
    EXPECT_TRUE(LibWx::startup(LibWx::ApplicationType(1)));
    ASSERT_NE(wxTheApp, nullptr);
    EXPECT_TRUE(wxTheApp->IsGUI());
    EXPECT_TRUE(wxSocketBase::IsInitialized());
    LibWx::shutdown();
    EXPECT_EQ(wxTheApp, nullptr);
}

namespace {

// runtimechild with the scenario, on the display given (none for an empty one), with its own home
// folders and a machine prefix marked as a development machine, so that its debug lines are
// written; its exit code, its standard output and then its debug lines (but the timing ones).
struct ChildOutput {
    int exitCode;
    std::string out;
};

ChildOutput runChild(const std::string& scenario, const std::string& display) {
    Ostrel::Test::TempFolder home;
    // The folder has to exist first, because an ofstream doesn't create one.
    std::filesystem::create_directories(home.path() + "/prefix/registry");
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the child starts.
    std::ofstream(home.path() + "/prefix/registry/HKEY_LOCAL_MACHINE.reg", std::ios::binary)
        << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer]\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer\\Internal]\r\n"
           "\"DevelopmentStation\"=dword:4f5d2c61\r\n\r\n";
    const std::string environment = (display.empty() ? std::string("env -u DISPLAY") : "env DISPLAY=" + display) +
                                    " GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory HOME=" + home.path() +
                                    " XDG_CONFIG_HOME=" + home.path() + " XDG_CACHE_HOME=" + home.path() +
                                    " XDG_RUNTIME_DIR=" + home.path() + " OSTREL_DEBUG_OUTPUT=" + home.path() + "/debug.txt" +
                                    " OSTREL_PREFIX=" + home.path() + "/prefix";
    std::string out;
    const int code = Ostrel::Test::runCommand(environment + " " OSTREL_RUNTIMECHILD " " + scenario + " 2>/dev/null", &out);
    // If the child wrote no debug file, the stream fails to open, the loop ends at once and the
    // output stays as it was.
    std::ifstream debug(home.path() + "/debug.txt");
    std::string line;
    // Cuts each line after its first closing bracket, so the changing part in front doesn't reach
    // the comparison. A line without a bracket is kept whole, as npos + 1 is 0.
    while (std::getline(debug, line))
        if (line.find("Function call:") == std::string::npos) // the scheduler's timing lines
            out += "debug: " + line.substr(line.find(')') + 1) + "\n";
    return {code, out};
}

class LibWxChild : public testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running.
    void SetUp() override {
        if (m_screen.display().empty())
            GTEST_SKIP() << "Xvfb could not be started";
    }
    ChildOutput run(const std::string& scenario) { return runChild(scenario, m_screen.display()); }

    Ostrel::Test::VirtualScreen m_screen;
};

} // namespace

TEST_F(LibWxChild, TwoFullCyclesEachShowAWindow) {
    const ChildOutput child = run("cycles");
    // The child gives 1 when the GUI it needs didn't start and 2 for a scenario name it doesn't
    // know.
    EXPECT_EQ(child.exitCode, 0);
    // Flags are printed as 1 and 0. The second cycle runs in the same process, so it shows that a
    // full stop leaves the runtime able to start again.
    EXPECT_EQ(child.out, "cycle 1 gui 1 timer 1 watch 1\n"
                         "cycle 1 shown 1\n"
                         "cycle 1 queued call 1\n"
                         "cycle 1 stopped timer 0 watch 0 app 0\n"
                         "cycle 2 gui 1 timer 1 watch 1\n"
                         "cycle 2 shown 1\n"
                         "cycle 2 queued call 1\n"
                         "cycle 2 stopped timer 0 watch 0 app 0\n");
}

TEST_F(LibWxChild, TwoStartsAndOneStopKeepItRunning) {
    const ChildOutput child = run("nested");
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.out, "after one stop gui 1 timer 1 watch 1\n"
                         "after two stops app 0 timer 0 watch 0\n");
}

TEST_F(LibWxChild, QueuedCallsRunInEveryLoopAndIdleHandlersEveryTwoSeconds) {
    const ChildOutput child = run("loops");
    EXPECT_EQ(child.exitCode, 0);
    std::istringstream lines(child.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "event loop returned 0 call on main 1");
    std::getline(lines, line);
    EXPECT_EQ(line, "modal ended with 4321");
    std::getline(lines, line);
    // Three workers queue 100 calls each, and a single processAllPendingEvents has to run all 300.
    EXPECT_EQ(line, "pending calls run 300");
    // idle events after the loop settled come from the timer, about 2000 ms apart
    std::getline(lines, line);
    ASSERT_EQ(line.rfind("idle after settling at", 0), 0u) << line;
    std::istringstream times(line.substr(std::strlen("idle after settling at")));
    std::vector<long> at;
    for (long ms; times >> ms;)
        at.push_back(ms);
    ASSERT_GE(at.size(), 2u) << line;
    bool twoSecondsApart = false;
    // One gap near 2000 ms is enough, since other events can add idle times in between. The
    // child's loop runs for about 4800 ms and leaves out the first 500, so ticks near 2000 and
    // 4000 are expected, a gap of 2000.
    for (size_t i = 1; i < at.size(); ++i)
        twoSecondsApart |= at[i] - at[i - 1] >= 1800 && at[i] - at[i - 1] <= 2300;
    EXPECT_TRUE(twoSecondsApart) << line;
    // The upper limit shows that idle handlers don't run without pause.
    EXPECT_LE(at.size(), 6u) << line;
}

TEST_F(LibWxChild, PendingEventsEndDespiteAnIdleHandlerThatAlwaysAsksForMore) {
    const ChildOutput child = run("busyidle");
    EXPECT_EQ(child.exitCode, 0);
    // The idle source never runs dry, so the pump can't wait for silence and has to return by
    // itself, in under 5000 ms.
    EXPECT_EQ(child.out, "returned with idle source run repeatedly within 5 s 1\n");
}

TEST_F(LibWxChild, AnInvalidTypeIsAStopAfterTheStartAndItsStopDeletesNoTimer) {
    const ChildOutput child = run("invalidtype");
    EXPECT_EQ(child.exitCode, 0);
    // The STOP comes when the queue is already watched but the timer isn't there yet, so the
    // shutdown has to cope without one. The nested start raises the count from 1 to 2, and two
    // stops bring it to 0.
    EXPECT_EQ(child.out, "stop STOP@c:\\ostrel\\src\\ostrellibwx\\ostrellibwx.cpp(98)\n"
                         "count 1 gui 1 timer 0 watch 1\n"
                         "nested start 1\n"
                         "stopped count 0 app 0 watch 0\n");
}

TEST_F(LibWxChild, AnUnmatchedStopChangesNothingButADebugLine) {
    const ChildOutput child = run("unmatched");
    EXPECT_EQ(child.exitCode, 0);
    // The count must not fall to -1, or the next start would reach 0 instead of 1.
    EXPECT_EQ(child.out, "count after an unmatched stop 0\n"
                         "the next start gui 1 count 1\n"
                         "debug:   LibWx::shutdown without a matching LibWx::startup; start-up count stays 0\n");
}

TEST_F(LibWxChild, AQueuedCallThatThrowsStopsAtTheLoopAndTheNextCallStillRuns) {
    const ChildOutput child = run("throwingcall");
    EXPECT_EQ(child.exitCode, 0);
    // The child turns GLib's loop directly, so the exception has to be caught before it reaches
    // GLib's C code; it ends as a debug line, and the call queued behind it still runs.
    EXPECT_EQ(child.out, "the call behind the throwing one ran 1\n"
                         "debug:   A queued main-thread call threw: from a queued call\n");
}

TEST(LibWxHeadless, NoTimerWatchOrLoopButTheCoreQueueStillDrains) {
    // The empty display makes runChild unset DISPLAY, so this test needs no virtual screen. The
    // loop returns 1 instead of 0, and without a watch the queued call runs through
    // processAllPendingEvents.
    const ChildOutput child = runChild("headless", "");
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.out, "gui 0 timer 0 watch 0\n"
                         "event loop returned 1\n"
                         "queued call ran 1\n");
}
