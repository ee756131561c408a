#pragma once

// Ostrel::Wx::GridMappingDialog: a modeless dialog that edits a GridMapping, how the values of one
// data channel become colours (scaled into 0..1, through a tone curve, looked up in a gradient).
// It shows itself when made, tells every change at once to the host's callbacks and destroys
// itself when closed; the host hears of its end through windowClosed and never deletes it.
//
//     new Wx::GridMappingDialog(viewer, u"Depth mapping", mapping, defaults, makeShared<Host>(), where);
//
// Only "Cancel" reverts to the mapping it was opened with; "OK" and the close box keep the edits.
// A curve edit still waiting for its report when the dialog closes is delivered first, so it
// neither dies with the panel nor arrives after the revert.

#include "ostrellib/common/sharedptr.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/image/color.h"
#include "ostrellib/utility/colorgradient.h"
#include "ostrellib/utility/curves.h"
#include "ostrellibwx/api.h"
#include "ostrellibwx/skin.h"
#include "ostrellibwx/widgets/curvepanel.h"

#include <wx/dialog.h>

class wxSpinDoubleEvent;

namespace Ostrel {

struct GridMapping {
    ColorGradient gradient;
    Curve curve;
    // The factor applied to channel values before the curve.
    float inputScale = 1.0f;
};

namespace Wx {

class Button;
class ComboBox;
class CustomGradient;
class GradientControl;
class Spinner;

class OSTRELLIBWX_API GridMappingDialogCallbacks : public Polymorphic {
public:
    ~GridMappingDialogCallbacks() override;
    virtual void mappingChanged(const GridMapping& mapping) = 0;
    virtual float computeAutoScale() = 0;
    virtual bool isAutoScaleAvailable() = 0;
    virtual void savePosition(wxPoint position) = 0;
    virtual void windowOpened(wxWindow* window) = 0;
    virtual void windowClosed(wxWindow* window) = 0;
    virtual void textFocusGained() = 0;
    virtual void textFocusLost() = 0;
    virtual bool usesCustomGradient() = 0;
    virtual Rgb customGradientColor(float position, float inputScale) = 0;
};

class OSTRELLIBWX_API GridMappingDialog : public wxDialog {
public:
    class CurveCallbacksImpl;

    GridMappingDialog(wxWindow* parent, const String& title, const GridMapping& mapping, const GridMapping& resetMapping,
                      const SharedPtr<GridMappingDialogCallbacks>& callbacks, wxPoint position);
    ~GridMappingDialog() override;

    void setCurrentMapping(const GridMapping& mapping);
    const GridMapping& getWorkingMapping() const { return working; }

    GradientControl* getGradientControl() const { return gradientControl; }
    CustomGradient* getCustomGradient() const { return customGradient; }
    CurvePanel* getCurvePanel() const { return curvePanel; }
    ComboBox* getInterpolationChoice() const { return interpolationChoice; }
    Spinner* getScaleSpinner() const { return scaleSpinner; }
    Button* getAutoScaleButton() const { return autoScaleButton; }
    Button* getResetButton() const { return resetButton; }
    Button* getOkButton() const { return okButton; }
    Button* getCancelButton() const { return cancelButton; }

private:
    void changed();
    void onInterpolation(int id);
    void onSpinner(wxSpinDoubleEvent& event);
    void autoScale();
    void reset();
    void finish(int code);
    void onClose(wxCloseEvent& event);

    GuiSkin skin;
    SharedPtr<CurveCallbacksImpl> curveCallbacks;
    // Exactly one of the two.
    GradientControl* gradientControl = nullptr;
    CustomGradient* customGradient = nullptr;
    CurvePanel* curvePanel = nullptr;
    ComboBox* interpolationChoice = nullptr;
    Spinner* scaleSpinner = nullptr;
    Button* autoScaleButton = nullptr;
    Button* resetButton = nullptr;
    Button* okButton = nullptr;
    Button* cancelButton = nullptr;
    GridMapping opened;
    GridMapping resetTo;
    GridMapping working;
    SharedPtr<GridMappingDialogCallbacks> callbacks;
    bool closed = false;
};

// The curve panel's callbacks of the dialog: no histogram, and every edited curve becomes the
// working mapping's, 200 ms after the edit.
class OSTRELLIBWX_API GridMappingDialog::CurveCallbacksImpl : public CurvePanelCallbacks {
public:
    explicit CurveCallbacksImpl(GridMappingDialog* owner) : dialog(owner) {}
    ~CurveCallbacksImpl() override;
    Histogram getHistogram(const Range<float, 1>& range, CurveChannel channel, int32_t binCount) override;
    Optional<float> getMarkedInput() override;
    Optional<int32_t> getHistogramBinCount() override;
    void curveChanged(CurveChannel channel, Curve curve) override;
    int32_t getReportDelay() override;

private:
    friend class GridMappingDialog;
    GridMappingDialog* dialog;
};

} // namespace Wx
} // namespace Ostrel
