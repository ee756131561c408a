#pragma once

// IES LM-63 photometric files: the header, the tilt block, the declarations and the table of
// luminous intensities (candela) over vertical and horizontal angles, read into a tabulated
// direction distribution.
//
//     Io::TextInputStream text(path, Io::DETECT_ENCODING, Io::TextInputStream::LINE_ENDS_AS_LF);
//     const IesLight light = IesParser::parseIesLight(text);
//
// The first line names the variant: "IESNA91", "IESNA:LM-63-1995" (whose ballast-lamp factor field
// is reserved and read as 1) or anything else (older files, and 2002 ones, read alike). The header
// is every line before the one starting "TILT=", joined without separators. Tilt data given inline
// is skipped; a tilt file is not opened. The values are scaled by the candela multiplier, the
// ballast factor and the ballast-lamp factor. Every file is read with the vertical angle measured
// from straight down, whatever its photometric type.
//
// Failures throw Exception "Error in IES file: " + what is wrong; a stream that ends before the
// tilt line throws "bad_optional_access". Storage follows what the file holds, not what it
// declares: values are kept as they are read.

#include "ostrellib/common/api.h"
#include "ostrellib/common/sharedptr.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/image/directiondistribution.h"

namespace Ostrel {

namespace Io {
class TextInputStream;
} // namespace Io

struct IesLight {
    SharedPtr<Abstract::DirectionDistribution> distribution;
    String header;
};

namespace IesParser {

OSTRELLIB_API IesLight parseIesLight(Io::TextInputStream& stream);

} // namespace IesParser

} // namespace Ostrel
