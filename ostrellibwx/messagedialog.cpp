/*
 * Builds a modal message box from a list of control pointers and reports the id of the control
 * that ended it. The yes/no and OK/Cancel helpers go through showMessageDialogImpl, which answers
 * without a window when nobody can respond and otherwise runs a MessageDialog on its stack. The
 * set-up rules are free functions that touch no window; create applies them in turn and then
 * builds the widgets. Button clicks, accelerator keys and the close event all meet in endWith,
 * which lets only the first of them set the result. The shared control constants are recognised by
 * address, their ids come from one process-wide counter.
 */
#include "ostrellibwx/messagedialog.h"

#include "ostrellibwx/button.h"
#include "ostrellibwx/embeddedimages.h"
#include "ostrellibwx/guiutils.h"
#include "ostrellibwx/skin.h"
#include "ostrellibwx/statictext.h"

#include "ostrellib/common/stop.h"
#include "ostrellib/platform/desktop.h"
#include "ostrellib/platform/userpresence.h"
#include "ostrellib/thread/mainthread.h"

#include <atomic>

#include <wx/sizer.h>
#include <wx/statbmp.h>

namespace Ostrel::Wx {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellibwx\\messagedialog.cpp(";

// Atomic, as the exported constructor may run on any thread; constant-initialised, so it holds
// 15999 before the constants below are made.
constinit std::atomic<int32_t> g_nextControlId{15999};

Stack<int32_t> oneKey(int32_t key) {
    Stack<int32_t> keys;
    keys.push(key);
    return keys;
}

} // namespace

// fetch_add returns the value before the increment, so the first control gets 15999 itself.
// Relaxed order is enough because only the uniqueness of the number matters; no other data is
// published through the counter.
MessageDialogControl::MessageDialogControl(Stack<int32_t> controlKeys)
    : id(g_nextControlId.fetch_add(1, std::memory_order_relaxed)), keys(std::move(controlKeys)) {}

MessageDialogControl::~MessageDialogControl() = default;

MessageDialogButton::MessageDialogButton(String buttonLabel, Stack<int32_t> controlKeys)
    : MessageDialogControl(std::move(controlKeys)), label(std::move(buttonLabel)) {}

MessageDialogButton::MessageDialogButton(String buttonLabel, int32_t key)
    : MessageDialogButton(std::move(buttonLabel), oneKey(key)) {}

MessageDialogButton::~MessageDialogButton() = default;

// Made when the library loads, in this order, which fixes their ids (15999 to 16005).
const MessageDialogControl MessageDialogControl::OUTSIDE_CLOSE{Stack<int32_t>{}};
const MessageDialogControl MessageDialogControl::FRAME_CLOSE{oneKey(27)};
const MessageDialogControl MessageDialogControl::FRAME_ICON{Stack<int32_t>{}};
const MessageDialogButton MessageDialogButton::OK{u"OK", Stack<int32_t>{13, 370}};
const MessageDialogButton MessageDialogButton::CANCEL{u"Cancel", Stack<int32_t>{}};
// 89 is the code of the capital Y. Key events of the char hook kind report letters in upper case
// whether or not Shift is down, so one code covers both.
const MessageDialogButton MessageDialogButton::YES{u"Yes", 89};
const MessageDialogButton MessageDialogButton::NO{u"No", 78};

// There is no CANCEL here, so no close box or Escape key is added. When nobody can answer, the
// result is NO's id and the function returns false.
bool showYesNoDialog(WindowHandle owner, const String& title, const String& text, MessageDialogIcon icon) {
    const MessageDialogControl* controls[] = {&MessageDialogButton::YES, &MessageDialogButton::NO};
    return Ostrel::Detail::showMessageDialogImpl(owner, title, text, icon, controls) == MessageDialogButton::YES.id;
}

// Escape and the close box end the dialog with FRAME_CLOSE's id, not CANCEL's. Comparing with OK
// alone makes both count as a refusal, as does the unattended answer, CANCEL.
bool showOkCancelDialog(WindowHandle owner, const String& title, const String& text, MessageDialogIcon icon) {
    const MessageDialogControl* controls[] = {&MessageDialogButton::OK, &MessageDialogButton::CANCEL};
    return Ostrel::Detail::showMessageDialogImpl(owner, title, text, icon, controls) == MessageDialogButton::OK.id;
}

namespace {

// Identity is the address: another button with the same label or keys does not count as the
// constant.
bool holds(MessageDialogControls controls, const MessageDialogControl& control) {
    for (const MessageDialogControl* c : controls) {
        if (c == &control)
            return true;
    }
    return false;
}

// The dialog's icon: none for NONE and for values outside the table.
wxBitmap messageIconImage(MessageDialogIcon icon) {
    using Wx::Detail::EmbeddedImage;
    switch (icon) {
    case MessageDialogIcon::ERROR:
        return wxBitmap(Wx::Detail::loadEmbeddedImage(EmbeddedImage::ERROR_ICON));
    case MessageDialogIcon::WARNING:
        return wxBitmap(Wx::Detail::loadEmbeddedImage(EmbeddedImage::WARNING_ICON));
    case MessageDialogIcon::INFORMATION:
        return wxBitmap(Wx::Detail::loadEmbeddedImage(EmbeddedImage::INFORMATION_ICON));
    case MessageDialogIcon::QUESTION:
        return wxBitmap(Wx::Detail::loadEmbeddedImage(EmbeddedImage::QUESTION_ICON));
    default:
        return wxNullBitmap;
    }
}

wxString toWxText(const String& text) { return text.isEmpty() ? wxString() : wxString::FromUTF8(text.toUtf8().get()); }

} // namespace

MessageDialog::MessageDialog(WindowHandle owner, const String& title, const String& text, MessageDialogIcon icon,
                             MessageDialogControls controls) {
    Stack<const MessageDialogControl*> list;
    list.assign(controls.begin(), controls.end());
    create(owner, title, text, icon, std::move(list));
}

MessageDialog::~MessageDialog() = default;

void MessageDialog::EndModal(int returnCode) { wxDialog::EndModal(returnCode); }

void MessageDialog::endWith(int id) {
    // Once only: a second key or a click queued behind the first must neither change the result
    // nor destroy a dialog that lives on the caller's stack.
    if (m_ended)
        return;
    m_ended = true;
    // wxWidgets allows EndModal only while the modal loop runs. Outside it the id is merely stored
    // as the return code, and the dialog is not hidden.
    if (IsModal())
        EndModal(id);
    else
        SetReturnCode(id);
}

// The order matters: the controls are completed before the window style is computed from them, the
// children exist before the skin and the sizer fit, and the final size is known before the dialog
// is centred.
void MessageDialog::create(WindowHandle owner, const String& title, String text, MessageDialogIcon icon,
                           Stack<const MessageDialogControl*> controls) {
    text = Ostrel::Detail::expandMessageTabs(std::move(text));
    controls = Ostrel::Detail::completeMessageControls(controls);
    wxDialog::Create(nullptr, wxID_ANY, toWxText(title), wxDefaultPosition, wxDefaultSize,
                     Ostrel::Detail::messageDialogStyle(!title.isEmpty(), controls));
    if (owner)
        setOwnerFromNativeHandle(this, owner);

    textLabel = new StaticText(this, wxID_ANY, text, 0, {}, wxDefaultSize);
    // The limit is set in pixels and read back for wrapping: at a DPI factor of 2 both are 900.
    // The maximum height is left as it was.
    textLabel->SetMaxSize(wxSize(scaleByDpi(450), textLabel->GetMaxSize().y));
    textLabel->Wrap(textLabel->GetMaxSize().x);

    const wxBitmap image = messageIconImage(icon);
    // Without a valid image iconBitmap stays null, and the layout below leaves out the icon and
    // its gap.
    if (image.IsOk())
        iconBitmap = new wxStaticBitmap(this, wxID_ANY, scaleByDpi(image));

    for (const MessageDialogControl* control : controls) {
        // Only buttons get a widget; frame controls act through the window style, the keys and the
        // close event. Buttons appear in the order of the controls.
        const auto* button = dynamic_cast<const MessageDialogButton*>(control);
        if (button == nullptr)
            continue;
        auto* shown = new AutoSizedButton(this, toWxText(button->label), 75, 24);
        const int32_t id = button->id;
        // The handler keeps the id by value, so a click does not read the caller's control object.
        // The widget belongs to the dialog as its parent; the buttons list only refers to it.
        shown->clickAction = [this, id] { endWith(id); };
        buttons.push(shown);
    }

    const int border = wxSizerFlags::GetDefaultBorder();
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    if (iconBitmap != nullptr)
        top->Add(iconBitmap, 0, wxRIGHT | wxCENTRE, 2 * border);
    top->Add(textLabel, 0, wxCENTRE, 0);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(top, 1, wxALL | wxEXPAND, 2 * border);
    if (!buttons.isEmpty()) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        // The spacer takes all spare width, which pushes the buttons to the right edge.
        row->AddStretchSpacer(1);
        for (AutoSizedButton* button : buttons)
            row->Add(button, 0, 0, 0);
        column->Add(row, 0, wxALL | wxEXPAND, border);
    }
    SetSizer(column);

