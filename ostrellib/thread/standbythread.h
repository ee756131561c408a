#pragma once

// Ostrel::StandbyThread: one worker thread, started on the first invoke, that runs the calls handed
// to it one at a time and sleeps in between.
//
//     StandbyThread installer;
//     installer.invoke([&engine] { engine.run(); }, false);   // returns once the worker has it
//     ...                                                     // the caller's thread goes on
//     installer.waitForThis();
//
// invoke returns as soon as the worker has taken the call; a call handed while another runs waits
// for that one to end first. Calls must catch their own errors: an exception derived from
// std::exception that leaves a call is shown by showCriticalErrorMessage ("Error" and its message)
// and then ends the program as a STOP error; any other exception ends it too.
//
// In background mode (the switch of invoke) the worker runs at the system's background priority:
// here the idle I/O class, and the idle scheduling policy where the thread may leave it again.
//
// The destructor waits for a running call, stops the worker and joins it, at most for the join
// time-out given to configure. A worker that has not ended by then is left to end by itself and
// frees what it shares with this object. A StandbyThread never destroyed leaves its worker asleep,
// and the process ends without waiting for it.

#include "ostrellib/common/api.h"
#include "ostrellib/common/function.h"
#include "ostrellib/common/object.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/string.h"

#include <cstdint>

namespace Ostrel {

class OSTRELLIB_API StandbyThread : public Noncopyable {
public:
    StandbyThread();
    ~StandbyThread();

    // Stack size in bytes and thread name take effect when the worker is created (the first
    // invoke); the join time-out (absent: no limit) is the destructor's.
    void configure(int stackSize, const String& name, Optional<int64_t> joinTimeout);

    // Hands call to the worker and returns once the worker has taken it; waits first for a call
    // that is still running. Not from inside a call on this worker.
    void invoke(const Function<void()>& call, bool background);

    // A call is pending or running.
    bool isRunning() const;

    // Returns once no call runs. Not from inside a call on this worker.
    void waitForThis();

private:
    friend struct StandbyWorker;
    struct Record;
    Record* m_record;
};

} // namespace Ostrel
