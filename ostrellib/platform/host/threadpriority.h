#pragma once

// Thread priorities: SetThreadPriority on a thread given by its id, with the Windows levels
// -15 (idle), -2, -1, 0, 1, 2 and 15 (time critical).
//
// - The idle level is the SCHED_IDLE policy; the others are SCHED_OTHER with nice values 2, 1,
//   0, -1, -2 and -15 (the nice value counts the other way round).
// - Windows grants every level to every user, but here a nice value below the current one needs
//   CAP_SYS_NICE or a RLIMIT_NICE that allows it, and so does leaving SCHED_IDLE. A level is
//   applied only when the caller could also bring the thread back to normal (nice 0 under
//   SCHED_OTHER); otherwise nothing changes. Neither case is reported as a refusal.

#include <cstdint>

namespace Ostrel::Host {

// True when the level was applied, false when it was only asked for (see above) or the level or
// thread is unknown.
bool setThreadPriority(uint32_t threadId, int priority);

} // namespace Ostrel::Host
