// Runs first when the library loads, before the static initialisers and the memory reserve: it uses
// nothing that those make. Like the rest of the library it is built for the baseline instruction
// set, so no SSE4.1 instruction runs before the check.

#include "ostrellib/platform/processorcheck.h"

#include "ostrellib/platform/criticalerror.h"
#include "ostrellib/platform/host/events.h"
#include "ostrellib/platform/host/host.h"
#include "ostrellib/platform/host/processes.h"
#include "ostrellib/platform/systeminfo.h"

#include <cstdio>
#include <string_view>

namespace Ostrel {

namespace {
// The marker, held for the rest of the process's life.
Host::EventObject* g_marker = nullptr;
} // namespace

bool checkRequiredProcessorFeatures(bool exitOnFailure) {
    if (getCpuFeatures().has(CpuFeatures::SSE41))
        return true;
    char name[64];
    std::snprintf(name, sizeof name, "Ostrel_FirstTimeInProcess%u", unsigned(Host::currentProcessId()));
    char16_t wide[64] = {};
    for (int i = 0; i < 63 && name[i]; ++i)
        wide[i] = char16_t(name[i]);
    Host::setLastError(0);
    bool existed = false;
    Host::EventObject* marker = Host::createEvent(wide, existed);
    if (marker && existed) {
        Host::closeEvent(marker);
    } else {
        // a marker that could not be made still lets the message through
        if (marker && !g_marker)
            g_marker = marker;
        showCriticalErrorMessage(u"Application error",
                                 u"Your processor doesn't support required features (SSE 4.1). Ostrel Renderer won't "
                                 u"work on this PC. Contact our support for more info.");
    }
    if (exitOnFailure)
        Host::exitProcess(1);
    return false;
}

namespace Detail {

void checkProcessorAtLoad() {
    if (!checkRequiredProcessorFeatures(false))
        Host::exitProcess(1); // a library's load cannot fail here: the program must not start
}

} // namespace Detail

} // namespace Ostrel
