#pragma once

// What tests/ostrellib/common/earlyload.cpp saw when its constructor ran.

#include <cstdint>

struct EarlyLoadRecord {
    bool libraryInitialised = true;
    bool reserveFilled = true;
    void* block = nullptr;
    int64_t counted = 0;
};

__attribute__((visibility("default"))) const EarlyLoadRecord& earlyLoadRecord();
