// The pixel probe: its four texts exactly, also in a German locale (the numbers keep "."), the
// 8-bit line's clamping and rounding, the swatch on the screen, the frame beside the point, and
// the warning for values that are not finite, hidden again at the next finite pixel.

#include "ostrellibwx/widgets/pixelprobe.h"

#include "ostrellibwx/statictext.h"

#include "tests/support/guisession.h"
#include "tests/support/locales.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <string>

using namespace Ostrel;
using Ostrel::Test::turnLoopFor;
using Ostrel::Test::waitFor;
using Probe = Wx::PixelProbe;

namespace {

// The characters are copied into the std::string before the temporary from toUtf8() goes away at
// the end of the statement, so the result can be kept and compared freely.
std::string utf8(const String& text) { return text.toUtf8().get(); }

// The pixel carries one alpha for both colours, which is why the original and the tone mapped text
// of a row expect the same A.
Probe::ProbedPixel pixelOf(Rgb original, Rgb toneMapped, float alpha, Pixel position) {
    Probe::ProbedPixel p;
    p.original = original;
    p.toneMapped = toneMapped;
    p.alpha = alpha;
    p.position = position;
    return p;
}

// Runs every row under both locales. The five functions are called on the class without a window,
// so this test needs no GUI session.
TEST(PixelProbe, TheTextsFollowTheirFormatsWithThe8BitLineClampedAndRounded) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        Probe::ProbedPixel pixel;
        const char* position;
        const char* original;
        const char* toneMapped;
        const char* eightBit;
        // True as soon as a channel of either colour is NaN or infinite: the fifth row has it only
        // in the original, the sixth only in the tone mapped colour. Finite values outside 0..1,
        // such as -2 or 40, give no warning.
        bool warning;
    };
    // The 8-bit numbers are the value times 255, rounded: 0.5 gives 127.5 and so 128, 0.998 gives
    // 254.49 and so 254, 0.002 gives 0.51 and so 1. Clamping turns -0.25 into 0 and 1.5 into 255.
    const Row rows[] = {
        {pixelOf(Rgb(0.5f, 1.25f, 0.0001f), Rgb(0.5f, 0.998f, 0.002f), 1.0f, Pixel(12, 345)), "Position:\n12\n345",
         "Original\nLinear RGB:\nR: 0.50000\nG: 1.25000\nB: 0.00010\nA: 1.00000",
         "Tonemapped\nsRGB:\nR: 0.50000\nG: 0.99800\nB: 0.00200\nA: 1.00000",
         "Tonemapped\nsRGB 8-bit:\nR: 128\nG: 254\nB: 1\nA: 255", false},
        // beyond 0..1: shown unclamped as numbers, clamped in the 8-bit line; alpha + 0.5 truncated
        {pixelOf(Rgb(-2, 0, 40), Rgb(-0.25f, 1.5f, 0.2f), 1.7f, Pixel(-1, 0)), "Position:\n-1\n0",
         "Original\nLinear RGB:\nR: -2.00000\nG: 0.00000\nB: 40.00000\nA: 1.70000",
         "Tonemapped\nsRGB:\nR: -0.25000\nG: 1.50000\nB: 0.20000\nA: 1.70000",
         "Tonemapped\nsRGB 8-bit:\nR: 0\nG: 255\nB: 51\nA: 255", false},
        {pixelOf(Rgb(0, 0, 0), Rgb(0, 0, 0), 0.5f, Pixel(0, 0)), "Position:\n0\n0",
         "Original\nLinear RGB:\nR: 0.00000\nG: 0.00000\nB: 0.00000\nA: 0.50000",
         "Tonemapped\nsRGB:\nR: 0.00000\nG: 0.00000\nB: 0.00000\nA: 0.50000",
         "Tonemapped\nsRGB 8-bit:\nR: 0\nG: 0\nB: 0\nA: 128", false},
        // not a number shows 0 in the 8-bit line
        {pixelOf(Rgb(nan, 0, 0), Rgb(nan, 0.1f, 0), nan, Pixel(3, 4)), "Position:\n3\n4",
         "Original\nLinear RGB:\nR: nan\nG: 0.00000\nB: 0.00000\nA: nan",
         "Tonemapped\nsRGB:\nR: nan\nG: 0.10000\nB: 0.00000\nA: nan",
         "Tonemapped\nsRGB 8-bit:\nR: 0\nG: 26\nB: 0\nA: 0", true},
        {pixelOf(Rgb(0, INFINITY, 0), Rgb(0, 1, 0), 0, Pixel(3, 4)), "Position:\n3\n4",
         "Original\nLinear RGB:\nR: 0.00000\nG: inf\nB: 0.00000\nA: 0.00000",
         "Tonemapped\nsRGB:\nR: 0.00000\nG: 1.00000\nB: 0.00000\nA: 0.00000",
         "Tonemapped\nsRGB 8-bit:\nR: 0\nG: 255\nB: 0\nA: 0", true},
        {pixelOf(Rgb(0, 0, 0), Rgb(0, 0, -INFINITY), 0, Pixel(3, 4)), "Position:\n3\n4",
         "Original\nLinear RGB:\nR: 0.00000\nG: 0.00000\nB: 0.00000\nA: 0.00000",
         "Tonemapped\nsRGB:\nR: 0.00000\nG: 0.00000\nB: -inf\nA: 0.00000",
         "Tonemapped\nsRGB 8-bit:\nR: 0\nG: 0\nB: 0\nA: 0", true},
    };
    const char* locales[] = {"C.UTF-8", "de_DE.UTF-8"};
    for (const char* name : locales) {
        SCOPED_TRACE(name);
        // A locale that is not installed fails the test instead of passing unnoticed. The loop
        // moves on before any global state has changed, so there is nothing to restore.
        if (!Ostrel::Test::localeInstalled(name)) {
            ADD_FAILURE() << Ostrel::Test::localeMissing(name);
            continue;
        }
        // as GTK's start-up leaves it, and the C++ global locale too
        const std::string before = std::setlocale(LC_ALL, nullptr);
        // The old name was copied into a string because a later setlocale call may overwrite the
        // buffer it points to. The C locale governs printf, the C++ global locale governs newly
        // made streams, so both are switched.
        std::setlocale(LC_ALL, name);
        const std::locale previous = std::locale::global(std::locale(name));
        char printed[32];
        std::snprintf(printed, sizeof printed, "%.1f", 0.5);
        // Without this proof that printf now writes a comma, the rows below could pass in a locale
        // that never changed.
        if (std::string(name) == "de_DE.UTF-8") {
            EXPECT_STREQ(printed, "0,5") << "the locale took effect";
        }
        // The checks are EXPECT, not ASSERT, because an early return would leave the German locale
        // set for the tests that follow.
        for (const Row& row : rows) {
            EXPECT_EQ(utf8(Probe::positionText(row.pixel)), row.position);
            EXPECT_EQ(utf8(Probe::originalText(row.pixel)), row.original);
            EXPECT_EQ(utf8(Probe::toneMappedText(row.pixel)), row.toneMapped);
            EXPECT_EQ(utf8(Probe::toneMapped8BitText(row.pixel)), row.eightBit);
            EXPECT_EQ(Probe::hasInvalidValue(row.pixel), row.warning) << row.original;
        }
        // The C locale is restored last, since std::locale::global may itself call setlocale when
        // the locale has a name.
        std::locale::global(previous);
        std::setlocale(LC_ALL, before.c_str());
    }
}

