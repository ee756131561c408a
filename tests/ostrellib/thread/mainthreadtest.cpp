// Main-thread dispatch: the hidden window's two queues, pumped here as the widget library's loop
// pumps them, with the wake-up messages counted as they are taken; calls from real worker threads;
// full queues, a stopped or ended window, calls that throw; and the main thread of a program that
// loads the library on a second thread.

#include "ostrellib/thread/mainthread.h"
#include "ostrellib/thread/threadutils.h"

#include "tests/ostrellib/io/streampeers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Ostrel;
using Ostrel::Test::runCommand;
using Utils::ExecuteMainThread;

namespace {

// The messages taken from the main thread's queue, by number.
std::map<uint32_t, int> g_taken;

// One pass of a message loop: takes and dispatches what waits, at most limit messages.
int pump(int limit = 1 << 30) {
    int dispatched = 0;
    WinApi::Message message;
    while (dispatched < limit && WinApi::peekMessage(message, true)) {
        ++g_taken[message.message];
        ++dispatched;
        WinApi::dispatchMessage(message);
    }
    return dispatched;
}

bool queueEmpty() {
    WinApi::Message message;
    return !WinApi::peekMessage(message, false);
}

class MainThreadDispatch : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Utils::isMainThread());
        Detail::startMainThreadDispatch();
        ASSERT_NE(Detail::getHiddenWindow(), nullptr);
        g_taken.clear();
    }
    void TearDown() override {
        pump();
        Detail::stopMainThreadDispatch();
        EXPECT_EQ(Detail::getHiddenWindow(), nullptr);
        g_taken.clear();
    }
};

// Runs body on a new thread and waits for it.
void onWorker(const std::function<void()>& body) { std::thread(body).join(); }

} // namespace

TEST_F(MainThreadDispatch, TheLoadingThreadIsMain) {
    EXPECT_EQ(Utils::getMainThreadId(), Utils::getThreadId());
    bool workerIsMain = true;
    onWorker([&] { workerIsMain = Utils::isMainThread(); });
    EXPECT_FALSE(workerIsMain);
}

