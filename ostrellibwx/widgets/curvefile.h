#pragma once

// Curve files (".acv"): four tone curves, master, red, green and blue, as unsigned 16-bit
// big-endian numbers: version 4, the number of curve records, and per record its point count and
// per point the output and the input, both times 255. No window is involved; the curve dialog
// loads and saves through these.
//
//     Io::FileInputStream file(path);
//     Expected<ColorCurve, String> curves = Wx::readCurveFile(file);
//     if (curves) dialog.setCurves(*curves);
//
// Reading keeps one point per input (the last one stored), sorts a record by input and then adds
// the end points (0, first y) and (1, last y) where they are missing, so every curve read has
// strictly increasing x. Records beyond the fourth are not read; channels without a record and
// records without points give the identity curve. Every curve read is PiecewiseCubic.

#include "ostrellib/containers/expected.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/utility/curves.h"
#include "ostrellibwx/api.h"

namespace Ostrel::Io {
class BinaryInputStream;
class BinaryOutputStream;
} // namespace Ostrel::Io

namespace Ostrel::Wx {

// A version other than 4 gives the error "Version 1 of acv file is not supported."; a file that
// ends early throws Exception "Could not load object from the stream." (the stream's own errors
// pass through).
OSTRELLIBWX_API Expected<ColorCurve, String> readCurveFile(Io::BinaryInputStream& stream);

// Version 4, four records, each value truncated from v x 255 after clamping to 0..65535 (not a
// number counts as 0), then the stream flushed. False, with nothing written, for a curve of more
// than 65535 points; false when the stream fails.
OSTRELLIBWX_API bool writeCurveFile(const ColorCurve& curves, Io::BinaryOutputStream& stream);

} // namespace Ostrel::Wx
