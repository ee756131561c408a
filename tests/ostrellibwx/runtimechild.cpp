// A program of its own for each run of the GUI runtime that starts GTK, since GTK starts once per
// process: runtimechild <scenario> prints one line per finding and exits 0 when the scenario ran to
// its end. The caller gives it the display (or none) and its own home folders.

#include "ostrellib/common/exception.h"
#include "ostrellib/common/lib.h"
#include "ostrellib/thread/mainthread.h"
#include "ostrellibwx/ostrellibwx.h"

#include <atomic>
#include <glib.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/timer.h>

using namespace Ostrel;
using Clock = std::chrono::steady_clock;

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool guiRuns() { return wxTheApp != nullptr && wxTheApp->IsGUI(); }

// Turns the loop until done holds or the time is up.
template <typename Done>
bool pumpUntil(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        LibWx::processAllPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Queues call on the main thread from a worker, after the delay.
std::thread queueFromWorker(std::function<void()> call, std::chrono::milliseconds delay = std::chrono::milliseconds(50)) {
    return std::thread([call = std::move(call), delay] {
        std::this_thread::sleep_for(delay);
        Utils::executeInMainThread([call] { call(); });
    });
}

int cycles() {
    for (int cycle = 1; cycle <= 2; ++cycle) {
        Lib::startup();
        LibWx::startup(LibWx::ApplicationType(1));
        say("cycle " + std::to_string(cycle) + " gui " + std::to_string(guiRuns()) + " timer " +
            std::to_string(Detail::libWxIdleTimerRunning()) + " watch " + std::to_string(Detail::libWxQueueWatched()));
        if (!guiRuns())
            return 1;
        auto* frame = new wxFrame(nullptr, wxID_ANY, "cycle", wxPoint(10, 10), wxSize(100, 80));
        frame->Show();
        say("cycle " + std::to_string(cycle) + " shown " + std::to_string(pumpUntil([&] { return frame->IsShownOnScreen(); })));
        // a queued call still runs in this cycle's loop
        bool ran = false;
        std::thread worker = queueFromWorker([&] { ran = true; });
        say("cycle " + std::to_string(cycle) + " queued call " + std::to_string(pumpUntil([&] { return ran; })));
        worker.join();
        frame->Destroy();
        LibWx::processAllPendingEvents();
        LibWx::shutdown();
        Lib::shutdown();
        say("cycle " + std::to_string(cycle) + " stopped timer " + std::to_string(Detail::libWxIdleTimerRunning()) +
            " watch " + std::to_string(Detail::libWxQueueWatched()) + " app " + std::to_string(wxTheApp != nullptr));
    }
    return 0;
}

int nested() {
    Lib::startup();
    LibWx::startup(LibWx::ApplicationType(1));
    LibWx::startup(LibWx::ApplicationType(2));
    LibWx::shutdown();
    say("after one stop gui " + std::to_string(guiRuns()) + " timer " + std::to_string(Detail::libWxIdleTimerRunning()) +
        " watch " + std::to_string(Detail::libWxQueueWatched()));
    LibWx::shutdown();
    say("after two stops app " + std::to_string(wxTheApp != nullptr) + " timer " +
        std::to_string(Detail::libWxIdleTimerRunning()) + " watch " + std::to_string(Detail::libWxQueueWatched()));
    Lib::shutdown();
    return 0;
}

int loops() {
    Lib::startup();
    LibWx::startup(LibWx::ApplicationType(1));
    if (!guiRuns())
        return 1;
    // a window keeps the main loop from ending on its own
    auto* frame = new wxFrame(nullptr, wxID_ANY, "loops", wxPoint(10, 10), wxSize(100, 80));
    frame->Show();

    // inside runEventLoop, ended by stopEventLoop from the queued call
    std::atomic<bool> onMain{false};
    std::thread worker = queueFromWorker([&] {
        onMain = Utils::isMainThread();
        LibWx::stopEventLoop();
    });
    const int code = LibWx::runEventLoop();
    worker.join();
    say("event loop returned " + std::to_string(code) + " call on main " + std::to_string(onMain.load()));

    // inside a modal dialog's loop
    auto* dialog = new wxDialog(frame, wxID_ANY, "modal");
    std::thread closer = queueFromWorker([dialog] { dialog->EndModal(4321); });
    say("modal ended with " + std::to_string(dialog->ShowModal()));
    closer.join();
    dialog->Destroy();

    // inside processAllPendingEvents: several calls from several workers, all in order per worker
    std::vector<int> order;
    std::vector<std::thread> workers;
    for (int index = 0; index < 3; ++index)
        workers.emplace_back([&order, index] {
            for (int step = 0; step < 100; ++step)
                Utils::executeInMainThread([&order, index, step] { order.push_back(index * 1000 + step); });
        });
    for (std::thread& each : workers)
        each.join();
    LibWx::processAllPendingEvents();
    say("pending calls run " + std::to_string(order.size()));

    // idle handlers every 2000 ms with nothing else happening
    std::vector<Clock::time_point> idles;
    frame->Bind(wxEVT_IDLE, [&idles](wxIdleEvent& event) {
        idles.push_back(Clock::now());
        event.Skip();
    });
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(4800));
        Utils::executeInMainThread([] { LibWx::stopEventLoop(); });
    });
    const auto start = Clock::now();
    LibWx::runEventLoop();
    stopper.join();
    // the last idle before each tick's: the ticks are what stays once the loop has settled
    std::string ticks;
    for (const Clock::time_point& at : idles) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at - start).count();
        if (ms > 500)
            ticks += " " + std::to_string(ms);
    }
    say("idle after settling at" + ticks);

    frame->Destroy();
    LibWx::processAllPendingEvents();
    LibWx::shutdown();
    Lib::shutdown();
    return 0;
}

