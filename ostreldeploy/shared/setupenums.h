#pragma once

// The setup program's enum tables that the engine reads: the kinds of unmet prerequisites (whose
// headings the user interfaces show) and the results of an operation (the closing line of each
// step in the log). Both are constant tables of (value, name) pairs, ready when the program loads.
//
//     Detail::valueToString(OperationResult::WARNINGS, operationResultNames());   // "warnings"

#include "ostrellib/common/enumnames.h"
#include "ostrellib/containers/arrayview.h"

#include <cstdint>

namespace Ostrel {

enum PrerequisiteKind : int32_t {
    // Applications that must be closed before the install.
    RunningApplication = 0,
    General = 1,
};

// The level a step, a context or a run ends with: the worst it met.
enum OperationResult : int32_t {
    DONE = 0,
    WARNINGS = 1,
    FAILED = 2,
};

// 0 "RunningApplication", 1 "General".
ArrayView<const Detail::ExtendedEnumValue> prerequisiteKindNames();
// 0 "done", 1 "warnings", 2 "failed".
ArrayView<const Detail::ExtendedEnumValue> operationResultNames();

} // namespace Ostrel
