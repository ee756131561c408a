// A library that calls ostrelMalloc from its load-time constructor before OstrelLib's own ran. It
// is not linked against OstrelLib (the symbols are found in the program's global scope), so the
// loader may start it first; the program links OstrelLib ahead of it, which makes it do so.

#include "ostrellib/common/libinit.h"
#include "ostrellib/common/memory.h"

#include "tests/ostrellib/common/earlyload.h"

namespace {
EarlyLoadRecord g_record;

__attribute__((constructor(101))) void allocateAtLoad() {
    g_record.libraryInitialised = Ostrel::Detail::loadStepsRun()[0] != nullptr;
    g_record.reserveFilled = Ostrel::Detail::isMemoryReserveSlotFilled(0);
    const int64_t before = Ostrel::getAllocatedMemory();
    g_record.block = Ostrel::ostrelMalloc(100, 16);
    g_record.counted = Ostrel::getAllocatedMemory() - before;
}
} // namespace

const EarlyLoadRecord& earlyLoadRecord() { return g_record; }
