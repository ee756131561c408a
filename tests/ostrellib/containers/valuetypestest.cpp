/*
 * Checks the containers and small value types for memory layout, ownership and the state they are
 * left in after copies, moves and failed reads. Lifetimes are followed in two ways: Counted
 * elements keep a shared tally, which the fixture resets before a test and inspects after it,
 * while tests with String compare the allocated memory before and after. Layout is checked through
 * sizes known at compile time and by reading an object's raw bytes. The later tests turn from
 * ownership to views, which refer to another container's elements, and to flags and geometry.
 */
#include "ostrellib/common/exception.h"
#include "ostrellib/common/memory.h"
#include "ostrellib/containers/array.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/expected.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/staticarray.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/utility/geometry.h"

#include "tests/support/counted.h"
#include "tests/support/ostrelmatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace Ostrel;
using Ostrel::Test::Counted;
using Ostrel::Test::ThrowsOstrelException;
using testing::StrEq;

namespace {

// The locals of a test body are destroyed before TearDown runs, so by then the tally must balance:
// an object left alive is a missed destruction, and a fault is a use or destruction that came too
// late. The tally is static and shared between tests, hence the reset in SetUp.
class ValueTypesTest : public ::testing::Test {
protected:
    void SetUp() override { Counted::resetStats(); }
    void TearDown() override {
        EXPECT_EQ(Counted::stats.faults, 0) << "an object was used or destroyed after its destruction";
        EXPECT_EQ(Counted::stats.alive(), 0) << "every object is destroyed exactly once";
    }
};

// The bytes of an object, to check the field order the modules agree on.
template <typename T>
std::vector<unsigned char> bytesOf(const T& object) {
    // Padding is copied along with the fields and its content is unspecified, so callers should
    // look only at offsets that belong to a field.
    std::vector<unsigned char> bytes(sizeof(T));
    std::memcpy(bytes.data(), static_cast<const void*>(&object), sizeof(T));
    return bytes;
}

TEST_F(ValueTypesTest, OptionalLayoutIsValueThenFlag) {
    // The flag takes one byte after the value, and alignment rounds up the rest: 4 + 1 becomes 8,
    // and 8 + 1 becomes 16.
    static_assert(sizeof(Optional<int32_t>) == 8 && sizeof(Optional<int64_t>) == 16);
    static_assert(sizeof(Optional<String>) == 24);
    const Optional<int32_t> full(0x11223344);
    const auto bytes = bytesOf(full);
    // memcpy reads the integer out of the byte buffer without breaking the aliasing rules. The
    // byte after it, at index 4, is the flag.
    int32_t value;
    std::memcpy(&value, bytes.data(), 4);
    EXPECT_EQ(value, 0x11223344);
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytesOf(Optional<int32_t>())[4], 0);
}

