// Main-thread dispatch against GLib: 4 workers queue 1,000,000 calls in all to the main thread,
// which drains them as they come, until every call has run. Ours: executeInMainThread, the main
// thread pumping the hidden window's queue and sleeping in poll on its eventfd when it is empty
// (as the widget library's loop does). GLib: g_main_context_invoke into a context the main thread
// holds, drained by g_main_context_iteration. Prints our time against GLib's (lower is better; 0.5x
// or less is the aim).

#include "bench/support/ratioreporter.h"
#include "ostrellib/thread/mainthread.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <atomic>
#include <poll.h>
#include <thread>
#include <vector>

namespace {

constexpr int kWorkers = 4;
constexpr int kCalls = 1000000;

// Touched by the calls, on the main thread only.
long g_ran = 0;

void countCall() { ++g_ran; }

template <typename Queue, typename Drain>
void run(benchmark::State& state, Queue queue, Drain drain) {
    for (auto _ : state) {
        g_ran = 0;
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w)
            workers.emplace_back([&queue] {
                for (int i = 0; i < kCalls / kWorkers; ++i)
                    queue();
            });
        while (g_ran < kCalls)
            drain();
        for (std::thread& worker : workers)
            worker.join();
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void ostrel(benchmark::State& state) {
    Ostrel::Detail::startMainThreadDispatch();
    const Ostrel::Function<void()> call = [] { countCall(); };
    const int fd = Ostrel::WinApi::messageQueueEventFd();
    run(
        state, [&call] { Ostrel::Utils::executeInMainThread(call); },
        [fd] {
            Ostrel::WinApi::Message message;
            if (!Ostrel::WinApi::peekMessage(message, true)) {
                pollfd entry{fd, POLLIN, 0};
                ::poll(&entry, 1, 10);
                return;
            }
            Ostrel::WinApi::dispatchMessage(message);
        });
    Ostrel::Detail::stopMainThreadDispatch();
}

gboolean countGlibCall(gpointer) {
    ++g_ran;
    return G_SOURCE_REMOVE;
}

void glib(benchmark::State& state) {
    GMainContext* context = g_main_context_new();
    g_main_context_acquire(context);
    run(
        state, [context] { g_main_context_invoke(context, countGlibCall, nullptr); },
        [context] { g_main_context_iteration(context, TRUE); });
    g_main_context_release(context);
    g_main_context_unref(context);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("main-thread calls/GLib", glib)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("main-thread calls/Ostrel", ostrel)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("executeInMainThread time against g_main_context_invoke (lower is better, aim 0.5x or less):",
                         "/GLib", "/Ostrel", 30);
    benchmark::Shutdown();
    return 0;
}
