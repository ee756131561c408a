// libFuzzer target: a pack in memory, as the setup program mounts one, with every entry opened, read
// whole, sought and listed. Any input must end in success or an Ostrel::Exception.

#include "ostrellib/common/exception.h"
#include "ostrellib/io/packfilevfs.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace Ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        PackFileVfs pack(ArrayView<const uint8_t>(data, int64_t(size)));
        std::vector<uint8_t> buffer;
        const Stack<Io::Path> paths = pack.getFiles(Io::Path(), Io::RECURSIVE, {});
        for (const Io::Path& path : paths) {
            try {
                (void)pack.fileId(path);
                const int64_t length = pack.fileSize(path);
                AutoPtr<Io::SeekableBinaryInputStream> in = pack.openForReading(path);
                buffer.resize(size_t(length) + 1);
                if (in->read(buffer.data(), int64_t(buffer.size())) != length)
                    __builtin_trap(); // one read must return the whole entry
                in->seekgImpl(length / 2, Io::FROM_BEGINNING);
                (void)in->read(buffer.data(), int64_t(buffer.size()));
            } catch (const Exception&) {
            }
        }
        (void)pack.getFiles(Io::Path(String(u"a")), {}, {String(u"TXT")});
    } catch (const Exception&) {
    }
    return 0;
}
