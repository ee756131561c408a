#include "ostrellib/utility/timer.h"

#include "ostrellib/platform/host/clock.h"

#include <limits>
#include <utility>

namespace Ostrel {

namespace {

constexpr int64_t kNanosecondsPerMillisecond = 1000000;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? kMax : kMin;
    return sum;
}

int64_t saturatingSub(int64_t a, int64_t b) {
    int64_t difference;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? kMax : kMin;
    return difference;
}

int64_t millisecondsToNanoseconds(int64_t milliseconds) {
    int64_t product;
    if (__builtin_mul_overflow(milliseconds, kNanosecondsPerMillisecond, &product))
        return milliseconds > 0 ? kMax : kMin;
    return product;
}

// The counter in nanoseconds without overflow: (c / f) x 10^9 + ((c mod f) x 10^9) / f.
int64_t nowNanoseconds() {
    const int64_t frequency = Host::performanceFrequency();
    const int64_t counter = Host::performanceCounter();
    return (counter / frequency) * 1000000000 + ((counter % frequency) * 1000000000) / frequency;
}

} // namespace

struct Timer::Record {
    int64_t start;    // nanoseconds of the counter
    int64_t interval; // milliseconds
};

Timer::Timer() : Timer(1000) {}

Timer::Timer(int64_t intervalMilliseconds, Flags<Flag> flags)
    : m_record(new Record{nowNanoseconds(), intervalMilliseconds}) {
    if (flags.has(START_EXPIRED)) {
        const int64_t lead = millisecondsToNanoseconds(saturatingAdd(intervalMilliseconds, 1));
        m_record->start = saturatingSub(m_record->start, lead);
    }
}

Timer::Timer(Timer&& other) noexcept : m_record(std::exchange(other.m_record, nullptr)) {}

Timer& Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        delete m_record;
        m_record = std::exchange(other.m_record, nullptr);
    }
    return *this;
}

Timer::~Timer() { delete m_record; }

bool Timer::check() const {
    return saturatingSub(nowNanoseconds(), m_record->start) >= millisecondsToNanoseconds(m_record->interval);
}

int64_t Timer::getElapsed() const {
    return saturatingSub(nowNanoseconds(), m_record->start) / kNanosecondsPerMillisecond;
}

int64_t Timer::getInterval() const { return m_record->interval; }

void Timer::reset() { m_record->start = nowNanoseconds(); }

void Timer::subtract(int64_t milliseconds) {
    m_record->start = saturatingSub(m_record->start, millisecondsToNanoseconds(milliseconds));
}

} // namespace Ostrel
