/*
 * Converts enum numbers to names and back by scanning small constant tables. The accessors at the
 * end hand out views of the tables kept in the unnamed namespace, and callers pass such a view to
 * a lookup, which keeps no state between calls. A miss shows only in the result: a marker text in
 * one direction, a reserved number in the other.
 */
#include "ostrellib/common/enumnames.h"

#include "ostrellib/containers/staticarray.h"

namespace Ostrel::Detail {

namespace {

// Adding 32 turns 'A' (65) into 'a' (97); units outside A-Z pass unchanged, so accented letters
// must match exactly.
constexpr char16_t foldAscii(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit; }

// _wcsicmp in the "C" locale: equal when the texts agree unit by unit with A-Z folded.
bool equalIgnoringCase(const String& text, const char16_t* name) {
    const char16_t* unit = text.cStr();
    for (; *unit != 0 && *name != 0; ++unit, ++name) {
        if (foldAscii(*unit) != foldAscii(*name))
            return false;
    }
    // The loop ends at the first terminator, so both texts must be finished here: "Norm" against
    // "Normal" stops with 'a' unread and is unequal.
    return *unit == 0 && *name == 0;
}

constinit const StaticArray<ExtendedEnumValue, 5> kSchedulerWorkerThreadPriority(
    -2, u"Low", -1, u"BelowNormal", 0, u"Normal", 1, u"AboveNormal", 2, u"High");
constinit const StaticArray<ExtendedEnumValue, 5> kTaskPriority(
    0, u"Low", 1, u"BelowNormal", 2, u"Normal", 3, u"AboveNormal", 4, u"High");
constinit const StaticArray<ExtendedEnumValue, 3> kBuildChannel(
    16, u"DailyBuild", 32, u"ReleaseCandidate", 48, u"StableRelease");

} // namespace

String valueToString(int64_t value, ArrayView<const ExtendedEnumValue> table) {
    for (const ExtendedEnumValue& entry : table) {
        if (entry.value == value)
            return String(entry.name);
    }
    return String(u"[ERROR]");
}

int64_t stringToValue(const String& name, ArrayView<const ExtendedEnumValue> table) {
    for (const ExtendedEnumValue& entry : table) {
        if (equalIgnoringCase(name, entry.name))
            return entry.value;
    }
    // A miss needs a number outside the tables, since 0 and -1 are real values in them.
    return kUnknownEnumValue;
}

bool enumContains(int64_t value, ArrayView<const ExtendedEnumValue> table) {
    for (const ExtendedEnumValue& entry : table) {
        if (entry.value == value)
            return true;
    }
    return false;
}

Stack<int64_t> getEnumValueSet(ArrayView<const ExtendedEnumValue> table) {
    Stack<int64_t> values;
    for (const ExtendedEnumValue& entry : table)
        values.push(entry.value);
    return values;
}

Stack<String> getEnumStringValueSet(ArrayView<const ExtendedEnumValue> table) {
    Stack<String> names;
    for (const ExtendedEnumValue& entry : table)
        names.push(String(entry.name));
    return names;
}

ArrayView<const ExtendedEnumValue> schedulerWorkerThreadPriorityNames() { return kSchedulerWorkerThreadPriority; }
ArrayView<const ExtendedEnumValue> taskPriorityNames() { return kTaskPriority; }
ArrayView<const ExtendedEnumValue> buildChannelNames() { return kBuildChannel; }

} // namespace Ostrel::Detail
