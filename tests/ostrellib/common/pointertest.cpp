/*
 * Checks the library's owning pointers by watching two things from outside: how often the test
 * objects are destroyed and how much memory the library has allocated. The fixture takes a
 * baseline before each test and compares again once the test's local pointers are gone, so a leak
 * or a double destruction shows up even where a test does not look for it. Small helpers copy the
 * raw fields out of a shared or weak pointer to reach the control block and read its strong and
 * weak counts. On these rest the tests of layout, counting, conversion, self reference and
 * threads, while the exclusive owner is tested by counting destructor calls.
 */
#include "ostrellib/common/autoptr.h"
#include "ostrellib/common/exception.h"
#include "ostrellib/common/memory.h"
#include "ostrellib/common/sharedptr.h"

#include "tests/support/counted.h"
#include "tests/support/ostrelmatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

using namespace Ostrel;
using Ostrel::Test::Counted;

namespace {

class PointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The statistics are static and carry over from test to test, so they start afresh here.
        Counted::resetStats();
        m_memoryBefore = getAllocatedMemory();
    }
    // Runs after the test body has returned, when its local pointers have already let go of their
    // objects and blocks.
    void TearDown() override {
        EXPECT_EQ(Counted::stats.faults, 0) << "an object was used or destroyed after its destruction";
        EXPECT_EQ(Counted::stats.alive(), 0) << "every object is destroyed exactly once";
        EXPECT_EQ(getAllocatedMemory(), m_memoryBefore) << "every block is given back";
    }

    int64_t m_memoryBefore = 0;
};

// The pointer fields as stored: the modules exchange these objects, so their order is fixed.
struct SharedPtrFields {
    void* object;
    Detail::ControlBlockBase* block;
};

// Copies the bytes of the pointer, so looking at the fields takes no reference and leaves the
// counts as they are. The size check stops the build if the pointer ever holds more or less than
// these two fields.
template <typename T>
SharedPtrFields fieldsOf(const SharedPtr<T>& shared) {
    static_assert(sizeof(shared) == sizeof(SharedPtrFields));
    SharedPtrFields fields;
    std::memcpy(&fields, static_cast<const void*>(&shared), sizeof fields);
    return fields;
}

// A weak pointer is just the block's address, which the layout test checks by its size. An empty
// one gives null.
template <typename T>
Detail::ControlBlockBase* blockOf(const WeakPtr<T>& weak) {
    Detail::ControlBlockBase* block;
    std::memcpy(&block, static_cast<const void*>(&weak), sizeof block);
    return block;
}

struct Counts {
    int32_t strong;
    int32_t weak;
    friend bool operator==(const Counts&, const Counts&) = default;
};

// GoogleTest finds this by its name and prints the counts in words when a comparison fails.
void PrintTo(const Counts& counts, std::ostream* out) {
    *out << "strong " << counts.strong << ", weak " << counts.weak;
}

// The two loads are separate, so the pair is consistent only while no other thread changes the
// counts. The block must still be allocated, which needs at least one strong or weak pointer to
// it.
Counts countsOf(const Detail::ControlBlockBase* block) {
    return {block->strong.load(), block->weak.load()};
}

// The virtual slot a member function occupies (Itanium C++ ABI: a pointer to a virtual member
// holds 1 + its byte offset in the virtual table; a virtual destructor takes slots 0 and 1).
template <typename Pmf>
int virtualSlot(Pmf pmf) {
    // The two words of a member function pointer; the size check below stops the build where the
    // ABI uses another form.
    struct Representation {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    };
    static_assert(sizeof(Pmf) == sizeof(Representation));
    Representation representation;
    std::memcpy(&representation, &pmf, sizeof representation);
    // The low bit marks a virtual member. With 8-byte pointers a stored 17 means byte offset 16,
    // so slot 2. A non-virtual member gives -1.
    return (representation.pointer & 1) != 0 ? int((representation.pointer - 1) / sizeof(void*)) : -1;
}

