#pragma once

// The wizard's five screens, shown one at a time by its content window: the welcome and licence
// screen, the install type, the component options, the installation log and the summary. Each
// reads and writes the installer object and its components at once, so going back and forth keeps
// the choices; none starts work of its own.

#include "ostreldeploy/shared/installer.h"
#include "ostrellib/common/function.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"

#include <wx/panel.h>

#include <cstdint>

class wxBoxSizer;
class wxCheckBox;
class wxRadioButton;

namespace Ostrel {

class ColoredTextControl;
class InstallerGuiAndFileLogger;
class PathBrowser;

namespace Wx {
class CheckBox;
class StaticText;
class TextControl;
class TextButton;
} // namespace Wx

// "welcome", "installationType", "options", "installation", "summary" for steps 0 to 4.
String getScreenName(int32_t step);

class ScreenBase : public wxPanel {
public:
    explicit ScreenBase(wxWindow* parent);
    ~ScreenBase() override;

    virtual void onShow(bool backwards);
    // Whether the wizard may move on; the base always agrees.
    virtual bool canLeave(bool backwards);

protected:
    Wx::StaticText* makeText(const String& text);
};

class WelcomeScreen : public ScreenBase {
public:
    // license: the packed "license.txt", read by the wizard before its window was made.
    WelcomeScreen(wxWindow* parent, Installer& installer, const String& license);
    ~WelcomeScreen() override;

    // Forward only once the licence is accepted; otherwise the warning, and no.
    bool canLeave(bool backwards) override;

    Installer* installer;
    wxCheckBox* acceptBox = nullptr;
    Wx::TextControl* licenseText = nullptr;
};

class InstallTypeScreen : public ScreenBase {
public:
    // Selects Typical (or Update) and sets the install type to it, whatever the installer held.
    InstallTypeScreen(wxWindow* parent, Installer& installer);
    ~InstallTypeScreen() override;

    void setChangeCallback(Function<void(InstallType)> callback);

    Installer* installer;
    Function<void(InstallType)> changeCallback;
    Stack<Wx::StaticText*> wrapped;
    wxRadioButton* radios[3] = {};
    PathBrowser* targetBrowser = nullptr;

private:
    void choose(InstallType type);
};

class OptionsScreen : public ScreenBase {
public:
    OptionsScreen(wxWindow* parent, Installer& installer);
    ~OptionsScreen() override;

    Stack<Wx::StaticText*> wrapped;
    // In category and component order, with the component each belongs to.
    Stack<std::pair<Wx::CheckBox*, Component*>> checkBoxes;
    Stack<std::pair<PathBrowser*, Component*>> pathBrowsers;
};

class InstallScreen : public ScreenBase {
public:
    explicit InstallScreen(wxWindow* parent);
    ~InstallScreen() override;

    InstallerLogger& getLogger();

    wxBoxSizer* sizer = nullptr;
    ColoredTextControl* log = nullptr;

private:
    InstallerGuiAndFileLogger* m_logger = nullptr;
};

class SummaryScreen : public ScreenBase {
public:
    explicit SummaryScreen(wxWindow* parent);
    ~SummaryScreen() override;

    // Level 0, 1 or 2 of the run; any other is a STOP error.
    void setResult(int32_t level);

    Wx::TextControl* resultText = nullptr;
    Wx::TextButton* links[3] = {};
};

namespace Detail {
// The address of the product's web page at the path ("/link/2007").
String productWebAddress(const String& path);
} // namespace Detail

} // namespace Ostrel
