#include "ostrellib/common/libinit.h"

#include "ostrellib/common/memory.h"
#include "ostrellib/platform/host/stacktrace.h"

namespace Ostrel::Detail {

namespace {

// Stack traces of the out-of-memory report must not allocate: warm the walker once.
void warmUpStackTraces() { Host::warmUpStackWalker(); }

struct LoadStep {
    const char* name;
    void (*load)();
    void (*unload)(); // may be null
};

// The load order. At load the steps run from the top, before any ordinary static initialiser of
// the library; at unload the unload functions of the steps that ran run from the bottom, after the
// library's static destructors.
//   memory reserve  Fills the out-of-memory reserve and makes the lock of the allocator's failure
//                   path. First, as nothing that allocates may come before it: a failure in any
//                   later step or static initialiser then finds a block to give back while its
//                   report is built. Released last, so a static destructor that allocates still
//                   finds it; an allocation before the load or after the unload works, and its
//                   failure throws with a report built without a reserve.
//   stack walker    Makes the first capture, which loads the unwinder through the C heap, so that
//                   the out-of-memory report's capture allocates nothing. After the reserve, as
//                   is every step that allocates.
constexpr LoadStep kLoadSteps[] = {
    {"memory reserve", fillMemoryReserve, releaseMemoryReserve},
    {"stack walker", warmUpStackTraces, nullptr},
};
constexpr int kStepCount = int(sizeof kLoadSteps / sizeof kLoadSteps[0]);

constinit const char* g_stepsRun[kStepCount + 1] = {};
constinit int g_stepsDone = 0;

// Priority 101 is the first one a program may use; the default static initialisers of this
// library run after it.
__attribute__((constructor(101))) void loadOstrelLib() {
    for (const LoadStep& step : kLoadSteps) {
        step.load();
        g_stepsRun[g_stepsDone++] = step.name;
    }
}

// Runs after the static destructors of this library.
__attribute__((destructor(101))) void unloadOstrelLib() {
    while (g_stepsDone > 0) {
        const LoadStep& step = kLoadSteps[--g_stepsDone];
        if (step.unload)
            step.unload();
    }
}

} // namespace

const char* const* loadStepsRun() { return g_stepsRun; }

} // namespace Ostrel::Detail
