#pragma once

// The performance counter and the local clock.

#include <cstdint>
#include <ctime>

namespace Ostrel::Host {

// QueryPerformanceCounter / QueryPerformanceFrequency: a monotonic count that never goes back, and
// its ticks per second. Both are always available.
int64_t performanceCounter();
int64_t performanceFrequency();

// GetLocalTime: the current wall-clock time broken down in the local time zone.
std::tm localTimeNow();

} // namespace Ostrel::Host
