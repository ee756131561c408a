/*
 * Builds the curve editor's frame and passes its controls' actions on to a CurvePanel, which holds
 * the curves, draws them and reports edits. Each handler reads the selected channel from the
 * panel, changes a curve there with reporting on, and then brings the combo boxes back in line
 * with the panel. Loading and saving go through readCurveFile and writeCurveFile, with both kinds
 * of failure ending in one error box. The sizer does not stretch the plot; onSize does that by
 * adding the frame's growth to the plot size.
 */
#include "ostrellibwx/widgets/curvedialog.h"

#include "ostrellibwx/button.h"
#include "ostrellibwx/combobox.h"
#include "ostrellibwx/dropdownbutton.h"
#include "ostrellibwx/guiutils.h"
#include "ostrellibwx/messagedialog.h"
#include "ostrellibwx/statictext.h"
#include "ostrellibwx/widgets/curvefile.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/io/filestream.h"
#include "ostrellib/platform/desktop.h"

#include <algorithm>

#include <wx/sizer.h>

namespace Ostrel::Wx {

const char* const CurveDialog::FILE_FILTER = "Photoshop curve files (*.acv)|*.acv";

namespace {

// The resize border is what lets the user change the plot's size through onSize; there is no
// maximize box.
constexpr long FRAME_STYLE = wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxRESIZE_BORDER |
                             wxCLIP_CHILDREN | wxFRAME_NO_TASKBAR;

// Goes through UTF-8, so characters outside the current locale's code page survive.
wxString toWx(const String& text) { return text.isEmpty() ? wxString() : wxString::FromUTF8(text.toUtf8().get()); }

// The parent window deletes the button, as wxWidgets does with child windows; nothing here may
// delete it.
Button* pushButton(wxWindow* parent, const GuiSkin& skin, const char* label, Function<void()> onClick) {
    return new Button(parent, skin, wxID_ANY, label, wxNullBitmap, wxNullBitmap, std::move(onClick), Button::PUSH, true,
                      SkorvaBorderState::ENABLED);
}

} // namespace

CurveDialog::CurveDialog(wxWindow* parent, const GuiSkin& dialogSkin, const String& title, const ColorCurve& curves,
                         const SharedPtr<CurveDialogCallbacks>& callbacks)
    : wxFrame(parent, wxID_ANY, toWx(title), wxDefaultPosition, wxDefaultSize, FRAME_STYLE), skin(dialogSkin) {
    SetBackgroundColour(wxColour(skin.background.r, skin.background.g, skin.background.b));
    SetForegroundColour(wxColour(skin.text.r, skin.text.g, skin.text.b));
    const int side = scaleByDpi(256) + 10;
    plotSize = wxSize(side, side);
    // Created before the controls, since their handlers all work on this pointer.
    panel = new CurvePanel(this, skin, plotSize, curves, callbacks);

    const auto label = [this](const char* text) { return new StaticText(this, wxID_ANY, text, 0, {}, wxDefaultSize); };
    const auto choice = [this](const ComboBox::Item* items, int count, Function<void(int)> onSelect) {
        auto* box = new ComboBox(this, wxID_ANY, scaleByDpi(120), onSelect, {}, true);
        box->setData(ArrayView<const ComboBox::Item>(items, count));
        box->selectId(0, false);
        return box;
    };
    // The ids double as CurveChannel values in onChannel and as indices into the four curves, so
    // the order is fixed.
    const ComboBox::Item channels[] = {{u"Brightness", 0, {}}, {u"Red", 1, {}}, {u"Green", 2, {}}, {u"Blue", 3, {}}};
    // These ids are cast to HistogramType in onHistogram, and equalize selects an entry by the
    // enum's value; the two must stay equal.
    const ComboBox::Item histograms[] = {{u"Linear", 0, {}}, {u"Logarithmic", 1, {}}, {u"Cumulative", 2, {}}};
    const ComboBox::Item interpolations[] = {{u"Cubic splines", int32_t(CurveInterpolation::PiecewiseCubic), {}},
                                             {u"Linear splines", int32_t(CurveInterpolation::PiecewiseLinear), {}}};
    channelChoice = choice(channels, 4, [this](int id) { onChannel(id); });
    histogramChoice = choice(histograms, 3, [this](int id) { onHistogram(id); });
    interpolationChoice = choice(interpolations, 2, [this](int id) { onInterpolation(id); });
    // The helper preselected id 0; this replaces it with the mode of curve 0, the one that the
    // channel box shows at the start.
    interpolationChoice->selectId(int32_t(curves.curves[0].interpolation), false);

    // Ids, labels and handlers are parallel arrays: entry 0 resets the selected channel, entry 1
    // all four.
    resetButton = new DropdownButton(this, skin, Array<int>{wxID_ANY, wxID_ANY}, Array<wxString>{"Reset", "Reset All"},
                                     wxNullBitmap, wxNullBitmap,
                                     Array<Function<void()>>{[this] { resetSelected(); }, [this] { resetAll(); }},
                                     DropdownButton::PUSH, true);
    equalizeButton = pushButton(this, skin, "Equalize", [this] { equalize(); });
    loadButton = pushButton(this, skin, "Load", [this] { load(); });
    saveButton = pushButton(this, skin, "Save", [this] { save(); });
    // Has no handler: the button only keeps its toggle state, which isPicking reads.
    pickButton = new Button(this, skin, wxID_ANY, "Pick", wxNullBitmap, wxNullBitmap, {}, Button::TOGGLE, true,
                            SkorvaBorderState::ENABLED);

    const int gap = scaleByDpi(2);
    // Three columns filled row by row, so the order of the Add calls is the layout. The middle
    // column takes spare width.
    auto* grid = new wxFlexGridSizer(3, gap, gap);
    grid->AddGrowableCol(1);
    const wxSizerFlags middle = wxSizerFlags().CenterVertical();
    grid->Add(label("Channel:"), middle);
    grid->Add(channelChoice, wxSizerFlags().Expand());
    grid->Add(resetButton, wxSizerFlags().Expand());
    grid->Add(label("Histogram:"), middle);
    grid->Add(histogramChoice, wxSizerFlags().Expand());
    grid->Add(equalizeButton, wxSizerFlags().Expand());
    grid->Add(label("Interpolation:"), middle);
    grid->Add(interpolationChoice, wxSizerFlags().Expand());
    grid->Add(pickButton, wxSizerFlags().Expand());
    // Fills the label cell of the fourth row; without it Load would slip into the label column.
    grid->AddSpacer(0);
    grid->Add(loadButton, wxSizerFlags().Expand());
    grid->Add(saveButton, wxSizerFlags().Expand());

    auto* plotRow = new wxBoxSizer(wxHORIZONTAL);
    plotRow->AddSpacer(scaleByDpi(25));
    // Proportion 0 and no wxEXPAND: the sizer leaves the panel at its minimum size, which
    // CurvePanel::resize updates.
    plotRow->Add(panel, 0, wxALL, 5);
    plotRow->AddSpacer(scaleByDpi(25));
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(scaleByDpi(25));
    column->Add(plotRow, 0);
    column->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, scaleByDpi(25));
    // Fitted without size hints, so the frame can also shrink the panel.
    SetSizer(column);
    Fit();
    // Taken after Fit, so a size event for this very size gives a delta of 0 and leaves the plot
    // alone.
    sizedFrame = GetSize();
    Bind(wxEVT_SIZE, &CurveDialog::onSize, this);
}

