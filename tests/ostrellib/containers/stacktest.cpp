/*
 * Exercises a growable array in its 32-bit and 64-bit forms: block growth, bulk assignment,
 * resizing, copying, moving and the refusal of oversized counts. Tests with Counted elements check
 * both the resulting values and how they came about, since Counted tallies constructions, copies,
 * moves and destructions in one static record. The fixture resets that record before a test body
 * and looks for leaks after it. Because the record is shared by the Stack, its temporaries and any
 * source vector, a test that measures a single call compares against a snapshot or keeps other
 * element traffic out of the counters.
 */
#include "ostrellib/containers/array.h"
#include "ostrellib/containers/stack.h"

#include "tests/support/counted.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <vector>

using Ostrel::Stack;
using Ostrel::Stack64;
using Ostrel::Test::Counted;

namespace {

class StackTest : public ::testing::Test {
protected:
    // The counters are static and outlive a test, so without this reset one test's totals would
    // carry over into the next.
    void SetUp() override { Counted::resetStats(); }
    // Runs after the test body has returned, when the Stacks and vectors declared there are
    // already destroyed, so an element still alive here was leaked.
    void TearDown() override {
        EXPECT_EQ(Counted::stats.faults, 0) << "an element was used or destroyed after its destruction";
        EXPECT_EQ(Counted::stats.alive(), 0) << "every element is destroyed exactly once";
    }
};

template <typename S>
std::vector<int> valuesOf(const S& stack) {
    std::vector<int> values;
    // Walking by const reference copies no element, so reading the values leaves the copy counters
    // as they were.
    for (const auto& element : stack) {
        values.push_back(element.value());
    }
    return values;
}

// With 8-byte pointers the layout is pointer, count, count: 8 + 4 + 4 = 16 bytes, and 8 + 8 + 8 =
// 24 in the 64-bit form. Reordering or adding a field stops the build here.
static_assert(sizeof(Stack<int>) == 16);
static_assert(offsetof(Stack<int>, data) == 0);
static_assert(offsetof(Stack<int>, size) == 8);
static_assert(offsetof(Stack<int>, capacity) == 12);
static_assert(sizeof(Stack64<char>) == 24);
static_assert(offsetof(Stack64<char>, size) == 8);
static_assert(offsetof(Stack64<char>, capacity) == 16);
static_assert(std::is_same_v<decltype(Stack64<char>::size), int64_t>);

TEST_F(StackTest, PushFollowsTheGrowthRuleAndMovesOnReallocation) {
    Stack<Counted> stack;
    EXPECT_EQ(stack.data, nullptr);
    // A full block grows to max(needed, capacity + capacity / 2): 1 gives max(2, 1) = 2, 4 gives 4
    // + 2 = 6, 6 gives 9 and 9 gives 13.
    const int expectedCapacities[] = {1, 2, 3, 4, 6, 6, 9, 9, 9, 13};
    int expectedMoves = 0;
    for (int i = 0; i < 10; ++i) {
        const int capacityBefore = stack.capacity;
        stack.push(Counted(i));
        // The temporary is moved in; on reallocation each earlier element is moved once more.
        expectedMoves += 1 + (stack.capacity != capacityBefore ? i : 0);
        EXPECT_EQ(stack.capacity, expectedCapacities[i]) << "after push " << i + 1;
        EXPECT_EQ(stack.size, i + 1);
    }
    EXPECT_EQ(Counted::stats.moveConstructed, expectedMoves);
    EXPECT_EQ(Counted::stats.copyConstructed, 0) << "reallocation must move, never copy";
    EXPECT_EQ(valuesOf(stack), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Counted::stats.alive(), 10);
}

TEST_F(StackTest, AssignReservesExactlyTheCountOnAnEmptyStack) {
    std::vector<Counted> source;
    // Room for all ten up front keeps the vector from relocating its elements, which could add
    // copies to the count checked below.
    source.reserve(10);
    for (int i = 0; i < 10; ++i) {
        source.emplace_back(i);
    }
    Stack<Counted> stack;
    stack.assign(source.begin(), source.end());
    EXPECT_EQ(stack.capacity, 10);
    EXPECT_EQ(stack.size, 10);
    EXPECT_EQ(Counted::stats.copyConstructed, 10);
    EXPECT_EQ(valuesOf(stack), valuesOf(source));
}

TEST_F(StackTest, AssignOverwritesConstructsAndDestroysTheSurplus) {
    struct Row {
        const char* name;
        int before;
        int assigned;
        int capacityAfter;
        int copyAssigned;
        int copyConstructed;
        int destroyed;
    };
    // Start from 'before' elements in a block of 8; copies of the last test row grow the block.
    const Row rows[] = {
        {"shrinks", 5, 2, 8, 2, 0, 3},
        {"same size", 4, 4, 8, 4, 0, 0},
        {"grows in place", 2, 6, 8, 2, 4, 0},
        {"grows the block", 3, 11, 12, 0, 11, 3},
        {"to nothing", 3, 0, 8, 0, 0, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Counted> source;
        for (int i = 0; i < row.assigned; ++i) {
            source.emplace_back(100 + i);
        }
        {
            Stack<Counted> stack;
            stack.reserve(8);
            for (int i = 0; i < row.before; ++i) {
                stack.push(Counted(i));
            }
            // Taken after the pushes, so that the temporaries moved in above don't count as work
            // done by assign.
            const Ostrel::Test::CountedStats before = Counted::stats;
            stack.assign(source.begin(), source.end());
            EXPECT_EQ(stack.size, row.assigned);
            EXPECT_EQ(stack.capacity, row.capacityAfter);
            EXPECT_EQ(Counted::stats.copyAssigned - before.copyAssigned, row.copyAssigned);
            EXPECT_EQ(Counted::stats.copyConstructed - before.copyConstructed, row.copyConstructed);
            EXPECT_EQ(Counted::stats.destroyed - before.destroyed, row.destroyed);
            EXPECT_EQ(valuesOf(stack), valuesOf(source));
        }
    }
}

TEST_F(StackTest, PushOfAnOwnElementSurvivesReallocation) {
    Stack<Counted> stack;
    stack.push(Counted(7));
    for (int i = 0; i < 20; ++i) {
        // By reference, from the block that is about to be freed whenever the Stack is full.
        stack.push(stack[0]);
        // back() is the 7 just pushed, so this adds an 8. One element plus 20 rounds of two makes
        // 41, with 7 at odd indexes and 8 at even ones from 2 on.
        stack.emplace(Counted(stack.back().value() + 1));
    }
    ASSERT_EQ(stack.size, 41);
    EXPECT_EQ(stack[0].value(), 7);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(stack[1 + 2 * i].value(), 7);
        EXPECT_EQ(stack[2 + 2 * i].value(), 8);
    }

    // The same aliasing with a plain int, where no counter would report a read from a freed block
    // and the values alone have to show it.
    Stack<int> numbers;
    numbers.push(5);
    while (numbers.size < 100) {
        numbers.push(numbers[numbers.size - 1]);
    }
    for (int value : numbers) {
        EXPECT_EQ(value, 5);
    }
}

TEST_F(StackTest, AssignFromItsOwnRangeSurvivesReallocation) {
    Stack<Counted> stack;
    for (int i = 0; i < 4; ++i) {
        stack.push(Counted(i));
    }
    // Twice its own contents: the source range lies in the block that assign replaces.
    Stack<Counted> doubled;
    std::vector<const Counted*> range;
    for (const Counted& element : stack) {
        range.push_back(&element);
    }
    for (const Counted& element : stack) {
        range.push_back(&element);
    }
    // Dereferences twice, from vector entry to pointer to element, so assign sees Counted values.
    // It has no comparison or difference operator, which is why the call below passes the count of
    // 8 itself.
    struct Deref {
        std::vector<const Counted*>::const_iterator it;
        const Counted& operator*() const { return **it; }
        Deref& operator++() {
            ++it;
            return *this;
        }
    };
    stack.assign(Deref{range.begin()}, Deref{range.end()}, int64_t(range.size()));
    EXPECT_EQ(valuesOf(stack), (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3}));

