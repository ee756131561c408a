/*
 * Exercises Function, a callable holder whose copies share one reference-counted callable while
 * clone makes a separate one. The tests cover sharing, memory layout, replacement during a call,
 * and empty or move-only callables. A common fixture records the allocated bytes and resets the
 * Counted statistics before each test, then checks both afterwards, so whatever a test creates
 * must be gone when its body ends.
 */
#include "ostrellib/common/autoptr.h"
#include "ostrellib/common/exception.h"
#include "ostrellib/common/function.h"
#include "ostrellib/common/memory.h"
#include "ostrellib/containers/string.h"

#include "tests/support/counted.h"
#include "tests/support/ostrelmatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Ostrel;
using Ostrel::Test::Counted;
using Ostrel::Test::ThrowsOstrelException;
using testing::StrEq;

namespace {

class FunctionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The statistics are static and outlive a test, so they start afresh here.
        Counted::resetStats();
        m_memoryBefore = getAllocatedMemory();
    }
    // Runs after the locals of the test body are destroyed, so a callable still alive or a byte
    // still counted here is a leak.
    void TearDown() override {
        EXPECT_EQ(Counted::stats.faults, 0) << "a callable was used or destroyed after its destruction";
        EXPECT_EQ(Counted::stats.alive(), 0) << "every callable is destroyed exactly once";
        EXPECT_EQ(getAllocatedMemory(), m_memoryBefore) << "every block is given back";
    }

    int64_t m_memoryBefore = 0;
};

// Reads the vtable slot out of a member function pointer, relying on the Itanium C++ ABI form that
// stores 1 plus the byte offset for a virtual function. With 8-byte pointers a stored 17 means (17
// - 1) / 8 = slot 2. An even value is a plain function address and gives -1.
template <typename Pmf>
int virtualSlot(Pmf pmf) {
    struct Representation {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    };
    Representation representation;
    std::memcpy(&representation, &pmf, sizeof representation);
    return (representation.pointer & 1) != 0 ? int((representation.pointer - 1) / sizeof(void*)) : -1;
}

TEST_F(FunctionTest, CopiesShareOneCallableAndCloneIsIndependent) {
    Function<int()> first = [calls = 0]() mutable { return ++calls; };
    Function<int()> copy = first;
    EXPECT_EQ(first(), 1);
    EXPECT_EQ(copy(), 2) << "the copy calls the same callable object";

    // The shared counter stands at 2 here, and the clone copies that state. Both sides then reach
    // 3 and 4 separately.
    Function<int()> clone = first.clone();
    EXPECT_EQ(clone(), 3) << "the clone starts from a copy of the state";
    EXPECT_EQ(first(), 3);
    EXPECT_EQ(copy(), 4);
    EXPECT_EQ(clone(), 4) << "and goes on by itself";
}

TEST_F(FunctionTest, LayoutIsWrapperThenBlock) {
    using Wrapper = Detail::IWrapperFunction<int(int)>;
    static_assert(sizeof(Function<int(int)>) == 2 * sizeof(void*));
    EXPECT_EQ(virtualSlot(&Wrapper::invoke), 2) << "after the two destructor slots";
    EXPECT_EQ(virtualSlot(&Wrapper::clone), 3);

    const int64_t before = getAllocatedMemory();
    Function<int(int)> twice = [](int value) { return 2 * value; };
    struct Fields {
        void* callable;
        Detail::ControlBlockBase* block;
    } fields;
    // Copies out the two pointers in the order they are stored: first the wrapper that is called,
    // then the block that owns it.
    std::memcpy(&fields, static_cast<const void*>(&twice), sizeof fields);
    EXPECT_EQ(static_cast<char*>(fields.callable) - reinterpret_cast<char*>(fields.block), 16)
        << "the wrapper is embedded in its block";
    EXPECT_EQ(fields.block->strong.load(), 1);
    EXPECT_EQ(fields.block->weak.load(), 1);
    // One composite block at alignment 16.
    using Block = Detail::CompositeControlBlock<Detail::WrapperFunction<decltype([](int) { return 0; }), int(int)>>;
    // The lambda in Block is a different type from the one in twice, but neither captures
    // anything, so the sizes agree. The allocation adds 8 + 16 = 24 counted bytes to the block
    // size.
    EXPECT_EQ(getAllocatedMemory() - before, int64_t(sizeof(Block) + 8 + 16));
    EXPECT_EQ(twice(21), 42);
}

