#pragma once

// Name tables of enums whose values are shown, written to files or parsed from text. A table is a
// StaticArray of (value, name) pairs, one per enumerator in declaration order, passed to the lookups
// as an ArrayView; values need not be contiguous. Every lookup scans from the first entry and the
// first match wins; none throws.
//
//     constexpr StaticArray<Detail::ExtendedEnumValue, 3> kChannels(16, u"DailyBuild", 32, u"ReleaseCandidate",
//                                                                   48, u"StableRelease");
//     Detail::valueToString(48, kChannels);                      // "StableRelease"
//     Detail::stringToValue(String(u"stablerelease"), kChannels); // 48

#include "ostrellib/common/api.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"

#include <cstdint>
#include <limits>

namespace Ostrel::Detail {

struct ExtendedEnumValue {
    int64_t value;
    const char16_t* name; // a zero-terminated literal
};

// What stringToValue answers for a name that is not in the table; callers compare against it
// before converting to the enum.
inline constexpr int64_t kUnknownEnumValue = std::numeric_limits<int64_t>::max();

// The name of the first entry with that value, or "[ERROR]".
OSTRELLIB_API String valueToString(int64_t value, ArrayView<const ExtendedEnumValue> table);
// The value of the first entry whose name equals the text without regard to case (A-Z and a-z,
// as the C runtime's case-insensitive comparison in the "C" locale); kUnknownEnumValue otherwise.
OSTRELLIB_API int64_t stringToValue(const String& name, ArrayView<const ExtendedEnumValue> table);
OSTRELLIB_API bool enumContains(int64_t value, ArrayView<const ExtendedEnumValue> table);
// All values, and all names, in table order.
OSTRELLIB_API Stack<int64_t> getEnumValueSet(ArrayView<const ExtendedEnumValue> table);
OSTRELLIB_API Stack<String> getEnumStringValueSet(ArrayView<const ExtendedEnumValue> table);

// The library's own tables: the scheduler's worker priorities (-2 "Low" to 2 "High"), the five task
// priorities (0 "Low" to 4 "High") and the build channels of the version record (16 "DailyBuild",
// 32 "ReleaseCandidate", 48 "StableRelease"). They are constant, so they exist from the moment the
// library is loaded.
OSTRELLIB_API ArrayView<const ExtendedEnumValue> schedulerWorkerThreadPriorityNames();
OSTRELLIB_API ArrayView<const ExtendedEnumValue> taskPriorityNames();
OSTRELLIB_API ArrayView<const ExtendedEnumValue> buildChannelNames();

} // namespace Ostrel::Detail
