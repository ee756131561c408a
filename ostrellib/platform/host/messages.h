#pragma once

// Window messages without a GUI library: window classes, windows and one message queue per
// thread, as RegisterClassW, CreateWindowExW, PostMessageW, PeekMessageW and DispatchMessageW
// offer them. The core library's hidden window for main-thread calls lives here; it is no GUI
// window and needs no GUI runtime.
//
// - A class is known by its name (compared without regard to ASCII case) and the instance that
//   registered it. A window belongs to the thread that created it; only that thread destroys it,
//   and it is destroyed when that thread ends. A handle is never reused within a process.
// - Each thread has one queue, made when the thread first creates a window or asks for its queue.
//   Its eventfd (eventfd) is readable exactly while messages wait, so any loop that runs on the
//   thread (the widget library's, a test's) can watch it and pump the queue with peekMessage and
//   dispatchMessage. The queue ends with its thread; the eventfd is then closed.
// - postMessage fails with ERROR_INVALID_WINDOW_HANDLE for a window that does not exist (never
//   made, destroyed, or its thread ended) and with ERROR_NOT_ENOUGH_QUOTA when the queue already
//   holds 10,000 messages, as PostMessageW does. Destroying a window drops the messages still
//   queued for it.
// - Procedures run on the thread that dispatches; an exception leaving a procedure leaves
//   dispatchMessage too.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Ostrel::Host {

// A window's handle; 0 is no window.
using MessageWindow = uint64_t;

using WindowProcedure = intptr_t (*)(MessageWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct QueuedMessage {
    MessageWindow window = 0;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// The most messages one queue holds.
inline constexpr size_t kMessageQueueLimit = 10000;

// RegisterClassW. False with ERROR_CLASS_ALREADY_EXISTS when the name is registered for the
// instance already, ERROR_INVALID_PARAMETER for an empty name or a null procedure.
bool registerWindowClass(const std::string& name, const void* instance, WindowProcedure procedure);
// UnregisterClassW. False with ERROR_CLASS_DOES_NOT_EXIST, or ERROR_CLASS_HAS_WINDOWS while
// windows of the class exist.
bool unregisterWindowClass(const std::string& name, const void* instance);

// CreateWindowExW of a window of the class, owned by the calling thread; 0 with
// ERROR_CANNOT_FIND_WND_CLASS when the class is not registered for the instance.
MessageWindow createWindow(const std::string& className, const void* instance);
// DestroyWindow. False with ERROR_INVALID_WINDOW_HANDLE for no such window, ERROR_ACCESS_DENIED
// when the calling thread does not own it.
bool destroyWindow(MessageWindow window);
// IsWindow.
bool isWindow(MessageWindow window);

// PostMessageW: appends the message to the queue of the window's thread; see above for failures.
bool postMessage(MessageWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// PeekMessageW for any window of the calling thread: the oldest message, removed when remove is
// set; false when none waits. Never waits.
bool peekMessage(QueuedMessage& message, bool remove);
// DispatchMessageW: calls the procedure of the message's window; 0 when the window is gone.
intptr_t dispatchMessage(const QueuedMessage& message);
// GetWindowLongPtrW(GWLP_WNDPROC): the window's procedure; null when the window is gone.
WindowProcedure windowProcedure(MessageWindow window);
// DefWindowProcW: nothing to do for the messages these windows get; answers 0.
intptr_t defaultWindowProcedure(MessageWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The calling thread's queue's eventfd (the queue is made when it does not exist yet); -1 when no
// eventfd could be made. Valid until the thread ends.
int messageQueueEventFd();

} // namespace Ostrel::Host
