#pragma once

// Window classes, windows and thread message queues for windows that no GUI library draws (the
// core library's hidden window for main-thread calls), as RegisterClassW, CreateWindowExW,
// PostMessageW, PeekMessageW and DispatchMessageW offer them.
//
//     WinApi::MessageWindow window = WinApi::createWindow(u"MyHiddenClass", WinApi::getMyModuleHandle());
//     WinApi::postMessage(window, 0x8001, 0, 0);
//     WinApi::Message message;
//     while (WinApi::peekMessage(message, true))   // a loop on the window's thread
//         WinApi::dispatchMessage(message);
//
// On this machine (host/messages.h has the details): a window belongs to the thread that created
// it and is destroyed when that thread ends; each thread has one queue, whose eventfd
// (messageQueueEventFd) is readable exactly while messages wait, so the widget library's event
// loop watches it and pumps the queue. A post fails, with the calling thread's last error set, to a
// window that does not exist (1400) or to a queue already holding 10,000 messages (1816).

#include "ostrellib/common/api.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/platform/winapi.h"

#include <cstdint>

namespace Ostrel::WinApi {

// A window of these classes; null is none. It is not an HWND: no GUI library knows it.
struct MessageWindow__;
using MessageWindow = MessageWindow__*;

using WindowProcedure = intptr_t (*)(MessageWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct Message {
    MessageWindow window = nullptr;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// The system's timer message.
inline constexpr uint32_t WM_TIMER_MESSAGE = 0x113;

// A class of the name (matched without regard to ASCII case) for the module. False when the module
// has a class of that name already.
OSTRELLIB_API bool registerWindowClass(const String& name, HINSTANCE instance, WindowProcedure procedure);
// False when the class does not exist or still has windows.
OSTRELLIB_API bool unregisterWindowClass(const String& name, HINSTANCE instance);

// A window of the class, owned by the calling thread; null when the class does not exist.
OSTRELLIB_API MessageWindow createWindow(const String& className, HINSTANCE instance);
// Only the owning thread destroys its window; its queued messages go with it.
OSTRELLIB_API bool destroyWindow(MessageWindow window);
OSTRELLIB_API bool isWindow(MessageWindow window);

OSTRELLIB_API bool postMessage(MessageWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The oldest message waiting for the calling thread (any window), removed when remove is set;
// false at once when none waits.
OSTRELLIB_API bool peekMessage(Message& message, bool remove);
// Calls the window's procedure; 0 when the window is gone. An exception of the procedure passes.
OSTRELLIB_API intptr_t dispatchMessage(const Message& message);
OSTRELLIB_API intptr_t defWindowProc(MessageWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The calling thread's queue's eventfd; -1 when none could be made.
OSTRELLIB_API int messageQueueEventFd();

} // namespace Ostrel::WinApi
