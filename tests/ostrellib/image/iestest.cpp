/*
 * Checks the IES photometric file parser and the direction distribution it builds. Texts for
 * several editions, and tables written by iesText, go through parse, and valueAt asks the
 * resulting light for its value at a vertical and a horizontal angle. A further test compares
 * lookups, mean directions and mean cosines with a numpy script that gets the same table through a
 * text file. Tables list the values of one horizontal angle, called a plane below, over the
 * vertical angles, then those of the next.
 */
#include "ostrellib/image/iesparser.h"

#include "ostrellib/common/memory.h"
#include "ostrellib/io/memorystream.h"
#include "ostrellib/io/textstream.h"
#include "tests/ostrellib/image/imagepeers.h"
#include "tests/support/ostrelmatchers.h"
#include "tests/support/tempfolder.h"
#include "tests/support/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace Ostrel {
namespace {

using Ostrel::Test::ThrowsOstrelException;
using testing::StrEq;

// With lineEndsAsLf the stream hands over CR LF as a bare LF; without it the CR stays at the end
// of each line and the parser sees it.
IesLight parse(const std::string& text, bool lineEndsAsLf = false) {
    Io::TextInputStream stream(AutoPtr<Io::BinaryInputStream>(new Io::MemoryInputStream(text.data(), int64_t(text.size()))),
                               Io::UTF8, lineEndsAsLf ? Io::TextInputStream::LINE_ENDS_AS_LF : Flags<Io::TextInputStream::Open>());
    return IesParser::parseIesLight(stream);
}

// The direction of vertical angle theta (from straight down) and horizontal angle phi, in degrees.
Dir direction(double theta, double phi) {
    // Up to rounding, theta 0 gives (0, 0, -1), theta 90 with phi 0 gives (1, 0, 0) and theta 180
    // gives (0, 0, 1). At 90 the z value is about -6e-17 and not 0, so the direction lies just
    // below the horizon, where a table ending at 90 still applies.
    const double t = theta * std::numbers::pi / 180.0, p = phi * std::numbers::pi / 180.0;
    return Dir{float(std::sin(t) * std::cos(p)), float(std::sin(t) * std::sin(p)), float(-std::cos(t))};
}

float valueAt(const IesLight& light, double theta, double phi) { return light.distribution->getValue(direction(theta, phi)); }

// 1995 edition with keyword lines; the ballast-lamp field (reserved there) holds 0 and reads as 1.
const char* const k1995 = "IESNA:LM-63-1995\n"
                          "[TEST] 12345\n"
                          "[MANUFAC] Some Lighting Co.\n"
                          "[LUMCAT] DL-1\n"
                          "TILT=NONE\n"
                          "1 1000 2.0 3 2 1 2 0.5 0.5 0.1\n"
                          "0.5 0 75\n"
                          "0 45 90\n"
                          "0 90\n"
                          "100 50 0\n"
                          "80 40 0\n";

// 1991 edition, inline tilt data, CR LF line ends, values wrapped over lines.
const char* const k1991 = "IESNA91\r\n"
                          "[TEST] wrapped\r\n"
                          "TILT=INCLUDE\r\n"
                          "1\r\n"
                          "3\r\n"
                          "0 45 90\r\n"
                          "1.0 0.9 0.8\r\n"
                          "2 500 1 5 1 1 1 0.2 0.2 0.0\r\n"
                          "1 0.5 60\r\n"
                          "0 22.5 45 67.5\r\n"
                          "  90\r\n"
                          "0\r\n"
                          "400 380\r\n"
                          "300\r\n"
                          "150 20\r\n";

// 2002 edition (read as the older files), blanks after NONE, a type C table over 0-180 degrees
// with the whole sphere of vertical angles.
const char* const k2002 = "IESNA:LM-63-2002\n"
                          "[TEST] half plane\n"
                          "TILT=NONE   \n"
                          "1 -1 1 3 3 1 2 0 0 0\n"
                          "1 1 40\n"
                          "0 90 180\n"
                          "0 90 180\n"
                          "10 20 30\n"
                          "40 50 60\n"
                          "70 80 90\n";

// No edition line at all, and a tilt file that is not opened.
const char* const kOlder = "Hand-made lamp data\n"
                           "TILT=lamp.tlt\n"
                           "1 1000 1 2 5 1 1 0 0 0\n"
                           "1 0.75 10\n"
                           "0 90\n"
                           "0 90 180 270 360\n"
                           "10 0 20 0 30 0 40 0 10 0\n";

TEST(IesParser, EditionsHeadersAndScaledValues) {
    const IesLight a = parse(k1995);
    // The lines before TILT are joined without separators, and the TILT line itself is left out.
    EXPECT_EQ(Ostrel::Test::utf8(a.header), "IESNA:LM-63-1995[TEST] 12345[MANUFAC] Some Lighting Co.[LUMCAT] DL-1");
    // multiplier 2 x ballast 0.5 x ballast-lamp 1 (the 0 of the reserved field is not used)
    EXPECT_FLOAT_EQ(valueAt(a, 0, 0), 100.0f);
    EXPECT_FLOAT_EQ(valueAt(a, 45, 0), 50.0f);
    EXPECT_FLOAT_EQ(valueAt(a, 45, 90), 40.0f);
    // Halfway between both pairs of angles: (100 + 50) / 2 = 75 in the first plane, (80 + 40) / 2
    // = 60 in the second, and 67.5 between them.
    EXPECT_FLOAT_EQ(valueAt(a, 22.5, 45), 0.5f * (75.0f + 60.0f));
    // The mean is taken over the six table entries, zeros included, with no weight for solid
    // angle: 270 / 6 = 45.
    EXPECT_FLOAT_EQ(a.distribution->getMeanValue(), (100 + 50 + 80 + 40) / 6.0f);

    const IesLight b = parse(k1991, true);
    EXPECT_EQ(Ostrel::Test::utf8(b.header), "IESNA91[TEST] wrapped");
    // multiplier 1 x ballast 1 x ballast-lamp 0.5
    EXPECT_FLOAT_EQ(valueAt(b, 0, 0), 200.0f);
    // With a single horizontal angle the light is the same all round, so phi can be anything: 380
    // x 0.5 = 190.
    EXPECT_FLOAT_EQ(valueAt(b, 22.5, 123), 190.0f);
    // The inline tilt factors are read past and not applied: 300 x 0.5 stays 150, where the factor
    // 0.9 given for 45 degrees would make it 135.
    EXPECT_FLOAT_EQ(valueAt(b, 45, 300), 150.0f);
    EXPECT_FLOAT_EQ(valueAt(b, 90, 7), 10.0f);

    const IesLight c = parse(k2002);
    EXPECT_EQ(Ostrel::Test::utf8(c.header), "IESNA:LM-63-2002[TEST] half plane");
    // 30 is the third vertical angle of the first plane. A parser that swapped the two axes would
    // return 70 here.
    EXPECT_FLOAT_EQ(valueAt(c, 180, 0), 30.0f);
    EXPECT_FLOAT_EQ(valueAt(c, 90, 90), 50.0f);
    EXPECT_FLOAT_EQ(valueAt(c, 90, 270), 50.0f); // mirrored onto 90

    const IesLight d = parse(kOlder);
    EXPECT_EQ(Ostrel::Test::utf8(d.header), "Hand-made lamp data");
    // the older files use the ballast-lamp factor as it stands
    EXPECT_FLOAT_EQ(valueAt(d, 45, 90), 0.75f * 10.0f);
    // The plane at 270 holds 40 and 0, whose middle is 20. The planes cover the full circle, so
    // nothing is mirrored and 270 differs from 90, unlike in the light before.
    EXPECT_FLOAT_EQ(valueAt(d, 45, 270), 0.75f * 20.0f);
}

TEST(IesParser, LineEndsAndTiltForms) {
    // CR LF read without the line-end flag: the tilt line still ends the header and NONE is found
    // under the CR; the header keeps the CRs as they were read
    std::string crlf = k1995;
    // Inserting the CR pushes the line break to at + 1, so the search resumes at at + 2. From at +
    // 1 it would find the same break again and never end.
    for (size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2))
        crlf.insert(at, "\r");
    const IesLight raw = parse(crlf);
    EXPECT_EQ(Ostrel::Test::utf8(raw.header), "IESNA:LM-63-1995\r[TEST] 12345\r[MANUFAC] Some Lighting Co.\r[LUMCAT] DL-1\r");
    // the first line is not exactly the 1995 one, so its reserved field is taken as it stands (0)
    EXPECT_EQ(valueAt(raw, 0, 0), 0.0f);
    // With CR LF folded, the first line matches the 1995 one again and the header comes out as for
    // the LF text.
    const IesLight folded = parse(crlf, true);
    EXPECT_EQ(Ostrel::Test::utf8(folded.header), "IESNA:LM-63-1995[TEST] 12345[MANUFAC] Some Lighting Co.[LUMCAT] DL-1");