TEST_F(PointerTest, ControlBlockLayoutAndSlotOrder) {
    SharedPtr<Counted> shared = makeShared<Counted>(1);
    const SharedPtrFields fields = fieldsOf(shared);
    EXPECT_EQ(fields.object, shared.get());
    Detail::ControlBlockBase* block = fields.block;
    const auto* base = reinterpret_cast<const char*>(block);
    // The virtual table pointer fills bytes 0 to 7, strong 8 to 11 and weak 12 to 15, so the
    // object can start at 16 without padding.
    EXPECT_EQ(reinterpret_cast<const char*>(&block->strong) - base, 8) << "strong right after the virtual table";
    EXPECT_EQ(reinterpret_cast<const char*>(&block->weak) - base, 12);
    EXPECT_EQ(reinterpret_cast<const char*>(shared.get()) - base, 16) << "the object right behind the counts";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    EXPECT_EQ(block->getObject(), shared.get());

    // The destructor takes slots 0 and 1, so these three must stay declared in this order behind
    // it; a new virtual function between them would shift the later slots.
    EXPECT_EQ(virtualSlot(&Detail::ControlBlockBase::dispose), 2);
    EXPECT_EQ(virtualSlot(&Detail::ControlBlockBase::freeBlock), 3);
    EXPECT_EQ(virtualSlot(&Detail::ControlBlockBase::getObject), 4);

    WeakPtr<Counted> weak(shared);
    static_assert(sizeof(weak) == sizeof(void*));
    EXPECT_EQ(blockOf(weak), block);
}

TEST_F(PointerTest, MakeSharedIsOneAllocationAlignedTo16) {
    using Block = Detail::CompositeControlBlock<Counted>;
    const int64_t before = getAllocatedMemory();
    SharedPtr<Counted> shared = makeShared<Counted>(5);
    // One ostrelMalloc block at alignment 16: header word and alignment slack on top.
    EXPECT_EQ(getAllocatedMemory() - before, int64_t(sizeof(Block) + 8 + 16));
    EXPECT_EQ(countsOf(fieldsOf(shared).block), (Counts{1, 1}));

    // Stricter than the usual 16, so the block has to follow the alignment of the type it holds.
    struct alignas(64) Wide {
        char bytes[64];
    };
    SharedPtr<Wide> wide = makeShared<Wide>();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide.get()) % 64, 0u);
}

TEST_F(PointerTest, CountsFollowCopiesWeakPointersAndReleases) {
    SharedPtr<Counted> first = makeShared<Counted>(1);
    // Taken once and used throughout; it stays valid until the last weak pointer is reset near the
    // end, after which it must not be read.
    Detail::ControlBlockBase* block = fieldsOf(first).block;

    SharedPtr<Counted> second = first; // every strong reference holds a weak count as well
    EXPECT_EQ(countsOf(block), (Counts{2, 2}));
    WeakPtr<Counted> weak(first);
    EXPECT_EQ(countsOf(block), (Counts{2, 3}));
    WeakPtr<Counted> weakCopy = weak;
    EXPECT_EQ(countsOf(block), (Counts{2, 4}));
    weakCopy.reset();
    // A move hands the reference over: the counts do not change and the source becomes null. The
    // weak count falls from 4 to 3 only because weakCopy was reset.
    SharedPtr<Counted> moved = std::move(second);
    EXPECT_EQ(second.get(), nullptr);
    EXPECT_EQ(countsOf(block), (Counts{2, 3}));

    // The last strong release destroys the object and keeps the block for the weak pointer.
    moved.reset();
    first = nullptr;
    EXPECT_EQ(Counted::stats.destroyed, 1);
    EXPECT_EQ(countsOf(block), (Counts{0, 1}));
    EXPECT_TRUE(weak.isExpired());
    EXPECT_FALSE(weak.lock());
    EXPECT_EQ(countsOf(block), (Counts{0, 1})) << "lock never revives an object";

    // Releasing the weak pointer frees the block.
    const int64_t before = getAllocatedMemory();
    weak.reset();
    EXPECT_LT(getAllocatedMemory(), before);
    EXPECT_EQ(blockOf(weak), nullptr);
}

