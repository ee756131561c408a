/*
 * Puts typed window and message calls over the host layer, which takes windows as its own handle
 * values and modules as plain addresses. Each call converts its arguments, forwards them and hands
 * back the host's answer; no state is kept here. A message goes from postMessage into the host's
 * queue, comes out through peekMessage, and dispatchMessage passes it to the procedure given at
 * registration.
 */
#include "ostrellib/platform/windowmessages.h"

#include "ostrellib/platform/host/messages.h"

#include <string>

namespace Ostrel::WinApi {

namespace {

// The pointer is never followed: its bits carry the host's value, and fromHost restores it
// unchanged.
Host::MessageWindow toHost(MessageWindow window) { return Host::MessageWindow(reinterpret_cast<uintptr_t>(window)); }
MessageWindow fromHost(Host::MessageWindow window) { return reinterpret_cast<MessageWindow>(uintptr_t(window)); }
const void* toHost(HINSTANCE instance) { return instance; }
std::string toHost(const String& name) { return name.isEmpty() ? std::string() : std::string(name.toUtf8().get()); }

} // namespace

bool registerWindowClass(const String& name, HINSTANCE instance, WindowProcedure procedure) {
    // The host keeps the procedure under its own type; dispatchMessage turns it back before calling.
    return Host::registerWindowClass(toHost(name), toHost(instance), reinterpret_cast<Host::WindowProcedure>(reinterpret_cast<void (*)()>(procedure)));
}

bool unregisterWindowClass(const String& name, HINSTANCE instance) {
    return Host::unregisterWindowClass(toHost(name), toHost(instance));
}

MessageWindow createWindow(const String& className, HINSTANCE instance) {
    return fromHost(Host::createWindow(toHost(className), toHost(instance)));
}

bool destroyWindow(MessageWindow window) { return Host::destroyWindow(toHost(window)); }

bool isWindow(MessageWindow window) { return Host::isWindow(toHost(window)); }

bool postMessage(MessageWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return Host::postMessage(toHost(window), message, wParam, lParam);
}

// The caller's message is written only on success; when none waits it keeps its old contents.
bool peekMessage(Message& message, bool remove) {
    Host::QueuedMessage queued;
    if (!Host::peekMessage(queued, remove))
        return false;
    message = {fromHost(queued.window), queued.message, queued.wParam, queued.lParam};
    return true;
}

intptr_t dispatchMessage(const Message& message) {
    const auto procedure = reinterpret_cast<WindowProcedure>(
        reinterpret_cast<void (*)()>(Host::windowProcedure(toHost(message.window))));
    // The procedure is looked up at dispatch, not when the message was taken: if the window was
    // destroyed in between, the result is 0 and nothing is called.
    return procedure ? procedure(message.window, message.message, message.wParam, message.lParam) : 0;
}

intptr_t defWindowProc(MessageWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return Host::defaultWindowProcedure(toHost(window), message, wParam, lParam);
}

int messageQueueEventFd() { return Host::messageQueueEventFd(); }

} // namespace Ostrel::WinApi
