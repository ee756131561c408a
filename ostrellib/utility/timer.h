#pragma once

// Timer: measures intervals in milliseconds on the performance counter (a monotonic clock, never
// moved by changes of the wall clock). The usual loop:
//
//     Timer progress(500);
//     while (working) {
//         ...
//         if (progress.check()) { report(); progress.reset(); }
//     }
//
// The object is one pointer to a private record. Arithmetic on the times saturates, so an interval
// as large as INT64_MAX (meaning "never") never expires, and with START_EXPIRED it starts expired.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/flags.h"

#include <cstdint>

namespace Ostrel {

class OSTRELLIB_API Timer {
public:
    enum Flag : uint32_t {
        // The first check is already true: the start lies interval + 1 ms in the past.
        START_EXPIRED = 1,
    };

    // Interval 1000 ms, no flags.
    Timer();
    explicit Timer(int64_t intervalMilliseconds, Flags<Flag> flags = Flags<Flag>());
    // The other timer is left empty: it may only be destroyed or assigned to.
    Timer(Timer&& other) noexcept;
    Timer& operator=(Timer&& other) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer();

    // True once the interval has passed since the start.
    bool check() const;
    // Milliseconds since the start, truncated toward zero.
    int64_t getElapsed() const;
    int64_t getInterval() const;
    // The start becomes now.
    void reset();
    // Moves the start milliseconds into the past, so the elapsed time grows by that much (a
    // negative count makes it shrink).
    void subtract(int64_t milliseconds);

private:
    struct Record;
    Record* m_record;
};

static_assert(sizeof(Timer) == sizeof(void*), "a Timer is one pointer to its record");

} // namespace Ostrel
