// Curve files: the reader over a table of byte fixtures, the writer's bytes and its refusals, and
// both against an independent Python reader and writer (acvpeer.py) on random files cut at every
// length.

#include "ostrellibwx/widgets/curvefile.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/io/arraystream.h"
#include "ostrellib/io/filestream.h"
#include "ostrellib/io/memorystream.h"

#include "tests/support/command.h"
#include "tests/support/filetext.h"
#include "tests/support/tempfolder.h"
#include "tests/support/utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Ostrel;

namespace {

// Turns the integers 0 to 255 of a file into the floats 0 to 1 of a curve. Expected points are
// compared bit by bit with what the reader returns, so even a last-digit change here breaks the
// tests.
constexpr float kUnit = 0.003921569f;

std::string peerScript() { return std::string(OSTREL_WIDGETS_TEST_DIR) + "/acvpeer.py"; }

// A file from 16-bit values, big-endian.
std::string fileOf(std::initializer_list<uint16_t> values) {
    // High byte first: 255 becomes 00 ff. The result has an even length, so the cases that stop
    // inside a value append a single byte themselves.
    std::string bytes;
    for (const uint16_t v : values) {
        bytes += char(v >> 8);
        bytes += char(v & 0xff);
    }
    return bytes;
}

// Hands out one byte per read, as a decoding stream may.
class OneByteStream : public Io::BinaryInputStream {
public:
    explicit OneByteStream(const std::string& bytes) : m_bytes(bytes) {}

protected:
    // However large the count, at most one byte is delivered, so a caller that needs two bytes
    // must ask again. The end, or a count below one, gives 0.
    int64_t readImpl(void* buffer, int64_t count) override {
        if (count < 1 || m_at >= m_bytes.size())
            return 0;
        *static_cast<char*>(buffer) = m_bytes[m_at++];
        return 1;
    }
    bool eofImpl() const override { return m_at >= m_bytes.size(); }

private:
    std::string m_bytes;
    size_t m_at = 0;
};

// The float's bit pattern as eight hex digits, 1.0 being 3f800000. Comparing bits rather than
// decimals tells -0 from 0 and lets NaN equal itself; decimal text could also lose digits on the
// way to the peer.
std::string hexOf(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    // Eight digits and the terminating zero.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

// The reading of bytes in the peer's line form.
std::string readingOf(Io::BinaryInputStream& stream) {
    // Each outcome has its own first letter: C for curves, E for an error returned, X for an
    // exception thrown. A refused version must come back as E and a short read as X, so the two
    // ways of failing cannot be swapped unnoticed.
    try {
        const Expected<ColorCurve, String> curves = Wx::readCurveFile(stream);
        if (!curves)
            return "E " + Ostrel::Test::utf8(curves.error());
        std::string line = "C";
        for (const Curve& curve : curves->curves) {
            // The returned text starts with none of the three letters, so it matches no expected
            // line and the comparison fails with the reason in view.
            if (curve.interpolation != CurveInterpolation::PiecewiseCubic)
                return "wrong interpolation";
            line += " " + std::to_string(curve.points.size);
            for (const Vector2& point : curve.points)
                line += " " + hexOf(point.x) + " " + hexOf(point.y);
        }
        return line;
    } catch (const Exception& e) {
        return std::string("X ") + e.what();
    }
}

std::string readingOf(const std::string& bytes) {
    Io::MemoryInputStream stream(bytes.data(), int64_t(bytes.size()));
    return readingOf(stream);
}

// In 255ths: 255 x 0.003921569 is 1 in single precision, so the end points added by reading are
// among them.
using Points = std::vector<std::pair<int, int>>;

// Scales whole 255ths with the same factor for x and y, giving {64, 64} as 64 x kUnit twice. Pairs
// are input first here, while the file stores the output first.
Curve curveOf(const Points& points) {
    std::vector<Vector2> v;
    for (const auto& [x, y] : points)
        v.emplace_back(float(x) * kUnit, float(y) * kUnit);
    return Curve(ArrayView<const Vector2>(v.data(), int64_t(v.size())), CurveInterpolation::PiecewiseCubic);
}

// Returns whatever reached the stream even when the writer reports failure, so a test can check
// that a refusal left it empty.
std::string bytesWritten(const ColorCurve& curves, bool* result = nullptr) {
    Io::ArrayOutputStream out;
    const bool written = Wx::writeCurveFile(curves, out);
    if (result)
        *result = written;
    const ArrayView<const uint8_t> data = out.data();
    return std::string(reinterpret_cast<const char*>(data.data), size_t(data.count));
}

} // namespace

TEST(CurveFile, ReadsTheCasesOfTheFormat) {
    const Curve identity;
    // At most one of error and thrown is set. With both null the case expects curves, and channels
    // that are missing from the list count as the identity too.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Points> curves; // master, red, green, blue; an empty list is the identity
        const char* error;          // returned
        const char* thrown;
    };
    const char* version = "Version 1 of acv file is not supported.";
    const char* shortRead = "Could not load object from the stream.";
    // The values are the version, the record count, then for each record its point count and its
    // points, output before input. So 1, 10, 0 is one point with output 10 at input 0; reading
    // adds (255, 10) to close the range. Version 0 is given without a record count and still
    // expects the version error, so the version has to be judged before more is read.
    const std::vector<Case> cases = {
        {"two records leave green and blue alone", fileOf({4, 2, 2, 0, 0, 255, 255, 1, 64, 64}),
         {{{0, 0}, {255, 255}}, {{0, 64}, {64, 64}, {255, 64}}}, nullptr, nullptr},
        {"the fifth record ends the read after its point count",
         fileOf({4, 6, 1, 10, 0, 1, 20, 0, 1, 30, 0, 1, 40, 0, 3}),
         {{{0, 10}, {255, 10}}, {{0, 20}, {255, 20}}, {{0, 30}, {255, 30}}, {{0, 40}, {255, 40}}}, nullptr, nullptr},
        {"no records", fileOf({4, 0}), {}, nullptr, nullptr},
        {"a record without points is the identity", fileOf({4, 2, 0, 1, 255, 0}), {{}, {{0, 255}, {255, 255}}},
         nullptr, nullptr},
        {"unsorted points gain no end points", fileOf({4, 1, 2, 255, 255, 0, 0}), {{{0, 0}, {255, 255}}}, nullptr,
         nullptr},
        {"of equal inputs the last stays", fileOf({4, 1, 3, 10, 128, 200, 128, 0, 0}),
         {{{0, 0}, {128, 200}, {255, 200}}}, nullptr, nullptr},
        {"inputs beyond 255", fileOf({4, 1, 2, 0, 0, 65535, 65535}), {{{0, 0}, {65535, 65535}}}, nullptr, nullptr},
        {"version 1", fileOf({1, 4}), {}, version, nullptr},
        {"version 0", fileOf({0}), {}, version, nullptr},
        {"version 65535", fileOf({65535, 0}), {}, version, nullptr},
        {"empty", "", {}, nullptr, shortRead},
        {"one byte", std::string(1, '\0'), {}, nullptr, shortRead},
        {"no count", fileOf({4}), {}, nullptr, shortRead},
        {"a point cut after its output", fileOf({4, 1, 2, 0, 0, 255}), {}, nullptr, shortRead},
        {"a point cut inside its input", fileOf({4, 1, 1, 0}) + std::string(1, '\0'), {}, nullptr, shortRead},
        {"fewer records than counted", fileOf({4, 3, 1, 0, 0}), {}, nullptr, shortRead},
        {"the fifth point count missing", fileOf({4, 5, 0, 0, 0, 0}), {}, nullptr, shortRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected;
        if (c.error) {
            expected = std::string("E ") + c.error;
        } else if (c.thrown) {
            expected = std::string("X ") + c.thrown;
        } else {
            expected = "C";
            // Four channels are expected however many records the file has, since the reader
            // returns a full set with the identity in the untouched ones.
            for (size_t channel = 0; channel < 4; ++channel) {
                const Curve curve = channel < c.curves.size() && !c.curves[channel].empty()
                                        ? curveOf(c.curves[channel])
                                        : identity;
                expected += " " + std::to_string(curve.points.size);
                for (const Vector2& point : curve.points)
                    expected += " " + hexOf(point.x) + " " + hexOf(point.y);
            }
        }
        EXPECT_EQ(readingOf(c.bytes), expected);
        // The same bytes again in single-byte pieces: a short but nonzero read must not be taken
        // for the end of the file.
        OneByteStream slow(c.bytes);
        EXPECT_EQ(readingOf(slow), expected) << "one byte per read";
    }
}

TEST(CurveFile, WritesVersionFourRecordsClampedAndFlushed) {
    ColorCurve curves;
    // Values are scaled by 255, cut to whole numbers and held within 0 to 65535. Output 0.5 is
    // 127.5 and gives 127, input 0.25 gives 63, and 300 would be 76500 and gives 65535. NaN gives
    // 0, the infinities give the two limits, and input 2.0 stays 510 because the limit is not 255.
    const Vector2 odd[] = {{-0.01f, 0.5f},
                           {0.25f, -3.0f},
                           {1.0f, 300.0f},
                           {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()},
                           {2.0f, -std::numeric_limits<float>::infinity()}};
    // The interpolation has no place in the expected bytes: a linear curve is written like a cubic
    // one, and reading gives back PiecewiseCubic.
    curves.curves[1] = Curve(odd, CurveInterpolation::PiecewiseLinear);
    bool result = false;
    EXPECT_EQ(bytesWritten(curves, &result),
              fileOf({4, 4, 2, 0, 0, 255, 255, 5, 127, 0, 0, 63, 65535, 255, 65535, 0, 0, 510, 2, 0, 0, 255, 255, 2,
                      0, 0, 255, 255}));
    EXPECT_TRUE(result);

    // more points than a count holds: nothing is written
    std::vector<Vector2> many(65536);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = Vector2(float(i), 0.0f);
    curves.curves[3] = Curve(ArrayView<const Vector2>(many.data(), int64_t(many.size())), CurveInterpolation::PiecewiseCubic);
    EXPECT_EQ(bytesWritten(curves, &result), "");
    EXPECT_FALSE(result);
    many.pop_back();
    curves.curves[3] = Curve(ArrayView<const Vector2>(many.data(), int64_t(many.size())), CurveInterpolation::PiecewiseCubic);
    // Header 4, then a 2-byte count and 4 bytes a point for each channel: 2 points, the 5 odd
    // ones, 2 points and 65535, the largest count that fits.
    EXPECT_EQ(bytesWritten(curves, &result).size(), size_t(4 + 2 + 4 * 2 + 2 + 20 + 2 + 8 + 2 + 65535 * 4));
    EXPECT_TRUE(result);
}

TEST(CurveFile, AFullDeviceIsAFailedWrite) {
    // On Linux this device opens normally but fails each write with "no space left". The few bytes
    // of a default set could sit in a buffer, so the writer has to push them out before it reports
    // its result.
    Io::FileOutputStream full(Io::Path(String(u"/dev/full")), {});
    EXPECT_FALSE(Wx::writeCurveFile(ColorCurve(), full));
}

TEST(CurveFile, EverySixteenBitValueSurvivesSavingAndLoading) {
    // channel c holds the inputs c x 16384 .. c x 16384 + 16383, with outputs counting down
    ColorCurve curves;
    // Together the channels cover 0 to 65535 once as inputs and once as outputs. Since the writer
    // cuts fractions off, k x kUnit x 255 landing just below k would come back as k - 1; this
    // checks that it happens for no value.
    for (int c = 0; c < 4; ++c) {
        std::vector<Vector2> points;
        for (int k = c * 16384; k < (c + 1) * 16384; ++k)
            points.emplace_back(float(k) * kUnit, float(65535 - k) * kUnit);
        curves.curves[c] = Curve(ArrayView<const Vector2>(points.data(), int64_t(points.size())), CurveInterpolation::PiecewiseCubic);
    }
    const std::string bytes = bytesWritten(curves);
    ASSERT_EQ(bytes.size(), size_t(4 + 4 * 2 + 65536 * 4));
    size_t at = 4;
    auto next = [&bytes, &at] {
        // The casts to uint8_t keep bytes from 80 up from turning negative where char is signed,
        // which would spoil the combined value.
        const int v = uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1]);
        at += 2;
        return v;
    };
    for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(next(), 16384);
        for (int k = c * 16384; k < (c + 1) * 16384; ++k) {
            ASSERT_EQ(next(), 65535 - k);
            ASSERT_EQ(next(), k);
        }
    }

    // read back: the same points, the later channels with (0, first y) put in front
    Io::MemoryInputStream in(bytes.data(), int64_t(bytes.size()));
    const Expected<ColorCurve, String> loaded = Wx::readCurveFile(in);
    ASSERT_TRUE(loaded);
    for (int c = 0; c < 4; ++c) {
        const Stack<Vector2>& original = curves.curves[c].points;
        const Stack<Vector2>& read = loaded->curves[c].points;
        // The master channel starts at input 0 and needs no front point; the others start at 16384
        // or later and gain one. No channel gains a point at the back, as the last inputs, 16383
        // and up, already lie beyond 255.
        const int32_t added = c == 0 ? 0 : 1;
        ASSERT_EQ(read.size, original.size + added);
        for (int32_t i = 0; i < original.size; ++i) {
            ASSERT_EQ(read[i + added].x, original[i].x);
            ASSERT_EQ(read[i + added].y, original[i].y);
        }
    }
}