TEST_F(ValueTypesTest, OptionalMoveAssignment) {
    struct Row {
        const char* name;
        bool sourceFull;
        bool targetFull;
        bool targetAfter;
        int targetValueAfter;
        int sourceValueAfter; // meaningful while the source still holds a value
        int aliveAfter; // live values in both Optionals
    };
    // Assignment does not change whether the source is full. When the target was empty, the source
    // keeps a moved-from object that still has to be destroyed, which is why two values are alive
    // in that row. An empty source destroys the target's value, leaving none.
    const Row rows[] = {
        {"both full: values are exchanged", true, true, true, 1, 2, 2},
        {"only the source full: moved in", true, false, true, 1, Counted::MOVED_FROM, 2},
        {"source empty: the target is reset", false, true, false, 0, 0, 0},
        {"both empty", false, false, false, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The tally adds up over time, so without this reset a row would also count the objects of
        // the rows before it.
        Counted::resetStats();
        {
            Optional<Counted> source;
            Optional<Counted> target;
            if (row.sourceFull) {
                source.emplace(1);
            }
            if (row.targetFull) {
                target.emplace(2);
            }
            target = std::move(source);
            EXPECT_EQ(Counted::stats.alive(), row.aliveAfter);
            EXPECT_EQ(Counted::stats.copyConstructed + Counted::stats.copyAssigned, 0) << "moves never copy";
            ASSERT_EQ(target.hasValue(), row.targetAfter);
            if (row.targetAfter) {
                EXPECT_EQ(target->value(), row.targetValueAfter);
            }
            EXPECT_EQ(source.hasValue(), row.sourceFull);
            if (row.sourceFull) {
                EXPECT_EQ(source->value(), row.sourceValueAfter);
            }
        }
        // Both Optionals have left their scope here, so whatever they still held, moved-from
        // values included, must be gone.
        EXPECT_EQ(Counted::stats.alive(), 0);
        EXPECT_EQ(Counted::stats.faults, 0);
    }
}

TEST_F(ValueTypesTest, OptionalStringGivesItsBufferBack) {
    // The baseline is taken before the first String exists, so returning to exactly this figure
    // shows that the buffer was freed while the Optional itself is still in scope.
    const int64_t before = getAllocatedMemory();
    Optional<String> target(String(u"a text long enough to own a buffer"));
    EXPECT_GT(getAllocatedMemory(), before);
    target = Optional<String>();
    EXPECT_FALSE(target.hasValue());
    EXPECT_EQ(getAllocatedMemory(), before) << "the emptied target freed its buffer";

    target = String(u"again");
    target.reset();
    EXPECT_FALSE(target);
    EXPECT_EQ(getAllocatedMemory(), before);
}

TEST_F(ValueTypesTest, OptionalCopiesAndReads) {
    Optional<Counted> a(Counted(5));
    Optional<Counted> b(a);
    EXPECT_EQ(b->value(), 5);
    b.emplace(6); // destroys the 5 first
    a = b;
    EXPECT_EQ(a->value(), 6);
    // Assigning an Optional to itself must not destroy the value before copying it.
    a = a;
    EXPECT_EQ((*a).value(), 6);
    a.reset();
    // The fallback is returned only when there is no value: a is empty and gives 9, while b still
    // holds 6.
    EXPECT_EQ(a.valueOr(Counted(9)).value(), 9);
    EXPECT_EQ(b.valueOr(Counted(9)).value(), 6);

    const Optional<int> none;
    // Both ways of reading an empty Optional throw, unlike std::optional, where dereferencing an
    // empty one is undefined behaviour.
    EXPECT_THAT([&] { (void)none.value(); }, ThrowsOstrelException(StrEq("bad_optional_access")));
    EXPECT_THAT([&] { (void)*none; }, ThrowsOstrelException(StrEq("bad_optional_access")));
}

TEST_F(ValueTypesTest, ExpectedFromAnErrorStringTakesItsBuffer) {
    static_assert(sizeof(Expected<int64_t, int32_t>) == 16);
    String message(u"name is not a valid registry root key");
    // The address is noted before the move, because afterwards message has no buffer to ask about.
    // Finding the same address in the error proves that no copy was made.
    const char16_t* buffer = message.getData();
    Expected<int> failed = Unexpected(std::move(message));
    EXPECT_FALSE(failed.hasValue());
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error(), String(u"name is not a valid registry root key"));
    EXPECT_EQ(failed.error().getData(), buffer) << "the buffer is taken over, not copied";
    EXPECT_EQ(message.getLength(), 0);
    EXPECT_EQ(message.getData(), nullptr);
    EXPECT_THAT([&] { (void)failed.value(); }, ThrowsOstrelException(StrEq("bad_expected_access")));

    Expected<int> result = 42;
    EXPECT_TRUE(result.hasValue());
    EXPECT_EQ(*result, 42);
    EXPECT_THAT([&] { (void)result.error(); }, ThrowsOstrelException(StrEq("bad_expected_access")));
    // Value and error share storage as large as the bigger of the two. Here that is the String and
    // not the int, so the flag sits at sizeof(String) even though an int is held.
    const auto bytes = bytesOf(result);
    EXPECT_EQ(bytes[sizeof(String)], 1) << "the flag follows the storage";

    // Same type on both sides: the state comes from how it was made.
    const Expected<String, String> text = String(u"result");
    // With equal types the value alone cannot tell a result from an error; the Unexpected wrapper
    // does.
    const Expected<String, String> error = Unexpected(String(u"error"));
    EXPECT_TRUE(text.hasValue());
    EXPECT_FALSE(error.hasValue());
    EXPECT_EQ(error.error(), String(u"error"));
    const Expected<String> fromLiteral = Unexpected("literal");
    EXPECT_EQ(fromLiteral.error(), String(u"literal"));
}

