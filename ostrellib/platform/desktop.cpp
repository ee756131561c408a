// The desktop helpers over wxWidgets on GTK. A window's owner is its wx parent; a dialog's parent
// is the owner window itself. GTK is touched only on the main thread (Utils::isMainThread).

#include "ostrellib/platform/desktop.h"

#include "ostrellib/common/memory.h"
#include "ostrellib/io/hostpath.h"
#include "ostrellib/platform/host/files.h"
#include "ostrellib/platform/host/xdisplay.h"
#include "ostrellib/platform/userpresence.h"
#include "ostrellib/thread/mainthread.h"

#include <algorithm>
#include <new>
#include <string>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace Ostrel {

namespace {

bool onGuiThread() { return WinApi::isGuiRunningHere(); }

wxString wxText(const String& text) {
    return text.isEmpty() ? wxString() : wxString::FromUTF8(text.toUtf8().get());
}

// The host path GTK is given for a path of the machine; empty for the empty path.
wxString hostPathText(const Io::Path& path) {
    if (path.genericStr().isEmpty())
        return {};
    const std::string host = Host::resolvePath(Io::Detail::hostText(path));
    return wxString::FromUTF8(host.c_str());
}

// A path GTK gave back, in drive form where it lies on a drive of the machine.
Io::Path fromHostText(const wxString& text) {
    if (text.empty())
        return Io::Path();
    const std::string drive = Host::driveFormOf(std::string(text.utf8_str()));
    return Io::Path(String::fromUtf8(drive.c_str()));
}

} // namespace

struct WindowDisabler::Disabled {
    Stack<wxWeakRef<wxWindow>> windows;
};

WindowDisabler::WindowDisabler(WindowHandle owner) : m_owner(owner) {
    if (!owner || !onGuiThread())
        return;
    void* block = ostrelMalloc(sizeof(Disabled), alignof(Disabled));
    m_disabled = new (block) Disabled();
    try {
        for (wxWindow* window : wxTopLevelWindows) {
            if (window != owner.get() && window->GetParent() != owner.get())
                continue;
            // Room first, so a window is never disabled without being remembered. Disable answers
            // true only when the window was enabled: that one is remembered.
            Stack<wxWeakRef<wxWindow>>& windows = m_disabled->windows;
            if (windows.size == windows.capacity)
                windows.reserve(std::max<int64_t>(windows.size + 1, windows.capacity + windows.capacity / 2));
            if (window->Disable())
                windows.push(wxWeakRef<wxWindow>(window));
        }
    } catch (...) {
        this->~WindowDisabler();
        throw;
    }
}

WindowDisabler::~WindowDisabler() {
    if (m_disabled == nullptr)
        return;
    for (int32_t i = 0; i < m_disabled->windows.size; ++i)
        if (wxWindow* window = m_disabled->windows.data[i].get())
            window->Enable();
    m_disabled->~Disabled();
    ostrelFree(m_disabled);
    m_disabled = nullptr;
}

Stack<WindowHandle> WindowDisabler::disabledWindows() const {
    Stack<WindowHandle> result;
    if (m_disabled != nullptr)
        for (int32_t i = 0; i < m_disabled->windows.size; ++i)
            if (wxWindow* window = m_disabled->windows.data[i].get())
                result.push(WindowHandle(window));
    return result;
}