// Random files: counts 0 to 6 (some beyond what follows), 0 to 20 points of any values, repeated
// and unsorted inputs, other versions and trailing bytes; each read at every length by both.
TEST(CurveFile, ReadsAsThePeerDoesAtEveryLength) {
    // A fixed seed, with the draws taken straight from the generator by remainder, gives the same
    // files on each run, so a reported file number can be found again.
    std::mt19937 random(33);
    auto below = [&random](int n) { return int(random() % uint32_t(n)); };
    // A quarter of the values span all 16 bits, a quarter are 0, 85, 170 or 255 so that inputs
    // collide, and half lie in 0 to 255.
    auto value = [&](void) -> uint16_t {
        switch (below(4)) {
        case 0:
            return uint16_t(random());
        case 1:
            return uint16_t(below(4) * 85); // repeats
        default:
            return uint16_t(below(256));
        }
    };
    const Ostrel::Test::TempFolder folder;
    std::string list;
    std::vector<std::string> files;
    for (int f = 0; f < 120; ++f) {
        std::string bytes;
        auto put = [&bytes](uint16_t v) {
            bytes += char(v >> 8);
            bytes += char(v & 0xff);
        };
        // One file in ten draws its version from 0 to 7, which may still turn out to be 4.
        put(below(10) == 0 ? uint16_t(below(8)) : 4);
        const int count = below(7);
        // One file in eight states a count drawn apart from the records that follow. Too high a
        // count runs into the end of the data; too low a one leaves records unread.
        put(uint16_t(below(8) == 0 ? below(7) : count));
        for (int r = 0; r < count; ++r) {
            const int points = below(21);
            put(uint16_t(points));
            for (int p = 0; p < points; ++p) {
                put(value());
                put(value());
            }
        }
        for (int extra = below(3); extra > 0; --extra)
            put(uint16_t(random()));
        const std::string path = folder.path() + "/" + std::to_string(f) + ".acv";
        Ostrel::Test::writeText(path, bytes);
        list += path + "\n";
        files.push_back(bytes);
    }
    Ostrel::Test::writeText(folder.path() + "/list.txt", list);
    std::string output;
    // Standard error is merged in because runCommand collects only standard output; a Python
    // traceback then shows up in the failure message.
    ASSERT_EQ(Ostrel::Test::runCommand("/usr/bin/python3 '" + peerScript() + "' read '" + folder.path() + "/list.txt' 2>&1", &output), 0)
        << output;

    std::istringstream lines(output);
    int complete = 0;
    for (size_t f = 0; f < files.size(); ++f) {
        // The peer must print one line for each file and length in just this order, from the empty
        // file to the uncut one. A missing line stops the test, as later ones would be compared
        // with the wrong cut.
        for (size_t length = 0; length <= files[f].size(); ++length) {
            std::string expected;
            ASSERT_TRUE(std::getline(lines, expected));
            const std::string got = readingOf(files[f].substr(0, length));
            ASSERT_EQ(got, expected) << "file " << f << " cut at " << length;
            // Counts only uncut files that gave curves. Without the minimum checked below, both
            // readers could agree on nothing but errors and the test would still pass.
            complete += got[0] == 'C' && length == files[f].size();
        }
    }
    EXPECT_GT(complete, 60); // most files are read whole
}

