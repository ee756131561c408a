// ostrelMalloc / ostrelFree: block header, counters, the out-of-memory reserve and report, and
// blocks that cross module boundaries.

#include "ostrellib/common/badalloc.h"
#include "ostrellib/common/libinit.h"
#include "ostrellib/common/memory.h"
#include "ostrellib/containers/stringutils.h"
#include "tests/ostrellib/common/crossmodule.h"
#include "tests/support/ostrelmatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Ostrel;
using Ostrel::Test::IsStopError;
using Ostrel::Test::ThrowsOstrelException;
using testing::HasSubstr;

namespace {

// The lines of a text that ends with a line feed, without their line feeds.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    // Text after the last line feed is dropped: "a\nb" gives only "a", and an empty text gives no
    // lines.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// " <digit> <name>  0x<lower-case hex digits>"
bool isTraceLine(const std::string& line) {
    // Searched from the end, so a name that itself contains "  0x" still splits at the address.
    const size_t blanks = line.rfind("  0x");
    // The size test comes first because it makes the indexed reads below it valid. The name must
    // have at least one character, as it starts at index 3, and at least one digit must follow
    // "0x".
    if (line.size() < 8 || line[0] != ' ' || !std::isdigit(static_cast<unsigned char>(line[1])) || line[2] != ' ' ||
        blanks == std::string::npos || blanks <= 3 || blanks + 4 == line.size())
        return false;
    return line.find_first_not_of("0123456789abcdef", blanks + 4) == std::string::npos;
}

// A figure of getFormattedMemorySize followed by rest: "1.5 kB" + rest.
bool isSizeLine(const std::string& line, const std::string& rest) {
    // A line that starts with no digit gives 0, and one made up of digits and separators alone
    // gives npos; neither is a figure with a unit.
    const size_t number = line.find_first_not_of("0123456789.,");
    if (number == 0 || number == std::string::npos || line.size() < rest.size() ||
        line.compare(line.size() - rest.size(), rest.size(), rest) != 0)
        return false;
    // The callers' rest begins with a blank, where the search for the number stops at the latest,
    // so this length cannot wrap. For "1.5 kB of x" with rest " of x", number is 3 and the unit is
    // " kB".
    const std::string unit = line.substr(number, line.size() - rest.size() - number);
    return unit == " B" || unit == " kB" || unit == " MB" || unit == " GB";
}

// Reads the 8 bytes just before the block. They are copied rather than read through a uint64_t
// pointer, because at alignments below 8 the word may be misaligned.
uint64_t headerOf(const void* pointer) {
    uint64_t header;
    std::memcpy(&header, static_cast<const char*>(pointer) - 8, sizeof header);
    return header;
}

// The system allocations the hook saw, and which block size it makes fail (0: none; SIZE_MAX: all).
std::atomic<size_t> g_failSize {0};
std::atomic<int> g_hookCalls {0};
// Largest block size passed to the hook since SetUp, including blocks it let through.
std::atomic<size_t> g_largestSeen {0};

// Answers true to make the allocation fail. It is given the size of the whole system block, header
// and slack included, so a test that wants 1000 bytes at alignment 1 to fail sets g_failSize to
// 1008.
bool failingHook(size_t blockSize) {
    g_hookCalls.fetch_add(1);
    size_t seen = g_largestSeen.load();
    // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends once
    // this thread has stored its size or another has stored one at least as large.
    while (seen < blockSize && !g_largestSeen.compare_exchange_weak(seen, blockSize)) {
    }
    const size_t fail = g_failSize.load();
    return fail == SIZE_MAX || blockSize == fail;
}

// Installs the failing hook for one test.
class HookedMemoryTest : public testing::Test {
protected:
    // The figures are globals shared by all tests of the fixture, so they are cleared before the
    // hook can see its first block.
    void SetUp() override {
        g_failSize = 0;
        g_hookCalls = 0;
        g_largestSeen = 0;
        Detail::setSystemAllocationHook(failingHook);
    }
    // Without this the hook would stay installed for the tests that run later in the same process.
    void TearDown() override { Detail::setSystemAllocationHook(nullptr); }

