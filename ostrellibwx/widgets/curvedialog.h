#pragma once

// Ostrel::Wx::CurveDialog: a frame around a curve panel with the controls to choose the edited
// channel, the histogram display and the interpolation, to reset and equalise curves, to pick
// values from the image, and to load and save ".acv" curve files.
//
//     auto* curves = new Wx::CurveDialog(viewer, GuiSkin(), u"Curves", ColorCurve(), callbacks);
//     curves->Show();
//     AutoPtr<Wx::ICurvePanelController> picker(curves->getController());
//
// The callbacks are the panel's: they give the histograms and hear of every edited curve. A file
// that cannot be read or written is told in the library's error box and changes no curve.

#include "ostrellib/common/sharedptr.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/utility/curves.h"
#include "ostrellibwx/api.h"
#include "ostrellibwx/skin.h"
#include "ostrellibwx/widgets/curvepanel.h"

#include <wx/frame.h>

namespace Ostrel::Wx {

class Button;
class ComboBox;
class DropdownButton;

using CurveDialogCallbacks = CurvePanelCallbacks;

class OSTRELLIBWX_API CurveDialog : public wxFrame {
public:
    CurveDialog(wxWindow* parent, const GuiSkin& skin, const String& title, const ColorCurve& curves,
                const SharedPtr<CurveDialogCallbacks>& callbacks);
    ~CurveDialog() override;

    void setCurves(const ColorCurve& curves);
    void updateHistogram();
    // Owned by the caller.
    ICurvePanelController* getController();
    bool isPicking() const;

    CurvePanel* getPanel() const { return panel; }
    ComboBox* getChannelChoice() const { return channelChoice; }
    ComboBox* getHistogramChoice() const { return histogramChoice; }
    ComboBox* getInterpolationChoice() const { return interpolationChoice; }
    DropdownButton* getResetButton() const { return resetButton; }
    Button* getEqualizeButton() const { return equalizeButton; }
    Button* getLoadButton() const { return loadButton; }
    Button* getSaveButton() const { return saveButton; }
    Button* getPickButton() const { return pickButton; }

    static const char* const FILE_FILTER;

private:
    void onChannel(int id);
    void onHistogram(int id);
    void onInterpolation(int id);
    void resetSelected();
    void resetAll();
    void equalize();
    void load();
    void save();
    void showError(const char* text);
    void onSize(wxSizeEvent& event);

    GuiSkin skin;
    CurvePanel* panel = nullptr;
    ComboBox* channelChoice = nullptr;
    ComboBox* histogramChoice = nullptr;
    ComboBox* interpolationChoice = nullptr;
    DropdownButton* resetButton = nullptr;
    Button* equalizeButton = nullptr;
    Button* loadButton = nullptr;
    Button* saveButton = nullptr;
    Button* pickButton = nullptr;
    wxSize plotSize;
    // The frame's size when the panel had plotSize.
    wxSize sizedFrame;
};

} // namespace Ostrel::Wx
