// The image-save settings dialog over all sixteen rows of the format table: the answer without a
// dialog, the title, radio buttons and check box offered, the keys (xdotool: Return, keypad Enter,
// Escape) and clicks (XTest) that end it, a remembering provider, and every offered answer saved
// by saveImage into a file that python3-openimageio reads in that type, with alpha exactly when
// checked.

#include "ostrellibwx/widgets/imagesavesettingsdialog.h"

#include "ostrellibwx/button.h"
#include "ostrellibwx/checkbox.h"

#include "ostrellib/image/bitmap.h"
#include "ostrellib/io/path.h"
#include "tests/support/command.h"
#include "tests/support/guisession.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/radiobut.h>
#include <wx/timer.h>

using namespace Ostrel;
using Ostrel::Test::turnLoopFor;
using Ostrel::Test::XTest;
using Dialog = Wx::ImageSaveSettingsDialog;
using F = ImageSavePixelFormat;

namespace {

struct Provider : Dialog::DefaultsProvider {
    // Given for whatever format is asked; empty stands for a user who has never saved before.
    Optional<ImageSaveSettings> stored;
    std::vector<std::pair<ImageFormat, ImageSaveSettings>> saved;
    // Counts the questions, which shows whether defaults were read even when nothing was stored or
    // saved.
    int asked = 0;
    Optional<ImageSaveSettings> getDefaults(ImageFormat) override {
        ++asked;
        return stored;
    }
    void saveDefaults(ImageFormat format, const ImageSaveSettings& settings) override { saved.emplace_back(format, settings); }
};

// What the dialog showed and how it answered.
struct DialogRun {
    bool shown = false;
    std::string title;
    std::vector<std::string> radios;
    // The position in radios of the button that was on when the dialog appeared; -1 when none was
    // on or there were none.
    int checked = -1;
    bool hasAlpha = false;
    std::string alphaLabel;
    bool alphaChecked = false;
    // Set when the watchdog had to close the dialog, so an answer that never arrived can be told
    // from a real Cancel.
    bool timedOut = false;
    Optional<ImageSaveSettings> result;
};

// Goes depth first and puts each child before its own children; the window itself is not added.
// Radio buttons are numbered in this order.
void collect(wxWindow* window, std::vector<wxWindow*>& all) {
    for (wxWindow* child : window->GetChildren()) {
        all.push_back(child);
        collect(child, all);
    }
}

// Null as long as no dialog is in its modal loop; the step in run() then tries again later.
wxDialog* modalDialog() {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
            return dialog;
    return nullptr;
}

// Focuses the window whose whole title matches, waits for that, then sends the key to it. The
// command's result is not looked at: a key that went nowhere shows as a timeout in run().
void xdotoolKey(const std::string& title, const std::string& key) {
    Ostrel::Test::commandOutput("xdotool search --onlyvisible --name '^" + title + "$' windowfocus --sync key --clearmodifiers " +
                                key + " 2>/dev/null");
}

// Runs requestSettingsFromUser; once its dialog is on the screen, notes what it shows, lets adjust
// change it and answers: "Return", "KP_Enter", "Escape" (keys), "OK", "Cancel" (clicks) or
// "radio Return" (Return with the first radio button focused).
DialogRun run(ImageFormat format, Provider* provider, const std::string& answer,
        const std::function<void(wxDialog*)>& adjust = {}) {
    DialogRun r;
    wxTimer watchdog;
    // The call under test blocks until its dialog closes. Ending the dialog with Cancel lets a
    // test whose key or click got lost fail instead of hanging.
    watchdog.Bind(wxEVT_TIMER, [&r](wxTimerEvent&) {
        if (wxDialog* d = modalDialog()) {
            r.timedOut = true;
            d->EndModal(wxID_CANCEL);
        }
    });
    // Ends with the call: a step still queued then does nothing.
    auto active = std::make_shared<bool>(true);
    std::function<void()> step;
    // The function queues itself again and so refers to step by reference, like the other locals,
    // while the flag is held by value. A copy still in the queue after run() has returned
    // therefore finds a live flag and stops before it touches the dead locals.
    step = [&, active] {
        if (!*active)
            return;
        wxDialog* dialog = modalDialog();
        // The dialog may not exist or not be visible yet; queueing again instead of waiting here
        // gives the event loop time to build it.
        if (!dialog || !dialog->IsShownOnScreen()) {
            wxTheApp->CallAfter(step);
            return;
        }
        // Time for layout, painting and the first focus change, so that what is noted and clicked
        // below is the settled dialog.
        turnLoopFor(std::chrono::milliseconds(100));
        r.shown = true;
        r.title = dialog->GetTitle().ToStdString();
        std::vector<wxWindow*> all;
        collect(dialog, all);
        for (wxWindow* w : all) {
            if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
                // The index is taken before the label is added, so the first radio button found
                // counts as 0.
                if (radio->GetValue())
                    r.checked = int(r.radios.size());
                r.radios.push_back(radio->GetLabel().ToStdString());
            }
            if (auto* box = dynamic_cast<Wx::CheckBox*>(w)) {
                r.hasAlpha = true;
                r.alphaLabel = box->GetLabel().ToStdString();
                r.alphaChecked = box->GetValue();
            }
        }
        // After everything was noted, so the run holds the dialog's starting state and the result
        // holds the changed one.
        if (adjust)
            adjust(dialog);
        // Counts from just before the answer is sent: the dialog then has 8 seconds to close.
        watchdog.StartOnce(8000);
        if (answer == "OK" || answer == "Cancel") {
            for (wxWindow* w : all)
                if (auto* button = dynamic_cast<Wx::Button*>(w); button && button->GetLabel() == answer) {
                    const wxRect rect = button->GetScreenRect();
                    XTest::moveTo(rect.x + rect.width / 2, rect.y + rect.height / 2);
                    XTest::click(1);
                }
        } else if (answer == "radio Return") {
            for (wxWindow* w : all)
                if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
                    xdotoolKey(r.title, "shift"); // the dialog focused first
                    radio->SetFocus();
                    turnLoopFor(std::chrono::milliseconds(100));
                    // Return must be sent with the radio button holding the focus; without this
                    // check the run could pass on the dialog's ordinary handling of the key.
                    EXPECT_EQ(wxWindow::FindFocus(), radio);
                    xdotoolKey(r.title, "Return");
                    break;
                }
        } else {
            // The remaining answers are key names that xdotool understands, passed on unchanged.
            xdotoolKey(r.title, answer);
        }
    };
    // Queued before the blocking call below, so the step runs inside the dialog's own modal loop.
    // Where no dialog is needed the call returns without one, and the step first runs after the
    // flag was cleared.
    wxTheApp->CallAfter(step);
    r.result = Dialog::requestSettingsFromUser(nullptr, format, provider);
    watchdog.Stop();
    *active = false;
    // Lets a step that is still queued run and end now, not in the middle of the next run.
    turnLoopFor(std::chrono::milliseconds(50));
    return r;
}

