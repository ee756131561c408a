// ostrelMalloc before OstrelLib's load-time set-up: it works, without a reserve, and the block is
// counted and freed normally once the library is set up.

#include "ostrellib/common/libinit.h"
#include "ostrellib/common/memory.h"
#include "tests/ostrellib/common/earlyload.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(LoadOrder, AllocationBeforeTheLibrarySetUpWorks) {
    const EarlyLoadRecord& record = earlyLoadRecord();
    ASSERT_FALSE(record.libraryInitialised) << "the loader started OstrelLib first; this test shows nothing";
    EXPECT_FALSE(record.reserveFilled);
    ASSERT_NE(record.block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record.block) % 16, 0u);
    EXPECT_EQ(record.counted, 124);

    // Now set up: the whole reserve is there, and the early block goes back like any other.
    for (int i = 0; i < Ostrel::Detail::kMemoryReserveSlots; ++i)
        EXPECT_TRUE(Ostrel::Detail::isMemoryReserveSlotFilled(i)) << i;
    const int64_t before = Ostrel::getAllocatedMemory();
    Ostrel::ostrelFree(record.block);
    EXPECT_EQ(before - Ostrel::getAllocatedMemory(), 124);
}
