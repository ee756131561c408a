// Stands for CryptAcquireContext / CryptGenRandom / CryptReleaseContext. getrandom(2) reads the
// kernel's generator (blocking only until it is first seeded, at boot); it fills large requests
// in parts and can be interrupted, so the call is repeated until every byte is there. Nothing has
// to be acquired or released.

#include "ostrellib/platform/host/random.h"

#include <cerrno>
#include <sys/random.h>

namespace Ostrel::Host {

bool generateRandom(void* buffer, size_t count) {
    unsigned char* next = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        const ssize_t got = ::getrandom(next, count, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        next += got;
        count -= size_t(got);
    }
    return true;
}

} // namespace Ostrel::Host
