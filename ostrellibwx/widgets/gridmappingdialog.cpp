/*
 * Builds a window of controls around one working copy of a mapping and passes edits of it on to
 * the host. A gradient, interpolation or scale edit updates that copy in its handler and then
 * sends the whole mapping. Curve edits take a longer way: the curve panel holds them back for a
 * delay and reports through CurveCallbacksImpl, so the panel can be ahead of the working copy for
 * a moment. Buttons and close box all end in onClose, which settles what the host hears last
 * before the window is destroyed.
 */
#include "ostrellibwx/widgets/gridmappingdialog.h"

#include "ostrellibwx/button.h"
#include "ostrellibwx/combobox.h"
#include "ostrellibwx/gradientcontrol.h"
#include "ostrellibwx/guiutils.h"
#include "ostrellibwx/spinner.h"
#include "ostrellibwx/statictext.h"

#include <algorithm>
#include <cmath>

#include <wx/sizer.h>
#include <wx/spinctrl.h>

namespace Ostrel::Wx {

namespace {

// Lower bound for the spinner and for scales taken from onSpinner and autoScale, which keeps them
// positive: an entered 0 or -2 becomes 0.000001.
constexpr float MINIMUM_SCALE = 0.000001f;

wxString toWx(const String& text) { return text.isEmpty() ? wxString() : wxString::FromUTF8(text.toUtf8().get()); }

const char* const SCALE_TIP =
    "In order to properly map channel values to colors, the channel values should be in [0,1] range. The values "
    "outside of this range will have constant value (equal to the first or the last color in the gradient). One "
    "should therefore scale the channel values first so they fit in [0,1]. After they are mapped to colors they are "
    "scaled back.";
const char* const AUTO_SCALE_TIP = "Automatically computes scaling of channel values, such that all channel values "
                                   "fit into [0,1] after scaling and can be properly mapped by the color gradient.";
const char* const RESET_TIP =
    "Resets the channel mapping controls to the state in which they were when this dialog was opened.";

} // namespace

GridMappingDialogCallbacks::~GridMappingDialogCallbacks() = default;

GridMappingDialog::CurveCallbacksImpl::~CurveCallbacksImpl() = default;

Histogram GridMappingDialog::CurveCallbacksImpl::getHistogram(const Range<float, 1>&, CurveChannel, int32_t) {
    return Histogram();
}

Optional<float> GridMappingDialog::CurveCallbacksImpl::getMarkedInput() { return {}; }

Optional<int32_t> GridMappingDialog::CurveCallbacksImpl::getHistogramBinCount() { return {}; }

// The channel is ignored because the dialog fills and edits only the first curve. The null test
// covers a panel that outlives the dialog's own members, since the destructor clears the pointer.
void GridMappingDialog::CurveCallbacksImpl::curveChanged(CurveChannel, Curve curve) {
    // After the close nothing more reaches the host.
    if (!dialog || dialog->closed)
        return;
    dialog->working.curve = std::move(curve);
    dialog->callbacks->mappingChanged(dialog->working);
}

int32_t GridMappingDialog::CurveCallbacksImpl::getReportDelay() { return 200; }

// The host callbacks must not be null, as they are used from here on. Three copies of the mapping
// are kept: opened for Cancel, resetTo for Reset, and working, the only one that edits touch.
// Child windows are made with plain new because their wxWidgets parent deletes them.
GridMappingDialog::GridMappingDialog(wxWindow* parent, const String& title, const GridMapping& mapping,
                                     const GridMapping& resetMapping,
                                     const SharedPtr<GridMappingDialogCallbacks>& hostCallbacks, wxPoint position)
    : wxDialog(parent, wxID_ANY, toWx(title), position, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      opened(mapping), resetTo(resetMapping), working(mapping), callbacks(hostCallbacks) {
    skin.text = RgbBytes{218, 218, 193};
    SetForegroundColour(wxColour(218, 218, 193));
    SetBackgroundColour(wxColour(68, 68, 68));

    auto* column = new wxBoxSizer(wxVERTICAL);

    const wxSize bandSize = scaleByDpi(wxSize(400, 30));
    if (callbacks->usesCustomGradient()) {
        // The lambda reads the working scale on each call instead of capturing its value, so a
        // repaint is enough to show a new scale.
        customGradient = new CustomGradient(
            [this](float at) { return callbacks->customGradientColor(at, working.inputScale); }, this,
            bandSize);
        column->Add(customGradient, 0, wxEXPAND);
    } else {
        gradientControl = new GradientControl(this, bandSize, 0.0f, 1.0f);
        gradientControl->setGradient(working.gradient);
        // Set after the initial gradient, so filling the control cannot reach the host through
        // this callback.
        gradientControl->setOnChangeCallback([this](const ColorGradient& edited) {
            working.gradient = edited;
            changed();
        });
        column->Add(gradientControl, 0, wxEXPAND);
    }
    column->AddSpacer(scaleByDpi(5));

    ColorCurve curves;
    // Slot 0 is the one read back in onInterpolation; the other three curves keep their defaults.
    curves.curves[0] = working.curve;
    curveCallbacks = makeShared<CurveCallbacksImpl>(this);
    curvePanel = new CurvePanel(this, skin, scaleByDpi(wxSize(400, 400)), curves, curveCallbacks);

    // The list's pop-up goes with the list after this object's members: its callback keeps the host's
    // callbacks alive by a copy of its own.
    const SharedPtr<GridMappingDialogCallbacks> host = callbacks;
    interpolationChoice = new ComboBox(
        this, wxID_ANY, 120, [this](int id) { onInterpolation(id); },
        [host](wxWindow* window, ComboBox::WindowEvent event) {
            if (event == ComboBox::CREATED)
                host->windowOpened(window);
            else
                host->windowClosed(window);
        },
        true);
    // The ids are cast straight to and from CurveInterpolation, so they must stay equal to its
    // values.
    const ComboBox::Item kinds[] = {{u"Cubic splines", 0, {}}, {u"Linear splines", 1, {}}};
    interpolationChoice->setData(kinds);
    interpolationChoice->SetForegroundColour(wxColour(218, 218, 193));
    // By id: a kind the list does not offer selects nothing.
    interpolationChoice->selectId(int32_t(working.curve.interpolation), false);

    auto* scaleLabel = new StaticText(this, wxID_ANY, u"Input scaling:", 0, {}, wxDefaultSize);
    scaleLabel->SetToolTip(SCALE_TIP);
    scaleSpinner = new Spinner(this, wxID_ANY, 50, MINIMUM_SCALE, INFINITY, 1.0f, 3, 0.0f);
    scaleSpinner->setValue(working.inputScale, false);
    const auto button = [this](const char* label, Function<void()> onClick, wxSize minimum) {
        auto* b = new Button(this, skin, wxID_ANY, label, wxNullBitmap, wxNullBitmap, std::move(onClick), Button::PUSH,
                             true, SkorvaBorderState::ENABLED);
        b->SetMinSize(scaleByDpi(minimum));
        return b;
    };
    autoScaleButton = button("Auto-scale", [this] { autoScale(); }, wxSize(70, 24));
    autoScaleButton->SetToolTip(AUTO_SCALE_TIP);
    // Asked once, here; a later change in the host's answer does not alter the button.
    autoScaleButton->Enable(callbacks->isAutoScaleAvailable());

    auto* controls = new wxBoxSizer(wxHORIZONTAL);
    controls->Add(new StaticText(this, wxID_ANY, u"Interpolation:", 0, {}, wxDefaultSize), 0, wxALIGN_CENTER_VERTICAL);
    controls->Add(interpolationChoice, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, scaleByDpi(5));
    controls->AddStretchSpacer();
    controls->Add(scaleLabel, 0, wxALIGN_CENTER_VERTICAL);
    controls->Add(scaleSpinner, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, scaleByDpi(5));
    controls->Add(autoScaleButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, scaleByDpi(5));

    resetButton = button("Reset", [this] { reset(); }, wxSize(120, 24));
    resetButton->SetToolTip(RESET_TIP);
    okButton = button("OK", [this] { finish(wxOK); }, wxSize(120, 24));
    cancelButton = button("Cancel", [this] { finish(wxCANCEL); }, wxSize(120, 24));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(resetButton);
    buttons->AddStretchSpacer();
    buttons->Add(okButton);
    buttons->Add(cancelButton, 0, wxLEFT, scaleByDpi(5));

    column->Add(curvePanel, 0, wxEXPAND);
    column->AddSpacer(scaleByDpi(5));
    column->Add(controls, 0, wxEXPAND);
    column->AddSpacer(scaleByDpi(5));
    column->Add(buttons, 0, wxEXPAND);
    auto* outer = new wxBoxSizer(wxHORIZONTAL);
    outer->Add(column, 1, wxALL, scaleByDpi(5));
    SetSizerAndFit(outer);

    Bind(wxEVT_CLOSE_WINDOW, &GridMappingDialog::onClose, this);
    scaleSpinner->Bind(wxEVT_SPINCTRLDOUBLE, &GridMappingDialog::onSpinner, this);
    scaleSpinner->Bind(CUSTSPINNER_TEXT_FOCUS_GET, [this](wxFocusEvent&) { callbacks->textFocusGained(); });
    scaleSpinner->Bind(CUSTSPINNER_TEXT_FOCUS_LOST, [this](wxFocusEvent&) { callbacks->textFocusLost(); });

    callbacks->windowOpened(this);
    Show();
}

GridMappingDialog::~GridMappingDialog() {
    // The curve panel is a child window, deleted by the base class after this object's members are
    // gone, and it shares ownership of the callbacks object. Clearing the pointer keeps a late
    // report from reaching a dead dialog.
    curveCallbacks->dialog = nullptr;
    callbacks->windowClosed(this);
}

// Replaces the working copy first, because the custom gradient paints from it, then brings the
// controls into line. It makes no call to changed() itself, so a caller that wants the host told,
// such as reset, does that afterwards.
void GridMappingDialog::setCurrentMapping(const GridMapping& mapping) {
    working = mapping;
    scaleSpinner->setValue(working.inputScale, false);
    if (gradientControl)
        gradientControl->setGradient(working.gradient);
    if (customGradient)
        customGradient->Refresh();
    curvePanel->setCurve(working.curve, CurveChannel::Master, false);
    interpolationChoice->selectId(int32_t(working.curve.interpolation), false);
}

void GridMappingDialog::changed() { callbacks->mappingChanged(working); }

void GridMappingDialog::onInterpolation(int id) {
    // Taken from the panel, not from the working copy: a point moved 50 ms ago is already in the
    // panel, while its report may wait 200 ms. Starting from the working curve would lose that
    // move.
    Curve curve = curvePanel->getCurrentCurves().curves[0];
    curve.interpolation = CurveInterpolation(id);
    working.curve = curve;
    curvePanel->setCurve(curve, CurveChannel::Master, false);
    changed();
}

void GridMappingDialog::onSpinner(wxSpinDoubleEvent& event) {
    const float value = float(event.GetValue());
    // The spinner's range has no finite upper end, so an infinite or NaN value has to be caught
    // here; it leaves the previous scale in force.
    working.inputScale = std::isfinite(value) ? std::max(value, MINIMUM_SCALE) : working.inputScale;
    Refresh();
    if (customGradient)
        customGradient->Refresh(); // it paints with the new scale
    changed();
}

// Stores the host's scale under the same limits as onSpinner. Telling the host and repainting the
// custom gradient are left to onSpinner, which does both when the spinner sends its event.
void GridMappingDialog::autoScale() {
    const float value = callbacks->computeAutoScale();
    working.inputScale = std::isfinite(value) ? std::max(value, MINIMUM_SCALE) : working.inputScale;
    scaleSpinner->setValue(working.inputScale, true);
}

// Goes back to the mapping the caller gave for resetting, which may differ from the one Cancel
// restores.
void GridMappingDialog::reset() {
    setCurrentMapping(resetTo);
    Refresh();
    changed();
}

// The code must be set before Close, which runs onClose at once. onClose compares it with
// wxCANCEL, a different value from wxID_CANCEL.
void GridMappingDialog::finish(int code) {
    SetReturnCode(code);
    Close(true);
}

void GridMappingDialog::onClose(wxCloseEvent&) {
    // Destroy only schedules the deletion of a top-level window, so another close event can still
    // arrive; without this test the host would get the revert and the position twice.
    if (closed)
        return;
    // A curve edit still waiting for its report belongs to the edits: it goes first.
    curvePanel->flushReports();
    // Must follow the flush, since curveChanged drops reports once this is set. On Cancel with a
    // waiting edit the host gets that edit first and the opened mapping second, so the revert has
    // the last word.
    closed = true;
    // The close box does not pass through finish, so the code is not wxCANCEL and the edits stay.
    if (GetReturnCode() == wxCANCEL) {
        working = opened;
        changed();
    }
    callbacks->savePosition(GetPosition());
    Destroy();
}

} // namespace Ostrel::Wx