    // INCLUDE with no tilt angles; INCLUDE spread over lines as real files have it
    const std::string table = "1 1000 1 1 1 1 1 0 0 0\n1 1 10\n0\n0\n42\n";
    // The table holds the single value 42, which comes back only if the parser steps over exactly
    // the tilt numbers. One number too many or too few would shift the counts and factors that
    // follow.
    EXPECT_FLOAT_EQ(valueAt(parse("X\nTILT=INCLUDE\n1\n0\n" + table), 10, 0), 42.0f);
    EXPECT_FLOAT_EQ(valueAt(parse("X\nTILT=INCLUDE\n1\n2\n0 90\n1 0.5\n" + table), 10, 0), 42.0f);
    EXPECT_FLOAT_EQ(valueAt(parse("X\nTILT= NONE\t\n" + table), 10, 0), 42.0f);
    EXPECT_FLOAT_EQ(valueAt(parse("TILT=/no/such/file.tlt\n" + table), 10, 0), 42.0f);
    // A TILT line at the very start leaves an empty header, which is accepted.
    EXPECT_EQ(Ostrel::Test::utf8(parse("TILT=NONE\n" + table).header), "");
}

TEST(IesParser, Failures) {
    const std::string head = "IESNA:LM-63-2002\nTILT=NONE\n";
    const std::string prefix = "Error in IES file: ";
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    // A count that cannot be read is reported as -1: with one count missing the message says 5/-1,
    // and after the unreadable multiplier "lots" both are -1. 10001 is one above the limit, since
    // 10000 passes this check in the next test. Zero counts are refused like negative ones. The
    // later texts are valid up to the field that their message names.
    const Case cases[] = {
        {"empty stream", "", "bad_optional_access"},
        {"no tilt line", "IESNA91\n[TEST] x\n", "bad_optional_access"},
        {"negative tilt count", "X\nTILT=INCLUDE\n1\n-1\n1 1000 1 1 1", prefix + "Wrong number of TILT angles: -1"},
        {"too many vertical angles", head + "1 1000 1 10001 1", prefix + "Invalid declaration of angles count: vertical/horizontal: 10001/1"},
        {"too many horizontal angles", head + "1 1000 1 3 10001", prefix + "Invalid declaration of angles count: vertical/horizontal: 3/10001"},
        {"a count missing", head + "1 1000 1 5", prefix + "Invalid declaration of angles count: vertical/horizontal: 5/-1"},
        {"no counts", head + "1 1000 lots", prefix + "Invalid declaration of angles count: vertical/horizontal: -1/-1"},
        {"negative count", head + "1 1000 1 -3 1", prefix + "Invalid declaration of angles count: vertical/horizontal: -3/1"},
        {"no vertical angles", head + "1 1000 1 0 1 1 1 0 0 0 1 1 10 0 5", prefix + "Invalid declaration of angles count: vertical/horizontal: 0/1"},
        {"no horizontal angles", head + "1 1000 1 2 0 1 1 0 0 0 1 1 10 0 90", prefix + "Invalid declaration of angles count: vertical/horizontal: 2/0"},
        {"dimensions", head + "1 1000 1 2 1 1 1 0 wide 0", prefix + "Invalid luminaire dimensions declaration"},
        {"watts", head + "1 1000 1 2 1 1 1 0 0 0 1 1", prefix + "Invalid input watts declaration"},
        {"vertical angle", head + "1 1000 1 2 1 1 1 0 0 0 1 1 10 0 up", prefix + "Invalid vertical angle"},
        {"horizontal angle", head + "1 1000 1 2 1 1 1 0 0 0 1 1 10 0 90", prefix + "Invalid horizontal angle"},
        {"tabular value", head + "1 1000 1 2 1 1 1 0 0 0 1 1 10 0 90 0 100", prefix + "Invalid tabular value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THAT([&] { parse(c.text); }, ThrowsOstrelException(StrEq(c.message)));
    }
}

// A file of a hundred bytes that declares the largest table fails where its numbers end, having
// allocated what it held rather than what it declared.
TEST(IesParser, StorageFollowsTheFileNotTheDeclaration) {
    // 10000 x 10000 floats would take 400 MB, so reserving the declared size would break the limit
    // below at once. Ten vertical angles are present, and the read of the eleventh fails.
    const std::string text = "IESNA:LM-63-2002\nTILT=NONE\n1 1000 1 10000 10000 1 1 0 0 0\n1 1 10\n0 1 2 3 4 5 6 7 8 9\n";
    ASSERT_LT(text.size(), 100u);
    // Without the reset, a larger peak from an earlier test would be measured instead of this
    // parse.
    resetPeakAllocatedMemory();
    const int64_t before = getAllocatedMemory();
    EXPECT_THAT([&] { parse(text); }, ThrowsOstrelException(StrEq("Error in IES file: Invalid vertical angle")));
    EXPECT_LT(getPeakAllocatedMemory() - before, 1 << 20);
}

// values must hold one number for each pair of angles, plane by plane, as its size is not checked
// against the counts. The multiplier and both ballast factors are written as 1, so the parsed
// light returns the numbers unscaled.
std::string iesText(const std::vector<float>& vertical, const std::vector<float>& horizontal, const std::vector<float>& values) {
    std::ostringstream out;
    // Nine significant digits are enough to bring a float back unchanged from text.
    out.precision(9);
    out << "IESNA:LM-63-2002\n[TEST] generated\nTILT=NONE\n1 1000 1 " << vertical.size() << ' ' << horizontal.size()
        << " 1 1 0 0 0\n1 1 100\n";
    for (const float v : vertical)
        out << v << ' ';
    out << '\n';
    for (const float h : horizontal)
        out << h << ' ';
    out << '\n';
    // Lines break after each tenth value without regard to the planes, since the parser reads
    // numbers across line ends.
    for (size_t i = 0; i < values.size(); ++i)
        out << values[i] << ((i + 1) % 10 == 0 ? '\n' : ' ');
    out << '\n';
    return out.str();
}

struct Table {
    const char* what;
    std::vector<float> vertical;
    std::vector<float> horizontal;
};

std::vector<float> randomValues(std::mt19937& random, size_t count) {
    std::uniform_real_distribution<float> candela(0.0f, 1000.0f);
    std::vector<float> values(count);
    for (float& v : values)
        v = candela(random);
    return values;
}

// Random directions, lookups and the grid sums against numpy, for each kind of type C table.
TEST(DirectionDistribution, MatchesNumpyReference) {
    // The span of the horizontal angles selects the symmetry: 0 to 90 is mirrored into four
    // quadrants, 0 to 180 onto the other half, and 0 to 360 is used as given. A single angle means
    // no dependence on phi. A table whose vertical angles end at 90 emits nothing upwards.
    const Table tables[] = {
        {"quadrant 0-90", {0, 5, 15, 30, 45, 60, 75, 90, 105, 120, 135, 150, 165, 180}, {0, 22.5f, 45, 67.5f, 90}},
        {"plane 0-180", {0, 10, 20, 40, 60, 80, 90, 120, 150, 180}, {0, 30, 60, 90, 120, 150, 180}},
        {"full 0-360", {0, 30, 60, 90, 120, 150, 180}, {0, 45, 90, 135, 180, 225, 270, 315, 360}},
        {"lower hemisphere", {0, 10, 25, 45, 65, 80, 90}, {0, 90, 180, 270, 360}},
        {"one horizontal angle", {0, 20, 40, 60, 80, 100, 120, 140, 160, 180}, {0}},
        {"one vertical angle", {30}, {0, 90, 180}},
    };
    std::mt19937 random(115);
    std::normal_distribution<float> gauss;
    const Ostrel::Test::TempFolder folder;
    for (const Table& table : tables) {
        SCOPED_TRACE(table.what);
        const std::vector<float> values = randomValues(random, table.vertical.size() * table.horizontal.size());
        const IesLight light = parse(iesText(table.vertical, table.horizontal, values));
        const Abstract::DirectionDistribution& distribution = *light.distribution;

        std::vector<Dir> directions;
        while (directions.size() < 400) {
            // Three normally distributed numbers divided by their length give directions spread
            // evenly over the sphere.
            float x = gauss(random), y = gauss(random), z = gauss(random);
            const float length = std::sqrt(x * x + y * y + z * z);
            x /= length, y /= length, z /= length;
            // Directions this close to the horizon are drawn again, since rounding could put the
            // distribution and the script on different sides of the step. The loop counts accepted
            // ones, so 400 remain.
            if (std::abs(z) > 1e-3f) // the lower-hemisphere cut at the horizon is a step
                directions.push_back(Dir{x, y, z});
        }
        const std::vector<Dir> towards{{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {0.6f, 0, 0.8f}, {0, -0.8f, -0.6f}};
        // The script is handed the distribution's own grid size, so that both sum over the same
        // grid and can agree within 1e-4.
        const Pixel resolution = distribution.getTabulationResolution();

        std::ostringstream input;
        input.precision(9);
        // The order of this text is a contract with the script: counts, angles, values,
        // resolution, then each list of vectors after its length. A change here needs the same
        // change there.
        input << table.vertical.size() << ' ' << table.horizontal.size() << '\n';
        for (const float v : table.vertical)
            input << v << ' ';
        for (const float h : table.horizontal)
            input << h << ' ';
        for (const float v : values)
            input << v << ' ';
        input << '\n' << resolution.x << ' ' << resolution.y << '\n' << directions.size();
        for (const Dir& d : directions)
            input << ' ' << d.x << ' ' << d.y << ' ' << d.z;
        input << '\n' << towards.size();
        for (const Dir& d : towards)
            input << ' ' << d.x << ' ' << d.y << ' ' << d.z;
        input << '\n';
        const std::string text = input.str();
        Ostrel::Test::writeFileBytes(folder / "table.txt", std::vector<uint8_t>(text.begin(), text.end()));
        std::string output;
        ASSERT_EQ(Ostrel::Test::runPeer("iespeer.py", Ostrel::Test::quoted(folder / "table.txt"), &output), 0) << output;
        std::istringstream lines(output);

        // The results are read in a fixed order: one value per direction, four lanes of the mean
        // direction, four of the second direction, then one mean cosine per vector. Leaving out a
        // read would shift those after it.
        for (const Dir& d : directions) {
            double expected = 0;
            lines >> expected;
            // The tolerance is 1 candela, a thousandth of the largest value that randomValues
            // draws.
            EXPECT_NEAR(distribution.getValue(d), expected, 1e-3 * 1000) << d.x << ' ' << d.y << ' ' << d.z;
        }
        const Float4 mean = distribution.getMeanEmissionDirection();
        const Float4 second = distribution.getSecondDirection();
        for (int lane = 0; lane < 4; ++lane) {
            double expected = 0;
            lines >> expected;
            EXPECT_NEAR(mean[lane], expected, 1e-4) << "mean direction lane " << lane;
        }
        for (int lane = 0; lane < 4; ++lane) {
            double expected = 0;
            lines >> expected;
            EXPECT_NEAR(second[lane], expected, 1e-4) << "second direction lane " << lane;
        }
        for (const Dir& d : towards) {
            double expected = 0;
            lines >> expected;
            EXPECT_NEAR(distribution.getMeanCosine(d), expected, 1e-4) << d.x << ' ' << d.y << ' ' << d.z;
        }
        // A read past the end leaves expected at 0, which can lie close enough to pass, so output
        // that is too short is caught here.
        EXPECT_FALSE(lines.fail());
    }
}

TEST(DirectionDistribution, SymmetryHemisphereAndEmission) {
    // quadrant symmetry: one value at 30, 150, 210 and 330 degrees
    const IesLight quadrant = parse(iesText({0, 45, 90, 135, 180}, {0, 90}, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    const float at30 = valueAt(quadrant, 60, 30);
    // 180 - 150, 210 - 180 and 360 - 330 are each 30, so the three angles land on the same place
    // in the table.
    for (const double phi : {150.0, 210.0, 330.0})
        EXPECT_NEAR(valueAt(quadrant, 60, phi), at30, 1e-3f) << phi;
    // 60 lies a third of the way from 45 to 90, and 30 a third of the way from 0 to 90. The two
    // planes give 70 / 3 and 220 / 3, and mixing them 2 to 1 gives 40.
    EXPECT_NEAR(at30, (2.0 / 3) * (2.0 / 3 * 20 + 1.0 / 3 * 30) + (1.0 / 3) * (2.0 / 3 * 70 + 1.0 / 3 * 80), 1e-3);
    // beyond the last vertical angle (above 90): the last row
    const IesLight partial = parse(iesText({0, 60, 120}, {0}, {5, 6, 7}));
    EXPECT_FLOAT_EQ(valueAt(partial, 170, 0), 7.0f);

    // a downlight emits only below the horizon: 0 upwards, mean direction straight down
    const IesLight downlight = parse(iesText({0, 30, 60, 90}, {0, 90, 180, 270, 360},
                                             {900, 700, 300, 0, 900, 700, 300, 0, 900, 700, 300, 0, 900, 700, 300, 0,
                                              900, 700, 300, 0}));
    EXPECT_EQ(downlight.distribution->getValue(Dir{0, 0, 1}), 0.0f);
    EXPECT_EQ(downlight.distribution->getValue(direction(91, 40)), 0.0f);
    const Float4 down = downlight.distribution->getMeanEmissionDirection();
    // The five planes hold the same values, so the sideways parts cancel out and only the downward
    // part is left.
    EXPECT_NEAR(down[0], 0.0f, 1e-5f);
    EXPECT_NEAR(down[1], 0.0f, 1e-5f);
    EXPECT_NEAR(down[2], -1.0f, 1e-6f);
    const Float4 second = downlight.distribution->getSecondDirection();
    EXPECT_EQ(second[2], -1.0f);
    EXPECT_EQ(second[3], 1.0f);

    // an even emitter: mean cosine 1/4 towards any direction
    const IesLight even = parse(iesText({0, 90, 180}, {0}, {1000, 1000, 1000}));
    // Only the half of the sphere facing d counts: its cosines integrate to pi, and pi / (4 pi) is
    // 1/4. The tolerance leaves room for summing over a finite grid.
    for (const Dir& d : {Dir{0, 0, -1}, Dir{0, 0, 1}, Dir{0.6f, 0.8f, 0}})
        EXPECT_NEAR(even.distribution->getMeanCosine(d), 0.25f, 2e-3f);
}

TEST(DirectionDistribution, TabulationResolution) {
    struct Case {
        const char* what;
        std::vector<float> vertical;
        std::vector<float> horizontal;
        std::vector<float> values;
        Pixel expected;
    };
    // In expected, x belongs to the horizontal axis and y to the vertical one. Where the values do
    // not change along an axis, the result is the number of table angles there, as in (2, 2) for
    // the constant table with two angles each way. In the first case, 1.25 / 90 over 180 degrees
    // gives the 2.5 that is rounded down to 2 and multiplied by 4.
    const Case cases[] = {
        // mean 1; vertical gradient 1.25 / 90 (4 x floor(2.5) = 8); no horizontal one (0 gives H)
        {"gentle", {0, 90, 180}, {0, 90}, {0.375f, 1.625f, 1, 0.375f, 1.625f, 1}, Pixel(2, 8)},
        // a steep step: both proposals capped at 1000
        {"steep", {0, 0.1f, 180}, {0, 1}, {0, 1000, 1000, 1000, 0, 0}, Pixel(1000, 1000)},
        // an all-zero table divides 0 by 0: the cap
        {"all zero", {0, 90, 180}, {0, 90}, {0, 0, 0, 0, 0, 0}, Pixel(1000, 1000)},
        // two equal vertical angles: an infinite gradient, the cap
        {"equal vertical angles", {0, 45, 45, 180}, {0}, {1, 2, 3, 4}, Pixel(1, 1000)},
        // a huge horizontal angle wraps by a remainder instead of 1e30 / 360 steps
        {"huge horizontal angle", {0, 180}, {0, 1e30f}, {1, 1, 1, 1}, Pixel(2, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tables pass through text as well, so 1e30 reaches the parser in exponent form and
        // has to be read as such.
        const IesLight light = parse(iesText(c.vertical, c.horizontal, c.values));
        EXPECT_EQ(light.distribution->getTabulationResolution(), c.expected);
    }
}

} // namespace
} // namespace Ostrel
