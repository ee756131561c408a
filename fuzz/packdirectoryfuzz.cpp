// libFuzzer target: the input is the plain content of a pack (the first byte picks the split):
// an inflated directory and an entry area, which this target deflates and scrambles into a real
// pack before mounting it. Mutations then reach the record parsing and its checks, which scrambled
// or compressed bytes would hide from the fuzzer.

#include "ostrellib/common/exception.h"
#include "ostrellib/io/packfilevfs.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace Ostrel;

namespace {

void appendLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const size_t split = 1 + (size_t(data[0]) * (size - 1)) / 255;
    const uint8_t* records = data + 1;
    const size_t recordsSize = split - 1;
    const uint8_t* area = data + split;
    const size_t areaSize = size - split;
    const uint32_t seed = 0x5eed;

    std::vector<uint8_t> pack;
    appendLe(pack, PackFileVfs::kGuard, 4);
    appendLe(pack, seed, 4);
    PackKeystream entries = PackKeystream::fromSeed(seed);
    const size_t areaStart = pack.size();
    pack.insert(pack.end(), area, area + areaSize);
    entries.apply(pack.data() + areaStart, int64_t(areaSize));

    uLongf blockSize = compressBound(uLong(recordsSize));
    std::vector<uint8_t> block(blockSize);
    if (compress2(block.data(), &blockSize, records, uLong(recordsSize), 6) != Z_OK)
        return 0;
    block.resize(blockSize);
    PackKeystream directory = PackKeystream::fromSeed(seed);
    directory.apply(block.data(), int64_t(block.size()));
    pack.insert(pack.end(), block.begin(), block.end());
    appendLe(pack, block.size(), 8);

    try {
        PackFileVfs vfs(ArrayView<const uint8_t>(pack.data(), int64_t(pack.size())));
        std::vector<uint8_t> buffer;
        for (const Io::Path& path : vfs.getFiles(Io::Path(), Io::RECURSIVE, {})) {
            try {
                const int64_t length = vfs.fileSize(path);
                AutoPtr<Io::SeekableBinaryInputStream> in = vfs.openForReading(path);
                buffer.resize(size_t(length) + 1);
                if (in->read(buffer.data(), int64_t(buffer.size())) != length)
                    __builtin_trap();
            } catch (const Exception&) {
            }
        }
    } catch (const Exception&) {
    }
    return 0;
}