int busyIdle() {
    Lib::startup();
    LibWx::startup(LibWx::ApplicationType(1));
    if (!guiRuns())
        return 1;
    // an idle source of GTK's loop that always asks to run again (a wxWidgets idle handler that
    // asks for more is run again inside one turn until another event waits)
    static int idles = 0;
    const guint source = g_idle_add(
        [](gpointer) -> gboolean {
            ++idles;
            return G_SOURCE_CONTINUE;
        },
        nullptr);
    const auto start = Clock::now();
    LibWx::processAllPendingEvents();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    say("returned with idle source run " + std::string(idles > 1 ? "repeatedly" : "once") + " within 5 s " +
        std::to_string(ms < 5000));
    g_source_remove(source);
    LibWx::shutdown();
    Lib::shutdown();
    return 0;
}

int throwingCall() {
    Lib::startup();
    LibWx::startup(LibWx::ApplicationType(1));
    if (!guiRuns())
        return 1;
    bool after = false;
    std::thread worker([&after] {
        Utils::executeInMainThread([] { throw Exception(u"from a queued call"); });
        Utils::executeInMainThread([&after] { after = true; });
    });
    worker.join();
    // GTK's loop alone (not the library's pump) dispatches the queue's watch here
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!after && Clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    say("the call behind the throwing one ran " + std::to_string(after));
    LibWx::shutdown();
    Lib::shutdown();
    return 0;
}

int headless() {
    Lib::startup();
    LibWx::startup(LibWx::ApplicationType(1));
    say("gui " + std::to_string(guiRuns()) + " timer " + std::to_string(Detail::libWxIdleTimerRunning()) + " watch " +
        std::to_string(Detail::libWxQueueWatched()));
    say("event loop returned " + std::to_string(LibWx::runEventLoop()));
    bool ran = false;
    std::thread worker([&ran] { Utils::executeInMainThread([&ran] { ran = true; }); });
    worker.join();
    LibWx::processAllPendingEvents();
    say("queued call ran " + std::to_string(ran));
    LibWx::stopEventLoop();
    LibWx::processWxWidgetsPendingEvents();
    LibWx::shutdown();
    Lib::shutdown();
    return 0;
}

int unmatched() {
    LibWx::shutdown();
    say("count after an unmatched stop " + std::to_string(Detail::libWxStartupCount()));
    Lib::startup();
    LibWx::startup(LibWx::ApplicationType(1));
    say("the next start gui " + std::to_string(guiRuns()) + " count " + std::to_string(Detail::libWxStartupCount()));
    LibWx::shutdown();
    Lib::shutdown();
    return 0;
}

int invalidType() {
    Lib::startup();
    try {
        LibWx::startup(LibWx::ApplicationType(7));
        say("no stop");
    } catch (const Exception& error) {
        say(std::string("stop ") + error.what());
    }
    say("count " + std::to_string(Detail::libWxStartupCount()) + " gui " + std::to_string(guiRuns()) + " timer " +
        std::to_string(Detail::libWxIdleTimerRunning()) + " watch " + std::to_string(Detail::libWxQueueWatched()));
    // the same call on a started runtime only counts
    say("nested start " + std::to_string(LibWx::startup(LibWx::ApplicationType(7))));
    LibWx::shutdown();
    LibWx::shutdown();
    say("stopped count " + std::to_string(Detail::libWxStartupCount()) + " app " + std::to_string(wxTheApp != nullptr) +
        " watch " + std::to_string(Detail::libWxQueueWatched()));
    Lib::shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string scenario = argv[1];
    if (scenario == "cycles")
        return cycles();
    if (scenario == "nested")
        return nested();
    if (scenario == "loops")
        return loops();
    if (scenario == "busyidle")
        return busyIdle();
    if (scenario == "throwingcall")
        return throwingCall();
    if (scenario == "headless")
        return headless();
    if (scenario == "invalidtype")
        return invalidType();
    if (scenario == "unmatched")
        return unmatched();
    return 2;
}
