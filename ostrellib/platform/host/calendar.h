#pragma once

// Broken-down calendar times of the C runtime (_time64, _localtime64_s, _gmtime64_s).

#include <cstdint>
#include <ctime>

namespace Ostrel::Host {

// Seconds since 1970-01-01 00:00 UTC.
int64_t currentTime();

// The time in the process's time zone (TZ, /etc/localtime) or in UTC; false, and `out` left as
// it was, when the time lies outside what the conversion can express.
bool localCalendarTime(int64_t seconds, std::tm& out);
bool utcCalendarTime(int64_t seconds, std::tm& out);

} // namespace Ostrel::Host