TEST_F(PointerTest, LockGivesTheObjectWhileItLives) {
    SharedPtr<Counted> owner = makeShared<Counted>(3);
    WeakPtr<Counted> weak(owner);
    SharedPtr<Counted> locked = weak.lock();
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked.get(), owner.get());
    EXPECT_EQ(locked->value(), 3);
    // Two strong pointers, owner and locked, each with its weak count, plus the weak pointer
    // itself.
    EXPECT_EQ(countsOf(fieldsOf(owner).block), (Counts{2, 3}));
    owner.reset();
    EXPECT_EQ(Counted::stats.destroyed, 0) << "the locked pointer keeps it alive";
    locked.reset();
    EXPECT_EQ(Counted::stats.destroyed, 1);
}

// Counts destructions through a reference to a counter outside the object, so the figure can still
// be read when the object is gone.
struct Base : Polymorphic {
    explicit Base(std::atomic<int>& destroyed) : m_destroyed(destroyed) {}
    ~Base() override { ++m_destroyed; }
    std::atomic<int>& m_destroyed;
};

// Has a counter of its own: if a delete through Base skipped this destructor, only the base's
// count would rise.
struct Derived : Base {
    Derived(std::atomic<int>& destroyed, std::atomic<int>& derivedDestroyed)
        : Base(destroyed), m_derivedDestroyed(derivedDestroyed) {}
    ~Derived() override { ++m_derivedDestroyed; }
    std::atomic<int>& m_derivedDestroyed;
};

TEST_F(PointerTest, SeparateBlockRunsTheDeleterOnce) {
    std::atomic<int> destroyed = 0;
    std::atomic<int> derivedDestroyed = 0;
    {
        SharedPtr<Base> base(new Derived(destroyed, derivedDestroyed));
        SharedPtr<Base> copy = base;
        // Outlives both strong pointers, so its lock at the end of the scope meets a destroyed
        // object.
        WeakPtr<Base> weak(copy);
        base.reset();
        EXPECT_EQ(destroyed, 0);
        copy.reset();
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(derivedDestroyed, 1) << "deleted through the virtual destructor";
        EXPECT_FALSE(weak.lock());
    }
    int deleterCalls = 0;
    {
        int value = 0;
        // The object is a local variable, so the deleter must only count and not delete. Two
        // pointers share it, yet it runs once.
        SharedPtr<int> shared(&value, [&deleterCalls](int*) { ++deleterCalls; });
        SharedPtr<int> copy = shared;
    }
    EXPECT_EQ(deleterCalls, 1);
    SharedPtr<int> none(static_cast<int*>(nullptr));
    EXPECT_FALSE(none);
    // A null raw pointer counts as no owner at all.
    EXPECT_EQ(none.getUseCount(), 0);
}

TEST_F(PointerTest, ConversionsKeepOneCount) {
    std::atomic<int> destroyed = 0;
    std::atomic<int> derivedDestroyed = 0;
    SharedPtr<Derived> derived = makeShared<Derived>(destroyed, derivedDestroyed);
    // The converted pointer joins the existing block instead of making a second one, hence a use
    // count of 2.
    SharedPtr<Base> base = derived;
    EXPECT_EQ(base.get(), derived.get());
    EXPECT_EQ(base.getUseCount(), 2);
    EXPECT_TRUE(base == derived);
    WeakPtr<Base> weak(derived);
    // From here the object is held only through its base type, and must still be destroyed as a
    // Derived.
    derived.reset();
    EXPECT_EQ(weak.lock().get(), base.get());
    base.reset();
    EXPECT_EQ(derivedDestroyed, 1);
    EXPECT_EQ(destroyed, 1);
}

struct First {
    int64_t first = 1;
};
struct Second {
    int64_t second = 2;
};
// First lies at the object's own address, Second 8 bytes further on.
struct Both : First, Second {};

