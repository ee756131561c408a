// Stands for the question a Windows program never has to ask: is there a desktop to show windows
// on. Here the GUI is GTK on X11, which can only start when the X server named by DISPLAY answers.
// libX11 is loaded at run time (as in screendpi_linux.cpp), so the question costs no X client
// library where there is no display, and GTK is never asked: its failed start writes to standard
// error.

#include "ostrellib/platform/host/xdisplay.h"

#include <bit>
#include <cstdlib>
#include <dlfcn.h>

#include <X11/Xlib.h>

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

bool readScreenPixels(int left, int top, int width, int height, unsigned char* rgb) {
    // GTK's screen context read through cairo kept handing back the root's picture from its first
    // read; the server's own image is the screen as it is now.
    struct Xlib {
        ::Display* connection = nullptr;
        ::Window (*root)(::Display*) = nullptr;
        ::XImage* (*getImage)(::Display*, ::Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    };
    static const Xlib xlib = [] {
        Xlib x;
        void* library = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return x;
        const auto openDisplay = reinterpret_cast<::Display* (*)(const char*)>(::dlsym(library, "XOpenDisplay"));
        x.root = reinterpret_cast<::Window (*)(::Display*)>(::dlsym(library, "XDefaultRootWindow"));
        x.getImage = reinterpret_cast<decltype(x.getImage)>(::dlsym(library, "XGetImage"));
        if (openDisplay && x.root && x.getImage)
            x.connection = openDisplay(nullptr);
        return x;
    }();
    if (xlib.connection == nullptr || width <= 0 || height <= 0 || rgb == nullptr)
        return false;
    ::XImage* image = xlib.getImage(xlib.connection, xlib.root(xlib.connection), left, top, unsigned(width),
                                    unsigned(height), ~0UL, ZPixmap);
    if (image == nullptr)
        return false;
    auto channel = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0)
            return static_cast<unsigned char>(0);
        const unsigned long value = (pixel & mask) >> std::countr_zero(mask);
        const unsigned long full = mask >> std::countr_zero(mask);
        return static_cast<unsigned char>(full == 255 ? value : value * 255 / full);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = image->f.get_pixel(image, x, y);
            unsigned char* out = rgb + (size_t(y) * size_t(width) + size_t(x)) * 3;
            out[0] = channel(pixel, image->red_mask);
            out[1] = channel(pixel, image->green_mask);
            out[2] = channel(pixel, image->blue_mask);
        }
    image->f.destroy_image(image);
    return true;
}

} // namespace Ostrel::Host