TEST(CurveFile, WritesThePeersBytes) {
    std::mt19937 random(32);
    // Reaches past both ends of 0 to 1, so that negative values are clamped and values above 255
    // are kept.
    std::uniform_real_distribution<float> unit(-0.2f, 1.2f);
    // Edges of the clamp: 257 x 255 is exactly 65535, 257.1 goes over it, and the largest float
    // overflows to infinity when scaled. -1e-30 lies just below zero.
    const float special[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 257.0f, 257.1f, 1e30f, -1e-30f, 0.0f, 1.0f,
                             -0.0f, 128.0f * kUnit, std::numeric_limits<float>::max()};
    std::string input;
    std::vector<std::string> ours;
    for (int c = 0; c < 200; ++c) {
        ColorCurve curves;
        std::string line;
        for (Curve& curve : curves.curves) {
            const int n = 2 + int(random() % 19);
            std::vector<Vector2> points;
            for (int p = 0; p < n; ++p) {
                auto pick = [&]() {
                    return random() % 6 == 0 ? special[random() % std::size(special)] : unit(random);
                };
                // The order in which the two arguments are drawn is up to the compiler. That does
                // no harm, since the peer's line is printed from the stored points.
                points.emplace_back(pick(), pick());
            }
            curve = Curve(ArrayView<const Vector2>(points.data(), int64_t(points.size())), CurveInterpolation::PiecewiseLinear);
            // One line holds a whole case: for each of the four channels the point count, then x
            // and y of each point as bits.
            line += std::to_string(n);
            for (const Vector2& point : points)
                line += " " + hexOf(point.x) + " " + hexOf(point.y);
            line += " ";
        }
        input += line + "\n";
        std::string hex;
        for (const char byte : bytesWritten(curves)) {
            char two[3];
            // Without the uint8_t cast a negative char would widen to ffffff80, and the three-byte
            // buffer would keep only its leading ff.
            std::snprintf(two, sizeof two, "%02x", unsigned(uint8_t(byte)));
            hex += two;
        }
        ours.push_back(hex);
    }
    const Ostrel::Test::TempFolder folder;
    Ostrel::Test::writeText(folder.path() + "/cases.txt", input);
    std::string output;
    ASSERT_EQ(Ostrel::Test::runCommand("/usr/bin/python3 '" + peerScript() + "' write '" + folder.path() + "/cases.txt' 2>&1", &output), 0)
        << output;
    std::istringstream lines(output);
    for (size_t c = 0; c < ours.size(); ++c) {
        std::string expected;
        ASSERT_TRUE(std::getline(lines, expected));
        // Unlike a missing line, a mismatch does not end the loop, so one run lists each case that
        // differs.
        EXPECT_EQ(ours[c], expected) << "case " << c;
    }
}
