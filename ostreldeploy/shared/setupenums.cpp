/*
 * Keeps both name tables as compile-time initialised constants and hands out views of them, so the
 * accessors copy nothing and a view stays valid while the program runs.
 */
#include "ostreldeploy/shared/setupenums.h"

#include "ostrellib/containers/staticarray.h"

namespace Ostrel {

namespace {

constinit const StaticArray<Detail::ExtendedEnumValue, 2> kPrerequisiteKind(0, u"RunningApplication", 1, u"General");
constinit const StaticArray<Detail::ExtendedEnumValue, 3> kOperationResult(0, u"done", 1, u"warnings", 2, u"failed");

} // namespace

ArrayView<const Detail::ExtendedEnumValue> prerequisiteKindNames() { return kPrerequisiteKind; }

ArrayView<const Detail::ExtendedEnumValue> operationResultNames() { return kOperationResult; }

} // namespace Ostrel
