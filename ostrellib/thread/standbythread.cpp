// The standby thread. The worker holds the work mutex while it runs a call and while it is awake
// between calls, and waits on the condition otherwise; invoke and the destructor publish under that
// mutex everything the worker reads (the call, the background switch, the stop), so a worker
// between its check and its wait cannot miss a wake-up. The taken flag is the one value shared
// without the mutex: invoke clears it together with the call and spins until the worker, awake
// with the call in hand, sets it again.

#include "ostrellib/thread/standbythread.h"

#include "ostrellib/common/stop.h"
#include "ostrellib/platform/criticalerror.h"
#include "ostrellib/platform/host/threads.h"
#include "ostrellib/thread/lock.h"
#include "ostrellib/thread/thread.h"
#include "ostrellib/thread/threadutils.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace Ostrel {

namespace {
constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\thread\\standbythread(";

// Spins without giving up the processor: the worker takes a call within microseconds.
template <typename Ready>
void spinUntil(Ready ready) {
    while (!ready())
        __builtin_ia32_pause();
}
} // namespace

struct StandbyThread::Record {
    bool started = false;
    std::condition_variable wake;
    std::mutex work;
    SimpleLock invokeLock;
    std::atomic<int32_t> taken{0};
    String name = u"___OSTREL_standbyThread";
    Thread worker;
    Function<void()> pending;   // guarded by work
    bool background = false;    // guarded by work
    int stackSize = 5242880;
    Optional<int64_t> joinTimeout;
    bool stop = false;          // guarded by work
    bool workerEnded = false;   // guarded by work
    bool orphaned = false;      // guarded by work: the worker frees the record
    std::atomic<bool> busy{false};
};

namespace {

void runCall(const Function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        showCriticalErrorMessage(u"Error", String::fromUtf8(error.what()));
        // Nothing catches this: the program ends.
        throwStop(kStopSource, 93);
    }
}

} // namespace

// The worker's routine.
struct StandbyWorker {
    struct Start {
        StandbyThread::Record* record;
        String name;
    };

    static void run(Start start) {
        StandbyThread::Record& record = *start.record;
        Utils::setThreadName(start.name);
        Utils::threadSetupFloats();
        std::unique_lock guard(record.work);
        record.taken.store(1);
        bool background = false;
        for (;;) {
            record.wake.wait(guard, [&record] { return record.pending || record.stop; });
            record.taken.store(1);
            if (record.stop)
                break;
            if (record.background != background) {
                background = record.background;
                Host::setCurrentThreadBackground(background);
            }
            runCall(record.pending);
            record.pending = nullptr;
            record.busy.store(false);
        }
        record.workerEnded = true;
        const bool orphaned = record.orphaned;
        guard.unlock();
        if (orphaned)
            delete &record;
    }
};

StandbyThread::StandbyThread() : m_record(new Record) {}

StandbyThread::~StandbyThread() {
    Record* record = m_record;
    { const std::lock_guard running(record->work); }
    record->invokeLock.lock();
    if (record->started) {
        {
            const std::lock_guard guard(record->work);
            record->pending = nullptr;
            record->stop = true;
        }
        record->wake.notify_all();
        if (!record->worker.join(record->joinTimeout)) {
            record->invokeLock.unlock();
            std::unique_lock guard(record->work);
            if (!record->workerEnded) {
                // It ends on its own later and frees the record then.
                record->orphaned = true;
                record->worker.detach();
                return;
            }
            guard.unlock();
            record->worker.join();
            delete record;
            return;
        }
    }
    record->invokeLock.unlock();
    delete record;
}

void StandbyThread::configure(int stackSize, const String& name, Optional<int64_t> joinTimeout) {
    m_record->stackSize = stackSize;
    m_record->name = name;
    m_record->joinTimeout = joinTimeout;
}

void StandbyThread::invoke(const Function<void()>& call, bool background) {
    Record& record = *m_record;
    ScopedLock invoking(record.invokeLock);
    if (!record.started) {
        record.background = false;
        record.taken.store(0);
        record.worker = Thread(size_t(record.stackSize), &StandbyWorker::run, StandbyWorker::Start{&record, record.name});
        spinUntil([&record] { return record.taken.load() != 0; });
        { const std::lock_guard waiting(record.work); }
        record.started = true;
    }
    {
        // Taking the mutex waits for a running call to end.
        const std::lock_guard guard(record.work);
        record.taken.store(0);
        record.background = background;
        record.pending = call;
        record.busy.store(true);
    }
    record.wake.notify_all();
    spinUntil([&record] { return record.taken.load() != 0; });
}

bool StandbyThread::isRunning() const { return m_record->busy.load(); }

void StandbyThread::waitForThis() { const std::lock_guard running(m_record->work); }

} // namespace Ostrel
