#include "ostrellib/common/libinit.h"

#include "ostrellib/common/assert.h"
#include "ostrellib/common/memory.h"
#include "ostrellib/platform/host/stacktrace.h"
#include "ostrellib/platform/processorcheck.h"
#include "ostrellib/thread/mainthread.h"
#include "ostrellib/utility/commandline.h"
#include "ostrellib/utility/functiontracer.h"
#include "ostrellib/utility/linefont.h"
#include "ostrellib/utility/translationtable.h"

namespace Ostrel::Detail {

namespace {

// Stack traces of the out-of-memory report must not allocate: warm the walker once.
void warmUpStackTraces() { Host::warmUpStackWalker(); }

struct LoadStep {
    const char* name;
    void (*load)();   // may be null: a step that only registers its unload
    void (*unload)(); // may be null
};

// The load order. At load the steps run from the top, before any ordinary static initialiser of
// the library; at unload the unload functions of the steps that ran run from the bottom, after the
// library's static destructors.
//   processor check   First: on a processor the library cannot run on, nothing else may run (the
//                     process ends there).
//   memory reserve    Next, before the library's own steps: every later
//                     step allocates, and a failure in any of them or in a static initialiser then
//                     finds a block to give back while its report is built. It also makes the lock
//                     of the allocator's failure path. Released last, so a static destructor or an
//                     unload step that allocates still finds it; an allocation before the load or
//                     after the unload works, and its failure throws with a report built without a
//                     reserve.
//   stack walker      Makes the first capture, which loads the unwinder through the C heap, so that
//                     the out-of-memory report's capture allocates nothing.
// Then the library's objects in their order; steps of later subsystems go into their places:
//   the release of the translation table and the tracer's clean-up (registered for unload),
//   the curve tables, the command-line gap, the text-rendering tables, the main thread and the
//   executable's module, the main-thread queues and their lock, the priority name tables, the
//   registry and file-system observer lists, the image format tables, the assertion state, the
//   colour-matching tables, the build-channel table, the colour-space matrices and the locale
//   clean-up.
//   main-thread queues, assertion state
//                     No unload step: threads still running at exit may queue calls while the
//                     library unloads.
constexpr LoadStep kLoadSteps[] = {
    {"processor check", checkProcessorAtLoad, nullptr},
    {"memory reserve", fillMemoryReserve, releaseMemoryReserve},
    {"stack walker", warmUpStackTraces, nullptr},
    {"translation table release", nullptr, TranslationTable::shutdown},
    {"function tracer clean-up", startFunctionTracer, releaseFunctionTracer},
    {"command-line gap", makeCommandLineGap, releaseCommandLineGap},
    {"text-rendering tables", gatherLineFontGlyphs, nullptr},
    {"main thread", rememberMainThread, nullptr},
    {"program module", rememberProgramModule, nullptr},
    {"main-thread queues", createMainThreadQueues, nullptr},
    {"assertion state", createAssertState, nullptr},
};
constexpr int kStepCount = int(sizeof kLoadSteps / sizeof kLoadSteps[0]);

constinit const char* g_stepsRun[kStepCount + 1] = {};
constinit int g_stepsDone = 0;

// Priority 101 is the first one a program may use; the default static initialisers of this
// library run after it.
__attribute__((constructor(101))) void loadOstrelLib() {
    for (const LoadStep& step : kLoadSteps) {
        if (step.load)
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
