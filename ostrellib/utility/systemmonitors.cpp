#include "ostrellib/utility/systemmonitors.h"

#include "ostrellib/common/memory.h"
#include "ostrellib/platform/host/systemmonitors.h"
#include "ostrellib/thread/thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace Ostrel {

namespace {

constexpr size_t kWatcherStack = 1'048'576;
// How often the watcher looks at the notification's state, which has no event to wait for here.
constexpr std::chrono::milliseconds kNotificationPoll(100);

template <typename T, typename... Arguments>
T* makeRecord(Arguments&&... arguments) {
    void* block = ostrelMalloc(sizeof(T), alignof(T));
    try {
        return ::new (block) T(std::forward<Arguments>(arguments)...);
    } catch (...) {
        ostrelFree(block);
        throw;
    }
}

template <typename T>
void freeRecord(T* record) {
    record->~T();
    ostrelFree(record);
}

} // namespace

// In place of the mutex handed over between the owner and the watcher: a stop flag under a mutex
// with a condition variable that stop signals, so the watcher's waits end as soon as stop is set.
struct LowSystemMemoryChecker::Record {
    std::mutex mutex;
    std::condition_variable stopSignal;
    bool stop = false;
    Thread watcher;
};

LowSystemMemoryChecker::LowSystemMemoryChecker() : LowSystemMemoryChecker(10'000) {}

LowSystemMemoryChecker::LowSystemMemoryChecker(int64_t intervalMilliseconds)
    : m_interval(intervalMilliseconds), m_record(makeRecord<Record>()) {}

LowSystemMemoryChecker::~LowSystemMemoryChecker() {
    stop();
    freeRecord(m_record);
}

void LowSystemMemoryChecker::start(Callback callback) {
    stop();
    m_callback = callback;
    if (!callback)
        return;
    struct Watch {
        Record* record;
        Callback callback;
        std::chrono::milliseconds interval;
    };
    const Watch watch{m_record, callback, std::chrono::milliseconds(m_interval)};
    m_record->watcher = Thread(kWatcherStack, [](Watch w) {
        Record& record = *w.record;
        std::unique_lock<std::mutex> lock(record.mutex);
        while (!record.stop) {
            // Until the notification is signalled or stop is set.
            lock.unlock();
            const bool low = Host::isLowMemorySignalled();
            lock.lock();
            if (record.stop)
                break;
            if (!low) {
                record.stopSignal.wait_for(lock, kNotificationPoll, [&] { return record.stop; });
                continue;
            }
            lock.unlock();
            w.callback();
            lock.lock();
            // The interval, unless stop comes first.
            record.stopSignal.wait_for(lock, w.interval, [&] { return record.stop; });
        }
    }, watch);
}

void LowSystemMemoryChecker::stop() {
    if (!m_record->watcher.isJoinable())
        return;
    {
        std::lock_guard<std::mutex> guard(m_record->mutex);
        m_record->stop = true;
    }
    m_record->stopSignal.notify_all();
    m_record->watcher.join();
    std::lock_guard<std::mutex> guard(m_record->mutex);
    m_record->stop = false;
}

namespace Utils {

// The three counters as the performance data helper would give them after a collection.
struct CpuSpeedSampler::Record {
    double percentOfMaximumFrequency = 0;
    double processorFrequency = 0;
    double percentProcessorPerformance = 0;

    void collect() {
        processorFrequency = Host::processorFrequencyMhz();
        percentOfMaximumFrequency = 100;
        percentProcessorPerformance = 100;
    }
};

CpuSpeedSampler::CpuSpeedSampler() : m_record(makeRecord<Record>()) { m_record->collect(); }

CpuSpeedSampler::~CpuSpeedSampler() { freeRecord(m_record); }

double CpuSpeedSampler::getCurrent() {
    m_record->collect();
    const double m = m_record->percentOfMaximumFrequency / 100;
    const double f = m_record->processorFrequency;
    const double p = m_record->percentProcessorPerformance / 100;
    if (m == 0 || f == 0 || p == 0)
        return 0;
    return f / m * p;
}

CpuSpeedMonitor::CpuSpeedMonitor(int64_t intervalMilliseconds) : m_timer(intervalMilliseconds, Timer::START_EXPIRED) {}

void CpuSpeedMonitor::update() {
    if (!m_timer.check())
        return;
    const double sample = m_sampler.getCurrent();
    if (sample > 0) {
        m_sum += sample;
        ++m_count;
        m_timer.reset();
    }
}

double CpuSpeedMonitor::getCurrentAverage() const { return m_count == 0 ? 0.0 : m_sum / m_count; }

void CpuSpeedMonitor::reset() {
    m_sum = 0;
    m_count = 0;
}

uint32_t getCpuSpeedSampleCount(const CpuSpeedMonitor& monitor) { return monitor.m_count; }

} // namespace Utils

} // namespace Ostrel
