// Stands for the window manager's classes, windows and thread message queues (user32) for windows
// that no GUI library draws. The tables live for the whole process (they are never destroyed, so a
// thread still posting while the process exits finds them); each thread's queue is a thread_local
// holder whose destructor destroys the thread's windows and closes its eventfd when it ends.
//
// Lock order: the table lock, then a queue's lock. A post holds both, so a window cannot be
// destroyed between finding it and queueing its message.

#include "ostrellib/platform/host/messages.h"

#include "ostrellib/platform/host/host.h"
#include "ostrellib/platform/host/winerror.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace Ostrel::Host {

namespace {

struct Queue {
    std::mutex lock;
    std::deque<QueuedMessage> messages;
    int eventFd = -1;
    bool closed = false;
};

struct WindowClass {
    std::string name; // lower case
    const void* instance;
    WindowProcedure procedure;
    int windows;
};

struct Window {
    WindowProcedure procedure;
    size_t classIndex;
    std::shared_ptr<Queue> queue;
};

struct Tables {
    std::mutex lock;
    std::vector<WindowClass> classes; // an unregistered class leaves an empty name behind
    std::unordered_map<MessageWindow, Window> windows;
    MessageWindow lastWindow = 0;
};

Tables& tables() {
    // Never destroyed: threads may post until the process is gone.
    static Tables* const instance = new Tables;
    return *instance;
}

std::string lowerAscii(const std::string& text) {
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

// Signals the eventfd while messages wait. Called with the queue's lock held.
void signalFd(const Queue& queue) {
    if (queue.eventFd < 0)
        return;
    const uint64_t one = 1;
    while (::write(queue.eventFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void clearFd(const Queue& queue) {
    if (queue.eventFd < 0)
        return;
    uint64_t value = 0;
    while (::read(queue.eventFd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

// Drops the window's messages; called with the queue's lock held.
void dropMessagesOf(Queue& queue, MessageWindow window) {
    const bool hadMessages = !queue.messages.empty();
    std::erase_if(queue.messages, [window](const QueuedMessage& message) { return message.window == window; });
    if (hadMessages && queue.messages.empty())
        clearFd(queue);
}

struct ThreadQueue {
    std::shared_ptr<Queue> queue;

    ~ThreadQueue() {
        if (!queue)
            return;
        Tables& all = tables();
        const std::lock_guard tableGuard(all.lock);
        for (auto it = all.windows.begin(); it != all.windows.end();) {
            if (it->second.queue == queue) {
                --all.classes[it->second.classIndex].windows;
                it = all.windows.erase(it);
            } else {
                ++it;
            }
        }
        const std::lock_guard queueGuard(queue->lock);
        queue->closed = true;
        queue->messages.clear();
        if (queue->eventFd >= 0)
            ::close(queue->eventFd);
        queue->eventFd = -1;
    }
};

thread_local ThreadQueue t_queue;

Queue& ownQueue() {
    if (!t_queue.queue) {
        auto queue = std::make_shared<Queue>();
        queue->eventFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        t_queue.queue = std::move(queue);
    }
    return *t_queue.queue;
}

int findClass(const Tables& all, const std::string& lowerName, const void* instance) {
    for (size_t i = 0; i < all.classes.size(); ++i)
        if (all.classes[i].instance == instance && all.classes[i].name == lowerName)
            return int(i);
    return -1;
}

} // namespace

bool registerWindowClass(const std::string& name, const void* instance, WindowProcedure procedure) {
    if (name.empty() || procedure == nullptr) {
        setLastError(ERROR_INVALID_PARAMETER_CODE);
        return false;
    }
    Tables& all = tables();
    const std::string lower = lowerAscii(name);
    const std::lock_guard guard(all.lock);
    if (findClass(all, lower, instance) >= 0) {
        setLastError(ERROR_CLASS_ALREADY_EXISTS_CODE);
        return false;
    }
    // Reuse the slot of a class that was unregistered, so a class registered and unregistered on
    // every start-up does not grow the table.
    for (WindowClass& slot : all.classes) {
        if (slot.name.empty()) {
            slot = {lower, instance, procedure, 0};
            return true;
        }
    }
    all.classes.push_back({lower, instance, procedure, 0});
    return true;
}

bool unregisterWindowClass(const std::string& name, const void* instance) {
    Tables& all = tables();
    const std::lock_guard guard(all.lock);
    const int index = name.empty() ? -1 : findClass(all, lowerAscii(name), instance);
    if (index < 0) {
        setLastError(ERROR_CLASS_DOES_NOT_EXIST_CODE);
        return false;
    }
    if (all.classes[size_t(index)].windows > 0) {
        setLastError(ERROR_CLASS_HAS_WINDOWS_CODE);
        return false;
    }
    all.classes[size_t(index)].name.clear();
    return true;
}

MessageWindow createWindow(const std::string& className, const void* instance) {
    Tables& all = tables();
    const std::string lower = lowerAscii(className);
    ownQueue();
    std::shared_ptr<Queue> queue = t_queue.queue;
    const std::lock_guard guard(all.lock);
    const int index = className.empty() ? -1 : findClass(all, lower, instance);
    if (index < 0) {
        setLastError(ERROR_CANNOT_FIND_WND_CLASS_CODE);
        return 0;
    }
    WindowClass& windowClass = all.classes[size_t(index)];
    ++windowClass.windows;
    const MessageWindow window = ++all.lastWindow;
    all.windows.emplace(window, Window{windowClass.procedure, size_t(index), std::move(queue)});
    return window;
}

bool destroyWindow(MessageWindow window) {
    Tables& all = tables();
    const std::lock_guard guard(all.lock);
    const auto found = all.windows.find(window);
    if (found == all.windows.end()) {
        setLastError(ERROR_INVALID_WINDOW_HANDLE_CODE);
        return false;
    }
    if (found->second.queue != t_queue.queue) {
        setLastError(ERROR_ACCESS_DENIED_CODE);
        return false;
    }
    {
        Queue& queue = *found->second.queue;
        const std::lock_guard queueGuard(queue.lock);
        dropMessagesOf(queue, window);
    }
    --all.classes[found->second.classIndex].windows;
    all.windows.erase(found);
    return true;
}

bool isWindow(MessageWindow window) {
    Tables& all = tables();
    const std::lock_guard guard(all.lock);
    return all.windows.count(window) != 0;
}

bool postMessage(MessageWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Tables& all = tables();
    const std::lock_guard guard(all.lock);
    const auto found = all.windows.find(window);
    if (found == all.windows.end()) {
        setLastError(ERROR_INVALID_WINDOW_HANDLE_CODE);
        return false;
    }
    Queue& queue = *found->second.queue;
    const std::lock_guard queueGuard(queue.lock);
    if (queue.closed) {
        setLastError(ERROR_INVALID_WINDOW_HANDLE_CODE);
        return false;
    }
    if (queue.messages.size() >= kMessageQueueLimit) {
        setLastError(ERROR_NOT_ENOUGH_QUOTA_CODE);
        return false;
    }
    queue.messages.push_back({window, message, wParam, lParam});
    if (queue.messages.size() == 1)
        signalFd(queue);
    return true;
}

bool peekMessage(QueuedMessage& message, bool remove) {
    if (!t_queue.queue)
        return false;
    Queue& queue = *t_queue.queue;
    const std::lock_guard guard(queue.lock);
    if (queue.messages.empty())
        return false;
    message = queue.messages.front();
    if (remove) {
        queue.messages.pop_front();
        if (queue.messages.empty())
            clearFd(queue);
    }
    return true;
}

WindowProcedure windowProcedure(MessageWindow window) {
    Tables& all = tables();
    const std::lock_guard guard(all.lock);
    const auto found = all.windows.find(window);
    return found == all.windows.end() ? nullptr : found->second.procedure;
}

intptr_t dispatchMessage(const QueuedMessage& message) {
    const WindowProcedure procedure = windowProcedure(message.window);
    return procedure ? procedure(message.window, message.message, message.wParam, message.lParam) : 0;
}

intptr_t defaultWindowProcedure(MessageWindow, uint32_t, uintptr_t, intptr_t) { return 0; }

int messageQueueEventFd() { return ownQueue().eventFd; }

} // namespace Ostrel::Host