const char* labelOf(F format) {
    switch (format) {
    case F::UINT8_RGB:
        return "8-bit sRGB";
    case F::UINT16_RGB:
        return "16-bit sRGB";
    case F::FLT16_LINEAR_RGB:
        return "16-bit floating-point linear RGB";
    default:
        return "32-bit floating-point linear RGB";
    }
}

// The saving formats are bits of one mask. The fixed order of this list is also the order of the
// radio buttons, so an index into one is an index into the other.
std::vector<F> offered(const ImageFormatDescriptor& d) {
    std::vector<F> formats;
    for (F f : {F::UINT8_RGB, F::UINT16_RGB, F::FLT16_LINEAR_RGB, F::FLT32_LINEAR_RGB})
        if (d.saveFormats & uint32_t(f))
            formats.push_back(f);
    return formats;
}

std::string utf8(const String& text) { return text.toUtf8().get(); }

TEST(ImageSaveSettings, EveryFormatWithNothingToChooseAnswersAtOnceAndTheOthersShowWhatTheyOffer) {
    REQUIRE_GUI();
    const char* answers[] = {"Return", "KP_Enter", "OK"};
    // Advances just for formats that show a dialog, so Return, keypad Enter and OK take turns
    // among them.
    int turn = 0;
    for (const ImageFormatDescriptor& d : getSupportedImageFormats()) {
        SCOPED_TRACE(utf8(d.displayName));
        const bool writable = d.features.has(ImageFormatFeature::WRITABLE);
        const bool alpha = d.features.has(ImageFormatFeature::ALPHA);
        const std::vector<F> formats = offered(d);
        const uint32_t mask = Dialog::askMask(d);
        // Bit 1 stands for a choice of pixel formats and needs more than one of them; bit 2 stands
        // for the alpha box. A writable format with two pixel formats and alpha gives 3, one that
        // can't be written gives 0.
        EXPECT_EQ(mask, !writable ? 0u : (formats.size() > 1 ? 1u : 0u) | (alpha ? 2u : 0u));
        if (mask == 0) {
            Provider provider;
            // The Escape is never sent, since there is no dialog to send it to; the answer has to
            // come all the same.
            const DialogRun r = run(d.format, &provider, "Escape");
            EXPECT_FALSE(r.shown);
            ASSERT_TRUE(r.result.hasValue());
            EXPECT_EQ(r.result->pixelFormat, F::DEFAULT);
            EXPECT_TRUE(r.result->alpha);
            // With nothing to choose, the provider is neither asked nor told, so the stored
            // settings stay as they are.
            EXPECT_EQ(provider.asked, 0);
            EXPECT_TRUE(provider.saved.empty());
            continue;
        }
        const std::string answer = answers[turn++ % 3];
        SCOPED_TRACE(answer);
        // No provider: the dialog must start from the format's own defaults and store nothing.
        const DialogRun r = run(d.format, nullptr, answer);
        ASSERT_TRUE(r.shown);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.title, utf8(d.displayName) + " Save Options");
        std::vector<std::string> labels;
        if (mask & 1)
            for (F f : formats)
                labels.push_back(labelOf(f));
        EXPECT_EQ(r.radios, labels);
        if (mask & 1) {
            ASSERT_GE(r.checked, 0);
            EXPECT_EQ(formats[size_t(r.checked)], d.defaultSaveFormat);
        }
        EXPECT_EQ(r.hasAlpha, alpha);
        if (alpha) {
            EXPECT_EQ(r.alphaLabel, "Include alpha channel");
            EXPECT_TRUE(r.alphaChecked);
        }
        ASSERT_TRUE(r.result.hasValue());
        EXPECT_EQ(r.result->pixelFormat, d.defaultSaveFormat);
        // For a format without alpha that did show a dialog the answer is false, unlike the true
        // that comes back when nothing is asked.
        EXPECT_EQ(r.result->alpha, alpha);
    }
}

