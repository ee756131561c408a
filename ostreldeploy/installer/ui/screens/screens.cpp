#include "ostreldeploy/installer/ui/screens/screens.h"

#include "ostreldeploy/installer/ui/coloredtextcontrol.h"
#include "ostreldeploy/installer/ui/installerguiandfilelogger.h"
#include "ostreldeploy/installer/ui/pathbrowser.h"
#include "ostreldeploy/installer/ui/wxtext.h"
#include "ostrellib/common/stop.h"
#include "ostrellib/utility/utils.h"
#include "ostrellibwx/checkbox.h"
#include "ostrellibwx/guiutils.h"
#include "ostrellibwx/messagedialog.h"
#include "ostrellibwx/statictext.h"
#include "ostrellibwx/textctrl.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>

namespace Ostrel {

namespace {

const wxColour kBackground(51, 51, 51);
const wxColour kText(190, 190, 190);

} // namespace

String getScreenName(int32_t step) {
    static const char16_t* const names[] = {u"welcome", u"installationType", u"options", u"installation", u"summary"};
    return step >= 0 && step < 5 ? String(names[step]) : String();
}

// ---- ScreenBase

ScreenBase::ScreenBase(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE) {
    SetBackgroundColour(kBackground);
    SetForegroundColour(kText);
}

ScreenBase::~ScreenBase() = default;

void ScreenBase::onShow(bool) {}

bool ScreenBase::canLeave(bool) { return true; }

Wx::StaticText* ScreenBase::makeText(const String& text) {
    auto* label = new Wx::StaticText(this, wxID_ANY, text, 0, {}, wxDefaultSize);
    label->SetForegroundColour(kText);
    label->SetBackgroundColour(kBackground);
    return label;
}

// ---- Welcome

WelcomeScreen::WelcomeScreen(wxWindow* parent, Installer& owner, const String& license)
    : ScreenBase(parent), installer(&owner) {
    PluginDescriptor& descriptor = installer->getPluginDescriptor();
    auto* column = new wxBoxSizer(wxVERTICAL);
    Wx::StaticText* heading = makeText(String(u"Welcome to the ") + descriptor.getProductName() + String(u" ") +
                                       descriptor.getVersion() + String(u" installer."));
    heading->Wrap(parent->GetClientSize().GetWidth());
    column->Add(heading, 0);
    column->Add(makeText(u"Ostrel Renderer is a product of Kellmar a.s. All rights reserved."), 0);
    column->AddSpacer(20);
    column->Add(makeText(u"To continue, you must agree to the terms of Ostrel EULA:"), 0, wxEXPAND);
    column->AddSpacer(10);
    const float scale = Utils::getFontScale();
    licenseText = new Wx::TextControl(this, wxID_ANY, license, wxTE_MULTILINE | wxTE_READONLY | wxBORDER_NONE, {},
                                      wxSize(int(200 * scale), int(200 * scale)));
    licenseText->SetBackgroundColour(wxColour(40, 40, 40));
    licenseText->SetForegroundColour(kText);
    column->Add(licenseText, 2, wxEXPAND);
    acceptBox = new wxCheckBox(this, wxID_ANY, wxString::FromUTF8("I accept the terms and conditions."),
                               wxDefaultPosition, wxDefaultSize, 0);
    acceptBox->SetFont(Wx::setDefaultFontSize(acceptBox->GetFont(), 1.0f));
    acceptBox->SetForegroundColour(kText);
    column->Add(acceptBox, 0, wxTOP, 3);
    column->AddStretchSpacer(1);
    SetSizerAndFit(column);
}

WelcomeScreen::~WelcomeScreen() = default;

bool WelcomeScreen::canLeave(bool backwards) {
    if (backwards || acceptBox->GetValue())
        return true;
    const Wx::MessageDialogControl* const controls[] = {&Wx::MessageDialogButton::OK};
    Detail::showMessageDialogImpl(WindowHandle(), u"Warning", u"You need to accept the Ostrel EULA to continue",
                                  Wx::MessageDialogIcon::WARNING, controls);
    return false;
}

// ---- Install type

InstallTypeScreen::InstallTypeScreen(wxWindow* parent, Installer& owner) : ScreenBase(parent), installer(&owner) {
    const bool update = Installer::hasPreviousInstallation();
    const String firstLabel = update ? String(u"Update") : String(u"Typical");
    const String firstText = update ? String(u"Updates all components from the previous installation to a new version.")
                                    : installer->getPluginDescriptor().getDescription();
    const String customText = update ? String(u"Manually choose features to update.")
                                     : String(u"Manually choose features to install, and where to install them.");
    const String labels[] = {firstLabel, String(u"Custom"), String(u"Unpack files")};
    for (int i = 0; i < 3; ++i) {
        radios[i] = new wxRadioButton(this, wxID_ANY, Wizard::toWx(labels[i]), wxDefaultPosition, wxDefaultSize, 0);
        radios[i]->SetForegroundColour(kText);
        if (int(installer->installType) == i)
            radios[i]->SetValue(true);
        const InstallType type = InstallType(i);
        radios[i]->Bind(wxEVT_RADIOBUTTON, [this, type](wxCommandEvent&) { choose(type); });
    }
    targetBrowser = new PathBrowser(this, wxDefaultPosition, wxDefaultSize, installer->targetFolder);
    targetBrowser->setPathChangedCallback([this](const Io::Path& path) { installer->targetFolder = path; });

    Wx::StaticText* firstDescription = makeText(firstText);
    Wx::StaticText* customDescription = makeText(customText);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(radios[0], 0, wxBOTTOM, 10);
    column->Add(firstDescription, 1, wxEXPAND | wxLEFT, 17);
    column->AddSpacer(20);
    column->Add(radios[1], 0, wxBOTTOM, 10);
    column->Add(customDescription, 1, wxEXPAND | wxLEFT, 17);
    column->AddSpacer(20);
    column->Add(radios[2], 0, wxBOTTOM, 10);
    column->Add(targetBrowser, 0, wxEXPAND | wxLEFT, 17);
    column->AddStretchSpacer(1);
    SetSizerAndFit(column);
    wrapped.push(firstDescription);
    wrapped.push(customDescription);

    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        for (Wx::StaticText* text : wrapped)
            text->Wrap(event.GetSize().GetWidth() - 17);
        Layout();
    });

    // The wizard starts with the first choice, whatever the installer held.
    radios[0]->SetValue(true);
    installer->installType = TYPICAL;
    if (changeCallback)
        changeCallback(TYPICAL);
}

