#pragma once

// Ostrel::InterprocessEvent: a named event with automatic reset, shared by all processes of the
// machine. A set releases one waiting thread (in any process), or leaves the event signalled for
// the next wait when none waits.
//
//     InterprocessEvent ready(u"OstrelRenderReady", InterprocessEvent::CREATE);  // this process makes it
//     ...                                                                         // another process:
//     InterprocessEvent ready(u"OstrelRenderReady", InterprocessEvent::OPEN);
//     ready.set();
//
// On this machine (host/events.h has the details) an event is a file in $OSTREL_PREFIX/ipc/ that
// lives while a process holds the event: the last holder to close it removes it, and one whose
// holders were all killed counts as gone. Names are compared exactly, as on Windows.

#include "ostrellib/common/api.h"
#include "ostrellib/common/object.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/string.h"

namespace Ostrel {

class OSTRELLIB_API InterprocessEvent : public Noncopyable {
public:
    enum Mode {
        // The event must not exist yet.
        CREATE = 1,
        // The event must exist already.
        OPEN = 2,
    };

    // Opens or makes the event of that name; any mode other than CREATE and OPEN does either
    // without a check. Throws Exception:
    //   "Could not create InterprocessEvent (name is too short or long)." unless 1 to 30 units;
    //   "Could not create InterprocessEvent " + quoted name + " (" + the system's error text + ")";
    //   "InterprocessEvent " + quoted name + " already exists." (CREATE);
    //   "InterprocessEvent " + quoted name + " does not exist." (OPEN).
    InterprocessEvent(const String& name, Mode mode);
    ~InterprocessEvent();

    void set();
    // True only when the event was signalled within timeoutMs milliseconds (0: only looks); an
    // empty timeout waits without limit, and so does a negative one.
    bool wait(const Optional<long long>& timeoutMs);

private:
    struct Handle;
    Handle* m_handle = nullptr;
};

} // namespace Ostrel
