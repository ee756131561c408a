/*
 * Parses an IES photometric text into its header and a table of candela values over vertical and
 * horizontal angles. The numbers carry no labels, so meaning comes from order alone: each one must
 * be consumed in sequence, even those not used afterwards. Malformed numbers end in an Exception
 * with a message naming the section that failed, and the distribution is built only once the whole
 * table has been read.
 */
#include "ostrellib/image/iesparser.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/io/textstream.h"

namespace Ostrel {

namespace {

// Limits a table to 10000 x 10000 values, so a declared count cannot ask for unbounded storage.
constexpr int kMaxAngleCount = 10000;

[[noreturn]] void fail(const String& message) { throw Exception(String(u"Error in IES file: ") + message); }

// The next number, or the failure message; the stream's own message is not shown.
template <typename T>
void readNumber(Io::TextInputStream& stream, T& value, const String& message) {
    try {
        stream >> value;
    } catch (const Exception&) {
        fail(message);
    }
}

// Consumes the TILT block so that the next number read is the lamp count.
void skipTilt(Io::TextInputStream& stream) {
    (void)stream.readLine(); // lamp-to-luminaire geometry, not used
    int count = 0;
    readNumber(stream, count, String(u"Wrong number of TILT angles"));
    if (count < 0)
        fail(String(u"Wrong number of TILT angles: ") + toString(count));
    float ignored = 0.0f;
    // Two lists of count numbers follow, angles and then factors; the 64-bit bound keeps the
    // doubling from overflowing.
    for (int64_t i = 0; i < 2 * int64_t(count); ++i)
        readNumber(stream, ignored, String(u"Invalid TILT data"));
}

} // namespace

namespace IesParser {

IesLight parseIesLight(Io::TextInputStream& stream) {
    IesLight light;
    String line = stream.readLine().value();
    const bool variant1995 = line == String(u"IESNA:LM-63-1995");
    // The length test comes first so that getSubstr is not asked for five characters of a shorter
    // line.
    while (!(line.getLength() >= 5 && line.getSubstr(0, 5) == String(u"TILT="))) {
        light.header += line;
        line = stream.readLine().value();
    }
    String tilt = line.getSubstr(5, line.getLength() - 5);
    tilt.trim(); // blanks and the line-end characters a stream without line-end folding leaves
    // Only INCLUDE puts tilt data in this stream; for other values the lamp numbers follow
    // directly.
    if (tilt == String(u"INCLUDE"))
        skipTilt(stream);

    int lamps = 0;
    float lumens = 0.0f, multiplier = 0.0f;
    // A bad number earlier in the chain leaves both at -1, which the range check below then
    // refuses and reports as "-1/-1".
    int verticalCount = -1, horizontalCount = -1;
    try {
        stream >> lamps >> lumens >> multiplier >> verticalCount >> horizontalCount;
    } catch (const Exception&) {
        // the counts read so far are shown as they are
    }
    // A table needs at least one angle on each axis.
    if (verticalCount < 1 || horizontalCount < 1 || verticalCount > kMaxAngleCount || horizontalCount > kMaxAngleCount)
        fail(String(u"Invalid declaration of angles count: vertical/horizontal: ") + toString(verticalCount) +
             String(u"/") + toString(horizontalCount));

    int photometricType = 0, unitsType = 0;
    float width = 0.0f, length = 0.0f, height = 0.0f;
    try {
        stream >> photometricType >> unitsType >> width >> length >> height;
    } catch (const Exception&) {
        fail(String(u"Invalid luminaire dimensions declaration"));
    }
    float ballast = 0.0f, ballastLamp = 0.0f, watts = 0.0f;
    try {
        stream >> ballast >> ballastLamp >> watts;
    } catch (const Exception&) {
        fail(String(u"Invalid input watts declaration"));
    }
    // The number still had to be read to keep the position; setting it to 1 takes it out of the
    // scale.
    if (variant1995)
        ballastLamp = 1.0f; // reserved for future use in that edition

    Stack<float> verticalAngles;
    Stack<float> horizontalAngles;
    float angle = 0.0f;
    for (int v = 0; v < verticalCount; ++v) {
        readNumber(stream, angle, String(u"Invalid vertical angle"));
        verticalAngles.push(angle);
    }
    for (int h = 0; h < horizontalCount; ++h) {
        readNumber(stream, angle, String(u"Invalid horizontal angle"));
        horizontalAngles.push(angle);
    }
    // A multiplier of 1, ballast of 0.9 and lamp factor of 1 turn a tabulated 1000 into 900.
    const float scale = multiplier * ballast * ballastLamp;
    Stack<float> values;
    const int64_t valueCount = int64_t(verticalCount) * horizontalCount;
    // The file lists all vertical angles for the first horizontal angle, then for the next, which
    // is already the h x V + v layout the distribution expects: with 3 vertical angles, entry 4 is
    // h = 1, v = 1.
    for (int64_t i = 0; i < valueCount; ++i) {
        float candela = 0.0f;
        readNumber(stream, candela, String(u"Invalid tabular value"));
        values.push(candela * scale);
    }
    light.distribution =
        makeShared<DirectionDistributionImpl>(verticalAngles, horizontalAngles, values, horizontalCount, verticalCount);
    return light;
}

} // namespace IesParser

} // namespace Ostrel
