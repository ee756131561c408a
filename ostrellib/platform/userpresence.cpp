// The no-user switch and the GUI's state. The GUI is wxWidgets on GTK: it runs when the wx
// application object exists as a GUI application (its start failed and went without a display).

#include "ostrellib/platform/userpresence.h"

#include "ostrellib/thread/mainthread.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <glib.h>
#include <wx/app.h>

namespace Ostrel::WinApi {

namespace {
constinit std::atomic<bool> g_noUser{false};
} // namespace

void setNoUser(bool noUser) { g_noUser.store(noUser, std::memory_order_relaxed); }

bool isNoUser() { return g_noUser.load(std::memory_order_relaxed); }

bool isGuiRunningHere() {
    // The application object is only read on the main thread, where it is set and cleared. It may be
    // a console application (wxTheApp's downcast to wxApp would be wrong then).
    const wxAppConsole* app = Utils::isMainThread() ? wxAppConsole::GetInstance() : nullptr;
    return app != nullptr && app->IsGUI();
}

bool nobodyAnswers() { return isNoUser() || !isGuiRunningHere(); }

bool runGuiIteration() {
    if (!isGuiRunningHere())
        return false;
    // GTK's events arrive through GLib's default main context.
    return g_main_context_iteration(nullptr, FALSE) != FALSE;
}

} // namespace Ostrel::WinApi

namespace Ostrel::WinApi {

void flushGui() {
    // At least one turn: each one flushes the connection to the display before it looks for events.
    for (int turns = 0; runGuiIteration() && turns < 100; ++turns) {
    }
}

void writeUnansweredBox(const String& title, const String& text) {
    std::string line;
    if (!title.isEmpty())
        line += title.toUtf8().get();
    line += ": ";
    if (!text.isEmpty())
        line += text.toUtf8().get();
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace Ostrel::WinApi
