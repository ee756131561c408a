#pragma once

// Ostrel::DeploymentPrerequisites: what must happen before a run may install (applications to
// close, other conditions), grouped by kind. The records stay in ascending kind, one per kind, and
// the items of a record in ascending order of their UTF-16 code units without duplicates, so that
// several components reporting the same running application list it once:
//
//     DeploymentPrerequisites prerequisites;
//     prerequisites.add(PrerequisiteKind::RunningApplication, u"3ds Max");
//     prerequisites.merge(component.getUnmetPrerequisites());
//     if (!prerequisites.isEmpty()) ui.showPrerequisites(prerequisites);

#include "ostreldeploy/shared/setupenums.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"

#include <cstdint>

namespace Ostrel {

// The answer to unmet prerequisites.
enum UserResponse : int32_t {
    RETRY = 0,  // collect them again and ask again
    IGNORE = 1, // warn and install anyway
    ABORT = 2,  // stop the install with an error
};

class DeploymentPrerequisites {
public:
    struct Entry {
        int32_t kind = 0;
        Stack<String> items;
    };

    // Puts the item into its kind's record at its place; an item already there is not added again.
    void add(PrerequisiteKind kind, const String& item);
    // Adds every item of the other prerequisites.
    void merge(const DeploymentPrerequisites& other);

    bool isEmpty() const { return m_entries.isEmpty(); }
    // The records in ascending kind.
    const Stack<Entry>& getEntries() const { return m_entries; }
    // The items of the kind, or null when there are none.
    const Stack<String>* find(PrerequisiteKind kind) const;

private:
    Stack<Entry> m_entries;
};

// The heading the user interfaces show above a kind's items, without the colon; a kind without
// one is a STOP error.
String getPrerequisiteHeading(int32_t kind);

} // namespace Ostrel
