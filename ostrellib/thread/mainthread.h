#pragma once

// Calls handed to the main thread (the thread that loaded the library), and telling it apart.
//
//     // on a worker: ask on the main thread and wait for the answer through a promise of our own
//     std::promise<bool> answer;
//     Utils::executeInMainThread([&answer] { answer.set_value(askUser()); });
//     const bool yes = answer.get_future().get();
//
// A queued call runs when the main thread's message loop dispatches the hidden window's wake-up
// (0x9239 for the first queue, 0x923A for the second); Lib::startup creates that window
// (startMainThreadDispatch) and Lib::shutdown destroys it. Calls of one queue run in the order
// they were queued; the two queues are independent. No wait of this library pumps messages: a
// call that waits for the main thread must not be waited for on the main thread, or both wait for
// ever. Queued calls are expected not to throw; one that does leaves the dispatch of its wake-up,
// and the calls behind it run at the next pump.

#include "ostrellib/common/api.h"
#include "ostrellib/common/function.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/platform/winapi.h"
#include "ostrellib/platform/windowmessages.h"

#include <cstdint>

namespace Ostrel::Utils {

enum class ExecuteMainThread : uint32_t {
    // Queue the call even on the main thread.
    ALWAYS_QUEUE = 1,
    // Use the second queue, which runs also inside a call of the first; on the main thread, run at
    // once even inside a call of the first queue.
    ALLOW_NESTED = 2,
};
OSTREL_FLAG_OPERATORS(ExecuteMainThread)

// Runs call on the main thread: at once when called there (see the flags), else queued. False
// when the wake-up message could not be posted (no hidden window, or a full queue); the call then
// stays queued and runs once a later call's wake-up gets through.
OSTRELLIB_API bool executeInMainThread(const Function<void()>& call, Flags<ExecuteMainThread> flags = {});

OSTRELLIB_API bool isMainThread();
OSTRELLIB_API uint32_t getMainThreadId();

} // namespace Ostrel::Utils

namespace Ostrel::Detail {

// The hidden window's messages.
inline constexpr uint32_t kWakeFirstQueue = 0x9239;
inline constexpr uint32_t kWakeSecondQueue = 0x923A;

// Start and stop hooks of Lib::startup and Lib::shutdown, on the main thread. Start registers the
// class "OstrelHiddenGlobalWindow" for the program's module, creates the hidden window and posts a
// wake-up for each queue that holds calls; stop destroys the window and unregisters the class.
// Neither reports a failure.
OSTRELLIB_API void startMainThreadDispatch();
OSTRELLIB_API void stopMainThreadDispatch();

// The hidden window; null while there is none.
OSTRELLIB_API WinApi::MessageWindow getHiddenWindow();
// The program's module, the class's instance.
OSTRELLIB_API HINSTANCE getProgramModule();

// Load steps (libinit.cpp).
void rememberMainThread();
void rememberProgramModule();
void createMainThreadQueues();

} // namespace Ostrel::Detail
