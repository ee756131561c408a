// Lib::startup and Lib::shutdown: a counted start and stop of the library's runtime objects, each
// step recorded by name for the tests of the order. Shutdown is not the mirror of startup: the
// translation table goes first, and GDI+ stops before the assertion dialog's class goes.

#include "ostrellib/common/lib.h"

#include "ostrellib/common/assert.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/platform/userpresence.h"
#include "ostrellib/platform/winapi.h"
#include "ostrellib/platform/windowmessages.h"
#include "ostrellib/thread/mainthread.h"
#include "ostrellib/thread/scheduler.h"
#include "ostrellib/utility/translationtable.h"

#include <atomic>
#include <cstdint>

namespace Ostrel {

namespace {

struct LifeStep {
    const char* name;
    void (*run)();
};

constexpr LifeStep kStartSteps[] = {
    {"hidden main-thread window", Detail::startMainThreadDispatch},
    {"GDI+ start", WinApi::startupGdiplus},
    {"assertion dialog class", Detail::registerAssertDialogClass},
    {"global task scheduler", Detail::startGlobalScheduler},
};
constexpr LifeStep kStopSteps[] = {
    {"translation table release", TranslationTable::shutdown},
    {"global task scheduler", Detail::stopGlobalScheduler},
    {"GDI+ stop", WinApi::shutdownGdiplus},
    {"assertion dialog class", Detail::unregisterAssertDialogClass},
    {"hidden main-thread window", Detail::stopMainThreadDispatch},
};
constexpr int kMostSteps = int(sizeof kStopSteps / sizeof kStopSteps[0]) > int(sizeof kStartSteps / sizeof kStartSteps[0])
                               ? int(sizeof kStopSteps / sizeof kStopSteps[0])
                               : int(sizeof kStartSteps / sizeof kStartSteps[0]);

constinit std::atomic<int32_t> g_startupCount{0};
constinit const char* g_startedSteps[kMostSteps + 1] = {};
constinit const char* g_stoppedSteps[kMostSteps + 1] = {};

template <int N>
void runSteps(const LifeStep (&steps)[N], const char* (&record)[kMostSteps + 1]) {
    for (const char*& name : record)
        name = nullptr;
    int done = 0;
    for (const LifeStep& step : steps) {
        step.run();
        record[done++] = step.name;
    }
}

} // namespace

namespace Lib {

bool startup() {
    if (g_startupCount.fetch_add(1) == 0)
        runSteps(kStartSteps, g_startedSteps);
    return true;
}

void shutdown() {
    const int32_t before = g_startupCount.fetch_sub(1);
    if (before == 1)
        runSteps(kStopSteps, g_stoppedSteps);
    else if (before <= 0)
        debugPrint(u"Lib::shutdown without a matching Lib::startup; start-up count now", before - 1);
}

bool runSingleEventLoopIteration(bool) {
    WinApi::Message message;
    if (WinApi::peekMessage(message, true)) {
        // The messages of these windows need no translation: no keyboard reaches them.
        WinApi::dispatchMessage(message);
        return true;
    }
    return WinApi::runGuiIteration();
}

} // namespace Lib

namespace Detail {

const char* const* startupStepsRun() { return g_startedSteps; }
const char* const* shutdownStepsRun() { return g_stoppedSteps; }
int startupCount() { return g_startupCount.load(); }

} // namespace Detail

} // namespace Ostrel
