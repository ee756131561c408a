#pragma once

// What the wizard's tests share: a data pack of the test's own (a licence, five plain-coloured
// backgrounds and a mask with black corners), a descriptor registering components of the test's
// own in categories of each kind, and a hook that answers the modal dialogs and records what they
// said.

#include "ostreldeploy/installer/ui/wizardskin.h"
#include "ostreldeploy/shared/installer.h"
#include "ostreldeploy/shared/installerdata.h"
#include "ostreldeploy/shared/plugindescriptor.h"
#include "ostrellib/containers/expected.h"
#include "ostrellibwx/messagedialog.h"
#include "ostrellibwx/statictext.h"

#include "tests/support/packtool.h"
#include "tests/support/command.h"
#include "tests/support/filetext.h"
#include "tests/support/guisession.h"
#include "tests/support/tempfolder.h"
#include "tests/support/utf8.h"

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/modalhook.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ostrel::Test {

// The step backgrounds of the test pack: one plain colour each.
inline const unsigned char kBackgrounds[5][3] = {
    {200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {200, 200, 30}, {30, 200, 200}};

inline std::string quotedPath(const std::string& text) { return "'" + text + "'"; }

// The tree of a pack with the wizard's files, plus whatever the test adds.
inline void writeWizardTree(const std::string& tree, const std::string& license = "Licence text\nsecond line\n") {
    writeText(tree + "/license.txt", license);
    std::filesystem::create_directories(tree + "/gui");
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    for (int i = 0; i < 5; ++i) {
        wxImage picture(600, 400);
        picture.SetRGB(wxRect(0, 0, 600, 400), kBackgrounds[i][0], kBackgrounds[i][1], kBackgrounds[i][2]);
        picture.SaveFile(tree + "/gui/bg" + std::to_string(i) + ".png", wxBITMAP_TYPE_PNG);
    }
    // black 20 x 20 corners fall outside the window
    wxImage mask(600, 400);
    mask.SetRGB(wxRect(0, 0, 600, 400), 255, 255, 255);
    for (const wxPoint corner : {wxPoint(0, 0), wxPoint(580, 0), wxPoint(0, 380), wxPoint(580, 380)})
        mask.SetRGB(wxRect(corner.x, corner.y, 20, 20), 0, 0, 0);
    mask.SaveFile(tree + "/gui/window-mask.png", wxBITMAP_TYPE_PNG);
}

inline std::vector<uint8_t> makePackBytes(const TempFolder& work, const std::string& tree) {
    const std::string pack = work / "data.pack";
    EXPECT_EQ(packFolder(pack, tree, "--seed 1"), 0);
    return packBytes(pack);
}

// A component of the test: installs nothing unless told, reports the prerequisites it is given.
class WizardComponent : public Component {
public:
    WizardComponent(std::string name, const std::string& folder)
        : Component(true, Io::Path(String::fromUtf8(folder.c_str()))), m_name(std::move(name)) {}
    String getDisplayName() const override { return String::fromUtf8(m_name.c_str()); }
    void copyFiles(IInstallContext&) override {
        ++installs;
        if (work)
            work();
    }
    DeploymentPrerequisites getUnmetPrerequisites() override {
        return prerequisites ? prerequisites() : DeploymentPrerequisites();
    }
    int installs = 0;
    std::function<void()> work;
    std::function<DeploymentPrerequisites()> prerequisites;

private:
    std::string m_name;
};

// Categories of kind 0 (five components), 1 (three) and 2 (two, with folders).
class WizardDescriptor : public PluginDescriptor {
public:
    String getProductName() const override { return u"Ostrel Renderer for 3ds Max"; }
    String getShortName() const override { return u"OstrelForMax"; }
    String getDescription() const override { return u"Installs the plug-in for every 3ds Max found."; }
    String getVersion() const override { return u"3 (Hotfix 1)"; }
    void registerComponents(ComponentRegistrator& registrator) override {
        const int32_t kinds[] = {0, 1, 2};
        const int counts[] = {5, 3, 2};
        for (int k = 0; k < 3; ++k) {
            const int32_t category = registrator.addCategory(kinds[k]);
            for (int i = 0; i < counts[k]; ++i) {
                auto* component = new WizardComponent("Kind" + std::to_string(k) + "Part" + std::to_string(i),
                                                      "C:/Program Files/Ostrel/K" + std::to_string(k) + "P" +
                                                          std::to_string(i));
                components.push_back(component);
                registrator.addComponent(category, AutoPtr<Component>(component));
            }
        }
    }
    Expected<ArrayView<const uint8_t>, String> loadPackedData() override { return Unexpected(String(u"unused")); }
    ProductEdition getEdition() const override { return EDITION_MAX; }

    std::vector<WizardComponent*> components;
};

// Answers every modal dialog that opens while it stands: a message dialog with the next scripted
// answer (the id of a message button), any other dialog with the next scripted number, or, for
// wxID_NONE, by letting it show (for a test's real clicks).
class ModalAnswers : public wxModalDialogHook {
public:
    struct Shown {
        std::string title;
        std::string text;
    };

    ModalAnswers() { Register(); }
    ~ModalAnswers() override { Unregister(); }

    int Enter(wxDialog* dialog) override {
        Shown shown{std::string(dialog->GetTitle().utf8_str()), ""};
        if (auto* message = dynamic_cast<Wx::MessageDialog*>(dialog))
            shown.text = utf8(message->textLabel->unwrappedText);
        shownDialogs.push_back(shown);
        int answer = Wx::MessageDialogButton::OK.id;
        if (!answers.empty()) {
            answer = answers.front();
            answers.erase(answers.begin());
        }
        if (answer == wxID_NONE && onShow)
            onShow(dialog);
        return answer;
    }
    void Exit(wxDialog*) override {}

    std::vector<int> answers;
    std::vector<Shown> shownDialogs;
    std::function<void(wxDialog*)> onShow;
};

// The centre of a window on the screen.
inline wxPoint screenCentre(wxWindow* window) {
    const wxRect rect = window->GetScreenRect();
    return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

// A real click in the middle of the window.
inline void clickOn(wxWindow* window) {
    const wxPoint centre = screenCentre(window);
    XTest::moveTo(centre);
    turnLoopFor(std::chrono::milliseconds(30));
    XTest::button(1, true);
    turnLoopFor(std::chrono::milliseconds(30));
    XTest::button(1, false);
    turnLoopFor(std::chrono::milliseconds(30));
}

} // namespace Ostrel::Test