    const Stack<std::pair<int32_t, int32_t>> accelerators = Ostrel::Detail::messageAccelerators(controls);
    // The hook sees a key before the focused child does, so Return chooses OK even when Cancel has
    // the focus. The map is captured by value because it is a local of create and the handler runs
    // later. Skip passes unmatched keys on to normal handling, such as typing or navigation.
    Bind(wxEVT_CHAR_HOOK, [this, accelerators](wxKeyEvent& event) {
        for (const auto& [key, id] : accelerators) {
            if (key == event.GetKeyCode())
                return endWith(id);
        }
        event.Skip();
    });
    // The event is not skipped, so wxDialog's own close handling does not run and the once-only
    // rule of endWith covers closing too.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { endWith(MessageDialogControl::FRAME_CLOSE.id); });

    for (const MessageDialogControl* control : controls) {
        if (control == &MessageDialogControl::FRAME_ICON)
            setOstrelIcon(this);
    }
    applySkinRecursive(this, GuiSkin());
    Fit();

    // The dialog is centred on its owner's region, or on the work area of its display when it has
    // no owner. For a region from (0, 0) to (1920, 1080) and a size of 400 x 200, the centre is
    // (960, 540) and the corner (760, 440). smartPositionWindow then shifts that corner if the
    // dialog would leave the work area.
    const WindowHandle native = Utils::getOwnerAsNativeHandle(this);
    const Bucket region = native ? Utils::getScreenRegion(native) : getMonitorRegionByWindow(this, WORK_AREA);
    const wxSize size = GetSize();
    const Pixel centre((region.min.x + region.max.x) / 2, (region.min.y + region.max.y) / 2);
    smartPositionWindow(this, Pixel(centre.x - size.x / 2, centre.y - size.y / 2));
}

} // namespace Ostrel::Wx

