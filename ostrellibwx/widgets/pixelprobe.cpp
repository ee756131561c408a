/*
 * Shows the values of one image pixel in a small floating frame made of four text labels, a colour
 * swatch and a warning line. The constructor builds and colours the widgets once; after that
 * updatePosition moves the frame, calls the lookup it was given once, and fills labels, swatch and
 * warning from that single result. The text functions and hasInvalidValue are static and use
 * nothing but the ProbedPixel passed to them.
 */
#include "ostrellibwx/widgets/pixelprobe.h"

#include "ostrellibwx/guiutils.h"
#include "ostrellibwx/skin.h"
#include "ostrellibwx/statictext.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

#include <wx/sizer.h>
#include <wx/statbmp.h>

namespace Ostrel::Wx {

namespace {

// "%.5f" in the classic locale: GTK's start-up set the user's, whose separator may be a comma.
std::string fixed5(float value) {
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << std::fixed << std::setprecision(5) << value;
    return stream.str();
}

// Clamped to 0..1, times 255, rounded; not a number shows 0.
int toByte(float value) {
    // Only a NaN differs from itself. It must leave here, because clamp would pass it through and
    // lround has no defined result for it.
    if (!(value == value))
        return 0;
    // lround rounds halves away from zero: 0.5 gives 127.5, which becomes 128.
    return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

int alphaToByte(float alpha) {
    if (!(alpha == alpha))
        return 0;
    // Adding a half and truncating rounds halves up, as the clamped value is never negative: 0.5
    // gives 127.5 + 0.5 = 128.
    return int(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
}

String fromUtf8(const std::string& text) { return String::fromUtf8(text.c_str()); }

std::string colourLines(const Rgb& colour, float alpha) {
    return "R: " + fixed5(colour.r) + "\nG: " + fixed5(colour.g) + "\nB: " + fixed5(colour.b) + "\nA: " + fixed5(alpha);
}

wxString toWx(const String& text) { return text.isEmpty() ? wxString() : wxString::FromUTF8(text.toUtf8().get()); }

} // namespace

String PixelProbe::positionText(const ProbedPixel& pixel) {
    return fromUtf8("Position:\n" + std::to_string(pixel.position.x) + "\n" + std::to_string(pixel.position.y));
}

String PixelProbe::originalText(const ProbedPixel& pixel) {
    return fromUtf8("Original\nLinear RGB:\n" + colourLines(pixel.original, pixel.alpha));
}

String PixelProbe::toneMappedText(const ProbedPixel& pixel) {
    return fromUtf8("Tonemapped\nsRGB:\n" + colourLines(pixel.toneMapped, pixel.alpha));
}

String PixelProbe::toneMapped8BitText(const ProbedPixel& pixel) {
    const Rgb& c = pixel.toneMapped;
    return fromUtf8("Tonemapped\nsRGB 8-bit:\nR: " + std::to_string(toByte(c.r)) + "\nG: " + std::to_string(toByte(c.g)) +
                    "\nB: " + std::to_string(toByte(c.b)) + "\nA: " + std::to_string(alphaToByte(pixel.alpha)));
}

bool PixelProbe::hasInvalidValue(const ProbedPixel& pixel) {
    // Alpha takes no part in this test, so an invalid alpha alone does not bring up the warning.
    for (const Rgb* c : {&pixel.original, &pixel.toneMapped})
        if (!std::isfinite(c->r) || !std::isfinite(c->g) || !std::isfinite(c->b))
            return true;
    return false;
}

PixelProbe::PixelProbe(wxWindow* parent, Function<ProbedPixel(const Pixel&)>&& pixelLookup, String&& warning)
    : wxFrame(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR),
      lookup(std::move(pixelLookup)), warningText(std::move(warning)) {
    SetDoubleBuffered(true);
    // The loop variable is a reference to the array slot; with a copy the slots would stay null
    // and getLabel would return null.
    for (StaticText*& label : labels)
        label = new StaticText(this, wxID_ANY, String(), 0, {}, wxDefaultSize);
    const wxSize swatchSize = scaleByDpi(wxSize(45, 27));
    swatch = wxImage(swatchSize.x, swatchSize.y, true);
    // The frame is the parent of its widgets, and wxWidgets deletes children with their parent, so
    // the raw pointers need no delete.
    swatchView = new wxStaticBitmap(this, wxID_ANY, wxBitmap(swatch));
    warningLabel = new StaticText(this, wxID_ANY, warningText, 0, {}, wxDefaultSize);

    auto* first = new wxBoxSizer(wxVERTICAL);
    first->Add(swatchView, 0, wxTOP, scaleByDpi(3));
    first->Add(labels[0], 0, wxTOP, scaleByDpi(1));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(first, 0, wxALL, scaleByDpi(7));
    // Starts at 1 because labels[0], the position, already sits under the swatch in the first
    // column.
    for (int i = 1; i < 4; ++i)
        row->Add(labels[i], 0, wxALL, scaleByDpi(7));
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(row);
    outer->Add(warningLabel, 0, wxLEFT | wxRIGHT | wxBOTTOM, scaleByDpi(7));
    SetSizerAndFit(outer);

    GuiSkin skin;
    skin.text = {0, 0, 0};
    skin.disabledText = {110, 110, 110};
    skin.background = {171, 171, 171};
    skin.spare = {37, 37, 37};
    skin.toggledText = {0, 0, 0};
    skin.toggledBackground = {39, 147, 255};
    skin.pressedBackground = {0, 73, 112};
    skin.link = {81, 167, 241};
    applySkinRecursive(this, skin);
    // Must come after applySkinRecursive, so that the skin's colours do not replace the warning's
    // red.
    warningLabel->SetForegroundColour(wxColour(144, 20, 20));
}

PixelProbe::~PixelProbe() = default;

void PixelProbe::updatePosition(Pixel p) {
    // Holds back repainting while the frame moves and changes size. Each Freeze needs its Thaw, so
    // a return added in between would leave the frame frozen.
    Freeze();
    // The offset keeps the frame clear of the pointer: p = (100, 50) puts its corner at (120, 70).
    Move(p.x + 20, p.y + 20);
    if (lookup) {
        const ProbedPixel r = lookup(p);
        labels[0]->SetLabel(toWx(positionText(r)));
        labels[1]->SetLabel(toWx(originalText(r)));
        labels[2]->SetLabel(toWx(toneMappedText(r)));
        labels[3]->SetLabel(toWx(toneMapped8BitText(r)));
        swatch.SetRGB(wxRect(0, 0, swatch.GetWidth(), swatch.GetHeight()), (unsigned char)toByte(r.toneMapped.r),
                      (unsigned char)toByte(r.toneMapped.g), (unsigned char)toByte(r.toneMapped.b));
        swatchView->SetBitmap(wxBitmap(swatch));
        // Has to precede Fit: a sizer gives hidden windows no room, so the frame grows or shrinks
        // by the warning line.
        warningLabel->Show(hasInvalidValue(r));
        GetSizer()->Fit(this);
        Layout();
    }
    Refresh();
    Thaw();
}

} // namespace Ostrel::Wx
