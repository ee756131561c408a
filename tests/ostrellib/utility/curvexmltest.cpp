/*
 * Checks that colour curves are written to XML and read back. Export is compared with a fixed
 * text, with what Python's ElementTree sees, and under a locale with a decimal comma. The import
 * tests build small documents from string helpers and pass them to importText, which starts from a
 * known sample curve and records the result, any exception text and the curves afterwards.
 * Starting from the sample is what lets the failure tests see which channels were replaced and
 * which were left alone. The last test sends one curve through both directions.
 */
#include "ostrellib/io/xmlnode.h"
#include "ostrellib/io/xmlvalidator.h"
#include "ostrellib/utility/curves.h"

#include "tests/ostrellib/io/streampeers.h"
#include "tests/support/filetext.h"
#include "tests/support/locales.h"
#include "tests/support/ostrelmatchers.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"
#include "tests/support/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <string>
#include <vector>

namespace Ostrel {
namespace {

using Ostrel::Test::utf8;

// The view ends with the parameter it refers to, so the points must be copied into the curve here.
Curve makeCurve(std::vector<Vector2> points, CurveInterpolation kind) {
    return Curve(ArrayView<const Vector2>(points.data(), int64_t(points.size())), kind);
}

std::vector<Vector2> pointsOf(const Curve& curve) { return {curve.points.begin(), curve.points.end()}; }

// Red: linear through (0, 0), (0.25, 0.5), (1, 1); green chordal with a point above 1 and one with
// seven digits; blue the identity; master uniform.
ColorCurve sampleCurve() {
    // Four default curves to begin with, so blue, which is never assigned, stays the identity.
    StaticArray<Curve, 4> curves;
    curves[int(CurveChannel::Red)] = makeCurve({{0, 0}, {0.25f, 0.5f}, {1, 1}}, CurveInterpolation::PiecewiseLinear);
    // These numbers try the text format: 0.1234567 is written with six digits as 0.123457, and
    // 1e-7 in exponent form as 1e-07.
    curves[int(CurveChannel::Green)] =
        makeCurve({{0, 0.1f}, {0.1234567f, 2.5f}, {1, 1e-7f}}, CurveInterpolation::PiecewiseCubicChordal);
    curves[int(CurveChannel::Master)] = makeCurve({{0, 0}, {0.5f, 0.75f}, {1, 1}}, CurveInterpolation::PiecewiseCubicUniform);
    return ColorCurve(std::move(curves));
}

// The interpolation comes before the points, tabs mark the depth, and the master is written after
// the three colours. The locale test compares with this text as well.
const char* const kSampleText = "<colorCurve>\n"
                                "\t<red>\n"
                                "\t\t<interpolation>PiecewiseLinear</interpolation>\n"
                                "\t\t<controlPoint>0 0</controlPoint>\n"
                                "\t\t<controlPoint>0.25 0.5</controlPoint>\n"
                                "\t\t<controlPoint>1 1</controlPoint>\n"
                                "\t</red>\n"
                                "\t<green>\n"
                                "\t\t<interpolation>PiecewiseCubicChordal</interpolation>\n"
                                "\t\t<controlPoint>0 0.1</controlPoint>\n"
                                "\t\t<controlPoint>0.123457 2.5</controlPoint>\n"
                                "\t\t<controlPoint>1 1e-07</controlPoint>\n"
                                "\t</green>\n"
                                "\t<blue>\n"
                                "\t\t<interpolation>PiecewiseCubic</interpolation>\n"
                                "\t\t<controlPoint>0 0</controlPoint>\n"
                                "\t\t<controlPoint>1 1</controlPoint>\n"
                                "\t</blue>\n"
                                "\t<master>\n"
                                "\t\t<interpolation>PiecewiseCubicUniform</interpolation>\n"
                                "\t\t<controlPoint>0 0</controlPoint>\n"
                                "\t\t<controlPoint>0.5 0.75</controlPoint>\n"
                                "\t\t<controlPoint>1 1</controlPoint>\n"
                                "\t</master>\n"
                                "</colorCurve>\n";

// Passing true to toString gives the indented form compared here; false gives the form without
// white space between elements.
TEST(ColorCurveXml, ExportWritesTheTreeInChannelOrder) {
    EXPECT_EQ(utf8(sampleCurve().exportColorCurve().toString(true)), kSampleText);

    // what Python's ElementTree reads from it
    const Ostrel::Test::TempFolder folder;
    // The compact form is needed here: with indentation, the parent elements would have line
    // breaks and tabs as their text, not the empty text expected below.
    Ostrel::Test::writeText(folder / "curve.xml", utf8(sampleCurve().exportColorCurve().toString(false)));
    // Prints one line per element, indented by two spaces per level, with the text in Python's
    // quotes so that stray white space would be visible.
    const std::string script = "import sys, xml.etree.ElementTree as t\n"
                               "def dump(e, depth):\n"
                               "    print('  ' * depth + e.tag + '=' + repr(e.text or ''))\n"
                               "    for c in e: dump(c, depth + 1)\n"
                               "dump(t.parse(sys.argv[1]).getroot(), 0)\n";
    Ostrel::Test::writeText(folder / "dump.py", script);
    std::string output;
    // The slash binds more tightly than the plus, so each file path is joined first and then
    // placed between single quotes for the shell.
    ASSERT_EQ(Ostrel::Test::runCommand("/usr/bin/python3 '" + folder / "dump.py" + "' '" + folder / "curve.xml" + "' 2>&1",
                                       &output),
              0)
        << output;
    EXPECT_EQ(output, "colorCurve=''\n"
                      "  red=''\n"
                      "    interpolation='PiecewiseLinear'\n"
                      "    controlPoint='0 0'\n"
                      "    controlPoint='0.25 0.5'\n"
                      "    controlPoint='1 1'\n"
                      "  green=''\n"
                      "    interpolation='PiecewiseCubicChordal'\n"
                      "    controlPoint='0 0.1'\n"
                      "    controlPoint='0.123457 2.5'\n"
                      "    controlPoint='1 1e-07'\n"
                      "  blue=''\n"
                      "    interpolation='PiecewiseCubic'\n"
                      "    controlPoint='0 0'\n"
                      "    controlPoint='1 1'\n"
                      "  master=''\n"
                      "    interpolation='PiecewiseCubicUniform'\n"
                      "    controlPoint='0 0'\n"
                      "    controlPoint='0.5 0.75'\n"
                      "    controlPoint='1 1'\n");
}

// Writes the sample while the whole program uses German number formats; the decimal point has to
// stay a point.
TEST(ColorCurveXml, ExportIgnoresTheUserLocale) {
    ASSERT_TRUE(Ostrel::Test::localeInstalled("de_DE.UTF-8")) << Ostrel::Test::localeMissing("de_DE.UTF-8");
    // Set before the child process starts, so that an empty locale name there resolves to the
    // German one.
    const Ostrel::Test::ScopedEnv environment("LC_ALL", "de_DE.UTF-8");
    // Runs in a child process, so the changed global locale cannot reach other tests. The child
    // first makes sure that the decimal separator really is a comma; otherwise the test could pass
    // without trying anything. It reports through stderr, where the pattern expects "ok"; on a
    // mismatch the text that was written appears there.
    EXPECT_EXIT(
        {
            // a program that adopts the user's locale everywhere
            std::setlocale(LC_ALL, "");
            std::locale::global(std::locale(""));
            const std::string text = utf8(sampleCurve().exportColorCurve().toString(true));
            const bool comma = std::use_facet<std::numpunct<wchar_t>>(std::locale()).decimal_point() == L',';
            std::fprintf(stderr, "%s\n", !comma ? "locale not adopted" : text == kSampleText ? "ok" : text.c_str());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^ok\n");
}

// What importing from the document element of text does to sampleCurve, or the exception text.
struct ImportResult {
    // Stays false when the import throws, because the assignment never takes place.
    bool found = false;
    // Empty means that no exception was thrown.
    std::string error;
    ColorCurve curve = sampleCurve();
};

// Parses the text and hands the document element to the import, which looks for a colorCurve among
// its children. The curve is changed in place, so after an exception the result shows how far the
// import got.
ImportResult importText(const std::string& text) {
    const XmlReaderNode document(String::fromUtf8(text.c_str()));
    const XmlValidator validator{String(u"curve"), Io::Path(String(u"C:/curves/grade.xml"))};
    ImportResult result;
    try {
        // Text without any element gives no first child; the document node itself is passed then,
        // so that the import still runs.
        const XmlReaderNode* root = document.getFirstChild();
        result.found = result.curve.importColorCurve(validator, root ? *root : document);
    } catch (const Exception& e) {
        result.error = e.what();
    }
    return result;
}

// The points are inserted as raw markup, so a caller can leave them out or add malformed ones. The
// name is used as given for both tags, which lets tests vary its letter case.
std::string channel(const char* name, const char* interpolation, const std::string& points) {
    return std::string("<") + name + "><interpolation>" + interpolation + "</interpolation>" + points + "</" + name + ">";
}

// The extra file element is needed because the import searches the children of the node it gets,
// not that node itself.
std::string wrapped(const std::string& channels) { return "<file><colorCurve>" + channels + "</colorCurve></file>"; }

const std::string kIdentityPoints = "<controlPoint>0 0</controlPoint><controlPoint>1 1</controlPoint>";

TEST(ColorCurveXml, ImportCases) {
    const Curve identity;
    const Curve linearIdentity = makeCurve({{0, 0}, {1, 1}}, CurveInterpolation::PiecewiseLinear);
    // Blue and master for the rows that test red or green; all four channels are needed for a
    // valid import.
    const std::string others = channel("blue", "PiecewiseCubic", kIdentityPoints) +
                               channel("master", "PiecewiseCubic", kIdentityPoints);
    struct Case {
        const char* what;
        std::string text;
        CurveChannel checked; // the channel whose curve is compared
        Curve expected;
    };
    // In the row with negative numbers, "0.8 -0.2 and more" becomes (0.8, 0), " -0.2 1.5" becomes
    // (0, 1.5) and the tab separates 0.4 and 0.25. Ordered by x this gives (0, 1.5), (0.4, 0.25),
    // (0.8, 0). A single point falls back to the identity points but keeps the kind from the file,
    // so the result is the linear identity.
    const Case cases[] = {
        {"any order and letter case",
         wrapped(channel("Master", "PiecewiseCubic", kIdentityPoints) + channel("BLUE", "PiecewiseCubic", kIdentityPoints) +
                 channel("gReen", "PiecewiseCubic", kIdentityPoints) + channel("RED", "PiecewiseLinear", kIdentityPoints)),
         CurveChannel::Red, linearIdentity},
        {"interpolation in lower case",
         wrapped(channel("red", "piecewisecubicchordal", kIdentityPoints) +
                 channel("green", "PiecewiseCubic", kIdentityPoints) + others),
         CurveChannel::Red, makeCurve({{0, 0}, {1, 1}}, CurveInterpolation::PiecewiseCubicChordal)},
        {"negative coordinates become 0, above 1 kept, trailing words ignored, sorted by x",
         wrapped(channel("red", "PiecewiseLinear",
                         "<controlPoint>0.8 -0.2 and more</controlPoint><controlPoint> -0.2 1.5</controlPoint>"
                         "<controlPoint>0.4\t0.25</controlPoint>") +
                 channel("green", "PiecewiseCubic", kIdentityPoints) + others),
         CurveChannel::Red, makeCurve({{0, 1.5f}, {0.4f, 0.25f}, {0.8f, 0}}, CurveInterpolation::PiecewiseLinear)},
        {"one point gives the identity points with the kind read",
         wrapped(channel("red", "PiecewiseCubic", kIdentityPoints) + channel("green", "PiecewiseLinear", "<controlPoint>0.5 0.5</controlPoint>") +
                 others),
         CurveChannel::Green, linearIdentity},
        {"exponent notation", wrapped(channel("red", "PiecewiseCubic", kIdentityPoints) +
                                      channel("green", "PiecewiseCubic", "<controlPoint>1e-07 2.5e0</controlPoint><controlPoint>1 1</controlPoint>") + others),
         CurveChannel::Green, makeCurve({{1e-7f, 2.5f}, {1, 1}}, CurveInterpolation::PiecewiseCubic)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImportResult result = importText(c.text);
        EXPECT_TRUE(result.found);
        EXPECT_EQ(result.error, "");
        const Curve& got = result.curve.curves[int(c.checked)];
        // On failure the points that were read are printed, since the comparison itself only says
        // yes or no.
        EXPECT_TRUE(got == c.expected) << testing::PrintToString(pointsOf(got));
        EXPECT_EQ(got.interpolation, c.expected.interpolation);
    }
    // every channel replaced
    const ImportResult all = importText(cases[0].text);
    EXPECT_TRUE(all.curve.curves[int(CurveChannel::Master)] == identity);
    EXPECT_TRUE(all.curve.curves[int(CurveChannel::Green)] == identity);
}

// Checks the message, the file name and the element path of each failure, and then which channels
// the failed import has changed.
TEST(ColorCurveXml, ImportFailures) {
    const std::string green = channel("green", "PiecewiseCubic", kIdentityPoints);
    const std::string blue = channel("blue", "PiecewiseCubic", kIdentityPoints);
    const std::string master = channel("master", "PiecewiseCubic", kIdentityPoints);
    // Linear with two points, so it can be told apart from the sample's red, which is linear with
    // three.
    const std::string red = channel("red", "PiecewiseLinear", kIdentityPoints);
    const std::string frame = "ERROR in curve file: ";
    struct Case {
        const char* what;
        std::string text;
        std::string message; // the start of the exception's text
        std::string path;    // a part of the element path
    };
    // Rows with the path <colorCurve> break the rules for its children. These are checked before
    // any channel is read, so even a faulty element at the very end leaves red untouched. The
    // other rows fail inside green, after red has been read.
    const Case cases[] = {
        {"missing blue", wrapped(red + green + master),
         frame + "Missing mandatory child element(s) 'blue': required at least 1 element, but only 0 are present", "<colorCurve>"},
        {"second red", wrapped(red + red + green + blue + master),
         frame + "Too many child elements of type 'red': required at most 1 element, but 2 are present", "<colorCurve>"},
        {"extra child", wrapped(red + green + blue + master + "<alpha/>"), frame + "Unknown child element: 'alpha'", "<colorCurve>"},
        {"no control point", wrapped(red + channel("green", "PiecewiseCubic", "") + blue + master),
         frame + "Missing mandatory child element(s) 'controlPoint'", "<green>"},
        {"two interpolations", wrapped(red + "<green><interpolation>PiecewiseCubic</interpolation><interpolation>PiecewiseCubic</interpolation>" + kIdentityPoints + "</green>" + blue + master),
         frame + "Too many child elements of type 'interpolation'", "<green>"},
        {"unknown interpolation", wrapped(red + channel("green", "Bezier", kIdentityPoints) + blue + master),
         frame + "Invalid curve interpolation type. Allowed values are: 'PiecewiseCubic', 'PiecewiseLinear'.\n", "<interpolation>"},
        {"one number", wrapped(red + channel("green", "PiecewiseCubic", "<controlPoint>0.5</controlPoint>") + blue + master),
         frame + "Invalid value of curve control point.\n", "<controlPoint>"},
        {"letters for a number", wrapped(red + channel("green", "PiecewiseCubic", "<controlPoint>0.5 high</controlPoint>") + blue + master),
         frame + "Invalid value of curve control point.\n", "<controlPoint>"},
        {"empty point", wrapped(red + channel("green", "PiecewiseCubic", "<controlPoint/>") + blue + master),
         frame + "Invalid value of curve control point.\n", "<controlPoint>"},
    };
    const ColorCurve before = sampleCurve();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImportResult result = importText(c.text);
        // Compares the beginning only; the file name and the element path are checked separately
        // below.
        EXPECT_THAT(result.error, testing::StartsWith(c.message));
        EXPECT_THAT(result.error, testing::HasSubstr("File name: C:/curves/grade.xml\n"));
        // The path names the element where reading failed, down to <interpolation> or
        // <controlPoint> when the fault lies in its text.
        EXPECT_THAT(result.error, testing::HasSubstr(c.path));
        // green, blue and master stay as they were
        for (const CurveChannel kept : {CurveChannel::Green, CurveChannel::Blue, CurveChannel::Master})
            EXPECT_TRUE(result.curve.curves[int(kept)] == before.curves[int(kept)]) << int(kept);
        // red was read before a failure inside green and keeps its new curve
        const bool failsInGreen = c.path != "<colorCurve>";
        // Compares two truth values, so it checks both directions: red must be the new curve when
        // the failure lies in green, and must not be when the children were rejected first.
        EXPECT_EQ(result.curve.curves[int(CurveChannel::Red)] ==
                      makeCurve({{0, 0}, {1, 1}}, CurveInterpolation::PiecewiseLinear),
                  failsInGreen);
    }
}

TEST(ColorCurveXml, NoColorCurveChangesNothing) {
    // Three ways to have nothing to import: a different child, a colorCurve that is the document
    // element itself, and text without elements. None is an error; the import returns false and
    // leaves the curves as they were.
    for (const std::string text : {"<file><curve/></file>", "<colorCurve/>", "not xml at all"}) {
        SCOPED_TRACE(text);
        const ImportResult result = importText(text);
        EXPECT_FALSE(result.found);
        EXPECT_EQ(result.error, "");
        EXPECT_TRUE(result.curve == sampleCurve());
    }
    // the child of the node given, not the node itself or a grandchild
    EXPECT_FALSE(importText("<a><b><colorCurve/></b></a>").found);
}

// Equality allows a difference of one millionth, which covers what is lost by writing six digits.
TEST(ColorCurveXml, ExportThenImportGivesEqualCurves) {
    StaticArray<Curve, 4> curves;
    // The points are sorted by x and not negative, since the import sorts them and raises negative
    // numbers to 0. Values above 1, such as 1.25 and 3.5, survive. Each channel has a different
    // kind, so swapped channels would be noticed.
    curves[0] = makeCurve({{0, 0.015625f}, {0.3f, 0.7f}, {0.6f, 0.2f}, {1.25f, 3.5f}}, CurveInterpolation::PiecewiseCubic);
    curves[1] = makeCurve({{0.1f, 0.9f}, {0.9f, 0.1f}}, CurveInterpolation::PiecewiseLinear);
    curves[2] = makeCurve({{0, 0}, {0.333333f, 0.5f}, {1, 1}}, CurveInterpolation::PiecewiseCubicUniform);
    curves[3] = makeCurve({{0, 1}, {0.2f, 0.4f}, {0.4f, 0.8f}, {0.6f, 0.1f}, {1, 0}}, CurveInterpolation::PiecewiseCubicChordal);
    const ColorCurve original(std::move(curves));
    // Gives the exported colorCurve a parent, as the import expects to find it one level below the
    // node it is given.
    XmlWriterNode document(u"file", String());
    document.addChild(original.exportColorCurve());
    const XmlReaderNode read(document.toString(true));
    ColorCurve copy;
    // The document element was written just above, so the first child exists and can be
    // dereferenced.
    EXPECT_TRUE(copy.importColorCurve(XmlValidator{String(u"curve"), Io::Path()}, *read.getFirstChild()));
    EXPECT_TRUE(copy == original);
    // The same again with the compact form and through UTF-8 text. The target starts as the sample
    // curve this time, so equality also shows that nothing of the old curves is left.
    EXPECT_TRUE(importText(utf8(document.toString(false))).curve == original);
}

} // namespace
} // namespace Ostrel
