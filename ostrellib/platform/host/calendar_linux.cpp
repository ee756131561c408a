// Stands for the C runtime's _time64, _localtime64_s and _gmtime64_s. time_t is 64 bits here, so
// the reentrant localtime_r and gmtime_r take the same range; a year beyond what struct tm can
// hold is refused instead of wrapping.

#include "ostrellib/platform/host/calendar.h"

#include <time.h>

namespace Ostrel::Host {

int64_t currentTime() { return int64_t(::time(nullptr)); }

bool localCalendarTime(int64_t seconds, std::tm& out) {
    const time_t value = time_t(seconds);
    std::tm broken{};
    if (::localtime_r(&value, &broken) == nullptr)
        return false;
    out = broken;
    return true;
}

bool utcCalendarTime(int64_t seconds, std::tm& out) {
    const time_t value = time_t(seconds);
    std::tm broken{};
    if (::gmtime_r(&value, &broken) == nullptr)
        return false;
    out = broken;
    return true;
}

} // namespace Ostrel::Host
