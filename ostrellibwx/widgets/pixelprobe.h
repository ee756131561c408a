#pragma once

// Ostrel::Wx::PixelProbe: a small borderless frame that floats beside the mouse pointer over an
// image and shows the pixel under it: its position, its linear colour, its tone-mapped colour as
// numbers and as 8-bit values, and a swatch; a warning when a channel is infinite or not a number.
//
//     auto* probe = new Wx::PixelProbe(viewer, [image](const Pixel& p) { return image.probe(p); },
//                                      u"The pixel holds an invalid value.");
//     probe->updatePosition(pointerOnScreen);
//     probe->Show();
//
// The host shows and hides it. Numbers use "." whatever the user's locale.

#include "ostrellib/common/function.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/image/color.h"
#include "ostrellib/utility/geometry.h"
#include "ostrellibwx/api.h"

#include <wx/frame.h>
#include <wx/image.h>

class wxStaticBitmap;

namespace Ostrel::Wx {

class StaticText;

class OSTRELLIBWX_API PixelProbe : public wxFrame {
public:
    struct ProbedPixel {
        Rgb original;   // linear; red, green, blue used
        Rgb toneMapped; // sRGB 0..1; red, green, blue used
        float alpha = 0.0f;
        Pixel position;
    };

    PixelProbe(wxWindow* parent, Function<ProbedPixel(const Pixel&)>&& lookup, String&& warningText);
    ~PixelProbe() override;

    // Moves the frame to p + (20, 20) and shows the pixel at p.
    void updatePosition(Pixel p);

    // The four texts of a pixel: position, original, tone-mapped, tone-mapped 8-bit.
    static String positionText(const ProbedPixel& pixel);
    static String originalText(const ProbedPixel& pixel);
    static String toneMappedText(const ProbedPixel& pixel);
    static String toneMapped8BitText(const ProbedPixel& pixel);
    // Any of red, green, blue of either colour infinite or not a number.
    static bool hasInvalidValue(const ProbedPixel& pixel);

    StaticText* getLabel(int index) const { return labels[index]; }
    StaticText* getWarningLabel() const { return warningLabel; }
    const wxImage& getSwatch() const { return swatch; }

private:
    StaticText* labels[4] = {};
    StaticText* warningLabel = nullptr;
    wxImage swatch;
    wxStaticBitmap* swatchView = nullptr;
    Function<ProbedPixel(const Pixel&)> lookup;
    String warningText;
};

} // namespace Ostrel::Wx
