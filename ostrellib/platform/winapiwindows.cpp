// The window operations of WinApi over wxWidgets windows, which stand for the system's windows
// here. wxWidgets drives GTK, which is not thread-safe: nothing here touches a window off the
// thread that started the GUI.

#include "ostrellib/platform/winapi.h"

#include "ostrellib/platform/host/xdisplay.h"

#include <vector>
#include <wx/checkbox.h>
#include <wx/thread.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace Ostrel::WinApi {

namespace {

// A window's children are listed before its next sibling, as the system enumerates them. Owned
// top-level windows are in wxWidgets' list of children but are no child windows.
void collectDescendants(wxWindow* parent, std::vector<wxWeakRef<wxWindow>>& into) {
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel())
            continue;
        into.emplace_back(child);
        collectDescendants(child, into);
    }
}

} // namespace

bool setWindowOwner(HWND window, HWND owner) {
    if (window == nullptr || !window->IsTopLevel() || !wxThread::IsMain())
        return false;
    for (wxWindow* above = owner; above != nullptr; above = above->GetParent())
        if (above == window)
            return false;
    // Not Reparent: for a top-level window GTK would try to put it into the owner's container. The
    // window stays in the list of top-level windows either way.
    if (wxWindow* previous = window->GetParent())
        previous->RemoveChild(window);
    if (owner != nullptr)
        owner->AddChild(window);
    // A top-level window's handle is its GtkWindow.
    wxWindow* ownerTop = owner != nullptr ? wxGetTopLevelParent(owner) : nullptr;
    Host::setTransientParent(window->GetHandle(), ownerTop != nullptr ? ownerTop->GetHandle() : nullptr);
    return true;
}

bool setWindowTitle(HWND window, String title) {
    if (window == nullptr || !wxThread::IsMain())
        return false;
    // The system's text ends at the first zero unit, as the wide-character call reads it.
    const wxString text = title.getLength() == 0 ? wxString() : wxString::FromUTF8(title.toUtf8().get());
    if (auto* topLevel = dynamic_cast<wxTopLevelWindow*>(window))
        topLevel->SetTitle(text);
    else
        window->SetLabel(text);
    return true;
}

bool getCheckBoxValue(HWND window) {
    if (window == nullptr || !wxThread::IsMain())
        return false;
    const auto* checkBox = dynamic_cast<const wxCheckBoxBase*>(window);
    return checkBox != nullptr && checkBox->Get3StateValue() != wxCHK_UNCHECKED;
}

void enumChildWindows(HWND parent, const Function<void(HWND)>& callback) {
    if (parent == nullptr || !callback || !wxThread::IsMain())
        return;
    // Taken whole first, so that a callback that destroys or creates windows changes no list that
    // is being walked; weak references drop the windows destroyed on the way.
    std::vector<wxWeakRef<wxWindow>> descendants;
    collectDescendants(parent, descendants);
    for (const wxWeakRef<wxWindow>& child : descendants) {
        if (wxWindow* window = child.get())
            callback(window);
    }
}

} // namespace Ostrel::WinApi
