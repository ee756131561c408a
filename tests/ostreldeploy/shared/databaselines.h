#pragma once

// The records of a database entry list as one line each, in the form of databasesamples.h
// ("File(C:/a.txt)", "Directory(C:/a/)", "RegistryKey(K)", "RegistryValue(K : Name)"), for
// comparing what the recorders filed with gmock's ElementsAre.

#include "tests/ostreldeploy/shared/databasesamples.h"

#include <string>
#include <vector>

namespace Ostrel::Test {

inline std::vector<std::string> lines(const Stack<SharedPtr<DatabaseEntry>>& entries) {
    std::vector<std::string> result;
    for (const SharedPtr<DatabaseEntry>& entry : entries)
        result.push_back(describe(*entry));
    return result;
}

} // namespace Ostrel::Test