CurveDialog::~CurveDialog() = default;

// Replaces all curves without reporting them to the callbacks. The box follows the selected
// channel, which need not be the first.
void CurveDialog::setCurves(const ColorCurve& curves) {
    panel->setCurves(curves);
    interpolationChoice->selectId(int32_t(curves.curves[int(panel->getSelectedCurveChannel())].interpolation), false);
}

void CurveDialog::updateHistogram() { panel->updateHistogram(); }

ICurvePanelController* CurveDialog::getController() { return panel->getController(); }

bool CurveDialog::isPicking() const { return pickButton->isToggled(); }

// The id is clamped because it indexes the curves. The channel is selected before the histogram is
// asked for, since the panel requests the counts of its selected channel.
void CurveDialog::onChannel(int id) {
    const CurveChannel channel = CurveChannel(std::clamp(id, 0, 3));
    panel->setSelectedCurve(channel);
    interpolationChoice->selectId(int32_t(panel->getCurrentCurves().curves[int(channel)].interpolation), false);
    panel->updateHistogram();
}

// Needs no new counts: the panel applies the type to the stored bins when it paints.
void CurveDialog::onHistogram(int id) { panel->setHistogramType(HistogramType(std::clamp(id, 0, 2))); }

// Works on a copy of the whole curve, so the points stay and just the mode changes.
void CurveDialog::onInterpolation(int id) {
    const CurveChannel channel = panel->getSelectedCurveChannel();
    Curve curve = panel->getCurrentCurves().curves[int(channel)];
    curve.interpolation = CurveInterpolation(id);
    panel->setCurve(curve, channel, true);
}