    // A sub-range of itself without reallocation.
    stack.assign(stack.begin() + 2, stack.begin() + 6);
    EXPECT_EQ(valuesOf(stack), (std::vector<int>{2, 3, 0, 1}));
    stack.assign(stack.begin(), stack.end());
    EXPECT_EQ(valuesOf(stack), (std::vector<int>{2, 3, 0, 1}));
}

TEST_F(StackTest, ResizeReserveAndPop) {
    Stack<Counted> stack;
    stack.resize(3);
    EXPECT_EQ(stack.capacity, 3);
    EXPECT_EQ(Counted::stats.defaultConstructed, 3);
    stack.resize(4);
    EXPECT_EQ(stack.capacity, 4) << "max(4, 3 + 3 / 2)";
    // From a block of 4 this gives max(5, 4 + 2) = 6, one more than asked for.
    stack.resize(5);
    EXPECT_EQ(stack.capacity, 6);
    stack.resize(1);
    EXPECT_EQ(stack.size, 1);
    EXPECT_EQ(Counted::stats.alive(), 1);
    EXPECT_EQ(stack.capacity, 6) << "shrinking keeps the block";

    stack.reserve(2);
    EXPECT_EQ(stack.capacity, 6) << "reservation never shrinks";
    stack.reserve(20);
    EXPECT_EQ(stack.capacity, 20);
    EXPECT_EQ(stack.size, 1);

    stack.pop();
    EXPECT_TRUE(stack.isEmpty());
    stack.pop(); // nothing to remove
    EXPECT_EQ(stack.size, 0);
    // A negative size acts as zero.
    stack.resize(-4);
    EXPECT_EQ(stack.size, 0);

    Stack<int> zeros;
    zeros.resize(5);
    for (int value : zeros) {
        EXPECT_EQ(value, 0);
    }
}