TEST(ImageSaveSettings, EscapeAndCancelAnswerNothingAndStoreNothing) {
    REQUIRE_GUI();
    for (const char* answer : {"Escape", "Cancel"}) {
        SCOPED_TRACE(answer);
        Provider provider;
        const DialogRun r = run(ImageFormat::PNG, &provider, answer);
        EXPECT_TRUE(r.shown);
        EXPECT_FALSE(r.timedOut);
        EXPECT_FALSE(r.result.hasValue());
        // The defaults are read before the dialog opens, so they are asked for once even when the
        // user then gives up.
        EXPECT_EQ(provider.asked, 1);
        EXPECT_TRUE(provider.saved.empty());
    }
}

TEST(ImageSaveSettings, TheProvidersDefaultsStartTheDialogAndTheCheckedRadioIsTheAnswerThatIsStored) {
    REQUIRE_GUI();
    struct Row {
        const char* what;
        ImageFormat format;
        Optional<ImageSaveSettings> stored;
        int checked;
        F answer;
        bool alpha;
    };
    // The numbers are positions among the radio buttons offered for that format. EXR with nothing
    // stored starts at 1, its 32-bit entry; PNG ignores a stored 32-bit float, which it doesn't
    // offer, and starts at 0.
    const Row rows[] = {
        {"offered", ImageFormat::TIFF, ImageSaveSettings{F::FLT32_LINEAR_RGB, false}, 2, F::FLT32_LINEAR_RGB, false},
        {"not offered: the format's default", ImageFormat::PNG, ImageSaveSettings{F::FLT32_LINEAR_RGB, true}, 0,
         F::UINT8_RGB, true},
        {"the format's default by 0", ImageFormat::RLA, ImageSaveSettings{F::DEFAULT, true}, 1, F::UINT16_RGB, true},
        {"nothing stored", ImageFormat::EXR, {}, 1, F::FLT32_LINEAR_RGB, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Provider provider;
        provider.stored = row.stored;
        // The focus goes to the first radio button while another may be checked, as with TIFF,
        // where the third is. The answer must follow the check mark and not the focus.
        const DialogRun r = run(row.format, &provider, "radio Return");
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.checked, row.checked);
        EXPECT_EQ(r.alphaChecked, row.alpha);
        ASSERT_TRUE(r.result.hasValue()) << "Return with a radio button focused accepts";
        EXPECT_EQ(r.result->pixelFormat, row.answer);
        EXPECT_EQ(r.result->alpha, row.alpha);
        // Accepting stores the answer exactly once, under the format that was asked about.
        ASSERT_EQ(provider.saved.size(), 1u);
        EXPECT_EQ(provider.saved[0].first, row.format);
        EXPECT_EQ(provider.saved[0].second.pixelFormat, row.answer);
    }
    // a format with alpha and one pixel format: only the check box; the stored pixel format stays
    Provider provider;
    // The stored alpha is true and the box is then unchecked, so the false in the answer can come
    // from the box alone.
    provider.stored = ImageSaveSettings{F::UINT8_RGB, true};
    const DialogRun r = run(ImageFormat::BMP, &provider, "Return", [](wxDialog* dialog) {
        std::vector<wxWindow*> all;
        collect(dialog, all);
        for (wxWindow* w : all)
            if (auto* box = dynamic_cast<Wx::CheckBox*>(w))
                box->SetValue(false);
    });
    EXPECT_TRUE(r.radios.empty());
    ASSERT_TRUE(r.result.hasValue());
    EXPECT_EQ(r.result->pixelFormat, F::UINT8_RGB);
    EXPECT_FALSE(r.result->alpha);
}