    // Answers kMemoryReserveSlots when no slot is filled, so a caller must check the result before
    // using it as an index.
    static int firstFilledSlot() {
        for (int i = 0; i < Detail::kMemoryReserveSlots; ++i)
            if (Detail::isMemoryReserveSlotFilled(i))
                return i;
        return Detail::kMemoryReserveSlots;
    }

    // Runs ostrelMalloc(size, alignment), which must fail, and answers the report.
    static std::string failedReport(size_t size, size_t alignment) {
        try {
            void* block = ostrelMalloc(size, alignment);
            // Reached only if the allocation succeeds; the block is given back so that the missing
            // failure does not also upset the memory counter.
            ostrelFree(block);
        } catch (const std::bad_alloc& error) { // BadAlloc is caught as the standard type too
            EXPECT_NE(dynamic_cast<const BadAlloc*>(&error), nullptr);
            // Copied into a string here, since the exception and its text end with the handler.
            return error.what();
        }
        ADD_FAILURE() << "ostrelMalloc(" << size << ", " << alignment << ") did not throw";
        // An empty report is also a valid outcome in one test; the failure recorded above tells
        // the two apart.
        return {};
    }
};

} // namespace

TEST(Memory, BlockHeaderCountersAndAlignment) {
    struct Row {
        const char* name;
        size_t size;
        size_t alignment;
        // Size asked of the system: size + 8 at alignment 1, otherwise size + 8 + alignment. 33
        // bytes at alignment 8 give 33 + 8 + 8 = 49.
        int64_t blockSize;
    };
    const Row rows[] = {
        {"100 bytes, alignment 1", 100, 1, 108},
        {"100 bytes, alignment 16", 100, 16, 124},
        {"empty block", 0, 1, 8},
        {"alignment 2: header word misaligned", 100, 2, 110},
        {"alignment 4: header word misaligned", 100, 4, 112},
        {"alignment 8", 33, 8, 49},
        {"alignment 64", 100, 64, 172},
        {"largest alignment", 1, 32768, 32777},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Other code may hold blocks already, so the counter is compared with this baseline, not
        // with zero.
        const int64_t before = getAllocatedMemory();
        char* block = static_cast<char*>(ostrelMalloc(row.size, row.alignment));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(getAllocatedMemory() - before, row.blockSize);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % row.alignment, 0u);
        const uint64_t header = headerOf(block);
        // The header word keeps the block size in its upper 48 bits and the distance from the
        // start of the system block in its lower 16.
        EXPECT_EQ(int64_t(header >> 16), row.blockSize);
        const uint64_t offset = header & 0xFFFF;
        if (row.alignment == 1) {
            EXPECT_EQ(offset, 8u); // 8 bytes into the system block
        } else {
            // Where the byte after the header is already aligned, the block still moves on by one
            // full alignment, so 8 does not occur here. At alignment 64 the offset is at most 72,
            // and 72 + 100 ends exactly at the block size of 172. The largest alignment gives at
            // most 32776, which fits the 16 bits.
            EXPECT_GE(offset, 9u);
            EXPECT_LE(offset, row.alignment + 8);
        }
        // The whole requested size is usable (AddressSanitizer checks the bounds).
        std::memset(block, 0x5A, row.size);
        ostrelFree(block);
        EXPECT_EQ(getAllocatedMemory(), before);
    }
}

TEST(Memory, NullFreeAndPeak) {
    const int64_t before = getAllocatedMemory();
    ostrelFree(nullptr);
    EXPECT_EQ(getAllocatedMemory(), before);

    // Kept allocated so that the current count is above zero; otherwise a peak of 0 after the
    // reset would not show that it differs from that count.
    void* kept = ostrelMalloc(1000, 1);
    resetPeakAllocatedMemory();
    EXPECT_EQ(getPeakAllocatedMemory(), 0); // not the current count
    void* block = ostrelMalloc(100, 1);
    EXPECT_EQ(getPeakAllocatedMemory(), getAllocatedMemory()); // raised to the full count
    const int64_t peak = getPeakAllocatedMemory();
    ostrelFree(block);
    EXPECT_EQ(getPeakAllocatedMemory(), peak);
    EXPECT_GE(getAllocatedMemory(), 0);
    ostrelFree(kept);
}

