// Stands for the Windows performance counter (QueryPerformanceCounter / QueryPerformanceFrequency)
// and GetLocalTime. The counter is CLOCK_MONOTONIC in nanoseconds, so the frequency is 10^9; like
// the Windows counter it is unaffected by changes of the wall clock. The local time follows the
// process's time zone (TZ, /etc/localtime).

#include "ostrellib/platform/host/clock.h"

#include <time.h>

namespace Ostrel::Host {

int64_t performanceCounter() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t performanceFrequency() { return 1000000000; }

std::tm localTimeNow() {
    // Not time(): glibc answers it from the coarse clock, which can lag a tick behind the one
    // that other programs read, so a stamp taken after theirs could name the second before.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm broken{};
    ::localtime_r(&now.tv_sec, &broken);
    return broken;
}

} // namespace Ostrel::Host
