// Stands for GetDeviceCaps(GetDC(nullptr), LOGPIXELSY) and ReleaseDC. The Windows value is the
// desktop's scale setting, not the monitor's physical density; its X counterpart is the "Xft.dpi"
// resource that desktops set for scaling (the value GTK and Xft read). It is read from the X
// server named by DISPLAY, with libX11 loaded at run time so that the library needs no X client
// library where there is no display. No display, no libX11, no resource or a value that is not a
// positive number give 96, the resolution of an unscaled Windows desktop. A fractional value is
// rounded to the nearest whole number, since the Windows value is an integer.

#include "ostrellib/platform/host/screendpi.h"

#include <cmath>
#include <cstdlib>
#include <dlfcn.h>

namespace Ostrel::Host {

namespace {

constexpr int kUnscaledDpi = 96;

using XOpenDisplayFn = void* (*)(const char*);
using XGetDefaultFn = char* (*)(void*, const char*, const char*);
using XCloseDisplayFn = int (*)(void*);

int dpiFromResource(const char* value) {
    if (value == nullptr)
        return kUnscaledDpi;
    char* end = nullptr;
    const double dpi = std::strtod(value, &end);
    if (end == value || !(dpi >= 1.0 && dpi <= 10000.0))
        return kUnscaledDpi;
    return int(std::lround(dpi));
}

} // namespace

int screenLogicalDpiY() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return kUnscaledDpi;
    void* library = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return kUnscaledDpi;
    int dpi = kUnscaledDpi;
    const auto openDisplay = reinterpret_cast<XOpenDisplayFn>(::dlsym(library, "XOpenDisplay"));
    const auto getDefault = reinterpret_cast<XGetDefaultFn>(::dlsym(library, "XGetDefault"));
    const auto closeDisplay = reinterpret_cast<XCloseDisplayFn>(::dlsym(library, "XCloseDisplay"));
    if (openDisplay && getDefault && closeDisplay) {
        if (void* connection = openDisplay(nullptr)) {
            dpi = dpiFromResource(getDefault(connection, "Xft", "dpi"));
            closeDisplay(connection);
        }
    }
    // libX11 stays loaded: it is not made to be unloaded, and the caller asks once per process.
    return dpi;
}

} // namespace Ostrel::Host