TEST_F(ValueTypesTest, ExpectedAssignmentAcrossStatesDestroysOnce) {
    {
        // Using Counted on both sides means that a change of state must destroy one object and
        // construct another in the same storage. A forgotten or doubled destruction shows up in
        // the fixture's TearDown.
        Expected<Counted, Counted> a(Counted(1));
        Expected<Counted, Counted> b = Unexpected(Counted(2));
        a = b; // result -> error
        EXPECT_FALSE(a.hasValue());
        EXPECT_EQ(a.error().value(), 2);
        b = Counted(3); // error -> result, through a temporary Expected
        EXPECT_TRUE(b.hasValue());
        a = std::move(b);
        EXPECT_EQ(a->value(), 3);
        Expected<Counted, Counted> c(a);
        EXPECT_EQ(c->value(), 3);
        // Moving an Expected onto itself must keep the value instead of leaving it moved-from.
        c = std::move(c);
        EXPECT_EQ(c->value(), 3);
    }
}

TEST_F(ValueTypesTest, StackOfStringsReservesExactlyAndFreesEverything) {
    const int64_t before = getAllocatedMemory();
    {
        std::vector<String> source;
        for (int i = 0; i < 10; ++i) {
            source.push_back(String(u"element ") + String(u"of the list"));
        }
        Stack<String> strings;
        strings.assign(source.begin(), source.end());
        // The length of the range is known up front, so ten elements reserve exactly ten places.
        EXPECT_EQ(strings.capacity, 10);
        EXPECT_EQ(strings.size, 10);
        // Pushing an element of the Stack itself into a full Stack.
        strings.push(strings[9]);
        // The full Stack grew from 10 by half to 15. The pushed argument refers into the old
        // block, so that block must stay alive until the new element has been made from it;
        // freeing it first would copy from released memory.
        EXPECT_EQ(strings.capacity, 15);
        EXPECT_EQ(strings[10], source[9]);
        Stack<String> moved = std::move(strings);
        EXPECT_EQ(moved.size, 11);
    }
    EXPECT_EQ(getAllocatedMemory(), before);
}

TEST_F(ValueTypesTest, ArrayOwnsAFixedBlock) {
    // An 8-byte pointer and a 4-byte size are padded to 16, so a 64-bit size fills the padding and
    // leaves the total unchanged.
    static_assert(sizeof(Array<int>) == 16 && offsetof(Array<int>, size) == 8);
    static_assert(sizeof(Array<uint8_t, HeapAllocator, int64_t>) == 16);
    static_assert(std::is_same_v<decltype(Array<uint8_t, HeapAllocator, int64_t>::size), int64_t>);
    {
        Array<Counted> counted(4);
        EXPECT_EQ(counted.size, 4);
        EXPECT_EQ(Counted::stats.defaultConstructed, 4);
        Array<Counted> copy(counted);
        EXPECT_NE(copy.data, counted.data);
        // The move hands over the block and leaves the source null with size 0, so its destructor
        // has nothing left to free. The assignments below replace elements that copy already owns,
        // which must be destroyed along the way.
        Array<Counted> moved(std::move(counted));
        EXPECT_EQ(counted.data, nullptr);
        EXPECT_EQ(counted.size, 0);
        copy = moved;
        copy = std::move(moved);
        EXPECT_EQ(copy.size, 4);
    }
    EXPECT_EQ(Counted::stats.alive(), 0);

    Array<uint8_t, HeapAllocator, int64_t> pixels(1000);
    // Elements made from a size alone start at zero even for plain bytes, which would otherwise
    // hold whatever was in memory.
    for (uint8_t byte : pixels) {
        ASSERT_EQ(byte, 0);
    }
    // A size of zero gives a null pointer, so data must not be assumed valid without looking at
    // size.
    const Array<int> none(0);
    EXPECT_EQ(none.data, nullptr);
    // Parentheses mean a count and a fill value, so this is 7 three times, or 21; braces would
    // list the elements instead.
    const Array<int> filled(3, 7);
    EXPECT_EQ(filled[0] + filled[1] + filled[2], 21);
}

// Taking the view as a parameter lets the test below check the implicit conversion from each kind
// of argument.
int64_t sum(ArrayView<const int> values) {
    int64_t total = 0;
    for (int value : values) {
        total += value;
    }
    return total;
}