TEST(ImageSaveSettings, EveryOfferedAnswerSavedGivesAFileOfThatTypeWithAlphaExactlyWhenChecked) {
    REQUIRE_GUI();
    Ostrel::Test::TempFolder folder;
    // A small picture whose red rises to the right and green downward, with an alpha of 0.75 that
    // is neither missing nor full.
    BitmapImpl<Rgb, 0> pixels(8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            pixels(x, y) = Rgb(float(x) / 8, float(y) / 6, 0.5f, 0.75f);
    struct Expected {
        std::string file;
        int channels;
        std::string type;
    };
    // Filled in the order of saving and checked at the end, so the Python script has to start once
    // and not for each file.
    std::vector<Expected> expected;
    for (const ImageFormatDescriptor& d : getSupportedImageFormats()) {
        const uint32_t mask = Dialog::askMask(d);
        if (mask == 0)
            continue;
        // Without a choice of pixel formats no radio buttons exist, and the format's default is
        // the one answer to expect.
        std::vector<F> formats = (mask & 1) ? offered(d) : std::vector<F>{d.defaultSaveFormat};
        for (F format : formats) {
            for (bool alpha : (mask & 2) ? std::vector<bool>{false, true} : std::vector<bool>{false}) {
                SCOPED_TRACE(utf8(d.displayName) + " " + labelOf(format) + (alpha ? " with alpha" : ""));
                const DialogRun r = run(d.format, nullptr, "Return", [&](wxDialog* dialog) {
                    std::vector<wxWindow*> all;
                    collect(dialog, all);
                    for (wxWindow* w : all) {
                        // Setting one radio button on turns the others of its group off. With no
                        // radio buttons in the dialog this matches nothing, and the default stays.
                        if (auto* radio = dynamic_cast<wxRadioButton*>(w); radio && radio->GetLabel() == labelOf(format))
                            radio->SetValue(true);
                        if (auto* box = dynamic_cast<Wx::CheckBox*>(w))
                            box->SetValue(alpha);
                    }
                });
                ASSERT_TRUE(r.result.hasValue());
                EXPECT_EQ(r.result->pixelFormat, format);
                EXPECT_EQ(r.result->alpha, alpha);
                // Image format, pixel format and alpha all go into the name, so no saved file
                // overwrites another within the test.
                const std::string file = folder / (std::to_string(int(d.format)) + "-" + std::to_string(int(format)) +
                                                   (alpha ? "-a." : ".") + utf8(d.extensions[0]));
                // A new iterator for each file, since a save may leave the one it was given at its
                // end.
                BitmapImplIterator<Rgb, 0> iterator(pixels, true);
                saveImage(Io::Path(String::fromUtf8(file.c_str())), iterator, true, Optional<ImageFormat>(d.format),
                          *r.result);
                // Indexed by the pixel format's bit: 1, 2, 4 and 8 give uint8, uint16, half and
                // float. The empty entries between belong to no single format.
                const char* types[] = {"", "uint8", "uint16", "", "half", "", "", "", "float"};
                expected.push_back({file, alpha ? 4 : 3, types[int(format)]});
            }
        }
    }
    std::string arguments;
    // The files are passed in the order of expected, and the answers are matched to them by that
    // order alone. Quotes keep each path a single argument.
    for (const Expected& e : expected)
        arguments += " '" + e.file + "'";
    std::istringstream lines(
        Ostrel::Test::commandOutput("/usr/bin/python3 " OSTREL_EDITORS_TEST_DIR "/imagetypes.py" + arguments + " 2>&1"));
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.file);
        std::string line;
        // A missing line means that the script stopped early. Its error text is part of the output
        // too, so it shows up in the comparison below.
        ASSERT_TRUE(std::getline(lines, line));
        // Each line is the channel count and the type, for example "4 uint16" for a 16-bit file
        // saved with alpha.
        EXPECT_EQ(line, std::to_string(e.channels) + " " + e.type);
    }
}

} // namespace
