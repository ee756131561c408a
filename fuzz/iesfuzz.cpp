// libFuzzer target: any bytes read as an IES photometric file. Malformed files must be an
// Exception, never a crash or a hang; memory follows the file's size; a parsed light answers
// lookups in any direction, including directions that are not of unit length.

#include "ostrellib/common/exception.h"
#include "ostrellib/common/memory.h"
#include "ostrellib/image/iesparser.h"
#include "ostrellib/io/memorystream.h"
#include "ostrellib/io/textstream.h"

#include <cstddef>
#include <cstdint>

using namespace Ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Lookups over the tabulation grid cost up to 10000 x 10000 for the largest tables; such files
    // need that many numbers, far more than the fuzzer's inputs.
    static const uint8_t nothing = 0;
    try {
        Io::TextInputStream text(AutoPtr<Io::BinaryInputStream>(new Io::MemoryInputStream(size ? data : &nothing, int64_t(size))),
                                 Io::UTF8, Io::TextInputStream::LINE_ENDS_AS_LF);
        const IesLight light = IesParser::parseIesLight(text);
        const Abstract::DirectionDistribution& d = *light.distribution;
        for (const Dir direction : {Dir{0, 0, -1}, Dir{0, 0, 1}, Dir{1, 0, 0}, Dir{0.6f, -0.8f, 0}, Dir{2, 2, 2}, Dir{0, 0, 0}})
            (void)d.getValue(direction);
        const Pixel resolution = d.getTabulationResolution();
        if (resolution.x < 1 || resolution.y < 1)
            __builtin_trap();
        (void)d.getMeanCosine(Dir{0, 0, -1});
    } catch (const Exception&) {
    }
    return 0;
}