TEST_F(ValueTypesTest, ArrayViewIsMadeFromEveryArrayKind) {
    Stack<int> stack{1, 2, 3};
    const Array<int> array{10, 20};
    StaticArray<int, 3> fixed(100, 200, 300);
    int plain[] = {1000, 2000};
    int single = 7;
    EXPECT_EQ(sum(stack), 6);
    EXPECT_EQ(sum(array), 30);
    EXPECT_EQ(sum(fixed), 600);
    EXPECT_EQ(sum(plain), 3000);
    // A single object converts to a view of one element.
    EXPECT_EQ(sum(single), 7);
    // The list, like the temporary Stack below, lives until the end of the full expression, long
    // enough for sum to read it. A view stored in a variable from such a temporary would dangle.
    EXPECT_EQ(sum({4, 5}), 9);
    EXPECT_EQ(sum(Stack<int>()), 0);

    // The view holds no copy, so writing through it changes the Stack. It converts to a read-only
    // view of the same memory, but growing the Stack afterwards could leave either one pointing at
    // a freed block.
    ArrayView<int> writable(stack);
    writable[0] = 50;
    EXPECT_EQ(stack[0], 50);
    const ArrayView<const int> readOnly = writable;
    EXPECT_EQ(readOnly.count, 3);
    EXPECT_EQ(readOnly.data, stack.data);
    // The Stack now holds 50, 2, 3; starting one element in with a count of two gives 2 + 3 = 5.
    EXPECT_EQ(sum(ArrayView<const int>(stack.data + 1, 2)), 5);
}

struct Named {
    int64_t value;
    const char16_t* name;
};

TEST_F(ValueTypesTest, StaticArrayFromValuesOrPairs) {
    // Six arguments fill three elements, taken in pairs: the first of a pair becomes value and the
    // second name. The names point at literals and are not owned by the table.
    const StaticArray<Named, 3> table(16, u"DailyBuild", 32, u"ReleaseCandidate", 48, u"Release");
    static_assert(sizeof(table) == 3 * sizeof(Named));
    EXPECT_EQ(table[1].value, 32);
    EXPECT_EQ(std::u16string(table[2].name), u"Release");
    const ArrayView<const Named> view = table;
    EXPECT_EQ(view.count, 3);

    StaticArray<Counted, 2> counted(Counted(1), Counted(2));
    EXPECT_EQ(counted[0].value() + counted[1].value(), 3);
    StaticArray<Counted, 1> one(Counted(4));
    // With one element, a single argument could be taken for an element value, so this checks that
    // another array of the same type is copied as a whole.
    StaticArray<Counted, 1> copyOfOne(one);
    EXPECT_EQ(copyOfOne[0].value(), 4);
}

// Each enumerator is a distinct bit, so combinations can be told apart: READ and WRITE give 3, and
// clearing READ from that leaves 2.
enum class Mode : uint32_t { READ = 1, WRITE = 2, APPEND = 4 };
OSTREL_FLAG_OPERATORS(Mode)

TEST_F(ValueTypesTest, FlagsCombineAndTest) {
    static_assert(sizeof(Flags<Mode>) == 4);
    const Flags<Mode> none;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.getValue(), 0u);

    const Flags<Mode> readWrite = Mode::READ | Mode::WRITE;
    EXPECT_EQ(readWrite.getValue(), 3u);
    EXPECT_TRUE(readWrite & Mode::WRITE);
    EXPECT_FALSE(readWrite & Mode::APPEND);
    EXPECT_TRUE(readWrite.has(Mode::READ));
    EXPECT_EQ(readWrite & ~Flags<Mode>(Mode::READ), Flags<Mode>(Mode::WRITE));

    // 6 is WRITE and APPEND, 2 + 4, so adding READ sets the one missing bit and gives 7.
    Flags<Mode> flags = Flags<Mode>::fromValue(6);
    EXPECT_TRUE(flags.has(Mode::APPEND));
    flags |= Mode::READ;
    EXPECT_EQ(flags.getValue(), 7u);
}

TEST_F(ValueTypesTest, GeometryConstants) {
    EXPECT_EQ(Pixel::ZERO, Pixel(0, 0));
    EXPECT_EQ(Pixel::ONE, Pixel(1, 1));
    const Bucket bucket(10, 20, 30, 40); // left, top, right, bottom
    EXPECT_EQ(bucket.min, Pixel(10, 20));
    EXPECT_EQ(bucket.max, Pixel(30, 40));
    const Range<float, 1> range(0.5f, 2.0f);
    EXPECT_EQ(range.max, 2.0f);
    EXPECT_EQ(Vector2(1.0f, 2.0f).y, 2.0f);
}

} // namespace