TEST(Memory, BadAlignmentIsStopError) {
    const int64_t before = getAllocatedMemory();
    // 0, 3, 12 and 65528 are not powers of two. 65536 is one, but its offset could reach 65544,
    // more than the header's 16 bits hold; 32768 is the largest power of two that fits.
    for (size_t alignment : {size_t(0), size_t(3), size_t(12), size_t(65528), size_t(65536), size_t(1) << 40}) {
        SCOPED_TRACE(alignment);
        // The size is an ordinary one, so the alignment alone causes the error.
        EXPECT_THAT([&] { ostrelMalloc(16, alignment); }, ThrowsOstrelException(IsStopError("common\\memory", 58)));
    }
    EXPECT_EQ(getAllocatedMemory(), before);
}

TEST(Memory, ConcurrentBlocksBalanceTheCounter) {
    const int64_t before = getAllocatedMemory();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            // Seeded with the thread number, so each thread has its own sequence of random numbers
            // and repeats it in every run.
            std::mt19937 random(t);
            std::vector<void*> live;
            for (int i = 0; i < 20000; ++i) {
                // With 64 blocks live the thread has to free one, and with none live a free is
                // skipped. Sizes run from 0 to 299 and alignments from 1 to 64.
                if (live.size() < 64 && (random() & 1)) {
                    live.push_back(ostrelMalloc(random() % 300, size_t(1) << (random() % 7)));
                } else if (!live.empty()) {
                    ostrelFree(live.back());
                    live.pop_back();
                }
            }
            // Whatever is still live must go before the thread ends, or the counter could not
            // return to its baseline.
            for (void* block : live)
                ostrelFree(block);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(getAllocatedMemory(), before);
    // Holds even if an earlier test has reset the peak to 0, as the next allocation raises it to
    // the full count.
    EXPECT_GE(getPeakAllocatedMemory(), before);
}

TEST(Memory, BlocksAndObjectsCrossModules) {
    const int64_t before = getAllocatedMemory();
    // Both modules must work on one counter and one header format: the 224 bytes taken over there
    // have to show up, and be given back, here.
    void* fromModule = CrossModule::allocate(200, 16);
    EXPECT_EQ(getAllocatedMemory() - before, 200 + 8 + 16);
    ostrelFree(fromModule); // freed in the test program, taken in the other library
    EXPECT_EQ(getAllocatedMemory(), before);

    void* fromHere = ostrelMalloc(50, 4);
    CrossModule::release(fromHere);
    EXPECT_EQ(getAllocatedMemory(), before);

    Polymorphic* object = CrossModule::makeObject();
    // Shows that the object is counted at all; without it the balance after the delete would prove
    // nothing.
    EXPECT_GT(getAllocatedMemory(), before);
    delete object; // class operator delete: ostrelFree
    EXPECT_EQ(getAllocatedMemory(), before);
}

TEST(Memory, StackTraceNamesExportedFunctionsOnly) {
    // getStackTrace <- a hidden function of the other library <- an exported one <- this test.
    const std::string trace(CrossModule::traceThroughHiddenFunction().toUtf8().get());
    const std::vector<std::string> lines = linesOf(trace);
    // An assertion rather than an expectation, because the lines are indexed below.
    ASSERT_EQ(lines.size(), 7u) << trace;
    EXPECT_EQ(lines[0], " 6 Unknown symbol  0x0");
    // Large enough: 48 characters of fixed text, up to 16 hex digits and the terminator make 65.
    char exported[80];
    // The address printed for a named frame is the start of the function, not the return address
    // inside it, so it can be built from the function pointer.
    std::snprintf(exported, sizeof exported, " 5 CrossModule::traceThroughHiddenFunction()  0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&CrossModule::traceThroughHiddenFunction)));
    EXPECT_EQ(lines[1], exported);
    EXPECT_EQ(lines[2], " 4 Unknown symbol  0x0"); // this test program exports nothing
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(isTraceLine(lines[i])) << lines[i];
        // Frames count down to 0: index 0 carries 6 and index 6 carries 0.
        EXPECT_EQ(lines[i].substr(0, 3), " " + std::to_string(6 - i) + " ");
    }
}