TEST(PixelProbe, SitsBesideThePointShowsTheSwatchAndTheWarningOnlyForValuesThatAreNotFinite) {
    REQUIRE_GUI();
    Probe::ProbedPixel next = pixelOf(Rgb(0.2f, 0.4f, 0.6f), Rgb(0.2f, 0.4f, 0.6f), 1.0f, Pixel(0, 0));
    // Starts at a point that no update below passes, so 300, 200 can only come from the callback.
    Pixel asked(-1, -1);
    // The callback holds next and asked by reference: changing next between two updates changes
    // what the probe reads, and both must live as long as the probe.
    auto* probe = new Probe(nullptr,
                            [&](const Pixel& p) {
                                asked = p;
                                Probe::ProbedPixel r = next;
                                r.position = p;
                                return r;
                            },
                            String(u"Invalid pixel value"));
    EXPECT_FALSE(probe->IsShown()) << "made hidden";
    EXPECT_TRUE(probe->HasFlag(wxFRAME_NO_TASKBAR));
    EXPECT_FALSE(probe->HasFlag(wxCAPTION));
    probe->updatePosition(Pixel(300, 200));
    probe->Show();
    waitFor([probe] { return probe->IsShownOnScreen(); });
    turnLoopFor(std::chrono::milliseconds(200));
    EXPECT_EQ(asked.x, 300);
    EXPECT_EQ(asked.y, 200);
    // The frame sits 20 pixels right of and below the point, 300 + 20 and 200 + 20.
    EXPECT_EQ(probe->GetPosition(), wxPoint(320, 220));
    EXPECT_EQ(probe->getLabel(0)->GetLabel(), "Position:\n300\n200");
    EXPECT_FALSE(probe->getWarningLabel()->IsShown());
    EXPECT_EQ(probe->getWarningLabel()->GetLabel(), "Invalid pixel value");
    EXPECT_EQ(probe->getWarningLabel()->GetForegroundColour(), wxColour(144, 20, 20));
    EXPECT_EQ(probe->GetBackgroundColour(), wxColour(171, 171, 171));
    const wxImage& swatch = probe->getSwatch();
    EXPECT_EQ(swatch.GetSize(), wxSize(45, 27));
    // The last pixel of the 45 by 27 swatch, so the colour fills it to the corner; 0.2, 0.4 and
    // 0.6 times 255 are 51, 102 and 153.
    EXPECT_EQ(Ostrel::Test::pixelText(swatch, 44, 26), "51,102,153");
    EXPECT_EQ(Ostrel::Test::pixelText(Ostrel::Test::captureScreen(probe->GetScreenRect()), 7 + 20, 7 + 3 + 13), "51,102,153");

    // Only the original colour becomes invalid; the tone mapped one stays finite, and the warning
    // must still appear.
    next.original.g = std::numeric_limits<float>::quiet_NaN();
    probe->updatePosition(Pixel(10, 20));
    turnLoopFor(std::chrono::milliseconds(100));
    EXPECT_EQ(probe->GetPosition(), wxPoint(30, 40));
    EXPECT_TRUE(probe->getWarningLabel()->IsShown());
    // The height with the warning shown, to compare with the height after it is hidden.
    const int tall = probe->GetSize().y;

    next.original.g = 0.4f;
    probe->updatePosition(Pixel(10, 20));
    turnLoopFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(probe->getWarningLabel()->IsShown());
    EXPECT_LT(probe->GetSize().y, tall) << "fitted again";
    probe->Destroy();
    // Destroy() defers the deletion of a top level window, so the loop turns once more while next
    // and asked still exist.
    turnLoopFor(std::chrono::milliseconds(50));
}

} // namespace
