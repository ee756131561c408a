// Stands for the question a Windows program never has to ask: is there a desktop to show windows
// on. Here the GUI is GTK on X11, which can only start when the X server named by DISPLAY answers.
// libX11 is loaded at run time (as in screendpi_linux.cpp), so the question costs no X client
// library where there is no display, and GTK is never asked: its failed start writes to standard
// error.

#include "ostrellib/platform/host/xdisplay.h"

#include <cstdlib>
#include <dlfcn.h>

namespace Ostrel::Host {

bool displayAnswers() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return false;
    void* library = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    const auto openDisplay = reinterpret_cast<OpenDisplay>(::dlsym(library, "XOpenDisplay"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay>(::dlsym(library, "XCloseDisplay"));
    bool answers = false;
    if (openDisplay && closeDisplay) {
        if (void* connection = openDisplay(nullptr)) {
            answers = true;
            closeDisplay(connection);
        }
    }
    // libX11 stays loaded: it is not made to be unloaded
    return answers;
}

bool setTransientParent(void* window, void* parent) {
    // GTK is loaded with the widget library's wxWidgets; the library itself is not linked to it.
    using SetTransientFor = void (*)(void*, void*);
    const auto setTransientFor = reinterpret_cast<SetTransientFor>(::dlsym(RTLD_DEFAULT, "gtk_window_set_transient_for"));
    if (setTransientFor == nullptr || window == nullptr)
        return false;
    setTransientFor(window, parent);
    return true;
}

} // namespace Ostrel::Host
