#pragma once

// The library's own message boxes: a skinned modal dialog with an optional icon, the text wrapped
// at 450 DIP, a row of buttons sized to their labels, key accelerators and a close box, placed
// over its owner. Callers describe buttons and frame features with the shared constants (or their
// own MessageDialogButton objects, compared by address) and get back the id of the control that
// ended the dialog.
//
//     const MessageDialogControl* controls[] = {&MessageDialogButton::OK, &MessageDialogButton::CANCEL};
//     if (Detail::showMessageDialogImpl(owner, u"Setup", u"Continue?", MessageDialogIcon::QUESTION, controls)
//         == MessageDialogButton::OK.id) ...
//
// Nobody answers (no GUI on the calling thread, the no-user switch, any thread but the main one):
// then no window is made and GTK is not touched; the title, ": " and the text go to standard error
// and the answer is the one a user without a screen gives: CANCEL's id when the controls offer it,
// else NO's, else OK's, else FRAME_CLOSE's. On a thread other than the main one an icon outside
// 0..4 is a STOP error.

#include "ostrellibwx/api.h"

#include "ostrellib/common/object.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/platform/windowhandle.h"

#include <cstdint>
#include <utility>

#include <wx/dialog.h>

class wxStaticBitmap;

namespace Ostrel::Wx {

class StaticText;
class AutoSizedButton;

// A control of a message dialog: its id, unique in the process (from 15999 on, in creation order),
// and the keys (wxWidgets key codes) that choose it.
class OSTRELLIBWX_API MessageDialogControl : public Polymorphic {
public:
    explicit MessageDialogControl(Stack<int32_t> keys);
    ~MessageDialogControl() override;

    // No behaviour in this library.
    static const MessageDialogControl OUTSIDE_CLOSE;
    // A close box and the Escape key; closing the dialog ends it with this id.
    static const MessageDialogControl FRAME_CLOSE;
    // The system menu and the product icon (every library dialog has them).
    static const MessageDialogControl FRAME_ICON;

    int32_t id;
    Stack<int32_t> keys;
};

class OSTRELLIBWX_API MessageDialogButton : public MessageDialogControl {
public:
    MessageDialogButton(String label, Stack<int32_t> keys);
    ~MessageDialogButton() override;

    static const MessageDialogButton OK;     // Return, keypad Enter
    static const MessageDialogButton CANCEL; // no key (Escape through FRAME_CLOSE)
    static const MessageDialogButton YES;    // 'Y'
    static const MessageDialogButton NO;     // 'N'

    String label;

private:
    // The constants' form: one key.
    MessageDialogButton(String label, int32_t key);
};

enum class MessageDialogIcon : int32_t {
    NONE = 0,
    ERROR = 1,
    WARNING = 2,
    INFORMATION = 3,
    QUESTION = 4,
};

using MessageDialogControls = ArrayView<const MessageDialogControl* const>;

// The modal dialog. It lives on the caller's stack for one ShowModal, whose result is the id of
// the control that ended it. It ends once: later end requests (a second key, a click queued
// behind the first) are ignored.
class OSTRELLIBWX_API MessageDialog : public wxDialog {
public:
    MessageDialog(WindowHandle owner, const String& title, const String& text, MessageDialogIcon icon,
                  MessageDialogControls controls);
    ~MessageDialog() override;

    void EndModal(int returnCode) override;

    StaticText* textLabel = nullptr;
    wxStaticBitmap* iconBitmap = nullptr;
    Stack<AutoSizedButton*> buttons;

private:
    void create(WindowHandle owner, const String& title, String text, MessageDialogIcon icon,
                Stack<const MessageDialogControl*> controls);
    void endWith(int id);

    bool m_ended = false;
};

// True when the answer is YES (controls YES, NO).
OSTRELLIBWX_API bool showYesNoDialog(WindowHandle owner, const String& title, const String& text,
                                     MessageDialogIcon icon);
// True when the answer is OK (controls OK, CANCEL).
OSTRELLIBWX_API bool showOkCancelDialog(WindowHandle owner, const String& title, const String& text,
                                        MessageDialogIcon icon);

} // namespace Ostrel::Wx

namespace Ostrel::Detail {

// Shows the dialog with the controls and FRAME_ICON; the id of the control that ended it.
OSTRELLIBWX_API int showMessageDialogImpl(WindowHandle owner, const String& title, const String& text,
                                          Wx::MessageDialogIcon icon, Wx::MessageDialogControls controls);

// The rules of the dialog's set-up, apart from any window.
// The text with every tab replaced by four blanks.
OSTRELLIBWX_API String expandMessageTabs(String text);
// The controls with FRAME_CLOSE appended when they hold CANCEL but not FRAME_CLOSE.
OSTRELLIBWX_API Stack<const Wx::MessageDialogControl*> completeMessageControls(Wx::MessageDialogControls controls);
// wxCLOSE_BOX with FRAME_CLOSE, wxSYSTEM_MENU with FRAME_ICON, wxCAPTION with a title or either.
OSTRELLIBWX_API long messageDialogStyle(bool hasTitle, Wx::MessageDialogControls controls);
// Key code to control id, over the controls in order (a later control's key overrides).
OSTRELLIBWX_API Stack<std::pair<int32_t, int32_t>> messageAccelerators(Wx::MessageDialogControls controls);
// The answer when nobody can answer: CANCEL, else NO, else OK, else FRAME_CLOSE.
OSTRELLIBWX_API int32_t unattendedMessageAnswer(Wx::MessageDialogControls controls);

} // namespace Ostrel::Detail