TEST(Memory, LoadTimeSetUpRanFirst) {
    // The processor check, then the reserve, as every later step allocates; then the library's
    // objects in order.
    const char* const* steps = Detail::loadStepsRun();
    const char* const expected[] = {"processor check", "memory reserve", "stack walker", "translation table release",
                                    "function tracer clean-up", "command-line gap", "text-rendering tables",
                                    "main thread", "program module", "main-thread queues", "assertion state"};
    for (int i = 0; i < 11; ++i) {
        // Ends the test at a null entry, before the entries behind it are read.
        ASSERT_NE(steps[i], nullptr);
        EXPECT_STREQ(steps[i], expected[i]);
    }
}

TEST_F(HookedMemoryTest, SizesThatWrapOrOverflowTheHeaderThrowBadAlloc) {
    const int64_t before = getAllocatedMemory();
    struct Row {
        const char* name;
        size_t size;
        size_t alignment;
    };
    // Sums that wrap would look small: SIZE_MAX + 8 becomes 7, and SIZE_MAX - 4 + 8 + 16 becomes
    // 19. The third row gives exactly 2^48, one more than the header's 48 bits can hold.
    const Row rows[] = {
        {"largest size", SIZE_MAX, 1},
        {"wraps with the alignment", SIZE_MAX - 4, 16},
        {"block of 2^48 bytes", (size_t(1) << 48) - 8, 1},
        {"block above 2^48 bytes", size_t(1) << 50, 64},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THAT(failedReport(row.size, row.alignment), HasSubstr("Wanted to allocate: "));
    }
    // None reached the system heap: a wrapped small size would have succeeded above, and no block
    // that the header cannot hold was asked for.
    EXPECT_LT(g_largestSeen.load(), size_t(1) << 48);
    EXPECT_EQ(getAllocatedMemory(), before);
}

TEST_F(HookedMemoryTest, ReportHasTheFixedTextFiguresAndStackTrace) {
    const int slot = firstFilledSlot();
    // Two filled slots are needed: one for this failure to give back and the next to show that
    // only one went.
    ASSERT_LT(slot + 1, Detail::kMemoryReserveSlots) << "reserve already used up by earlier tests";
    const int64_t before = getAllocatedMemory();
    // The hook compares block sizes, so the header's 8 bytes are added; the report names this
    // block size too, not the 1528 bytes requested.
    g_failSize = 1536; // 1528 bytes at alignment 1
    const std::string report = failedReport(1528, 1);
    EXPECT_EQ(getAllocatedMemory(), before);
    EXPECT_FALSE(Detail::isMemoryReserveSlotFilled(slot));
    EXPECT_TRUE(Detail::isMemoryReserveSlotFilled(slot + 1));

    const std::string head =
        "Bad allocation Exception!\n"
        "Ostrel ran out of RAM an was unable to allocate memory it needs for rendering. This can be caused by "
        "rendering too big scene with not enough RAM, or an internal bug in Ostrel. Contact our support for "
        "more info.\n\nDebugging details:\nWanted to allocate: " +
        std::string(Str::getFormattedMemorySize(1536).toUtf8().get()) + "\n\n";
    // Must stop the test on a mismatch, since the rest of the report is cut off at head.size().
    ASSERT_EQ(report.substr(0, head.size()), head);

    // The memory report, a line feed, then seven frames below getStackTrace counting down to 0:
    // the first in BadAlloc's constructor, the allocator's hidden failure path unnamed.
    const std::vector<std::string> lines = linesOf(report.substr(head.size()));
    // Eight lines of memory report, indices 0 to 7, then the seven frames at 8 to 14.
    ASSERT_EQ(lines.size(), 15u) << report.substr(head.size());
    EXPECT_TRUE(isSizeLine(lines[0], " of virtualized* RAM used by application")) << lines[0];
    EXPECT_TRUE(isSizeLine(lines[1], " of virtualized* RAM used by all running applications")) << lines[1];
    EXPECT_TRUE(isSizeLine(lines[2], " of physical RAM installed on system")) << lines[2];
    EXPECT_TRUE(isSizeLine(lines[3], " of virtualized* RAM provided by OS")) << lines[3];
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "* virtualized RAM means physical RAM + swap file on HDD/SSD");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "Stack trace:");
    for (size_t i = 8; i < lines.size(); ++i) {
        EXPECT_TRUE(isTraceLine(lines[i])) << lines[i];
        EXPECT_EQ(lines[i].substr(0, 3), " " + std::to_string(14 - i) + " ") << lines[i];
    }
    // Only the start is compared, as the address after the name depends on where the library is
    // loaded.
    EXPECT_THAT(lines[8], testing::StartsWith(" 6 Ostrel::BadAlloc::BadAlloc(unsigned long)  0x"));
    EXPECT_EQ(lines[9], " 5 Unknown symbol  0x0");
}

