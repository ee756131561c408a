#pragma once

// Watching the machine: a low-memory watcher that calls back at most once per interval while the
// system reports low physical memory, and the processor's current frequency, sampled and averaged.
//
//     static void dropCaches() { ... }
//     LowSystemMemoryChecker checker(5000);
//     checker.start(&dropCaches);   // runs on the watcher thread while memory is low
//     ...
//     Utils::CpuSpeedMonitor speed(1000);
//     speed.update();                // in a loop: samples at most once a second
//     const double mhz = speed.getCurrentAverage();
//
// On this machine (host/systemmonitors.h): memory is low while MemAvailable is below Windows'
// default level (32 MiB per 4 GiB, at most 64 MiB); the watcher looks about every 100 ms. The
// frequency is the mean current MHz of the processors; the two percentage counters read 100.
// start and stop may be called from any thread (on Windows stop had to come from start's thread).

#include "ostrellib/common/api.h"
#include "ostrellib/common/object.h"
#include "ostrellib/utility/timer.h"

#include <cstdint>

namespace Ostrel {

class OSTRELLIB_API LowSystemMemoryChecker : public Noncopyable {
public:
    using Callback = void (*)();

    // Interval 10,000 ms.
    LowSystemMemoryChecker();
    explicit LowSystemMemoryChecker(int64_t intervalMilliseconds);
    ~LowSystemMemoryChecker();

    // Stops a running watcher, then starts one (a thread with a 1 MiB stack) that calls callback;
    // a null callback starts none.
    void start(Callback callback);
    // Ends the watcher and waits for it; nothing when none runs.
    void stop();

private:
    struct Record;
    Callback m_callback = nullptr;
    int64_t m_interval;
    Record* m_record;
};

namespace Utils {

// The processor's current effective frequency in MHz: "Processor Frequency" / "% of Maximum
// Frequency" x "% Processor Performance"; 0 when any of the three reads 0 or is missing.
class OSTRELLIB_API CpuSpeedSampler : public Noncopyable {
public:
    CpuSpeedSampler();
    ~CpuSpeedSampler();

    double getCurrent();

private:
    struct Record;
    Record* m_record;
};

// The mean of the sampler's values taken at most once per interval. One thread uses an instance.
class OSTRELLIB_API CpuSpeedMonitor : public Noncopyable {
public:
    explicit CpuSpeedMonitor(int64_t intervalMilliseconds);

    // Samples when the interval has passed (at once the first time). A sample of 0 is not counted
    // and leaves the interval expired, so the next update samples again.
    void update();
    // 0 before the first counted sample.
    double getCurrentAverage() const;
    // Forgets the samples; the interval runs on.
    void reset();

private:
    friend uint32_t getCpuSpeedSampleCount(const CpuSpeedMonitor& monitor);

    CpuSpeedSampler m_sampler;
    Timer m_timer;
    double m_sum = 0;
    uint32_t m_count = 0;
};

// The number of samples counted since the start or the last reset. For tests.
OSTRELLIB_API uint32_t getCpuSpeedSampleCount(const CpuSpeedMonitor& monitor);

} // namespace Utils

} // namespace Ostrel