// A weak pointer stores only the block and has no room for an adjusted object address. It can
// therefore stand for a base only if that base starts where the object does; others are refused
// with an exception instead of later locking to a wrong address.
TEST_F(PointerTest, WeakPtrToABaseAtAnotherAddressIsRefused) {
    SharedPtr<Both> both = makeShared<Both>();
    WeakPtr<First> first(both); // the first base shares the object's address
    EXPECT_EQ(first.lock()->first, 1);
    // The shared pointer has its own object field, so it can hold the shifted address.
    SharedPtr<Second> second = both;
    EXPECT_THAT([&] { WeakPtr<Second> refused(second); },
                Ostrel::Test::ThrowsOstrelException(testing::HasSubstr("WeakPtr")));
    EXPECT_EQ(both.getUseCount(), 2) << "the refused pointer took no count";
}

struct Node : Polymorphic, EnableSharedFromThis<Node> {
    explicit Node(int nodeValue) : value(nodeValue) {}
    int value;
};

// Inherits the self reference through Node, so the makers have to wire it up even though they are
// given the derived type.
struct DerivedNode : Node {
    DerivedNode() : Node(2) {}
};

TEST_F(PointerTest, SharedFromThisIsWiredByTheMakers) {
    SharedPtr<Node> node = makeShared<Node>(1);
    SharedPtr<Node> self = node->sharedFromThis();
    EXPECT_EQ(self.get(), node.get());
    EXPECT_EQ(node.getUseCount(), 2);
    // Let go of here so that node is again the only owner when it is reset below.
    self.reset();

    SharedPtr<DerivedNode> derived = makeShared<DerivedNode>();
    EXPECT_EQ(derived->sharedFromThis()->value, 2);
    SharedPtr<Node> fromRaw(new DerivedNode());
    EXPECT_EQ(fromRaw->sharedFromThis().get(), fromRaw.get());
    const Node& constNode = *fromRaw;
    // Goes through a const object, so sharedFromThis must be callable on one too.
    EXPECT_EQ(constNode.sharedFromThis().get(), fromRaw.get());

    // The self reference is weak: the object still goes with its last owner.
    WeakPtr<Node> watch = node->weakFromThis();
    node.reset();
    EXPECT_TRUE(watch.isExpired());

    // Lives on the stack with no shared pointer to wire it up; asking for one gives an empty
    // pointer, not an exception.
    Node unowned(3);
    EXPECT_FALSE(unowned.sharedFromThis());
}

TEST_F(PointerTest, CollectLiveWeakPtrsKeepsTheLiveOnesInOrder) {
    SharedPtr<Counted> a = makeShared<Counted>(1);
    SharedPtr<Counted> b = makeShared<Counted>(2);
    SharedPtr<Counted> c = makeShared<Counted>(3);
    Stack<WeakPtr<Counted>> observers;
    observers.push(WeakPtr<Counted>(a));
    observers.push(WeakPtr<Counted>(b));
    observers.push(WeakPtr<Counted>(c));
    // Kills the middle object, so a result that merely cut off the end or changed the order would
    // be noticed.
    b.reset();

    Stack<WeakPtr<Counted>> live = Detail::collectLiveWeakPtrs(observers);
    ASSERT_EQ(live.size, 2);
    EXPECT_EQ(live[0].lock().get(), a.get());
    EXPECT_EQ(live[1].lock().get(), c.get());
    EXPECT_EQ(live.capacity, 2) << "grown by the rule: 1, then 2";
    EXPECT_EQ(observers.size, 3) << "the input is not changed";
    EXPECT_EQ(countsOf(fieldsOf(a).block), (Counts{1, 3})) << "owner, the input's and the result's weak pointers";
    // The dead object's block is held by the input's weak pointer alone: the collection left no
    // reference of its own on it.
    EXPECT_EQ(countsOf(blockOf(observers[1])), (Counts{0, 1}));
}

// The object of the storm: each method checks it is still alive.
struct Tracked {
    explicit Tracked(std::atomic<int>& destroyedCount) : destroyed(destroyedCount) {}
    // Clears the marker before counting, so isAlive no longer answers true from the moment
    // destruction begins.
    ~Tracked() {
        state.store(0);
        destroyed.fetch_add(1);
    }
    bool isAlive() const { return state.load() == ALIVE; }

