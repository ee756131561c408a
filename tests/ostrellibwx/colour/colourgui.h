#pragma once

// The colour controls' tests on a screen of their own: the widget tests' frame, input and captures,
// a driver that works a modal dialog from inside its loop, and the close box of a window asked
// for as a window manager would (WM_DELETE_WINDOW), as none runs.

#include "tests/ostrellibwx/gui/widgetgui.h"

#include <chrono>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

namespace Ostrel::Test {

// Runs the steps one after another, a pause apart, inside the loop of the dialog shown next; a
// dialog still open after the last step is ended, so a failing test cannot hang.
class ModalDriver : public wxTimer {
public:
    using Step = std::function<void()>;
    explicit ModalDriver(std::vector<Step> steps, std::chrono::milliseconds pause = std::chrono::milliseconds(250))
        : m_steps(std::move(steps)) {
        Start(int(pause.count()));
    }
    ~ModalDriver() override { Stop(); }
    void Notify() override {
        if (m_next < m_steps.size()) {
            Step step = m_steps[m_next++];
            step();
            return;
        }
        Stop();
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog != nullptr && dialog->IsModal()) {
                ADD_FAILURE() << "the dialog was still open after the driver's last step";
                dialog->EndModal(wxID_ABORT);
            }
    }
    bool finished() const { return m_next >= m_steps.size(); }

private:
    std::vector<Step> m_steps;
    size_t m_next = 0;
};

// The shown modal dialog, if any.
inline wxDialog* modalDialog() {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog != nullptr && dialog->IsModal())
            return dialog;
    return nullptr;
}

// Asks the window to close through its close box's message.
inline void pressCloseBox(wxWindow* window) {
    using GetWindow = void* (*)(void*);
    using GetXid = unsigned long (*)(void*);
    static const auto widgetWindow = reinterpret_cast<GetWindow>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static const auto xid = reinterpret_cast<GetXid>(::dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
    static void* const x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!widgetWindow || !xid || !x11) {
        ADD_FAILURE() << "no way to the window's X id";
        return;
    }
    static const auto open = reinterpret_cast<::Display* (*)(const char*)>(::dlsym(x11, "XOpenDisplay"));
    static const auto atom = reinterpret_cast<Atom (*)(::Display*, const char*, int)>(::dlsym(x11, "XInternAtom"));
    static const auto send = reinterpret_cast<int (*)(::Display*, ::Window, int, long, XEvent*)>(::dlsym(x11, "XSendEvent"));
    static const auto sync = reinterpret_cast<int (*)(::Display*, int)>(::dlsym(x11, "XSync"));
    static ::Display* const connection = open(GuiSession::display().c_str());
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid(widgetWindow(window->GetHandle()));
    event.xclient.message_type = atom(connection, "WM_PROTOCOLS", 0);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(atom(connection, "WM_DELETE_WINDOW", 0));
    event.xclient.data.l[1] = 0; // CurrentTime
    send(connection, event.xclient.window, 0, NoEventMask, &event);
    sync(connection, 0);
}

// The centre of a window, in its client coordinates.
inline wxPoint centreOf(const wxWindow* window) {
    const wxSize size = window->GetClientSize();
    return wxPoint(size.x / 2, size.y / 2);
}

// A real click (XTest) at a point of the window's client area, by default its centre.
inline void clickOn(const wxWindow* window, wxPoint client) {
    XTest::moveTo(window->ClientToScreen(client));
    XTest::click();
}
inline void clickOn(const wxWindow* window) { clickOn(window, centreOf(window)); }

// Clicks into the field and types the characters over its whole text, then Return when asked.
inline void typeInto(wxTextCtrl* field, const char* characters, bool pressReturn) {
    clickOn(field);
    turnLoopFor(std::chrono::milliseconds(80));
    field->SelectAll();
    wxUIActionSimulator().Text(characters);
    if (pressReturn)
        wxUIActionSimulator().Char(WXK_RETURN);
}

} // namespace Ostrel::Test
