#pragma once

// Ostrel::WindowHandle: one native window handle, passed by value between the desktop helpers, the
// widget library and the wizard, and handed to the system unchanged (for example as the owner of a
// popup menu). It does not own the window; a null handle means that there is no window.
//
//     WindowHandle owner = frame;            // any wxWindow*
//     if (owner)
//         WinApi::setWindowTitle(owner.get(), u"Setup");
//
// On this machine the native windows are wxWidgets windows: HWND is a wxWindow*. This header only
// declares the class, so that users of the core library need no wxWidgets headers.

class wxWindow;

namespace Ostrel {

// A native window: a wxWidgets window here.
using HWND = ::wxWindow*;

class WindowHandle {
public:
    constexpr WindowHandle() noexcept = default;
    constexpr WindowHandle(HWND window) noexcept : m_window(window) {}

    constexpr HWND get() const noexcept { return m_window; }
    constexpr explicit operator bool() const noexcept { return m_window != nullptr; }

    friend constexpr bool operator==(WindowHandle, WindowHandle) noexcept = default;

private:
    HWND m_window = nullptr;
};

} // namespace Ostrel
