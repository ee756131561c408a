#pragma once

// The desktop helpers over native windows: modal file and folder dialogs, popup menus, the window
// disabler that keeps the rest of the application from taking input meanwhile, a window's owner
// and rectangle, and the screen's pixels.
//
//     const Io::Path folder = Utils::dirSelectDlg(frame, u"Install into", u"C:/Program Files");
//     if (Optional<int> chosen = Utils::doPopupMenu(items, frame))
//         run(*chosen);
//
// On this machine windows are wxWidgets windows (windowhandle.h): a window's owner is its parent,
// a dialog's parent is the owner itself (GTK cannot adopt a foreign handle, so DialogParentWrapper
// only holds the window and never destroys it), and the dialogs are GTK's. Paths go to GTK in host
// form (under the machine prefix) and come back in drive form. All of this belongs on the main
// thread: called on any other thread it does nothing and gives the empty result (an empty Path or
// Stack, no menu, no disabled window, an empty capture), since GTK must not be touched there.

#include "ostrellib/common/api.h"
#include "ostrellib/common/function.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/image/bitmap.h"
#include "ostrellib/io/path.h"
#include "ostrellib/platform/windowhandle.h"
#include "ostrellib/utility/geometry.h"

#include <cstdint>
#include <utility>

namespace Ostrel {

enum class FileSelect : uint32_t {
    // Ask before returning a file that exists already.
    OVERWRITE_PROMPT = 1,
};
OSTREL_FLAG_OPERATORS(FileSelect)

// The parent of a dialog that a function here opens for a native window: the window itself.
class OSTRELLIB_API DialogParentWrapper {
public:
    explicit DialogParentWrapper(WindowHandle owner) : m_owner(owner) {}
    DialogParentWrapper(const DialogParentWrapper&) = delete;
    DialogParentWrapper& operator=(const DialogParentWrapper&) = delete;
    // Presents itself as a top-level window; the window it holds is not destroyed.
    bool IsTopLevel() const { return true; }
    HWND window() const { return m_owner.get(); }

private:
    WindowHandle m_owner;
};

// Disables the owner and every top-level window it owns directly, and on destruction enables again
// exactly those it disabled (a window disabled before stays disabled), in the order it disabled
// them; a window destroyed meanwhile is skipped. A null owner, or a call off the main thread,
// disables nothing.
class OSTRELLIB_API WindowDisabler {
public:
    explicit WindowDisabler(WindowHandle owner);
    ~WindowDisabler();
    WindowDisabler(const WindowDisabler&) = delete;
    WindowDisabler& operator=(const WindowDisabler&) = delete;

    // The windows this object disabled, in that order (those still alive).
    Stack<WindowHandle> disabledWindows() const;

private:
    struct Disabled;
    WindowHandle m_owner;
    Disabled* m_disabled = nullptr;
};

namespace Utils {

// The chosen folder, or the empty Path when cancelled.
OSTRELLIB_API Io::Path dirSelectDlg(WindowHandle owner, const String& title, const Io::Path& startFolder);
// filter: wx wildcards ("Curves (*.acv)|*.acv|All files|*"). The dialog opens in the start path's
// folder with its file name filled in.
OSTRELLIB_API Io::Path filenameOpenDlg(WindowHandle owner, const String& title, const String& filter,
                                       const Io::Path& startPath);
OSTRELLIB_API Io::Path filenameSaveDlg(WindowHandle owner, const String& title, const String& filter,
                                       Flags<FileSelect> flags, const Io::Path& startPath);
// The chosen files in the dialog's order; empty when cancelled.
OSTRELLIB_API Stack<Io::Path> multiFilenameOpenDlg(WindowHandle owner, const String& title, const String& filter,
                                                   const Io::Path& startFolder);

// A menu of the texts at the mouse pointer; the index of the chosen one, or nothing when the menu
// was dismissed. No texts, a null owner or a call off the main thread give nothing without a menu.
OSTRELLIB_API Optional<int> doPopupMenu(ArrayView<const String> texts, WindowHandle owner);
// The same with an action for each label: runs the chosen entry's action once and answers true;
// false (and nothing run) when the menu was dismissed.
OSTRELLIB_API bool doPopupMenu(ArrayView<const std::pair<String, Function<void()>>> entries, WindowHandle owner);

// The window's owner (its parent); null when it has none.
OSTRELLIB_API WindowHandle getOwnerAsNativeHandle(WindowHandle window);
// The window's rectangle in screen coordinates.
OSTRELLIB_API Bucket getScreenRegion(WindowHandle window);
// The screen's pixels in the region, rows from the top, each with a fourth lane of 1.0; pixels
// that no display covers are all zero.
OSTRELLIB_API BitmapImpl<Rgb, 0> getScreenRegionColors(Bucket region);

} // namespace Utils

} // namespace Ostrel
