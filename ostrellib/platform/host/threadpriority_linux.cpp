// Stands for SetThreadPriority: the levels become the idle scheduling policy or nice values of the
// thread (host/threadpriority.h), applied only where the thread could be brought back to normal.

#include "ostrellib/platform/host/threadpriority.h"

#include <cstdlib>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/resource.h>

namespace Ostrel::Host {

namespace {

constexpr int kIdle = -15;

bool niceOfLevel(int priority, int& nice) {
    switch (priority) {
    case kIdle:
        nice = 0;
        return true;
    case -2:
    case -1:
    case 0:
    case 1:
    case 2:
        nice = -priority;
        return true;
    case 15:
        nice = -15;
        return true;
    default:
        return false;
    }
}

bool hasNiceCapability() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("CapEff:", 0) == 0)
            return (std::strtoull(line.c_str() + 7, nullptr, 16) & (1ull << 23)) != 0; // CAP_SYS_NICE
    return false;
}

// The caller may set the nice value and return to 0 (which also lets a thread leave SCHED_IDLE).
bool mayReachAndReturn(int nice) {
    if (hasNiceCapability())
        return true;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) != 0)
        return false;
    if (limit.rlim_cur == RLIM_INFINITY)
        return true;
    // RLIMIT_NICE allows nice values down to 20 - limit.
    const long lowest = nice < 0 ? nice : 0;
    return 20 - long(limit.rlim_cur) <= lowest;
}

} // namespace

bool setThreadPriority(uint32_t threadId, int priority) {
    int nice = 0;
    if (threadId == 0 || !niceOfLevel(priority, nice) || !mayReachAndReturn(nice))
        return false;
    const pid_t thread = pid_t(threadId);
    const sched_param parameters{};
    if (::sched_setscheduler(thread, priority == kIdle ? SCHED_IDLE : SCHED_OTHER, &parameters) != 0)
        return false;
    return ::setpriority(PRIO_PROCESS, id_t(thread), nice) == 0;
}

} // namespace Ostrel::Host