TEST_F(FunctionTest, TheCallableIsDestroyedOnceAndNeverCopiedBySharing) {
    {
        Function<int()> first = [counted = Counted(7)]() { return counted.value(); };
        // Building the Function may itself copy the capture, so this count is the baseline for the
        // checks below.
        const int copiesAfterMaking = Counted::stats.copyConstructed;
        std::vector<Function<int()>> copies(5, first);
        Function<int()> moved = std::move(copies[0]);
        EXPECT_EQ(moved(), 7);
        EXPECT_EQ(Counted::stats.copyConstructed, copiesAfterMaking) << "sharing copies no callable";
        Function<int()> clone = first.clone();
        EXPECT_EQ(Counted::stats.copyConstructed, copiesAfterMaking + 1);
        // One callable is shared by first, the vector and moved; the other belongs to the clone.
        EXPECT_EQ(Counted::stats.alive(), 2);
        EXPECT_EQ(clone(), 7);
    }
    EXPECT_EQ(Counted::stats.alive(), 0);
}

// A call has to keep its callable alive until it returns, even when the last owner lets go in the
// middle. The first call replaces the function and then still reads its captures, logging 10 + 1 =
// 11; the second runs the replacement and logs -20.
TEST_F(FunctionTest, AssignedOverItselfWhileItRuns) {
    std::vector<int> log;
    Function<void(int)> function;
    function = [&function, &log, marker = Counted(1)](int value) {
        function = [&log](int next) { log.push_back(-next); }; // frees the running callable's last owner
        // The captures must still be there.
        log.push_back(value + marker.value());
    };
    function(10);
    function(20);
    EXPECT_EQ(log, (std::vector<int>{11, -20}));

    // Destroyed through its only owner while it runs.
    AutoPtr<Function<void()>> holder(new Function<void()>());
    *holder = [&holder, &log, marker = Counted(2)]() {
        // Here the Function object itself is deleted during its own call, not just its callable,
        // so the call may not touch the object afterwards.
        holder.reset();
        log.push_back(marker.value());
    };
    (*holder)();
    EXPECT_FALSE(holder);
    EXPECT_EQ(log.back(), 2);
}

TEST_F(FunctionTest, EmptyAndUnusualCallables) {
    const Function<void()> empty;
    EXPECT_FALSE(empty);
    EXPECT_TRUE(empty == nullptr);
    EXPECT_THAT([&] { empty(); }, ThrowsOstrelException(StrEq("bad_function_call")));
    EXPECT_FALSE(empty.clone());

    // A null function pointer makes an empty Function, so the bool test reveals it before a call.
    int (*nullFunction)(int) = nullptr;
    const Function<int(int)> fromNull = nullFunction;
    EXPECT_FALSE(fromNull);

    const Function<int(int)> fromPointer = [](int value) { return value + 1; };
    EXPECT_EQ(fromPointer(1), 2);

    // A callable that can only be moved is shared but not cloned.
    Function<int()> moveOnly = [owned = AutoPtr<Polymorphic>(new Polymorphic())]() { return owned ? 1 : 0; };
    // Sharing needs no copy constructor. The clone call still compiles for such a callable and
    // reports the problem by throwing when it runs.
    Function<int()> shared = moveOnly;
    EXPECT_EQ(shared(), 1);
    EXPECT_THAT([&] { (void)moveOnly.clone(); }, ThrowsOstrelException(testing::HasSubstr("cannot be copied")));

    // Arguments are forwarded as the signature gives them; a result may be dropped.
    Function<void(String&, const String&)> append = [](String& text, const String& tail) {
        text += tail;
        return text.getLength();
    };
    String text(u"ab");
    // The first parameter is a reference to the caller's string, so the appended text shows up
    // here. The length that the lambda returns is discarded by the void signature.
    append(text, String(u"cd"));
    EXPECT_EQ(text, String(u"abcd"));
}

} // namespace