TEST_F(HookedMemoryTest, FailureWhileBuildingTheReportThrowsBadAllocWithoutReport) {
    g_failSize = SIZE_MAX; // every system allocation fails, those of the report included
    EXPECT_EQ(failedReport(100, 1), "");
    g_failSize = SIZE_MAX;
    EXPECT_EQ(failedReport(100, 1), ""); // no lock left held (it would throw system_error here)

    // The thread is no longer marked as building a report: the next failure reports in full.
    g_failSize = 4104;
    EXPECT_THAT(failedReport(4096, 1), HasSubstr("Wanted to allocate: "));
    g_failSize = 0;
    void* block = ostrelMalloc(4096, 1);
    ostrelFree(block);
}

TEST_F(HookedMemoryTest, ReserveGivesBackOneSlotPerFailureInOrder) {
    // In a fresh process, so that the whole reserve is there and the tests after it keep theirs.
    EXPECT_EXIT(
        {
            Detail::setSystemAllocationHook(failingHook);
            g_failSize = 1000 + 8;
            auto fail = [](const char* what) {
                std::fprintf(stderr, "%s\n", what);
                std::exit(1);
            };
            for (int i = 0; i < Detail::kMemoryReserveSlots; ++i)
                if (!Detail::isMemoryReserveSlotFilled(i))
                    fail("reserve not full at start");
            for (int failure = 0; failure <= Detail::kMemoryReserveSlots; ++failure) {
                // The loop makes one failure more than there are slots, so the last one finds the
                // reserve empty and must still give a full report.
                if (failedReport(1000, 1).find("Wanted to allocate: ") == std::string::npos)
                    fail("no report");
                // After failure n, counted from 0, slots 0 to n are empty and the later ones still
                // filled: after failure 1, slots 0 and 1 are gone. After the last two failures
                // none is left.
                for (int i = 0; i < Detail::kMemoryReserveSlots; ++i)
                    if (Detail::isMemoryReserveSlotFilled(i) != (i > failure))
                        fail("wrong slot given back");
            }
            std::fprintf(stderr, "reserve given back slot by slot\n");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "reserve given back slot by slot");
}

TEST_F(HookedMemoryTest, BadAllocCopiesOwnTheirReport) {
    g_failSize = 1008;
    // Optional, so that the original can be destroyed while its copy lives on.
    std::optional<BadAlloc> original;
    try {
        ostrelFree(ostrelMalloc(1000, 1));
    } catch (const BadAlloc& error) {
        original.emplace(error);
    }
    ASSERT_TRUE(original.has_value());
    const BadAlloc copy(*original);
    // Compares the two addresses, not the characters: the copy must have a buffer of its own.
    EXPECT_NE(copy.what(), original->what());
    // Saved before the reset, which ends the life of the text that what() points to.
    const std::string text = original->what();
    original.reset();
    EXPECT_EQ(copy.what(), text);
    EXPECT_THAT(text, HasSubstr("Wanted to allocate: "));
    EXPECT_STREQ(BadAlloc().what(), "");
}