void CurveDialog::resetSelected() {
    const CurveChannel channel = panel->getSelectedCurveChannel();
    panel->setCurve(Curve(), channel, true);
    interpolationChoice->selectId(int32_t(CurveInterpolation::PiecewiseCubic), false);
}

// Each call queues its own channel; with a report delay the four go out together, without one they
// are reported one after another.
void CurveDialog::resetAll() {
    for (int c = 0; c < 4; ++c)
        panel->setCurve(Curve(), CurveChannel(c), true);
    interpolationChoice->selectId(int32_t(CurveInterpolation::PiecewiseCubic), false);
}

// Changes the Master curve whichever channel is selected. The histogram covers inputs 0 to 2
// regardless of the panel's zoom, and is fetched before setCurve, so it is not influenced by the
// new curve.
void CurveDialog::equalize() {
    const SharedPtr<CurvePanelCallbacks>& callbacks = panel->getCallbacks();
    if (!callbacks)
        return;
    const int bins = std::max(panel->GetClientSize().x - 10, 0);
    const Histogram histogram = callbacks->getHistogram(Range<float, 1>(0.0f, 2.0f), CurveChannel::Master, bins);
    panel->setCurve(histogram.computeEqualizingCurve(16), CurveChannel::Master, true);
    // Box and panel are both set, so the box names the display that is drawn.
    histogramChoice->selectId(int32_t(HistogramType::CUMULATIVE), false);
    panel->setHistogramType(HistogramType::CUMULATIVE);
}

void CurveDialog::load() {
    const Io::Path path = Utils::filenameOpenDlg(getWindowNativeHandle(this), u"Load curves", FILE_FILTER, Io::Path());
    if (path.genericStr().isEmpty())
        return;
    // Filled only after a complete read. An exception and an error result both leave it empty, so
    // the panel is not touched until the whole file is known to be good.
    Optional<ColorCurve> loaded;
    try {
        Io::FileInputStream file(path);
        Expected<ColorCurve, String> curves = readCurveFile(file);
        if (curves)
            loaded = std::move(*curves);
    } catch (const std::exception&) {
    }
    if (!loaded) {
        showError("Cannot load curves from a file.");
        return;
    }
    // Set one by one with reporting, unlike setCurves, so the callbacks hear of the loaded curves.
    for (int c = 0; c < 4; ++c)
        panel->setCurve(loaded->curves[c], CurveChannel(c), true);
    interpolationChoice->selectId(int32_t(loaded->curves[int(panel->getSelectedCurveChannel())].interpolation), false);
}

void CurveDialog::save() {
    const Io::Path path = Utils::filenameSaveDlg(getWindowNativeHandle(this), u"Save curves", FILE_FILTER,
                                                 FileSelect::OVERWRITE_PROMPT, Io::Path());
    if (path.genericStr().isEmpty())
        return;
    bool saved = false;
    try {
        Io::FileOutputStream file(path, {});
        saved = writeCurveFile(panel->getCurrentCurves(), file);
        // Closed inside the try so that an error raised on closing counts as a failed save.
        file.close();
    } catch (const std::exception&) {
        // Needed because saved may already be true when close throws.
        saved = false;
    }
    if (!saved)
        showError("Cannot save curves into a file.");
}

void CurveDialog::showError(const char* text) {
    const MessageDialogControl* const controls[] = {&MessageDialogButton::OK};
    Ostrel::Detail::showMessageDialogImpl(getWindowNativeHandle(this), u"Ostrel Renderer Error", text, MessageDialogIcon::ERROR,
                                  controls);
}

void CurveDialog::onSize(wxSizeEvent& event) {
    // Lets the frame's own size handling run after this handler, when the panel already has its
    // new minimum size.
    event.Skip();
    const wxSize delta = event.GetSize() - sizedFrame;
    if (delta == wxSize(0, 0))
        return;
    sizedFrame = event.GetSize();
    // The frame's change is added to the plot: growing from 500 x 600 to 520 x 590 turns a 266 x
    // 266 plot into 286 x 256. The floor of 16 keeps a plot to draw in.
    plotSize = wxSize(std::max(plotSize.x + delta.x, 16), std::max(plotSize.y + delta.y, 16));
    panel->resize(plotSize);
}

} // namespace Ostrel::Wx
