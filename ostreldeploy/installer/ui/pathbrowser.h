#pragma once

// Ostrel::PathBrowser: a path field with a "Browse" button beside it. Every change of the field,
// typed or pasted, is reported through the callback; a folder chosen with Browse replaces the
// field's text without a text event and is reported once.

#include "ostrellib/common/function.h"
#include "ostrellib/io/path.h"
#include "ostrellib/platform/windowhandle.h"

#include <wx/panel.h>

namespace Ostrel {

namespace Wx {
class Button;
class TextControl;
} // namespace Wx

class PathBrowser : public wxPanel {
public:
    PathBrowser(wxWindow* parent, const wxPoint& position, const wxSize& size, const Io::Path& initial);
    ~PathBrowser() override;

    void setPathChangedCallback(Function<void(const Io::Path&)> callback);
    Io::Path getPath() const;

    // Browse's work: the folder dialog, then the field and the callback.
    void browse();

    Wx::TextControl* field = nullptr;
    Wx::Button* browseButton = nullptr;

private:
    Function<void(const Io::Path&)> m_callback;
};

namespace Detail {

// The folder dialog the browsers open (Utils::dirSelectDlg unless replaced, for tests); an empty
// function puts the real one back.
using DirSelectFunction = Function<Io::Path(WindowHandle, const String&, const Io::Path&)>;
void setDirSelectForTesting(DirSelectFunction dialog);

} // namespace Detail

} // namespace Ostrel
