/*
 * Keeps two levels of sorted stacks, the kinds and the items of each kind. One helper finds a
 * value by binary search or puts it in its place, and adding, merging and finding all rely on the
 * order it keeps.
 */
#include "ostreldeploy/shared/deploymentprerequisites.h"

#include "ostrellib/common/stop.h"

#include <algorithm>

namespace Ostrel {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostreldeploy\\shared\\deploymentprerequisites.cpp(";

// Puts value at its sorted place unless it is there already.
template <typename T, typename Less>
T& insertSorted(Stack<T>& stack, T&& value, Less less, bool& inserted) {
    T* at = std::lower_bound(stack.begin(), stack.end(), value, less);
    // Taken before the push, which may move the storage and leave the pointer dangling.
    const int64_t index = at - stack.begin();
    if (at != stack.end() && !less(value, *at)) {
        inserted = false;
        return *at;
    }
    stack.push(std::move(value));
    // Moves the new value from the end to its place: b pushed onto a, c has index 1, and a, c, b
    // becomes a, b, c.
    std::rotate(stack.begin() + index, stack.end() - 1, stack.end());
    inserted = true;
    return stack[index];
}

} // namespace

void DeploymentPrerequisites::add(PrerequisiteKind kind, const String& item) {
    bool inserted = false;
    // A kind already recorded gives back its existing record; the empty one built here is then
    // discarded.
    Entry& entry = insertSorted(m_entries, Entry{kind, {}},
                                [](const Entry& left, const Entry& right) { return left.kind < right.kind; }, inserted);
    insertSorted(entry.items, String(item), [](const String& left, const String& right) { return left < right; },
                 inserted);
}

void DeploymentPrerequisites::merge(const DeploymentPrerequisites& other) {
    for (const Entry& entry : other.m_entries)
        for (const String& item : entry.items)
            add(PrerequisiteKind(entry.kind), item);
}

// The pointer leads into the stack itself, so it is good only until the prerequisites are next
// changed.
const Stack<String>* DeploymentPrerequisites::find(PrerequisiteKind kind) const {
    const Entry* at = std::lower_bound(m_entries.begin(), m_entries.end(), int32_t(kind),
                                       [](const Entry& entry, int32_t value) { return entry.kind < value; });
    return at != m_entries.end() && at->kind == kind ? &at->items : nullptr;
}

String getPrerequisiteHeading(int32_t kind) {
    switch (kind) {
    case PrerequisiteKind::RunningApplication:
        return u"These applications appear to be running, you should close these applications before continuing";
    case PrerequisiteKind::General:
        return u"These prerequisites need to be fulfilled in order to continue";
    default:
        throwStop(kStopSource, 33);
    }
}

} // namespace Ostrel