InstallTypeScreen::~InstallTypeScreen() = default;

void InstallTypeScreen::setChangeCallback(Function<void(InstallType)> callback) { changeCallback = std::move(callback); }

void InstallTypeScreen::choose(InstallType type) {
    installer->installType = type;
    if (changeCallback)
        changeCallback(type);
}

// ---- Options

OptionsScreen::OptionsScreen(wxWindow* parent, Installer& installer) : ScreenBase(parent) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    Wx::StaticText* heading = makeText(u"Select which plugins and utilities you want to have installed:");
    column->Add(heading, 0);
    wrapped.push(heading);
    column->AddSpacer(10);

    const auto makeCheckBox = [this](Component& component) {
        auto* box = new Wx::CheckBox(this, wxID_ANY, component.getShortName(), wxDefaultPosition, wxDefaultSize, true);
        box->onChange = [&component](bool on) { component.setSelected(on); };
        box->SetFont(Wx::setDefaultFontSize(box->GetFont(), 1.0f));
        box->SetBackgroundColour(kBackground);
        box->SetForegroundColour(kText);
        box->SetValue(component.isSelected());
        checkBoxes.push({box, &component});
        return box;
    };

    installer.forEachCategory([&](ComponentCategory& category) {
        wxSizer* sizer = nullptr;
        switch (category.getKind()) {
        case 0:
        case 1: {
            sizer = new wxGridSizer(category.getKind() == 0 ? 4 : 2, 0, 0);
            category.forEachComponent(
                [&](Component& component) { sizer->Add(makeCheckBox(component), 1, wxRIGHT | wxBOTTOM, 10); });
            break;
        }
        case 2: {
            auto* grid = new wxFlexGridSizer(2, 0, 0);
            grid->AddGrowableCol(1, 1);
            category.forEachComponent([&](Component& component) {
                grid->Add(makeCheckBox(component), 0, wxALIGN_CENTER_VERTICAL, 0);
                auto* browser = new PathBrowser(this, wxDefaultPosition, wxDefaultSize, component.getInstallPath());
                browser->setPathChangedCallback([&component](const Io::Path& path) { component.setInstallPath(path); });
                grid->Add(browser, 1, wxEXPAND | wxBOTTOM | wxLEFT, 5);
                pathBrowsers.push({browser, &component});
            });
            sizer = grid;
            break;
        }
        default:
            return;
        }
        column->Add(sizer, 1, wxEXPAND);
    });
    SetSizerAndFit(column);

    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        for (Wx::StaticText* text : wrapped)
            text->Wrap(event.GetSize().GetWidth());
        Layout();
    });
}

