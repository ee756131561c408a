// Main-thread dispatch: two queues of calls under one lock, and the hidden window whose wake-up
// messages make the main thread's message loop drain them.
//
// A wake-up for the first queue is posted when a call makes it non-empty, or when the last post
// failed; calls queued behind it ride on it. Two things would otherwise strand queued calls:
// - a stop destroys the window with its wake-up, so the start hook posts a wake-up for every queue
//   that still holds calls, and the stop marks the first queue's post as failed;
// - a call that throws leaves the drain, so the calls behind it get a wake-up of their own before
//   the exception goes on.
// A call queued while the window is gone (stopped, or its thread ended) answers false even when
// it needed no post, since nothing will wake its queue.

#include "ostrellib/thread/mainthread.h"

#include "ostrellib/platform/host/resources.h"
#include "ostrellib/platform/host/threads.h"
#include "ostrellib/thread/lock.h"

#include <atomic>
#include <deque>
#include <new>

namespace Ostrel {

namespace {

constexpr const char16_t* kHiddenClassName = u"OstrelHiddenGlobalWindow";

using CallQueue = std::deque<Function<void()>>;

// The queues and their lock, made by a load step (in the order first queue, lock, second queue)
// and kept until the process ends: threads may still queue calls while the library unloads.
struct Queues {
    CallQueue first;
    SimpleLock lock;
    CallQueue second;
    bool firstPostFailed = false; // guarded by lock
};

constinit uint32_t g_mainThreadId = 0;
constinit HINSTANCE g_programModule = nullptr;
alignas(Queues) constinit unsigned char g_queuesStorage[sizeof(Queues)] = {};
constinit Queues* g_queues = nullptr;
// Written by the start and stop hooks under the queue lock; read under it when posting.
constinit std::atomic<WinApi::MessageWindow> g_hiddenWindow{nullptr};
// Drains of the first queue under way; touched on the main thread only.
constinit int g_drainDepth = 0;

bool postWakeUp(uint32_t message) { return WinApi::postMessage(g_hiddenWindow.load(std::memory_order_relaxed), message, 0, 0); }

// Runs the calls of the queue until it is empty, never holding the lock while one runs, so calls
// may queue further calls, which then run in the same drain.
void drain(CallQueue& queue, uint32_t wakeUp) {
    Queues& queues = *g_queues;
    queues.lock.lock();
    while (!queue.empty()) {
        Function<void()> call = queue.front();
        queue.pop_front();
        queues.lock.unlock();
        try {
            call();
        } catch (...) {
            call = nullptr;
            ScopedLock guard(queues.lock);
            if (!queue.empty()) {
                const bool posted = postWakeUp(wakeUp);
                if (wakeUp == Detail::kWakeFirstQueue)
                    queues.firstPostFailed = !posted;
            }
            throw;
        }
        call = nullptr;
        queues.lock.lock();
    }
    queues.lock.unlock();
}

struct DrainDepth {
    DrainDepth() { ++g_drainDepth; }
    ~DrainDepth() { --g_drainDepth; }
    DrainDepth(const DrainDepth&) = delete;
    DrainDepth& operator=(const DrainDepth&) = delete;
};

intptr_t hiddenWindowProcedure(WinApi::MessageWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WinApi::WM_TIMER_MESSAGE:
        return 0;
    case Detail::kWakeFirstQueue: {
        const DrainDepth depth;
        if (g_drainDepth == 1) {
            drain(g_queues->first, message);
        } else {
            // A loop run by a queued call dispatched this: the drain further up the stack goes on
            // with the queue once that call returns; wake it again for then.
            ScopedLock guard(g_queues->lock);
            g_queues->firstPostFailed = !postWakeUp(message);
        }
        return 0;
    }
    case Detail::kWakeSecondQueue:
        drain(g_queues->second, message);
        return 0;
    default:
        return WinApi::defWindowProc(window, message, wParam, lParam);
    }
}

} // namespace

namespace Utils {

bool executeInMainThread(const Function<void()>& call, Flags<ExecuteMainThread> flags) {
    const bool nested = flags.has(ExecuteMainThread::ALLOW_NESTED);
    if (isMainThread() && !flags.has(ExecuteMainThread::ALWAYS_QUEUE) && (g_drainDepth == 0 || nested)) {
        call();
        return true;
    }
    Queues& queues = *g_queues;
    ScopedLock guard(queues.lock);
    if (nested) {
        queues.second.push_back(call);
        return postWakeUp(Detail::kWakeSecondQueue);
    }
    queues.first.push_back(call);
    if (queues.first.size() == 1 || queues.firstPostFailed) {
        const bool posted = postWakeUp(Detail::kWakeFirstQueue);
        queues.firstPostFailed = !posted;
        return posted;
    }
    if (!WinApi::isWindow(g_hiddenWindow.load(std::memory_order_relaxed))) {
        queues.firstPostFailed = true;
        return false;
    }
    return true;
}

bool isMainThread() { return Host::currentThreadId() == g_mainThreadId; }

uint32_t getMainThreadId() { return g_mainThreadId; }

} // namespace Utils

namespace Detail {

void startMainThreadDispatch() {
    WinApi::registerWindowClass(kHiddenClassName, g_programModule, hiddenWindowProcedure);
    const WinApi::MessageWindow window = WinApi::createWindow(kHiddenClassName, g_programModule);
    Queues& queues = *g_queues;
    ScopedLock guard(queues.lock);
    g_hiddenWindow.store(window, std::memory_order_relaxed);
    if (!queues.first.empty())
        queues.firstPostFailed = !postWakeUp(kWakeFirstQueue);
    if (!queues.second.empty())
        postWakeUp(kWakeSecondQueue);
}

void stopMainThreadDispatch() {
    WinApi::MessageWindow window = nullptr;
    {
        Queues& queues = *g_queues;
        ScopedLock guard(queues.lock);
        window = g_hiddenWindow.exchange(nullptr, std::memory_order_relaxed);
        // The wake-ups queued for the window go with it.
        queues.firstPostFailed = true;
    }
    if (window)
        WinApi::destroyWindow(window);
    WinApi::unregisterWindowClass(kHiddenClassName, g_programModule);
}

WinApi::MessageWindow getHiddenWindow() { return g_hiddenWindow.load(std::memory_order_relaxed); }

HINSTANCE getProgramModule() { return g_programModule; }

void rememberMainThread() { g_mainThreadId = Host::currentThreadId(); }

void rememberProgramModule() {
    g_programModule = static_cast<HINSTANCE>(const_cast<void*>(Host::programModule()));
}

void createMainThreadQueues() { g_queues = ::new (static_cast<void*>(g_queuesStorage)) Queues; }

} // namespace Detail

} // namespace Ostrel