TEST_F(StackTest, CopyAndMove) {
    Stack<Counted> original;
    for (int i = 0; i < 5; ++i) {
        original.push(Counted(i));
    }
    Stack<Counted> copy(original);
    // The original was grown by pushes to a block of 6, but a copy starts empty and reserves just
    // its 5 elements.
    EXPECT_EQ(copy.capacity, 5);
    EXPECT_EQ(valuesOf(copy), valuesOf(original));
    EXPECT_NE(copy.data, original.data);

    Stack<Counted> moved(std::move(original));
    EXPECT_EQ(original.data, nullptr);
    EXPECT_EQ(original.size, 0);
    EXPECT_EQ(original.capacity, 0);
    EXPECT_EQ(valuesOf(moved), (std::vector<int>{0, 1, 2, 3, 4}));

    const int aliveBefore = Counted::stats.alive();
    copy = std::move(moved); // the target's old elements are destroyed
    // The five old elements of the target go and no new ones appear, since the block itself
    // changes hands.
    EXPECT_EQ(Counted::stats.alive(), aliveBefore - 5);
    Stack<Counted>& self = copy;
    // Assigning a Stack to itself, by copy or by move, must not release the elements it is about
    // to read.
    copy = self;
    copy = std::move(self);
    EXPECT_EQ(valuesOf(copy), (std::vector<int>{0, 1, 2, 3, 4}));

    copy.clear();
    EXPECT_EQ(copy.size, 0);
    // This is the block of 6 first grown by original, passed on through moved; clear destroys the
    // elements but keeps it.
    EXPECT_EQ(copy.capacity, 6);

    Stack<int> empty;
    int visited = 0;
    for (int value : empty) {
        // The + 1 makes a stray element with value 0 show up as well.
        visited += value + 1;
    }
    EXPECT_EQ(visited, 0);
}

TEST_F(StackTest, SixtyFourBitFormHoldsBytes) {
    Stack64<unsigned char> bytes;
    for (int i = 0; i < 1000; ++i) {
        bytes.push(static_cast<unsigned char>(i));
    }
    EXPECT_EQ(bytes.size, 1000);
    // Both sides wrap modulo 256: 999 is stored as 231.
    EXPECT_EQ(bytes[999], static_cast<unsigned char>(999));
    Stack64<unsigned char> copy = bytes;
    EXPECT_EQ(copy.capacity, 1000);
    EXPECT_EQ(copy[500], bytes[500]);
}

TEST_F(StackTest, CountsBeyondTheSizeTypeThrowBadAllocAndKeepTheElements) {
    Stack<int> numbers{1, 2};
    EXPECT_THROW(numbers.reserve(int64_t(INT32_MAX) + 1), std::bad_alloc);
    // Cut to 32 bits, 2^40 would be 0 and the resize would quietly empty the Stack, so the count
    // has to be checked before it is narrowed.
    EXPECT_THROW(numbers.resize(int64_t(1) << 40), std::bad_alloc);
    EXPECT_EQ(numbers.size, 2);
    EXPECT_EQ(numbers.capacity, 2);
    EXPECT_EQ(numbers[1], 2);

    // Within 64 bits but beyond any block the allocator can describe.
    Stack64<char> bytes;
    EXPECT_THROW(bytes.reserve(int64_t(1) << 50), std::bad_alloc);
    EXPECT_EQ(bytes.data, nullptr);
    EXPECT_THROW(Ostrel::Array<int>(int64_t(INT32_MAX) + 1), std::bad_alloc);
}

} // namespace