namespace Ostrel::Detail {

using namespace Wx;

String expandMessageTabs(String text) {
    text.replaceAll(u"\t", u"    ");
    return text;
}

// CANCEL has no key of its own, so FRAME_CLOSE brings Escape along with the close box. The result
// is a separate stack; create relies on this when it passes its own list and assigns the answer
// back to it.
Stack<const MessageDialogControl*> completeMessageControls(MessageDialogControls controls) {
    Stack<const MessageDialogControl*> all;
    all.assign(controls.begin(), controls.end());
    if (holds(controls, MessageDialogButton::CANCEL) && !holds(controls, MessageDialogControl::FRAME_CLOSE))
        all.push(&MessageDialogControl::FRAME_CLOSE);
    return all;
}

long messageDialogStyle(bool hasTitle, MessageDialogControls controls) {
    const bool closeBox = holds(controls, MessageDialogControl::FRAME_CLOSE);
    const bool systemMenu = holds(controls, MessageDialogControl::FRAME_ICON);
    long style = 0;
    if (closeBox)
        style |= wxCLOSE_BOX;
    if (systemMenu)
        style |= wxSYSTEM_MENU;
    // The close box and the system menu sit in the title bar, so either one needs a caption even
    // when the title is empty.
    if (hasTitle || closeBox || systemMenu)
        style |= wxCAPTION;
    return style;
}

// Each key has at most one entry, so the first match in the key handler is the only one. YES and
// NO give {89, 16004} and {78, 16005}. If a later control also had key 89, its id would replace
// 16004 in place.
Stack<std::pair<int32_t, int32_t>> messageAccelerators(MessageDialogControls controls) {
    Stack<std::pair<int32_t, int32_t>> map;
    for (const MessageDialogControl* control : controls) {
        for (const int32_t key : control->keys) {
            bool replaced = false;
            for (auto& entry : map) {
                if (entry.first == key) {
                    entry.second = control->id;
                    replaced = true;
                }
            }
            if (!replaced)
                map.push({key, control->id});
        }
    }
    return map;
}

// The order of preference is fixed here and does not depend on the order of the controls. With YES
// and OK the answer is OK's id; with YES alone it is FRAME_CLOSE's, although the caller did not
// offer that control.
int32_t unattendedMessageAnswer(MessageDialogControls controls) {
    for (const MessageDialogControl* choice :
         {static_cast<const MessageDialogControl*>(&MessageDialogButton::CANCEL),
          static_cast<const MessageDialogControl*>(&MessageDialogButton::NO),
          static_cast<const MessageDialogControl*>(&MessageDialogButton::OK)}) {
        if (holds(controls, *choice))
            return choice->id;
    }
    return MessageDialogControl::FRAME_CLOSE.id;
}

int showMessageDialogImpl(WindowHandle owner, const String& title, const String& text, MessageDialogIcon icon,
                          MessageDialogControls controls) {
    Stack<const MessageDialogControl*> all;
    all.assign(controls.begin(), controls.end());
    all.push(&MessageDialogControl::FRAME_ICON);
    // Checked before the unattended answer, so a worker thread with icon 5 gets the STOP instead
    // of an answer. On the main thread the same value just shows no icon.
    if (!Utils::isMainThread()) {
        // Stands for the native box a worker would show, which takes only these icons.
        if (int32_t(icon) < 0 || int32_t(icon) > 4)
            throwStop(kStopSource, 303);
    }
    if (WinApi::nobodyAnswers()) {
        WinApi::writeUnansweredBox(title, expandMessageTabs(text));
        return unattendedMessageAnswer(all);
    }
    MessageDialog dialog(owner, title, text, icon, all);
    return dialog.ShowModal();
}

} // namespace Ostrel::Detail
