#pragma once

// The library refuses to run on a processor without SSE4.1: checkRequiredProcessorFeatures is the
// first step of its load (ostrellib/common/libinit.cpp), before any static initialiser. On such a
// processor the user is told why, once per process: the first failing check makes the marker event
// "Ostrel_FirstTimeInProcess<pid>" and shows the message, later ones find the marker and stay quiet.
//
// On this machine a library's load cannot fail: the load step ends the process with exit code 1
// after the message, whether the program was linked against the library or loaded it itself. The
// message is the critical error message (criticalerror.h), which writes "Application error: ", the
// text and a line end to standard error. The test switch OSTREL_TEST_CPU_FEATURES_ABSENT=SSE41
// (host/cpufeatures.h) presents a processor without it.

#include "ostrellib/common/api.h"

namespace Ostrel {

// True when the processor has SSE4.1 (and nothing else happens). Otherwise shows the message unless
// this process already did, then ends the process with exit code 1 when exitOnFailure is set, else
// returns false.
OSTRELLIB_API bool checkRequiredProcessorFeatures(bool exitOnFailure);

namespace Detail {
// The load step: the check, and the end of the process when it fails.
void checkProcessorAtLoad();
} // namespace Detail

} // namespace Ostrel