TEST_F(MainThreadDispatch, CallsRunAtOnceOrQueuedAsTheFlagsSay) {
    struct Row {
        const char* name;
        std::function<void(std::string& log)> act;
        const char* beforePump;
        const char* afterPump;
        int firstWakeUps;
        int secondWakeUps;
    };
    const auto queue = [](std::string& log, const char* text, Flags<ExecuteMainThread> flags) {
        EXPECT_TRUE(Utils::executeInMainThread([&log, text] { log += text; }, flags));
    };
    const Row rows[] = {
        {"main thread, flags 0", [&](std::string& log) { queue(log, "a", {}); }, "a", "a", 0, 0},
        {"main thread, always queue", [&](std::string& log) { queue(log, "a", ExecuteMainThread::ALWAYS_QUEUE); },
         "", "a", 1, 0},
        {"main thread, nested", [&](std::string& log) { queue(log, "a", ExecuteMainThread::ALLOW_NESTED); },
         "a", "a", 0, 0},
        {"main thread, always queue and nested",
         [&](std::string& log) {
             queue(log, "a", ExecuteMainThread::ALWAYS_QUEUE | ExecuteMainThread::ALLOW_NESTED);
         },
         "", "a", 0, 1},
        {"inside a first-queue call, flags 0: after it in the same drain",
         [&](std::string& log) {
             Utils::executeInMainThread([&] {
                 log += "<";
                 queue(log, "y", {});
                 log += ">";
             }, ExecuteMainThread::ALWAYS_QUEUE);
         },
         "", "<>y", 2, 0}, // y's own wake-up finds the queue empty
        {"inside a first-queue call, nested: at once",
         [&](std::string& log) {
             Utils::executeInMainThread([&] {
                 log += "<";
                 queue(log, "y", ExecuteMainThread::ALLOW_NESTED);
                 log += ">";
             }, ExecuteMainThread::ALWAYS_QUEUE);
         },
         "", "<y>", 1, 0},
        {"three calls from a worker: one wake-up, in order",
         [&](std::string& log) {
             onWorker([&] {
                 for (const char* text : {"1", "2", "3"})
                     queue(log, text, {});
             });
         },
         "", "123", 1, 0},
        {"nested calls from a worker: a wake-up each",
         [&](std::string& log) {
             onWorker([&] {
                 for (const char* text : {"1", "2", "3"})
                     queue(log, text, ExecuteMainThread::ALLOW_NESTED);
             });
         },
         "", "123", 0, 3},
        {"a nested loop inside a queued call wakes the first queue again instead of draining",
         [&](std::string& log) {
             Utils::executeInMainThread([&] {
                 log += "<";
                 queue(log, "y", {});
                 pump(1); // y's wake-up, taken by the nested loop: posted again
                 log += ">";
             }, ExecuteMainThread::ALWAYS_QUEUE);
         },
         "", "<>y", 3, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_taken.clear();
        std::string log;
        row.act(log);
        EXPECT_EQ(log, row.beforePump);
        pump();
        EXPECT_EQ(log, row.afterPump);
        EXPECT_EQ(g_taken[Detail::kWakeFirstQueue], row.firstWakeUps);
        EXPECT_EQ(g_taken[Detail::kWakeSecondQueue], row.secondWakeUps);
        EXPECT_TRUE(queueEmpty());
    }
}

TEST_F(MainThreadDispatch, TimerAndOtherMessagesAnswerZero) {
    for (const uint32_t message : {WinApi::WM_TIMER_MESSAGE, 0x8001u}) {
        WinApi::Message posted{Detail::getHiddenWindow(), message, 0, 0};
        EXPECT_EQ(WinApi::dispatchMessage(posted), 0);
    }
}

TEST_F(MainThreadDispatch, WorkersCallsRunOnceOnTheMainThreadInOrder) {
    constexpr int kWorkers = 8;
    constexpr int kCalls = 10000;
    // Workers 0 and 1 wait for every hundredth answer; 6 and 7 use the second queue.
    const auto waits = [](int worker) { return worker < 2; };
    const auto nested = [](int worker) { return worker >= 6; };
    std::vector<std::vector<int>> ran(kWorkers);
    std::atomic<int> offMain{0};
    std::atomic<int> running{0};
    std::atomic<int> nonWaitingDone{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kCalls; ++i) {
                const bool answer = waits(w) && i % 100 == 99;
                auto promise = std::make_shared<std::promise<int>>();
                const auto call = [&, w, i, promise, answer] {
                    if (!Utils::isMainThread())
                        offMain.fetch_add(1);
                    ran[size_t(w)].push_back(i);
                    running.fetch_add(1);
                    if (answer)
                        promise->set_value(i);
                };
                Utils::executeInMainThread(call, nested(w) ? Flags<ExecuteMainThread>(ExecuteMainThread::ALLOW_NESTED)
                                                           : Flags<ExecuteMainThread>());
                if (answer) {
                    EXPECT_EQ(promise->get_future().get(), i);
                }
            }
            if (!waits(w))
                nonWaitingDone.fetch_add(1);
        });
    }
    // The main thread does not pump for 200 ms, and then not until every worker that does not wait
    // for an answer is through: none of them waits inside executeInMainThread.
    const auto start = std::chrono::steady_clock::now();
    Utils::sleep(200);
    while (nonWaitingDone.load() < kWorkers - 2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
        Utils::sleep(1);
    EXPECT_EQ(nonWaitingDone.load(), kWorkers - 2);
    EXPECT_EQ(running.load(), 0);
    while (running.load() < kWorkers * kCalls && std::chrono::steady_clock::now() - start < std::chrono::seconds(120))
        if (pump() == 0)
            Utils::sleep(1);
    for (std::thread& worker : workers)
        worker.join();
    pump();
    EXPECT_EQ(offMain.load(), 0);
    for (int w = 0; w < kWorkers; ++w) {
        ASSERT_EQ(ran[size_t(w)].size(), size_t(kCalls)) << w;
        for (int i = 0; i < kCalls; ++i)
            ASSERT_EQ(ran[size_t(w)][size_t(i)], i) << w;
    }
}

TEST_F(MainThreadDispatch, AFullQueueGivesFalseAndTheNextCallPostsAgain) {
    // Fill the main thread's queue with timer messages.
    for (size_t i = 0; i < 10000; ++i)
        ASSERT_TRUE(WinApi::postMessage(Detail::getHiddenWindow(), WinApi::WM_TIMER_MESSAGE, 0, 0));
    std::string log;
    bool results[3] = {};
    onWorker([&] {
        results[0] = Utils::executeInMainThread([&] { log += "a"; });
        results[1] = Utils::executeInMainThread([&] { log += "b"; }); // posts again, still full
    });
    pump(1);
    onWorker([&] { results[2] = Utils::executeInMainThread([&] { log += "c"; }); });
    EXPECT_FALSE(results[0]);
    EXPECT_FALSE(results[1]);
    EXPECT_TRUE(results[2]);
    pump();
    EXPECT_EQ(log, "abc");
    EXPECT_EQ(g_taken[WinApi::WM_TIMER_MESSAGE], 10000);
    EXPECT_EQ(g_taken[Detail::kWakeFirstQueue], 1);

    // Afterwards a call posts only when it makes the queue non-empty again.
    onWorker([&] {
        EXPECT_TRUE(Utils::executeInMainThread([&] { log += "d"; }));
        EXPECT_TRUE(Utils::executeInMainThread([&] { log += "e"; }));
    });
    pump();
    EXPECT_EQ(log, "abcde");
    EXPECT_EQ(g_taken[Detail::kWakeFirstQueue], 2);
}