OptionsScreen::~OptionsScreen() = default;

// ---- Install

InstallScreen::InstallScreen(wxWindow* parent) : ScreenBase(parent) {
    sizer = new wxBoxSizer(wxVERTICAL);
    log = new ColoredTextControl(this, wxColour(190, 190, 190));
    sizer->Add(log, 1, wxEXPAND, 0);
    m_logger = new InstallerGuiAndFileLogger(*log);
    SetSizer(sizer);
}

InstallScreen::~InstallScreen() { delete m_logger; }

InstallerLogger& InstallScreen::getLogger() { return *m_logger; }

// ---- Summary

namespace {
constexpr const char16_t* kSummaryStop = u"STOP@c:\\ostrel\\src\\ostreldeploy\\installer\\ui\\screens\\summaryscreen.cpp(";
} // namespace

String Detail::productWebAddress(const String& path) {
    return String(u"https://" OSTREL_PRODUCT_WEB_HOST) + path;
}

SummaryScreen::SummaryScreen(wxWindow* parent) : ScreenBase(parent) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    resultText = new Wx::TextControl(this, wxID_ANY, u"Ostrel Renderer was successfully installed on your computer",
                                     wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL | wxBORDER_NONE, {}, wxDefaultSize);
    resultText->SetForegroundColour(wxColour(40, 190, 60));
    resultText->SetBackgroundColour(kBackground);
    column->Add(resultText, 0, wxEXPAND);
    column->Add(makeText(u"You may also be interested in:"), 0, wxEXPAND);
    const struct {
        const char16_t* label;
        const char16_t* path;
    } rows[] = {{u"Ostrel homepage", u"/link/2007"}, {u"Main features", u"/link/2008"}, {u"Facebook page", u"/link/2009"}};
    for (int i = 0; i < 3; ++i) {
        auto* link = new Wx::TextButton(this, wxID_ANY, rows[i].label, Detail::productWebAddress(rows[i].path));
        link->SetFont(Wx::setDefaultFontSize(link->GetFont(), 1.0f));
        link->setHoverColour(wxColour(255, 100, 50));
        link->setNormalColour(wxColour(230, 80, 42));
        link->SetBackgroundColour(kBackground);
        column->Add(link, 0, wxEXPAND);
        links[i] = link;
    }
    SetSizer(column);
}

SummaryScreen::~SummaryScreen() = default;

void SummaryScreen::setResult(int32_t level) {
    static const struct {
        const char16_t* text;
        unsigned char r, g, b;
    } rows[] = {
        {u"Ostrel Renderer was successfully installed on your computer\n", 40, 190, 60},
        {u"There were some warnings during the installation. You can go back to the installation screen and "
         u"inspect the installation log to see them.\n",
         232, 170, 39},
        {u"There were some errors during the installation. You can go back to the installation screen and "
         u"inspect the installation log to see them.\n",
         210, 40, 40},
    };
    if (level < 0 || level > 2)
        throwStop(kSummaryStop, 62);
    resultText->ChangeValue(Wizard::toWx(rows[level].text));
    resultText->SetForegroundColour(wxColour(rows[level].r, rows[level].g, rows[level].b));
    resultText->Refresh();
}

} // namespace Ostrel