namespace Utils {

namespace {

// The steps every dialog takes: parent, dialog, disabler, the modal run, the result; then the
// disabler, the dialog and the parent go, in that order.
template <typename Dialog, typename Result, typename Read>
Result runDialog(WindowHandle owner, Dialog& dialog, Read read) {
    WindowDisabler disabler(owner);
    const int answer = dialog.ShowModal();
    WinApi::flushGui();
    if (answer != wxID_OK)
        return Result();
    return read(dialog);
}

} // namespace

Io::Path dirSelectDlg(WindowHandle owner, const String& title, const Io::Path& startFolder) {
    if (!onGuiThread())
        return Io::Path();
    DialogParentWrapper parent(owner);
    wxDirDialog dialog(parent.window(), wxText(title), hostPathText(startFolder), wxDD_DEFAULT_STYLE);
    return runDialog<wxDirDialog, Io::Path>(owner, dialog, [](wxDirDialog& d) { return fromHostText(d.GetPath()); });
}

namespace {

Io::Path singleFileDialog(WindowHandle owner, const String& title, const String& filter, const Io::Path& startPath,
                          long style) {
    if (!onGuiThread())
        return Io::Path();
    DialogParentWrapper parent(owner);
    const bool hasPath = !startPath.genericStr().isEmpty();
    const wxString folder = hasPath ? hostPathText(startPath.parentDirectory()) : wxString();
    const wxString name = hasPath ? wxText(startPath.fileName()) : wxString();
    wxFileDialog dialog(parent.window(), wxText(title), folder, name, wxText(filter), style);
    return runDialog<wxFileDialog, Io::Path>(owner, dialog, [](wxFileDialog& d) { return fromHostText(d.GetPath()); });
}

} // namespace

Io::Path filenameOpenDlg(WindowHandle owner, const String& title, const String& filter, const Io::Path& startPath) {
    return singleFileDialog(owner, title, filter, startPath, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
}

Io::Path filenameSaveDlg(WindowHandle owner, const String& title, const String& filter, Flags<FileSelect> flags,
                         const Io::Path& startPath) {
    long style = wxFD_SAVE;
    if (flags.has(FileSelect::OVERWRITE_PROMPT))
        style |= wxFD_OVERWRITE_PROMPT;
    return singleFileDialog(owner, title, filter, startPath, style);
}

Stack<Io::Path> multiFilenameOpenDlg(WindowHandle owner, const String& title, const String& filter,
                                     const Io::Path& startFolder) {
    if (!onGuiThread())
        return {};
    DialogParentWrapper parent(owner);
    wxFileDialog dialog(parent.window(), wxText(title), hostPathText(startFolder), wxString(), wxText(filter),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    return runDialog<wxFileDialog, Stack<Io::Path>>(owner, dialog, [](wxFileDialog& d) {
        wxArrayString paths;
        d.GetPaths(paths);
        Stack<Io::Path> result;
        for (const wxString& path : paths)
            result.push(fromHostText(path));
        return result;
    });
}

Optional<int> doPopupMenu(ArrayView<const String> texts, WindowHandle owner) {
    if (texts.count == 0 || !owner || !onGuiThread())
        return {};
    wxMenu menu;
    for (int64_t i = 0; i < texts.count; ++i)
        menu.Append(int(100 + i), wxText(texts.data[i]));
    // At the pointer; the call returns once an item is chosen or the menu dismissed.
    const int chosen = owner.get()->GetPopupMenuSelectionFromUser(menu, wxDefaultPosition);
    if (chosen == wxID_NONE || chosen < 100 || chosen >= 100 + texts.count)
        return {};
    return chosen - 100;
}

bool doPopupMenu(ArrayView<const std::pair<String, Function<void()>>> entries, WindowHandle owner) {
    Stack<String> labels;
    for (int64_t i = 0; i < entries.count; ++i)
        labels.push(entries.data[i].first);
    const Optional<int> chosen = doPopupMenu(ArrayView<const String>(labels.data, labels.size), owner);
    if (!chosen)
        return false;
    entries.data[*chosen].second();
    return true;
}

WindowHandle getOwnerAsNativeHandle(WindowHandle window) {
    if (!window || !onGuiThread())
        return {};
    return WindowHandle(window.get()->GetParent());
}

Bucket getScreenRegion(WindowHandle window) {
    if (!window || !onGuiThread())
        return {};
    const wxRect rect = window.get()->GetScreenRect();
    return Bucket(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height);
}

BitmapImpl<Rgb, 0> getScreenRegionColors(Bucket region) {
    BitmapImpl<Rgb, 0> result(region.max.x - region.min.x, region.max.y - region.min.y);
    if (result.isEmpty() || !onGuiThread())
        return result;
    wxScreenDC screen;
    wxMemoryDC memory;
    for (unsigned int display = 0; display < wxDisplay::GetCount(); ++display) {
        const wxRect box = wxDisplay(display).GetGeometry();
        const int left = std::max(box.x, region.min.x);
        const int top = std::max(box.y, region.min.y);
        const int right = std::min(box.x + box.width, region.max.x);
        const int bottom = std::min(box.y + box.height, region.max.y);
        if (left >= right || top >= bottom)
            continue;
        std::string pixels(size_t(right - left) * size_t(bottom - top) * 3, '\0');
        if (Host::readScreenPixels(left, top, right - left, bottom - top, reinterpret_cast<unsigned char*>(pixels.data()))) {
            const auto* p = reinterpret_cast<const unsigned char*>(pixels.data());
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x, p += 3)
                    result(x - region.min.x, y - region.min.y) = Rgb(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f);
            continue;
        }
        wxBitmap bitmap(right - left, bottom - top, screen.GetDepth());
        memory.SelectObject(bitmap);
        memory.Blit(0, 0, right - left, bottom - top, &screen, left, top, wxCOPY, false);
        memory.SelectObject(wxNullBitmap);
        const wxImage image = bitmap.ConvertToImage();
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                result(left - region.min.x + x, top - region.min.y + y) =
                    Rgb(image.GetRed(x, y) / 255.0f, image.GetGreen(x, y) / 255.0f, image.GetBlue(x, y) / 255.0f, 1.0f);
    }
    return result;
}

} // namespace Utils

} // namespace Ostrel