TEST_F(MainThreadDispatch, CallsQueuedAcrossAStopRunAfterTheNextStart) {
    // Queue, stop, start, queue: the first call's wake-up went with the window, and the second
    // finds the queue non-empty, so only the start's own wake-up runs them.
    std::string log;
    onWorker([&] { EXPECT_TRUE(Utils::executeInMainThread([&] { log += "a"; })); });
    Detail::stopMainThreadDispatch();
    Detail::startMainThreadDispatch();
    onWorker([&] { EXPECT_TRUE(Utils::executeInMainThread([&] { log += "b"; })); });
    pump();
    EXPECT_EQ(log, "ab");
    EXPECT_EQ(g_taken[Detail::kWakeFirstQueue], 1);

    // While stopped nothing would wake the queues: calls answer false, and run after the start.
    g_taken.clear();
    log.clear();
    Detail::stopMainThreadDispatch();
    onWorker([&] {
        EXPECT_FALSE(Utils::executeInMainThread([&] { log += "c"; }));
        EXPECT_FALSE(Utils::executeInMainThread([&] { log += "d"; }));
        EXPECT_FALSE(Utils::executeInMainThread([&] { log += "e"; }, ExecuteMainThread::ALLOW_NESTED));
    });
    EXPECT_EQ(pump(), 0);
    Detail::startMainThreadDispatch();
    onWorker([&] { EXPECT_TRUE(Utils::executeInMainThread([&] { log += "f"; })); });
    pump();
    EXPECT_EQ(log, "cdfe");
    EXPECT_EQ(g_taken[Detail::kWakeFirstQueue], 1);
    EXPECT_EQ(g_taken[Detail::kWakeSecondQueue], 1);
}

TEST_F(MainThreadDispatch, AWindowWhoseThreadEndedTakesNoCalls) {
    Detail::stopMainThreadDispatch();
    onWorker([] { Detail::startMainThreadDispatch(); }); // the window ends with that thread
    std::string log;
    EXPECT_FALSE(Utils::executeInMainThread([&] { log += "a"; }, ExecuteMainThread::ALWAYS_QUEUE));
    onWorker([&] {
        EXPECT_FALSE(Utils::executeInMainThread([&] { log += "b"; }));
        EXPECT_FALSE(Utils::executeInMainThread([&] { log += "c"; }, ExecuteMainThread::ALLOW_NESTED));
    });
    EXPECT_EQ(pump(), 0);
    Detail::stopMainThreadDispatch();
    Detail::startMainThreadDispatch(); // the queued calls get their wake-ups
    pump();
    EXPECT_EQ(log, "abc");
}

TEST_F(MainThreadDispatch, AQueuedCallThatFailsLeavesTheRestForTheNextPump) {
    for (const auto flags : {Flags<ExecuteMainThread>(ExecuteMainThread::ALWAYS_QUEUE),
                             ExecuteMainThread::ALWAYS_QUEUE | ExecuteMainThread::ALLOW_NESTED}) {
        std::string log;
        Utils::executeInMainThread([] { throw std::runtime_error("queued call failed"); }, flags);
        Utils::executeInMainThread([&] { log += "b"; }, flags);
        Utils::executeInMainThread([&] { log += "c"; }, flags);
        EXPECT_THROW(pump(), std::runtime_error);
        EXPECT_EQ(log, "");
        // The drain depth is back to 0: a call on the main thread runs at once again.
        Utils::executeInMainThread([&] { log += "now "; });
        EXPECT_EQ(log, "now ");
        EXPECT_FALSE(queueEmpty()); // the wake-up for b and c
        pump();
        EXPECT_EQ(log, "now bc");
    }
}

TEST(MainThreadOfALoader, IsTheThreadThatLoadedTheLibrary) {
    std::string output;
    ASSERT_EQ(runCommand(std::string("'") + OSTREL_LOADERCHILD + "' '" + OSTREL_LIBRARY + "'", &output), 0) << output;
    EXPECT_EQ(output, "loading thread main 1\nfirst thread main 0\nmain id is the loading thread 1\n");
}