    static constexpr int ALIVE = 0x600d;
    std::atomic<int> state{ALIVE};
    std::atomic<int>& destroyed;
};

TEST_F(PointerTest, ThreadsCopyLockAndReleaseOneObject) {
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 20000;
    std::atomic<int> destroyed = 0;
    std::atomic<int> deadSeen = 0;
    {
        SharedPtr<Tracked> owner = makeShared<Tracked>(destroyed);
        const WeakPtr<Tracked> watch(owner);
        // One more than the number of threads, because the main thread arrives as well: the rounds
        // begin only after it has released its own pointer.
        std::latch start(THREADS + 1);
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            // Each thread starts with its own strong and weak reference.
            threads.emplace_back([&, mine = owner, weak = watch, t]() mutable {
                start.arrive_and_wait();
                for (int round = 0; round < ROUNDS; ++round) {
                    // Thread 0 lets go in round 10000 and thread 7 in round 10700. In between,
                    // locks race with the last releases; afterwards mine is null and a lock
                    // succeeds only while someone else still holds the object.
                    if (round == ROUNDS / 2 + t * 100) {
                        mine.reset(); // the threads let go one after another
                    }
                    SharedPtr<Tracked> copy = mine;
                    WeakPtr<Tracked> weakCopy = weak;
                    SharedPtr<Tracked> locked = weakCopy.lock();
                    if (locked && !locked->isAlive()) {
                        deadSeen.fetch_add(1);
                    }
                    SharedPtr<Tracked> passed = std::move(locked);
                    // Here passed may be empty, so assigning an empty shared pointer to a weak one
                    // is exercised too.
                    weakCopy = passed;
                }
            });
        }
        // Leaves the strong references to the threads alone, so the last release happens in one of
        // them.
        owner.reset();
        start.arrive_and_wait();
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_TRUE(watch.isExpired());
        // Joined threads have destroyed their captured pointers, which leaves the weak count of
        // watch alone.
        EXPECT_EQ(countsOf(blockOf(watch)), (Counts{0, 1}));
    }
    EXPECT_EQ(destroyed.load(), 1) << "the object is destroyed exactly once";
    EXPECT_EQ(deadSeen.load(), 0) << "lock never hands out a destroyed object";
}

TEST_F(PointerTest, AutoPtrOwnsOneObject) {
    std::atomic<int> destroyed = 0;
    std::atomic<int> derivedDestroyed = 0;
    static_assert(!std::is_copy_constructible_v<AutoPtr<Base>>);
    {
        AutoPtr<Derived> derived(new Derived(destroyed, derivedDestroyed));
        AutoPtr<Base> base(std::move(derived)); // deleted through the base's virtual destructor
        EXPECT_EQ(derived.get(), nullptr);
        Base* held = base.get();
        // Deleting the old object first would leave the pointer with a dead one, so a reset to the
        // same address must do nothing.
        base.reset(held); // the object already held is kept
        EXPECT_EQ(destroyed, 0);
        AutoPtr<Base> other;
        other = std::move(base);
        // Moving onto itself must neither delete the object nor leave the pointer null.
        other = std::move(other);
        EXPECT_EQ(other.get(), held);
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(derivedDestroyed, 1);

    AutoPtr<Base> replaced(new Base(destroyed));
    // The replaced object is deleted, which brings the count from 1 to 2; the new one makes it 3
    // at the next reset.
    replaced.reset(new Base(destroyed));
    EXPECT_EQ(destroyed, 2);
    replaced.reset();
    EXPECT_EQ(destroyed, 3);
    EXPECT_FALSE(replaced);
    replaced.reset(); // nothing for null

    AutoPtr<Base> released(new Base(destroyed));
    // After release the caller owns the object, so the delete here is the only one; the pointer
    // itself is left null.
    delete released.release();
    EXPECT_EQ(destroyed, 4);
    EXPECT_TRUE(released == nullptr);
}

} // namespace
